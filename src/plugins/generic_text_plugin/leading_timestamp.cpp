#include "plugins/generic_text_plugin/leading_timestamp.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kTimestampPattern{R"(^(?:\d{4}-\d{2}-\d{2}[T ])?\d{1,2}:\d{2}:\d{2}(?:[.,]\d+)?\s*)",
                                            "Failed to compile timestamp regex"};

// Tests bytes of a line against the pattern's pieces. A class test (digit, white space) that
// meets a byte beyond ASCII leaves the line undecided: the pattern's classes take Unicode
// characters there. Byte tests are exact, as the pattern's literals are ASCII.
class TimeReader {
public:
    explicit TimeReader(std::string_view line) noexcept : line_(line) {}

    bool byte(std::size_t at, char c) const noexcept { return at < line_.size() && line_[at] == c; }
    bool digit(std::size_t at) noexcept { return takes(at, is_ascii_digit); }
    bool digits(std::size_t at, std::size_t count) noexcept {
        for (std::size_t i = at; i < at + count; ++i) {
            if (!digit(i)) return false;
        }
        return true;
    }
    bool space(std::size_t at) noexcept { return takes(at, is_ascii_white_space); }
    bool undecided() const noexcept { return undecided_; }

private:
    template <class Test>
    bool takes(std::size_t at, Test test) noexcept {
        if (at >= line_.size() || undecided_) return false;
        if (static_cast<unsigned char>(line_[at]) >= 0x80) {
            undecided_ = true;
            return false;
        }
        return test(line_[at]);
    }

    std::string_view line_;
    bool undecided_ = false;
};

// The end of a date "YYYY-MM-DD" and the "T" or blank after it at the line start, or nothing.
std::optional<std::size_t> date_end(TimeReader& reader) noexcept {
    if (reader.digits(0, 4) && reader.byte(4, '-') && reader.digits(5, 2) && reader.byte(7, '-') &&
        reader.digits(8, 2) && (reader.byte(10, 'T') || reader.byte(10, ' '))) {
        return 11;
    }
    return std::nullopt;
}

// The end of a time "H:MM:SS" or "HH:MM:SS" at `at`, or nothing: two hour digits when a colon
// follows them, else one.
std::optional<std::size_t> time_end(TimeReader& reader, std::size_t at) noexcept {
    std::size_t hour = 0;
    if (reader.digits(at, 2) && reader.byte(at + 2, ':')) {
        hour = 2;
    } else if (reader.digit(at) && reader.byte(at + 1, ':')) {
        hour = 1;
    } else {
        return std::nullopt;
    }
    const std::size_t minutes = at + hour + 1;
    if (!reader.digits(minutes, 2) || !reader.byte(minutes + 2, ':') || !reader.digits(minutes + 3, 2)) {
        return std::nullopt;
    }
    return minutes + 5;
}

// The pattern's match end as read by hand; meaningless once the reader is undecided. Every
// quantifier is greedy and only the optional date and the hour's length are ever given back.
std::optional<std::size_t> read_leading_time(TimeReader& reader) noexcept {
    std::optional<std::size_t> end;
    if (const std::optional<std::size_t> date = date_end(reader)) end = time_end(reader, *date);
    if (!end) end = time_end(reader, 0);
    if (!end) return std::nullopt;
    std::size_t at = *end;
    if ((reader.byte(at, '.') || reader.byte(at, ',')) && reader.digit(at + 1)) {
        for (at += 2; reader.digit(at);) ++at;
    }
    while (reader.space(at)) ++at;
    return at;
}

}  // namespace

const Regex& leading_timestamp_pattern() { return *kTimestampPattern; }

std::optional<std::size_t> leading_timestamp_end(std::string_view line) {
    // Both of the pattern's beginnings are a digit: a line that opens with another ASCII byte
    // holds no match, and most lines are told by that byte alone.
    if (line.empty() || (!is_ascii_digit(line.front()) && static_cast<unsigned char>(line.front()) < 0x80)) {
        return std::nullopt;
    }
    TimeReader reader(line);
    const std::optional<std::size_t> end = read_leading_time(reader);
    if (!reader.undecided()) return end;
    const std::optional<RegexMatch> match = kTimestampPattern->find(line);
    if (!match) return std::nullopt;
    return match->end;
}

}  // namespace brevora

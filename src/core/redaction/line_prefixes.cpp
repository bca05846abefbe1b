#include "core/redaction/line_prefixes.hpp"

#include "core/redaction/assignment_windows.hpp"
#include "core/redaction/value_reading.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The end of the run of digits that starts at `at`.
std::size_t digits_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::size_t shape_length(std::string_view line, std::string_view shape) noexcept {
    std::size_t at = 0;
    for (std::size_t i = 0; i < shape.size();) {
        if (at == line.size()) return std::string_view::npos;
        if (is_ascii_digit(shape[i])) {
            if (!is_ascii_digit(line[at])) return std::string_view::npos;
            i = digits_end(shape, i);
            at = digits_end(line, at);
            continue;
        }
        if (line[at] != shape[i]) return std::string_view::npos;
        ++at;
        ++i;
    }
    return at;
}

std::size_t repeated_line_prefix(std::string_view earlier, std::string_view line) noexcept {
    std::size_t prefix = 0;    // the length in `line` of the longest prefix found so far
    bool filled = false;       // a byte of the stretch so far is no blank
    std::size_t i = 0;
    std::size_t at = 0;
    while (i < earlier.size() && at < line.size()) {
        if (is_ascii_digit(earlier[i]) && is_ascii_digit(line[at])) {
            i = digits_end(earlier, i);
            at = digits_end(line, at);
            filled = true;
            continue;
        }
        if (earlier[i] != line[at]) break;
        filled = filled || !is_line_blank(line[at]);
        ++i;
        ++at;
        if (filled && !is_secret_name_byte(line[at - 1])) prefix = at;
    }
    return prefix;
}

namespace {

// Whether `line`, blanks aside, begins with "{" and ends with "}".
bool holds_record(std::string_view line) noexcept {
    std::size_t from = 0;
    std::size_t to = line.size();
    while (from < to && is_line_blank(line[from])) ++from;
    while (to > from && is_line_blank(line[to - 1])) --to;
    return to - from >= 2 && line[from] == '{' && line[to - 1] == '}';
}

// Where the string whose opening quote stands at `at` is closed: its closing quote, or npos.
std::size_t string_close(std::string_view line, std::size_t at) noexcept {
    std::size_t close = line.find('"', at + 1);
    while (close != std::string_view::npos && is_escaped_at(line, close)) close = line.find('"', close + 1);
    return close;
}

// `at` moved past the blanks there.
std::size_t past_blanks(std::string_view line, std::size_t at) noexcept {
    while (at < line.size() && is_line_blank(line[at])) ++at;
    return at;
}

}  // namespace

RecordStrings::RecordStrings(std::string_view line) noexcept
    : line_(line), at_(holds_record(line) ? 0 : line.size()) {}

std::optional<RecordString> RecordStrings::next() noexcept {
    for (std::size_t open = line_.find('"', at_); open != std::string_view::npos; open = line_.find('"', at_)) {
        const std::size_t close = string_close(line_, open);
        if (close == std::string_view::npos) break;
        at_ = past_blanks(line_, close + 1);
        // A string that no ":" follows is a value or an item of a list, read already or not wanted.
        if (at_ == line_.size() || line_[at_] != ':') continue;
        at_ = past_blanks(line_, at_ + 1);
        if (at_ == line_.size() || line_[at_] != '"') continue;
        const std::size_t value_close = string_close(line_, at_);
        if (value_close == std::string_view::npos) break;
        const std::size_t value_open = at_;
        at_ = value_close + 1;
        return RecordString{line_.substr(open + 1, close - open - 1),
                            line_.substr(value_open + 1, value_close - value_open - 1)};
    }
    at_ = line_.size();
    return std::nullopt;
}

std::optional<RecordString> record_string(std::string_view line, std::string_view key) noexcept {
    RecordStrings members(line);
    while (std::optional<RecordString> member = members.next()) {
        if (member->key == key) return member;
    }
    return std::nullopt;
}

}  // namespace brevora

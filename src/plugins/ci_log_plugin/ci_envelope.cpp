#include "plugins/ci_log_plugin/ci_envelope.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"

namespace brevora {

namespace {

// The "T" between date and time stands at most this many bytes before the "Z".
constexpr std::size_t kStampTimeReach = 20;

// A stamp ends in "Z ": a text without it has nothing to remove.
constexpr std::string_view kEnvelopeLiterals[] = {"Z "};

// A run's own lines show at most this many forms of stamps; stamps of other forms stay.
constexpr std::size_t kMostStampForms = 4;

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit of each byte of `word` that is an ASCII digit.
constexpr std::uint64_t digit_bytes(std::uint64_t word) noexcept {
    const std::uint64_t at_least_zero = ((word | kHighBits) - 0x30 * kEveryByte) & kHighBits;
    const std::uint64_t at_most_nine = ((0x39 * kEveryByte | kHighBits) - (word & ~kHighBits)) & kHighBits;
    return at_least_zero & at_most_nine & ~word;
}
static_assert(digit_bytes(0x2F30'3938'3A41'B9FF) == 0x0080'8080'0000'0000);

// The high bit of each byte that two words hold alike.
constexpr std::uint64_t equal_bytes(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t same = ~(a ^ b);
    return ((same & ~kHighBits) + kEveryByte) & same & kHighBits;
}
static_assert(equal_bytes(0x4142'4344'0000'00FF, 0x4142'4345'0080'00FF) == 0x8080'8000'8000'8080);

// Whether the eight bytes at `a` and `b` have one form: each alike, or digits in both.
bool same_form_word(const char* a, const char* b) noexcept {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return (equal_bytes(x, y) | (digit_bytes(x) & digit_bytes(y))) == kHighBits;
}

// Whether two stamps have one form: as long, with digits where digits stand and the same bytes
// elsewhere ("2024-05-01T10:00:00.1234567Z " and "2024-05-02T11:30:00.7654321Z "). Every stamp of
// a run is compared, eight bytes at a time; a stamp is eight bytes long at least ("2024-TZ "), and
// its last eight are read where a part of a word remains.
bool same_form(std::string_view a, std::string_view b) noexcept {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (a.size() != b.size() || a.size() < kWord) return a == b;
    std::size_t at = 0;
    for (; at + kWord <= a.size(); at += kWord) {
        if (!same_form_word(a.data() + at, b.data() + at)) return false;
    }
    return at == a.size() || same_form_word(a.data() + a.size() - kWord, b.data() + b.size() - kWord);
}

// The forms of the stamps in front of a run's runner lines, the first few.
class RunnerStampForms {
public:
    void learn(std::string_view stamp) noexcept {
        if (count_ < forms_.size() && !holds(stamp)) forms_[count_++] = stamp;
    }
    bool holds(std::string_view stamp) const noexcept {
        return std::any_of(forms_.begin(), forms_.begin() + static_cast<std::ptrdiff_t>(count_),
                           [&](std::string_view form) { return same_form(form, stamp); });
    }
    bool empty() const noexcept { return count_ == 0; }

private:
    std::array<std::string_view, kMostStampForms> forms_{};
    std::size_t count_ = 0;
};

// A stamp in front of a line: where it begins and how long it is.
struct LineStamp {
    std::size_t start = 0;
    std::size_t length = 0;
};

}  // namespace

std::size_t ci_stamp_length(std::string_view line) noexcept {
    if (line.size() <= 4 || line[4] != '-') return 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!is_ascii_digit(line[i])) return 0;
    }
    const std::size_t z = line.find('Z');
    if (z == std::string_view::npos || z + 1 >= line.size() || line[z + 1] != ' ') return 0;
    const std::size_t from = z > kStampTimeReach ? z - kStampTimeReach : 0;
    return line.substr(from, z - from).find('T') == std::string_view::npos ? 0 : z + 2;
}

std::span<const std::string_view> ci_envelope_literals() noexcept { return kEnvelopeLiterals; }

std::optional<std::string> unwrap_ci_envelope(std::string_view text) {
    // One scan finds the stamps and learns the forms of the runner lines' own; whether the text is
    // a CI run is asked once, at the first stamp.
    std::vector<LineStamp> stamps;
    RunnerStampForms forms;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (const std::size_t cut = ci_stamp_length(line); cut > 0) {
            if (stamps.empty() && !holds_ci_run(text)) return std::nullopt;
            stamps.push_back(LineStamp{start, cut});
            // The line behind its stamp: most lines are told no runner line by their first byte.
            if (read_runner_line(line.substr(cut))) forms.learn(line.substr(0, cut));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (forms.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // text before this offset is in `out`, or was removed
    for (const LineStamp& stamp : stamps) {
        if (!forms.holds(text.substr(stamp.start, stamp.length))) continue;
        out.append(text.substr(copied, stamp.start - copied));
        copied = stamp.start + stamp.length;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace brevora

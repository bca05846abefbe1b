#include "plugins/plugin_common/quoted_strings.hpp"

#include <cstddef>
#include <cstring>

namespace brevora {

namespace {

// Where a byte leaves the scan: inside a string or not, and whether the next byte is escaped.
struct QuoteState {
    bool quoted = false;
    bool escaped = false;

    void pass(char c) noexcept {
        if (c == '\n') {
            quoted = escaped = false;
        } else if (escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
};

}  // namespace

bool occurs_outside_quoted_strings(std::string_view text, std::string_view needle,
                                   bool (*counts)(std::string_view line) noexcept) noexcept {
    constexpr std::size_t npos = std::string_view::npos;
    QuoteState state;
    std::size_t scanned = 0;
    std::size_t line_start = 0;
    std::size_t judged_line = npos;  // the start of the line that `line_counts` is about
    bool line_counts = true;
    for (std::size_t hit = text.find(needle); hit != npos; hit = text.find(needle, hit + 1)) {
        // A line feed ends any string, so the bytes before the hit's own line need no reading: the
        // last line feed before the hit is looked for alone.
        if (const auto* feed = static_cast<const char*>(memrchr(text.data() + scanned, '\n', hit - scanned))) {
            state = QuoteState{};
            scanned = line_start = static_cast<std::size_t>(feed - text.data()) + 1;
        }
        // The filter judges each line once, however many hits it holds; the bytes of a line that
        // does not count need no reading either.
        if (counts != nullptr && judged_line != line_start) {
            judged_line = line_start;
            const std::size_t line_end = text.find('\n', hit);
            line_counts = counts(text.substr(line_start, line_end == npos ? npos : line_end - line_start));
        }
        if (!line_counts) {
            scanned = hit;
            continue;
        }
        for (; scanned < hit; ++scanned) state.pass(text[scanned]);
        if (!state.quoted) return true;
    }
    return false;
}

}  // namespace brevora

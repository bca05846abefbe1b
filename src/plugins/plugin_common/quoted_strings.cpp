#include "plugins/plugin_common/quoted_strings.hpp"

#include <cstddef>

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
                                   bool (*counts)(std::string_view line_head) noexcept) noexcept {
    QuoteState state;
    std::size_t scanned = 0;
    std::size_t line_start = 0;
    for (std::size_t hit = text.find(needle); hit != std::string_view::npos; hit = text.find(needle, hit + 1)) {
        // A line feed ends any string, so the bytes before the hit's own line need no reading.
        const std::string_view before = text.substr(scanned, hit - scanned);
        for (std::size_t feed = before.find('\n'); feed != std::string_view::npos; feed = before.find('\n', feed + 1)) {
            state = QuoteState{};
            scanned = line_start = static_cast<std::size_t>(before.data() - text.data()) + feed + 1;
        }
        // A line that does not count needs no reading either.
        if (counts != nullptr && !counts(text.substr(line_start, hit - line_start))) continue;
        for (; scanned < hit; ++scanned) state.pass(text[scanned]);
        if (!state.quoted) return true;
    }
    return false;
}

}  // namespace brevora

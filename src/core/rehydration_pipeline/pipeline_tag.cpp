#include "core/rehydration_pipeline/pipeline_tag.hpp"

#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTag = "$PL";
constexpr std::string_view kRestored = "[Pipeline]";

// The offset after a "[T+{n}ms] " prefix that starts at `start` (n: optional "-", then
// digits), or `start` when there is none.
std::size_t after_offset_prefix(std::string_view text, std::size_t start) {
    std::string_view rest = text.substr(start);
    if (!rest.starts_with("[T+")) return start;
    std::size_t i = 3;
    if (i < rest.size() && rest[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < rest.size() && is_ascii_digit(rest[i])) ++i;
    if (i == digits || !rest.substr(i).starts_with("ms] ")) return start;
    return start + i + 4;
}

// The offset of a restorable tag on the line that starts at `start`, or npos.
std::size_t tag_on_line(std::string_view text, std::size_t start) {
    const std::size_t at = after_offset_prefix(text, start);
    if (!text.substr(at).starts_with(kTag)) return std::string_view::npos;
    const std::size_t after = at + kTag.size();
    if (after < text.size() && (is_ascii_alphanumeric(text[after]) || text[after] == '_')) {
        return std::string_view::npos;
    }
    return at;
}

}  // namespace

std::string restore_pipeline_tags(std::string text) {
    if (text.find(kTag) == std::string::npos) return text;
    const std::string_view view(text);
    std::string restored;
    std::size_t copied = 0;
    for (std::size_t start = 0; start < view.size();) {
        const std::size_t at = tag_on_line(view, start);
        if (at != std::string_view::npos) {
            restored.append(view, copied, at - copied).append(kRestored);
            copied = at + kTag.size();
        }
        const std::size_t newline = view.find('\n', start);
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    if (copied == 0) return text;
    restored.append(view, copied);
    return restored;
}

}  // namespace brevora

#include "plugins/privacy_plugin/private_key_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kKeyMarkerEnd = "PRIVATE KEY-----";

}  // namespace

bool PrivateKeyLines::within(std::string_view line) noexcept {
    const std::size_t marker = line.find(kKeyMarkerEnd);
    if (marker == std::string_view::npos) return open_;
    const std::string_view before = line.substr(0, marker);
    const std::size_t begin = before.rfind("-----BEGIN ");
    const std::size_t end = before.rfind("-----END ");
    if (end != std::string_view::npos && (begin == std::string_view::npos || end > begin)) {
        open_ = false;
        return true;
    }
    if (begin != std::string_view::npos) {
        // An END marker later on the same line closes the block again.
        open_ = line.find("-----END ", marker) == std::string_view::npos;
        return true;
    }
    return open_;
}

std::size_t cut_past_private_key(std::string_view text, std::size_t from, std::size_t cut, std::size_t limit) noexcept {
    const std::size_t marker = text.substr(0, cut).rfind(kKeyMarkerEnd);
    if (marker == std::string_view::npos || marker < from) return cut;
    const std::size_t line_start = text.substr(0, marker).rfind('\n') + 1;  // 0 when none
    PrivateKeyLines block;
    block.within(text.substr(line_start, text.find('\n', marker) - line_start));
    if (!block.open()) return cut;
    for (std::size_t start = cut; start < limit;) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos || lf + 1 > limit) return cut;
        block.within(text.substr(start, lf - start));
        if (!block.open()) return lf + 1;
        start = lf + 1;
    }
    return cut;
}

}  // namespace brevora

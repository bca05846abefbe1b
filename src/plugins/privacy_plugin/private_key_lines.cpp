/*
 * Finds the boundary lines of PEM private-key blocks and moves a cut that would part a block to
 * just behind its END line. PrivateKeyLines carries one open flag from line to line. Both
 * cut_past_private_key overloads pick the last marker before the cut, by searching the text or in
 * a list from private_key_markers, and leave the rest to cut_past_marker.
 */
#include "plugins/privacy_plugin/private_key_lines.hpp"

#include <algorithm>
#include <functional>

namespace brevora {

namespace {

constexpr std::string_view kKeyMarkerEnd = "PRIVATE KEY-----";
static_assert(kKeyMarkerEnd.size() == kPrivateKeyMarkerLength);

}  // namespace

bool PrivateKeyLines::within(std::string_view line) noexcept {
    const std::size_t marker = line.find(kKeyMarkerEnd);
    if (marker == std::string_view::npos) return open_;
    const std::string_view before = line.substr(0, marker);
    const std::size_t begin = before.rfind("-----BEGIN ");
    const std::size_t end = before.rfind("-----END ");
    // The keyword nearest before the marker decides, so a line with BEGIN and then END ahead of it
    // counts as an END line.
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

namespace {

// cut_past_private_key once the last marker before the cut is known (npos: none after `from`).
std::size_t cut_past_marker(std::string_view text, std::size_t marker, std::size_t cut, std::size_t limit) noexcept {
    if (marker == std::string_view::npos) return cut;
    const std::size_t line_start = text.substr(0, marker).rfind('\n') + 1;  // 0 when none
    // A fresh tracker needs only this line: no marker stands between it and the cut, and lines
    // without one leave the state as it is.
    PrivateKeyLines block;
    block.within(text.substr(line_start, text.find('\n', marker) - line_start));
    if (!block.open()) return cut;
    for (std::size_t start = cut; start < limit;) {
        const std::size_t lf = text.find('\n', start);
        // The END line must have its line feed, and lf + 1 may equal the limit but not pass it.
        if (lf == std::string_view::npos || lf + 1 > limit) return cut;
        block.within(text.substr(start, lf - start));
        if (!block.open()) return lf + 1;
        start = lf + 1;
    }
    return cut;
}

}  // namespace

std::size_t cut_past_private_key(std::string_view text, std::size_t from, std::size_t cut, std::size_t limit) noexcept {
    const std::size_t marker = text.substr(0, cut).rfind(kKeyMarkerEnd);
    return cut_past_marker(text, marker == std::string_view::npos || marker < from ? std::string_view::npos : marker,
                           cut, limit);
}

std::vector<std::size_t> private_key_markers(std::string_view text) {
    std::vector<std::size_t> markers;
    const std::boyer_moore_horspool_searcher searcher(kKeyMarkerEnd.begin(), kKeyMarkerEnd.end());
    for (auto it = text.begin();;) {
        it = std::search(it, text.end(), searcher);
        if (it == text.end()) return markers;
        markers.push_back(static_cast<std::size_t>(it - text.begin()));
        ++it;
    }
}

std::size_t cut_past_private_key(std::string_view text, std::span<const std::size_t> markers, std::size_t from,
                                 std::size_t cut, std::size_t limit) noexcept {
    // The last marker that ends before the cut, as the search of the text before it finds.
    std::size_t marker = std::string_view::npos;
    // A shorter cut holds no whole marker, and the subtraction would wrap. With cut 40, starts up
    // to 24 count, as 24 + 16 = 40; the entry before the first start above 24 is the one wanted,
    // which needs ascending markers.
    if (cut >= kKeyMarkerEnd.size()) {
        const auto after = std::upper_bound(markers.begin(), markers.end(), cut - kKeyMarkerEnd.size());
        if (after != markers.begin()) marker = *(after - 1);
    }
    return cut_past_marker(text, marker == std::string_view::npos || marker < from ? std::string_view::npos : marker,
                           cut, limit);
}

}  // namespace brevora

#pragma once
// The claim of plugins that recognise their text line by line: the share of the first lines of
// a slice that are theirs, matched from a threshold on.

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"

namespace brevora {

// The share (a 32-bit float) of the first `sample` of `text_lines` (a text's lines) for which
// `is_own(line)` holds, with the match flag share >= threshold; a text without lines is no match.
template <class IsOwn>
std::pair<bool, float> claim_by_line_share(const LineRange& text_lines, std::size_t sample, float threshold,
                                           IsOwn&& is_own) {
    std::size_t taken = 0;
    std::size_t own = 0;
    for (const std::string_view line : text_lines) {
        if (taken == sample) break;
        ++taken;
        if (is_own(line)) ++own;
    }
    if (taken == 0) return {false, 0.0f};
    const float share = static_cast<float>(own) / static_cast<float>(taken);
    return {share >= threshold, share};
}

// The same for the lines of `text`, searched for.
template <class IsOwn>
std::pair<bool, float> claim_by_line_share(std::string_view text, std::size_t sample, float threshold,
                                           IsOwn&& is_own) {
    return claim_by_line_share(lines(text), sample, threshold, std::forward<IsOwn>(is_own));
}

}  // namespace brevora

#pragma once
// The "git_diff" plugin: shortens unified diffs by keeping file headers, hunk headers (without
// their trailing heading), changed lines and K context lines beside each change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kGitDiffPluginName = "git_diff";
inline constexpr std::uint8_t kGitDiffPluginPriority = 160;

// A plain value shared read-only by every worker thread. Nothing is reversed on decompress:
// the counted context lines are gone for good.
class GitDiffPlugin final : public Plugin {
public:
    // K: unchanged lines kept on each side of a change.
    std::size_t context_lines = 1;

    std::type_index type_id() const override;
    std::string_view name() const override { return kGitDiffPluginName; }
    std::uint8_t priority() const override { return kGitDiffPluginPriority; }
    // 0.6 for "diff --git", 0.2 each for "--- a/" and "+++ b/", 0.5 when the text itself
    // begins with a hunk header "@@ -a,b +c,d @@"; a match above 0.4, capped at 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The diff header and the start of a hunk header.
    ClaimLiterals claim_literals() const override;
    // One Text token with the compacted diff, or the input when that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
};

// The compacted diff before the no-inflation guard: every run of context lines inside a hunk
// keeps at most `context_lines` lines next to each change, the rest becomes one line
// "  ... N context lines suppressed ...". Kept context lines carry two leading spaces; every
// written line ends in "\n". A hunk ends at the next file or hunk header, or once the old and
// new line counts of its header are used up (a count left out is 1): the lines after it, such
// as the next commit of "git log -p" or the rest of a build log, are copied as they are.
std::string compact_unified_diff(std::string_view text, std::size_t context_lines);

}  // namespace brevora

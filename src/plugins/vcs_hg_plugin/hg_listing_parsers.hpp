#pragma once
// The parser objects of hg's column listings (phase, bookmarks, branches): each line cut at its
// first run of white space and rejoined with one blank, with a few markers rewritten. Every
// line they give is Other; none when only the bare echoed command is there.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The text before and after its first run of two or more white-space characters, trimmed
// towards the run: "default      12:4f3a" gives ("default", "12:4f3a"), "my branch   3:abc"
// ("my branch", "3:abc"). None without such a run, or when a side is empty (later runs are not
// tried).
std::optional<std::pair<std::string_view, std::string_view>> split_on_repeated_whitespace(std::string_view text);

// "stable 9:8e7d (inactive)" as "stable 9:8e7d~"; a line without that ending unchanged.
std::string compact_hg_branch_line(std::string_view line);

// The bare "hg phase" dropped; "12:4f3a (draft)" as "12:4f3a draft" (a line ending in ")" cut at
// its first " (" into two non-empty parts); any other line with its white space collapsed.
class HgPhaseParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The bare "hg bookmarks" dropped; "no bookmarks set" as "no bookmarks"; " * feature   5:1c2d"
// as "*feature 5:1c2d" and "release   4:9a8b" as "release 4:9a8b"; any other line with its white
// space collapsed.
class HgBookmarksParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The bare "hg branches" dropped; "default        12:4f3a" as "default 12:4f3a", an inactive
// branch ending in "~" (compact_hg_branch_line); any other line collapsed the same way.
class HgBranchesParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

#pragma once
// The parser objects of the bzr sub-commands whose output is read line by line (diff, pull,
// push, merge, resolve, branch), and the reader of their revision counts.

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The diagnostic module paths of the Bazaar module.
inline constexpr std::string_view kBzrParserTarget = "brevora::plugins::vcs_bzr_plugin::parser";
inline constexpr std::string_view kBzrMethodsTarget = "brevora::plugins::vcs_bzr_plugin::methods";

// Every parser reads the lines trimmed (Unicode White_Space), skips blank ones and ends with
// to_doc_if_any. A kept line is Other with its inline white space collapsed unless said otherwise.

// "bzr diff": hunk content (DiffHunkState) is Text of the raw line before any other rule; a
// ruling of "-" and "=" longer than two bytes dropped; "=== modified file '{path}'" Other
// "DIFF://{path}"; the echoed "bzr diff …" (ASCII case ignored) dropped; "index ", "--- ", "+++ "
// lines Other; "@@" lines RawLine; a raw line beginning with blank, "+" or "-" (no "+++", "---")
// Text of the raw line; a path line Change; the rest Other, all trimmed and not collapsed.
class BzrDiffParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "bzr pull": "Pulled N …" and "Total N …" read as counts and put in front as "pull {N}/{T}
// revs", "pull {N} revs" or "total {T} revs"; the echoed "bzr pull" dropped.
class BzrPullParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "bzr push": "No remote branch to push to." and the target of a later "bzr push {target}" hint
// put in front as "push: no remote -> {target}", "push: no remote" or "push {target}"; the
// echoed "bzr push" and "To push to a branch, use:" dropped.
class BzrPushParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "bzr merge": "Merging from: {source}" as "merge {source}", "All changes applied
// successfully." as "applied", path-like lines Change; the echoed "bzr merge" dropped.
class BzrMergeParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "bzr resolve": the path-like lines of a "Resolved conflicts in:" list as Status "resolved"
// {path}; the list ends at the first other line; the echoed "bzr resolve" dropped.
class BzrResolveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "bzr branch": "Branched N revisions." as "{N} revs", and the source of the echoed
// "bzr branch {source}" put in front as "branch {source}".
class BzrBranchParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The count of "Pulled 3 revisions." after `prefix` (bytes compared): the first word of the
// trimmed rest read as an unsigned 64-bit number (one optional "+", digits only); none for
// another line, another word or a number beyond 64 bits.
std::optional<std::uint64_t> parse_bzr_revision_count_line(std::string_view line, std::string_view prefix);

// parse_bzr_revision_count_line with "Total ".
std::optional<std::uint64_t> parse_bzr_total_revisions_line(std::string_view line);

}  // namespace brevora

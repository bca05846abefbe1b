#pragma once
// The parser objects of hg's state-changing commands: status, commit, merge, pull, clone and
// backout. Each reads the trimmed non-blank lines, drops its echoed command and progress
// chatter, rewrites a few result lines into short fixed forms and keeps paths as changes; any
// other line stays as it is (Other). None when no line is kept.

#include <optional>
#include <string_view>
#include <utility>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// A status line's code and path: "M src/a.c" and "MM  src/a.c" give ('M', "src/a.c"). The
// trimmed line must be at least 4 bytes long and begin with an ASCII byte (hg's codes are
// ASCII); the path is the trimmed text from the fourth byte when the third is a blank, else
// from the third when the second is, and must pass the path test.
std::optional<std::pair<char, std::string_view>> parse_simple_status_path(std::string_view line);

// The echoed "hg status" or "hg st" (with any arguments, any case) dropped; a status line as a
// Change with its code; another path as a Change without one.
class HgStatusParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The bare "hg commit" and "committing files:" dropped; "committed changeset 3:a1b2" as the
// Commit "3:a1b2". Paths of the file list are Changes; elsewhere only a path without ":" that
// is shorter than 200 bytes.
class HgCommitParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The bare "hg merge" and "merge completed" dropped; "merging with 5:abc..." as "merge 5:abc";
// "Auto-merging {x}" kept; the update summary shortened; paths as Changes. The first three rules
// look only at lines longer than 12 bytes.
class HgMergeParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The echoed "hg pull", "no changes found" and "searching for changes" dropped; "pulling from
// {x}" as "pull: {x}"; "updated to {x}" as "updated: {x}". Closes with "no changes" when hg
// found none and no "added … changesets" line came.
class HgPullParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The echoed "hg clone", "cloning from …" and progress lines dropped; "destination directory:
// {x}" as "dest: {x}"; "updating to branch {x}" as "branch: {x}"; the update summary shortened.
class HgCloneParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The bare "hg backout" dropped; "changeset: 7:aaa" as the Commit "7:aaa" and the "summary: "
// after it as a Message; "backing out changeset {x}" as "backout target: {x}"; "backed out
// changeset …" and "changeset backed out" as "backed out".
class HgBackoutParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

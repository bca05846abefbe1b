#pragma once
// The git output parsers: one stateless object per sub-command whose `parse` takes the whole
// output of one command (echoed command line included) and returns its GitLine records, or
// nothing when it found no line to keep (the caller then keeps the text as it was).
//
//   if (auto records = GitStatusParser{}.parse(text))
//       for (const GitLine& record : *records) out += render_git_line(record) + "\n";

#include <optional>
#include <string_view>
#include <utility>

#include "plugins/vcs_git_plugin/parser/git_line.hpp"

namespace brevora {

using GitParseResult = std::optional<GitLines>;

// log family: "git log" (full records, --stat, -p, --graph, decorations, --oneline), reflog
// and shortlog. One RawLine per commit, diffstat line or shortlog author.
struct GitLogParser { GitParseResult parse(std::string_view text) const; };
// "git diff": "DIFF://{file}" per file, hunks capped at 100 lines per file, name forms as Changes.
struct GitDiffParser { GitParseResult parse(std::string_view text) const; };

// rm: removed paths as "D {path}" Changes, each once.
struct GitRmParser { GitParseResult parse(std::string_view text) const; };
struct GitTagParser { GitParseResult parse(std::string_view text) const; };
// remote -v: one "{name} {address} ({uses})" line per remote.
struct GitRemoteParser { GitParseResult parse(std::string_view text) const; };
struct GitMergeParser { GitParseResult parse(std::string_view text) const; };
// rebase: "AP:{subject}" per applied commit, "OK:rebase" on success, errors in short form.
struct GitRebaseParser { GitParseResult parse(std::string_view text) const; };
// fetch and push: the first "From "/"To " line, ref updates, errors; progress dropped.
struct GitFetchParser { GitParseResult parse(std::string_view text) const; };
struct GitPushParser { GitParseResult parse(std::string_view text) const; };
// The fetch and push reading, with the prefix of the remote's header line ("From " or "To ").
GitParseResult parse_git_transfer_output(std::string_view text, std::string_view header_prefix);

// status (long, short, porcelain branch line): Branch, one Change per path, AHEAD/BEHIND, the
// stash-drop notice.
struct GitStatusParser { GitParseResult parse(std::string_view text) const; };
// A short-format status line "XY path" as (marker, path); nothing for any other line.
std::optional<std::pair<std::string, std::string>> parse_short_status_line(std::string_view line);
// A path with "/" or "\", or one ending in ".rs", ".md" or ".txt" (ASCII case ignored).
bool looks_like_status_path(std::string_view path);

struct GitPullParser { GitParseResult parse(std::string_view text) const; };
struct GitResetParser { GitParseResult parse(std::string_view text) const; };
struct GitRestoreParser { GitParseResult parse(std::string_view text) const; };
struct GitSwitchParser { GitParseResult parse(std::string_view text) const; };
struct GitBisectParser { GitParseResult parse(std::string_view text) const; };
// "Bisecting: 675 revisions left to test after this (roughly 10 steps)" -> "Bisecting: 675 left
// (~10)"; a line without both numbers unchanged.
std::string compact_bisecting_line(std::string_view line);

struct GitCleanParser { GitParseResult parse(std::string_view text) const; };
// submodule: "{path} @{revision}", registrations, at most five commit lines per block.
struct GitSubmoduleParser { GitParseResult parse(std::string_view text) const; };
// cherry-pick keeps only the lines it knows: errors, the remote header, ref updates, the new
// commit's summary and the merge and progress sentences.
struct GitCherryPickParser { GitParseResult parse(std::string_view text) const; };

// revert: notes of the reverted commit's date and parent on its "Reverted commit" line.
struct GitRevertParser { GitParseResult parse(std::string_view text) const; };
struct GitBranchParser { GitParseResult parse(std::string_view text) const; };
struct GitCheckoutParser { GitParseResult parse(std::string_view text) const; };

// show: one summary line per commit ("{short hash} @{author} {date} {message and stat lines}"),
// "DIFF://{file}" per changed file, the patch lines trimmed without their file headers.
struct GitShowParser { GitParseResult parse(std::string_view text) const; };
// blame: "{short hash} @{author} {date} {time} {line} {code}" for the first line of a run of
// one commit and author, "^ {line} {code}" for the rest of the run, "<BLANK>" for empty code;
// lines of another shape trimmed.
struct GitBlameParser { GitParseResult parse(std::string_view text) const; };
// stash push, pop, apply and show: the confirmation line and the diffstat, then what the
// status parser keeps of the other lines.
struct GitStashParser { GitParseResult parse(std::string_view text) const; };

}  // namespace brevora

#pragma once
// The git compactors the router calls by output family: the sub-command dispatch for every other
// command, the log and rebase compactors with their first passes, and diff, status and stash.

#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// The help forms of the echoed command line ("git", "git -h", "git --help", "git help...", ASCII
// case ignored) go to compact_git_help_for_ai; otherwise the line is resolved with the route
// table and a git sub-command's compactor gets the whole text (rm, tag, push, pull, grep, blame,
// stash, fetch, revert, branch, remote, bisect, rebase, worktree, submodule, cherry-pick, and "-h"
// or "--help" after "--"). Any other line, program or sub-command: the text unchanged.
std::string compact_git_other_for_ai(std::string_view text);

// By the first line (trimmed, lower-cased): "--graph" runs compress_log_graph, "reflog"
// compress_reflog, then compact_git_log_for_ai; never longer than the text.
std::string compact_git_log_enhanced(std::string_view text);

// The log parser's lines, then without comment lines and bare "git tag" lines, trimmed; the text
// unchanged when the parser keeps it.
std::string compact_git_log_for_ai(std::string_view text);

// compress_rebase_interactive, then the rebase parser's lines; never longer than the text.
std::string compact_git_rebase_enhanced(std::string_view text);

// The diff parser's lines; for "--name-only" and "--name-status" (on the first line) the paths
// folded into a tree when four or more share a directory.
std::string compact_git_diff_for_ai(std::string_view text);

// The status parser's lines with their paths folded into a tree when four or more share a
// directory.
std::string compact_git_status_for_ai(std::string_view text);

// "git stash list" output (a line that reads so, ASCII case ignored) through
// compact_git_stash_list_for_ai, any other stash output through the stash parser.
std::string compact_git_stash_for_ai(std::string_view text);
bool is_git_stash_list(std::string_view text);

}  // namespace brevora::vcs_git_plugin

#pragma once
// The worktree and stash listings for a language model: worktree paths sharing a long prefix
// refer to it through a local "$P0" legend; stash entries shrink to their messages.

#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// "git worktree list", then one line per worktree (its path, then its other words joined by
// single spaces). When every path begins with the same prefix of 8 bytes or more (whole
// characters) and each continues after it with "-", "/" or "\" or ends there, the prefix is
// written once as "[paths] $P0={prefix}" and each path as "$P0" and the rest. The text
// unchanged when that is longer; the text trimmed when it holds no worktree line.
std::string compact_git_worktree_for_ai(std::string_view text);

// "git stash list", then the message of each "stash@{n}: message" line (a line without a
// message dropped) and any other non-blank line trimmed; no trailing line feed.
std::string compact_git_stash_list_for_ai(std::string_view text);

}  // namespace brevora::vcs_git_plugin

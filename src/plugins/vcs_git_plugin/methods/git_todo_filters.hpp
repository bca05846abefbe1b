#pragma once
// Line filters over rebase todo lists and compacted log output: the help comments of an
// interactive rebase replaced by one commit count, comment lines and bare "git tag" lines dropped.

#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// The first line, "[REBASE] {n} commits (interactive mode, help suppressed)" when a
// "# Rebase ... ({n} commands)" comment states a count other than 0, then the later lines that
// are neither blank nor comments (untrimmed); the whole trimmed.
std::string compress_rebase_interactive(std::string_view text);

// The lines whose trimmed form does not begin with "#", each followed by "\n"; the text
// unchanged when that leaves nothing.
std::string compact_git_rebase_todo_for_ai(std::string_view text);

// The lines whose trimmed form is not "git tag" (ASCII case ignored), each followed by "\n";
// the text unchanged when that leaves nothing.
std::string compact_redundant_git_tag_commands_for_ai(std::string_view text);

}  // namespace brevora::vcs_git_plugin

#pragma once
// Whitespace compaction of "git grep" output (blank lines and the command line's padding go) and
// of git's help texts (the usage block on one line, command lists without their indentation).

#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// The trimmed command line, then every other non-blank line as it stands (only the first copy
// of the command line is left out); no trailing line feed. The text unchanged when it is blank.
std::string compact_git_grep_for_ai(std::string_view text);

// Runs of blank lines become one empty line, a "usage:" line takes its "[" and "<" continuation
// lines into one line, a line indented with a space becomes its words joined by single spaces,
// other lines lose their trailing white space; no trailing line feed.
std::string compact_git_help_for_ai(std::string_view text);

}  // namespace brevora::vcs_git_plugin

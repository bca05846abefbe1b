#pragma once
// The first passes of the log compactor for long listings: a reflog cut to its first 20 entries
// and a graph log cut to its first 10 commit lines, each under a count line.

#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// The first line, "[REFLOG] {n} entries (first 20 shown, {n-20} omitted)" and the first 20 later
// lines holding "HEAD@{" (untrimmed), the whole trimmed; the text unchanged with 20 or fewer.
std::string compress_reflog(std::string_view text);

// The first line and the commit lines of the graph: each later line that begins (after white
// space) with "*", "|", "/" or "\" loses its leading run of those characters and of white space
// (the graph columns; the commit text keeps all its characters) and counts when two words or more
// remain. Over 10 of them: "[GRAPH] {n} commits (use --no-graph for details)", the first 10 and
// "... ({n-10} more commits omitted)". The text unchanged without a graph line or commit line.
std::string compress_log_graph(std::string_view text);

}  // namespace brevora::vcs_git_plugin

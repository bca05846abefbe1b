#pragma once
// The first passes of the log compactor for long listings: a reflog cut to its first 20 entries
// and a graph log cut to its first 10 commits, each under a count line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::vcs_git_plugin {

// The first line, "[REFLOG] {n} entries (first 20 shown, {n-20} omitted)" and the first 20 later
// lines holding "HEAD@{" (untrimmed), the whole trimmed; the text unchanged with 20 or fewer.
std::string compress_reflog(std::string_view text);

// A graph log cut to its first 10 commits: the first line (untrimmed), the kept lines, each
// without its graph columns (without_graph_columns) and followed by "\n", and the number of
// commits. A graph printed with full commit headers ("* commit a1b2") counts its "commit " lines
// and keeps every line of its first 10 commits, also the lines of the last commit that no graph
// column leads; a one-line graph counts, and keeps, the graph lines (after white space they begin
// with "*", "|", "/" or "\") with two words or more left. Over 10 commits, the count line
// "[GRAPH] {n} commits (use --no-graph for details)" and the omission note
// "... ({n-10} more commits omitted)" are set; otherwise they are empty.
struct LogGraphCut {
    std::string_view header;
    std::string body;
    std::size_t commits = 0;
    std::string count_line;
    std::string omission_line;
};

// The cut, or nothing for a text without a commit in its graph.
std::optional<LogGraphCut> cut_log_graph(std::string_view text);

// The cut as one text: the first line, the count line, the kept lines and the omission note,
// each on a line of its own, the whole trimmed; the text unchanged when there is no cut.
std::string compress_log_graph(std::string_view text);

}  // namespace brevora::vcs_git_plugin

// Reflog and graph log listings cut to their head under a count line.

#include "plugins/vcs_git_plugin/methods/git_log_head_passes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"

namespace brevora::vcs_git_plugin {

namespace {

constexpr std::size_t kReflogEntriesShown = 20;
constexpr std::size_t kGraphCommitsShown = 10;
constexpr std::string_view kGraphCharacters = "*|/\\";

bool is_graph_character(char c) noexcept { return kGraphCharacters.find(c) != std::string_view::npos; }

bool has_two_words(std::string_view text) noexcept {
    auto words = whitespace_words(text);
    auto it = words.begin();
    return it != words.end() && ++it != words.end();
}

// A graph line: after its white space it begins with a graph character.
bool is_graph_line(std::string_view trimmed) noexcept { return !trimmed.empty() && is_graph_character(trimmed.front()); }

// Whether some graph line is a full commit header ("* commit a1b2", "| * commit c3d4").
bool has_full_headers(std::string_view rest) {
    for (const std::string_view raw : lines(rest)) {
        const std::string_view line = trim(raw);
        if (is_graph_line(line) && without_graph_columns(line).starts_with("commit ")) return true;
    }
    return false;
}

// One-line form: each graph line with two words or more left is a commit line; the first 10
// are kept.
void cut_one_line_graph(std::string_view rest, LogGraphCut& cut) {
    for (const std::string_view raw : lines(rest)) {
        const std::string_view line = trim(raw);
        if (!is_graph_line(line)) continue;
        const std::string_view commit = without_graph_columns(line);
        if (!has_two_words(commit)) continue;
        if (++cut.commits <= kGraphCommitsShown) cut.body.append(commit).append(1, '\n');
    }
}

// Full headers: a commit runs from its "commit " line to the next one, and every line of the
// first 10 commits is kept without its graph columns, whatever its number of words; the lines
// of a commit that no graph column leads (the last one of a history) belong to it too.
void cut_full_graph(std::string_view rest, LogGraphCut& cut) {
    for (const std::string_view raw : lines(rest)) {
        const std::string_view line = without_graph_columns(trim(raw));
        if (line.empty()) continue;
        if (line.starts_with("commit ")) ++cut.commits;
        if (cut.commits <= kGraphCommitsShown) cut.body.append(line).append(1, '\n');
    }
}

}  // namespace

std::string compress_reflog(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compress_reflog", DiagLevel::Trace};
    const std::optional<FirstLineSplit> split = split_first_line(text);
    if (!split) return std::string(text);
    std::vector<std::string_view> entries;
    for (const std::string_view line : lines(split->rest)) {
        if (!is_blank(line) && contains(line, "HEAD@{")) entries.push_back(line);
    }
    if (entries.size() <= kReflogEntriesShown) return std::string(text);

    std::string out(split->first);
    out += '\n';
    out += fmt::format("[REFLOG] {} entries (first {} shown, {} omitted)\n", entries.size(), kReflogEntriesShown,
                       entries.size() - kReflogEntriesShown);
    for (std::size_t i = 0; i < kReflogEntriesShown; ++i) {
        out += entries[i];
        out += '\n';
    }
    return trimmed_text(std::move(out));
}

std::optional<LogGraphCut> cut_log_graph(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compress_log_graph", DiagLevel::Trace};
    const std::optional<FirstLineSplit> split = split_first_line(text);
    if (!split) return std::nullopt;
    LogGraphCut cut{.header = split->first};
    if (has_full_headers(split->rest)) {
        cut_full_graph(split->rest, cut);
    } else {
        cut_one_line_graph(split->rest, cut);
    }
    if (cut.commits == 0) return std::nullopt;
    if (cut.commits > kGraphCommitsShown) {
        cut.count_line = fmt::format("[GRAPH] {} commits (use --no-graph for details)", cut.commits);
        cut.omission_line = fmt::format("... ({} more commits omitted)", cut.commits - kGraphCommitsShown);
    }
    return cut;
}

std::string compress_log_graph(std::string_view text) {
    const std::optional<LogGraphCut> cut = cut_log_graph(text);
    if (!cut) return std::string(text);
    std::string out(cut->header);
    out += '\n';
    if (!cut->count_line.empty()) out.append(cut->count_line).append(1, '\n');
    out += cut->body;
    out += cut->omission_line;
    return trimmed_text(std::move(out));
}

}  // namespace brevora::vcs_git_plugin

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

namespace brevora::vcs_git_plugin {

namespace {

constexpr std::size_t kReflogEntriesShown = 20;
constexpr std::size_t kGraphCommitsShown = 10;
constexpr std::string_view kGraphCharacters = "*|/\\";

bool is_graph_character(char c) noexcept { return kGraphCharacters.find(c) != std::string_view::npos; }

// The line after its graph columns: the leading run of graph characters and white space is
// removed, and the end trimmed.
std::string_view without_graph_columns(std::string_view line) noexcept {
    line = trim_start(line);
    while (!line.empty() && is_graph_character(line.front())) line = trim_start(line.substr(1));
    return trim_end(line);
}

bool has_two_words(std::string_view text) noexcept {
    auto words = whitespace_words(text);
    auto it = words.begin();
    return it != words.end() && ++it != words.end();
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

std::string compress_log_graph(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compress_log_graph", DiagLevel::Trace};
    const std::optional<FirstLineSplit> split = split_first_line(text);
    if (!split) return std::string(text);
    std::vector<std::string_view> commits;
    for (const std::string_view raw : lines(split->rest)) {
        const std::string_view line = trim(raw);
        if (line.empty() || !is_graph_character(line.front())) continue;
        const std::string_view commit = without_graph_columns(line);
        if (has_two_words(commit)) commits.push_back(commit);
    }
    if (commits.empty()) return std::string(text);

    std::string out(split->first);
    out += '\n';
    const std::size_t shown = std::min(commits.size(), kGraphCommitsShown);
    if (commits.size() > kGraphCommitsShown) {
        out += fmt::format("[GRAPH] {} commits (use --no-graph for details)\n", commits.size());
    }
    for (std::size_t i = 0; i < shown; ++i) {
        out += commits[i];
        out += '\n';
    }
    if (commits.size() > kGraphCommitsShown) {
        out += fmt::format("... ({} more commits omitted)\n", commits.size() - kGraphCommitsShown);
    }
    return trimmed_text(std::move(out));
}

}  // namespace brevora::vcs_git_plugin

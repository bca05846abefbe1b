/*
 * Picks the path out of each line of a listing, and builds a tree only if there are enough paths
 * with enough leading segments in common. Accepted entries go into a trie, which is optionally
 * collapsed and then rendered; otherwise the text comes back as a copy. Entries hold views into
 * the text, while the trie copies what it keeps.
 */
#include "core/tree_restructure/tree_restructure.hpp"

#include <algorithm>
#include <optional>

#include "core/tree_restructure/trie.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::tree_restructure";
// A path with an extension, standing alone between white space or line boundaries.
constexpr std::string_view kDefaultPathPattern =
    R"((?:^|\s)([a-zA-Z0-9_./\\-]+\.[a-zA-Z0-9]+)(?:\s|$))";

Regex compile_path_pattern(const std::string& pattern) {
    std::string error;
    if (std::optional<Regex> compiled = Regex::try_compile(pattern, &error)) {
        return std::move(*compiled);
    }
    BV_WARN(kTarget,
            "restructure_as_tree: path_pattern 编译失败，回退默认路径匹配正则 path_pattern={} error={}",
            pattern, error);
    return Regex(kDefaultPathPattern);
}

// An empty piece is skipped, so "src//a.cpp" gives "src" and "a.cpp", and a path of separators
// alone gives an empty list, which collect_entries rejects.
std::vector<std::string_view> split_segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find_first_of("/\\", begin);
        if (end == std::string_view::npos) end = path.size();
        if (end > begin) segments.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return segments;
}

std::vector<TreePathEntry> collect_entries(std::string_view text, const Regex& pattern) {
    std::vector<TreePathEntry> entries;
    Captures caps;
    for (std::string_view line : lines(text)) {
        if (!pattern.captures_at(line, 0, caps)) continue;
        const std::optional<RegexMatch> path = caps.group(1);
        if (!path) continue;
        std::vector<std::string_view> segments = split_segments(path->text);
        if (segments.empty()) continue;
        // Offsets count from the start of the line: "M src/a.cpp | 3" yields status "M" and
        // annotation "| 3" under the default pattern.
        entries.push_back({path->text, std::move(segments), trim(line.substr(0, path->start)),
                           trim(line.substr(path->end))});
    }
    return entries;
}

// Leading segments that every entry shares with the first one.
std::size_t common_depth(const std::vector<TreePathEntry>& entries) {
    if (entries.empty()) return 0;
    // Starts from the first path's full length, file name included, and can only shrink:
    // a/b/c.cpp, a/b/d.cpp and a/e.cpp take it from 3 to 2 to 1. A single entry therefore counts
    // all its segments as shared.
    std::size_t depth = entries.front().segments.size();
    for (const TreePathEntry& entry : entries) {
        const auto& first = entries.front().segments;
        const std::size_t limit = std::min(depth, entry.segments.size());
        std::size_t shared = 0;
        while (shared < limit && entry.segments[shared] == first[shared]) ++shared;
        depth = shared;
    }
    return depth;
}

}  // namespace

std::string restructure_as_tree(std::string_view text, const TreeRestructureOptions& options) {
    return restructure_as_tree(text, compile_path_pattern(options.path_pattern), options);
}

std::string restructure_as_tree(std::string_view text, const Regex& path_pattern,
                                const TreeRestructureOptions& options) {
    const DiagSpan span{kTarget, "restructure_as_tree", DiagLevel::Trace};
    const std::vector<TreePathEntry> entries = collect_entries(text, path_pattern);
    if (entries.size() < options.min_paths || common_depth(entries) < options.min_common_depth) {
        return std::string(text);
    }
    PathTrieNode root;
    for (const TreePathEntry& entry : entries) {
        insert_path(root, entry.segments, entry.status, entry.annotation);
    }
    // Must follow the last insertion: a merged node keeps its first segment as key but holds the
    // children of a deeper directory, so a path inserted afterwards would hang its segments at the
    // wrong level.
    if (options.collapse_single_child) collapse_single_child(root);
    return render_tree(root, options.connector_style, options.sort);
}

}  // namespace brevora

#pragma once
// Turns a listing of file lines (status lines, diff statistics, name-status lists) into an
// indented tree of directories and files, so that a shared directory is written once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/tree_restructure/render.hpp"

namespace brevora {

class Regex;

struct TreeRestructureOptions {
    // A regular expression whose first capture group is the path of a line.
    std::string path_pattern;
    // Fewest path lines for which a tree is built.
    std::size_t min_paths = 0;
    // Fewest leading segments that all paths must share.
    std::size_t min_common_depth = 0;
    // Merge chains of directories that have a single subdirectory.
    bool collapse_single_child = false;
    // Directories first, then files, each in byte order.
    bool sort = false;
    TreeConnectorStyle connector_style = TreeConnectorStyle::Unicode;
};

// One accepted line; the views point into the listing.
struct TreePathEntry {
    std::string_view path;
    std::vector<std::string_view> segments;  // split at "/" and "\", no empty pieces
    std::string_view status;                 // the trimmed text before the path
    std::string_view annotation;             // the trimmed text after it
};

// The rendered tree of the listing's path lines (other lines are left out), or a copy of the
// text when it has fewer than `min_paths` path lines or their paths share fewer than
// `min_common_depth` leading segments. A `path_pattern` that does not compile is reported
// as a warning and replaced by a default that takes paths with an extension.
std::string restructure_as_tree(std::string_view text, const TreeRestructureOptions& options);
// The same with `options.path_pattern` already compiled (a built-in pattern, compiled once).
std::string restructure_as_tree(std::string_view text, const Regex& path_pattern,
                                const TreeRestructureOptions& options);

}  // namespace brevora

#pragma once
// Status-line path grouping: directories shared by several file lines are written once, in a
// "paths: " legend line, and the lines name a "$P" alias of the directory instead.

#include <string>
#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_optimizer/path_optimizer_options.hpp"

namespace brevora {

// Lists the manager's path references that `text` uses in a legend line and regroups the
// text with render_path_groups, where a line names a file only with one path token written
// right after its status (no white space in it, none trimmed before or after it), so that a
// directory never takes in the words before a path and an aliased line reads as before once
// expanded. Without a manager, or when no reference of the text is known to it, a copy of the
// text.
std::string legend_path_tokens(std::string_view text, DictionaryManager* manager,
                               const PathOptimizerOptions& options);

// Expands the aliases of the text's "paths: " legend lines, then chooses the directories
// worth an alias by their estimated token saving, rewrites the file lines under them and
// writes a new legend. With a manager every alias is a path entry of it whose value is the
// directory (short directories included), so the output's references expand to the right
// paths. Without a manager the aliases are numbered from "$P1" and live in the legend only.
std::string render_path_groups(std::string_view text, const PathOptimizerOptions& options,
                               DictionaryManager* manager = nullptr);

}  // namespace brevora

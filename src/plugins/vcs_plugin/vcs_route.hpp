#pragma once
// The "vcs" capability of the process-wide route table and the program aliases it teaches
// the router ("gh" read as git, "brz" as bzr), and the tool a program word names.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_config_loader/route_capability.hpp"
#include "plugins/vcs_plugin/vcs_tool.hpp"

namespace brevora {

// Orders texts by their ASCII-lower-cased bytes, so that a map whose keys are lower case
// finds a word written in any ASCII case without a lowered copy of it.
struct AsciiLowerLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Lower-cased program alias to the tool it stands for.
using VcsProgramTools = std::map<std::string, VcsTool, AsciiLowerLess>;

// The first capability of `table` (sorted by priority) whose name or route group is exactly
// "vcs", copied; none when no capability qualifies.
std::optional<RunRouteCapability> init_vcs_route_capability(const RouteTable& table);

// The aliases (alias to tool name) whose tool name vcs_tool_from_name knows, keyed by the
// alias in ASCII lower case; the others are left out.
VcsProgramTools build_vcs_program_tools(const std::map<std::string, std::string, std::less<>>& aliases);

// The "vcs" capability of route_table_once(), or null when it has none; its run_intents
// give the router's command families. Built on first use and again after
// reload_route_table_for_testing, like the table itself.
const RunRouteCapability* vcs_route_capability();

// build_vcs_program_tools of vcs_route_capability()'s aliases; empty without the capability.
const VcsProgramTools& vcs_program_tools();

// The tool a program word names: its alias in vcs_program_tools() (ASCII case ignored), so
// that an alias can send a tool's own name elsewhere, else vcs_tool_from_name of the word.
// The word is not trimmed for the alias lookup. Allocates nothing once the table is built.
std::optional<VcsTool> vcs_tool_from_program_name(std::string_view word);

}  // namespace brevora

#pragma once
// The records of a plugin route file (one capability per file), their strict JSON
// reader, and the built-in fallback capability.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// One entry of `command_arg_prefixes`; kept, read by nothing here.
struct RunRouteArgPrefix {
    std::string command;
    std::vector<std::string> args;
};

// How one program's options take values.
struct RunParseHints {
    std::vector<std::string> options_with_value;     // the value is the next word
    std::vector<std::string> inline_value_prefixes;  // words carrying their value inline
};

// Which programs belong to a route.
struct RunRouteConfig {
    std::vector<std::string> command_keywords;  // program names, ASCII case-insensitive
    std::optional<std::string> command_regex;
    std::vector<RunRouteArgPrefix> command_arg_prefixes;
    std::string route_group;
};

struct RunRouteCapability {
    std::string name;
    bool enabled = true;
    std::uint32_t priority = 10;  // higher first
    RunRouteConfig route;
    std::vector<std::string> skills;
    std::map<std::string, std::vector<std::string>, std::less<>> workspace_commands;
    std::map<std::string, RunParseHints, std::less<>> run_parse_hints;  // keyed by program name
    std::map<std::string, std::string, std::less<>> run_tool_aliases;   // alias to tool name
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>
        run_intents;  // tool to sub-command to intent family
    bool is_fallback = false;
};

// Capabilities, highest priority first; equal priorities in load order.
using RouteTable = std::vector<RunRouteCapability>;

// Reads the whole text of a route file: one capability as an object or in the array
// form, only JSON white space after it. Throws JsonError (" at line {} column {}").
RunRouteCapability parse_route_capability_json(std::string_view text);

// A list holding exactly the built-in "generic_text" fallback capability.
RouteTable fallback_capability();

}  // namespace brevora

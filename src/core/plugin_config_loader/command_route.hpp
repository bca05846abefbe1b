#pragma once
// Resolution of an echoed command line to its program and the arguments from its
// sub-command on, through the capability of the route table that lists VCS programs.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_config_loader/route_capability.hpp"

namespace brevora {

struct CommandRoute {
    std::string program;            // normalize_program_name of the first word
    std::vector<std::string> args;  // from the first positional word on, ASCII lower case
};

// The index in `words` (the words after the program) of the first positional word,
// skipping options as the capability's parse hints for `program` describe; nothing
// when the words run out first.
std::optional<std::size_t> scan_route_arguments(const RunRouteCapability& capability,
                                                std::string_view program,
                                                std::span<const std::string> words);

// Resolves `line` with the first enabled, non-fallback capability of `table` that is
// named or grouped "vcs" and lists the program among its command keywords. Nothing
// on an unclosed quote, an empty line, an unlisted program or no positional word.
std::optional<CommandRoute> resolve_command_route(std::string_view line, const RouteTable& table);

// The same with the process-wide route table.
std::optional<CommandRoute> resolve_command_route(std::string_view line);

}  // namespace brevora

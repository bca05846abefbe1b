#pragma once
// Loading every route file of a plugins directory into a RouteTable, and the
// process-wide table loaded once from the plugins directory fixed at build time.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/plugin_config_loader/route_capability.hpp"

namespace brevora {

// The capabilities of the directory's files named "*_route.json" or "*.route.json",
// enabled ones only, sorted by priority (highest first, stable), with the built-in
// fallback appended when no loaded capability is a fallback. Without a directory,
// find_plugins_config_dir() is read. Never fails: an unreadable directory gives the
// fallback alone, and files that cannot be read or parsed are reported as warning
// events and skipped.
RouteTable load_route_dir(const std::optional<std::filesystem::path>& dir = std::nullopt);

// The table of built_plugins_dir(), loaded on first access and kept for the life of
// the process.
const RouteTable& route_table_once();

// Tests only: replaces the process-wide table by the table of `plugins_dir`. Must not
// run while another thread reads the table.
void reload_route_table_for_testing(const std::filesystem::path& plugins_dir);

// How many times reload_route_table_for_testing has replaced the table: 0 for the life of
// a process that never reloads. Values derived from the table are rebuilt when it moves.
std::uint64_t route_table_generation() noexcept;

}  // namespace brevora

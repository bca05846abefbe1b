#pragma once
// Runs one plugin operation so that a failure cannot abort a compression: a failure that
// unwinds out of the plugin is caught, logged and turned into the error PluginPanic.

#include <optional>
#include <utility>
#include <variant>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/execution_error.hpp"

namespace brevora {

// The output of a run, or the error it ended with.
using PluginRunResult = std::variant<PluginOutput, ExecutionError>;
// The match flag and confidence of a claim, or the error the question ended with.
using PluginClaimResult = std::variant<std::pair<bool, float>, ExecutionError>;

// Calls the plugin's compress_in_arena. An ExecutionError it throws is its error result. With
// `catch_failures`, any other exception is caught and logged and the result is PluginPanic;
// without, it keeps unwinding through the caller.
PluginRunResult run_plugin_isolated(bool catch_failures, const Plugin& plugin, const Slice& slice,
                                    PluginCallContext& ctx);

// Asks the plugin's can_handle under the same rules: plugins read slices through checked
// helpers that throw, and a throwing claim must not abort the call either.
// With `case_blind_found`, the plugin's can_handle_scanned is asked with it instead.
PluginClaimResult can_handle_isolated(bool catch_failures, const Plugin& plugin, const Slice& slice,
                                      std::optional<bool> case_blind_found = std::nullopt);

}  // namespace brevora

#pragma once
// The dispatch statistics of one run or one chunk: per producing plugin and per route the
// slices and their time, the fallbacks, and one event per degraded or failed slice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/observability/keyed_entries.hpp"
#include "core/observability/observed_duration.hpp"
#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

class ObservabilityCollector;
class PluginDispatcher;

// The route of a slice whose output names no producing plugin.
inline constexpr std::string_view kPassthroughRoute = "dispatcher_passthrough";

struct DispatchEvent {
    std::string kind;     // "dispatcher_degraded"
    std::string message;  // "parse_tier={}, parse_reason={}"
    std::optional<std::string> plugin;
    std::uint64_t count = 0;
    std::uint64_t slice_id = 0;
};

struct DispatchTotal {
    std::uint64_t count = 0;
    ObservedDuration time;
};

// Belongs to one thread (the calling thread or one chunk worker).
struct DispatchStats {
    std::vector<DispatchEvent> degraded_events;
    KeyedEntries<DispatchTotal> plugin_totals;
    KeyedEntries<DispatchTotal> route_totals;
    KeyedEntries<std::uint64_t> fallback_counts;
};

// Accounts one dispatched slice.
void record_parse_stats(DispatchStats& stats, const PluginOutput& output, ObservedDuration elapsed,
                        std::uint64_t count, std::uint64_t slice_id);

// Moves the statistics, and the failures the dispatcher caught since the last publication,
// into the collector.
void publish_dispatcher_stats(PluginDispatcher& dispatcher, ObservabilityCollector& collector, DispatchStats stats);

}  // namespace brevora

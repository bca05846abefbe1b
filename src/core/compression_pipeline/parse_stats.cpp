/*
 * Accounts dispatched slices in a DispatchStats and later hands the sums to the collector.
 * record_parse_stats adds each slice to its route, and a degraded or failed one also leaves a
 * fallback count and an event. publish_dispatcher_stats then passes these on, along with the
 * failures it takes from the dispatcher.
 */
#include "core/compression_pipeline/parse_stats.hpp"

#include <fmt/format.h>

#include "core/observability/observability_collector.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

namespace brevora {

namespace {

// The value the dispatcher set (`set`), else the one under `key` in the output's metadata map,
// else "unknown".
std::string_view parse_value(const PluginOutput& output, std::string_view set, std::string_view key) {
    if (!set.empty()) return set;
    if (output.metadata) {
        auto it = output.metadata->find(std::string(key));
        if (it != output.metadata->end()) return it->second;
    }
    return "unknown";
}

void add_total(DispatchTotal& total, std::uint64_t count, ObservedDuration elapsed) {
    total.count += count;
    total.time += elapsed;
}

}  // namespace

void record_parse_stats(DispatchStats& stats, const PluginOutput& output, ObservedDuration elapsed,
                        std::uint64_t count, std::uint64_t slice_id) {
    std::string_view route = kPassthroughRoute;
    if (output.plugin_name) {
        route = *output.plugin_name;
        // A slice counts as 1 here and in the route total; the `count` argument goes into the
        // event alone.
        add_total(stats.plugin_totals[route], 1, elapsed);
    }
    // Reached with or without a plugin, so route_totals covers every recorded slice, while
    // plugin_totals leaves out the passthrough ones.
    add_total(stats.route_totals[route], 1, elapsed);
    const std::string_view tier = parse_value(output, output.parse_tier, "parse_tier");
    const std::string_view reason = parse_value(output, output.parse_reason, "parse_reason");
    // Either sign is enough: tier "degraded" with reason "unknown" is recorded, as is tier
    // "unknown" with reason "plugin_failed"; "unknown" for both ends here.
    if (tier != "degraded" && reason != "plugin_failed") return;
    stats.fallback_counts[route] += 1;
    DispatchEvent event;
    event.kind = "dispatcher_degraded";
    event.message = fmt::format("parse_tier={}, parse_reason={}", tier, reason);
    // Stays empty for a passthrough slice, whose fallback is still counted under
    // kPassthroughRoute.
    if (output.plugin_name) event.plugin.emplace(*output.plugin_name);
    event.count = count;
    event.slice_id = slice_id;
    stats.degraded_events.push_back(std::move(event));
}

void publish_dispatcher_stats(PluginDispatcher& dispatcher, ObservabilityCollector& collector, DispatchStats stats) {
    for (const auto& [plugin, failures] : dispatcher.take_caught_failures()) {
        collector.add_caught_failures(plugin, failures);
    }
    for (const auto& [key, total] : stats.plugin_totals) collector.add_plugin_stats(key, total.count, total.time);
    for (const auto& [key, total] : stats.route_totals) collector.add_route_stats(key, total.count, total.time);
    for (const auto& [key, count] : stats.fallback_counts) collector.add_count(key, count);
    for (const DispatchEvent& event : stats.degraded_events) {
        std::optional<std::string_view> plugin;
        // A view of the event's own string, which `stats` holds until the function returns.
        if (event.plugin) plugin = *event.plugin;
        collector.record_event("plugin_dispatcher", plugin, event.kind, event.message, event.count, event.slice_id);
    }
}

}  // namespace brevora

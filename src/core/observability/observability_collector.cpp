/*
 * Gathers the figures of one call behind the configured switches. Component times live in fixed
 * slots found by name, and a start must precede each add. Plugin, route, rehydrate, failure and
 * fallback figures share one record per key, so a key used for several kinds has a single entry.
 * Events go to a capped list, while the byte and slice counters depend on the main switch alone.
 */
#include "core/observability/observability_collector.hpp"

#include <algorithm>

namespace brevora {

namespace {

std::optional<std::size_t> component_slot(std::string_view name) {
    auto it = std::find(kObservedComponents.begin(), kObservedComponents.end(), name);
    if (it == kObservedComponents.end()) return std::nullopt;
    // The position in the name list is also the index into the timer and time arrays, so the three
    // must keep the same order and length.
    return static_cast<std::size_t>(it - kObservedComponents.begin());
}

}  // namespace

ObservabilityCollector::ObservabilityCollector(ObservabilityConfig config)
    : config_(config), started_at_(std::chrono::steady_clock::now()) {}

// A timer of a name outside the eight components would add to none of them: it is not kept.
void ObservabilityCollector::start_timer(std::string_view name) {
    if (!timing_on()) return;
    // Restarting a running timer overwrites its start, and the time since the earlier start is not
    // counted.
    if (const std::optional<std::size_t> slot = component_slot(name)) timers_[*slot] = std::chrono::steady_clock::now();
}

void ObservabilityCollector::add_component_time(std::string_view name) {
    if (!timing_on()) return;
    const std::optional<std::size_t> slot = component_slot(name);
    // The slot is tested first because an unknown name has no timer to look at.
    if (!slot || !timers_[*slot]) return;
    const auto elapsed = std::chrono::steady_clock::now() - *timers_[*slot];
    // Clearing the timer keeps an interval from being counted twice: a start at 10 ms and an add
    // at 25 ms give 15 ms, and a second add without a new start gives nothing.
    timers_[*slot].reset();
    component_time_[*slot] += ObservedDuration::from(elapsed);
}

void ObservabilityCollector::record_event(std::string_view component, std::optional<std::string_view> plugin,
                                          std::string_view kind, std::string_view message, std::uint64_t count,
                                          std::uint64_t slice_id) {
    if (!config_.enabled || !config_.events_enabled) return;
    // Checked before the clock is read and the texts are copied, so a full list costs little; a
    // maximum of 0 keeps no events.
    if (events_.size() >= config_.max_events) return;
    ObservedEvent event;
    event.timestamp = utc_now();
    event.component = component;
    event.kind = kind;
    event.message = message;
    if (plugin) event.plugin.emplace(*plugin);
    event.count = count;
    event.slice_id = slice_id;
    events_.push_back(std::move(event));
}

void ObservabilityCollector::add_count(std::string_view key, std::uint64_t n) {
    // The zero check comes before the indexing below, which would create an entry for the key and
    // make it appear in the metrics.
    if (!metrics_on() || n == 0) return;
    metrics_[key].fallbacks += n;
}

void ObservabilityCollector::add_plugin_stats(std::string_view key, std::uint64_t n, ObservedDuration duration) {
    // With zero calls the duration is dropped as well, so time is never booked without a call.
    if (!metrics_on() || n == 0) return;
    MetricStats& stats = metrics_[key];
    stats.plugin_calls += n;
    stats.plugin_time += duration;
}

void ObservabilityCollector::add_route_stats(std::string_view key, std::uint64_t n, ObservedDuration duration) {
    if (!metrics_on() || n == 0) return;
    MetricStats& stats = metrics_[key];
    stats.route_calls += n;
    stats.route_time += duration;
}

void ObservabilityCollector::add_duration(std::string_view key, ObservedDuration duration) {
    if (!metrics_on()) return;
    MetricStats& stats = metrics_[key];
    // Each call counts as one rehydration, even when its duration is zero.
    stats.rehydrate_calls += 1;
    stats.rehydrate_time += duration;
}

void ObservabilityCollector::add_caught_failures(std::string_view key, std::uint64_t n) {
    if (!metrics_on() || n == 0) return;
    metrics_[key].caught_failures += n;
}

std::vector<std::pair<std::string, std::uint64_t>> ObservabilityCollector::snapshot() const {
    std::vector<std::pair<std::string, std::uint64_t>> result;
    if (!metrics_on()) return result;
    for (const auto& [key, stats] : metrics_) {
        // Keys that carry only plugin, route or other figures have a zero here and are left out.
        if (stats.fallbacks != 0) result.emplace_back(key, stats.fallbacks);
    }
    return result;
}

void ObservabilityCollector::set_input_bytes(std::uint64_t n) {
    if (config_.enabled) input_bytes_ = n;
}

void ObservabilityCollector::set_output_bytes(std::uint64_t n) {
    if (config_.enabled) output_bytes_ = n;
}

void ObservabilityCollector::add_slices_seen(std::uint64_t n) {
    // Slices add up over calls, whereas the two byte setters above replace the previous value.
    if (config_.enabled) slices_seen_ += n;
}

ObservedDuration ObservabilityCollector::component_time(std::string_view name) const {
    auto slot = component_slot(name);
    // Only finished intervals are included; a timer still running contributes nothing until it is
    // added.
    return slot ? component_time_[*slot] : ObservedDuration{};
}

}  // namespace brevora

#pragma once
// The per-call record of what one compression observed: component times, per-plugin and
// per-route dispatch figures, fallback counts, a bounded list of events and three counters.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/observability/keyed_entries.hpp"
#include "core/observability/observed_duration.hpp"
#include "core/utils/datetime.hpp"

namespace brevora {

// The recording switches; default-constructed, the values `compress` uses.
struct ObservabilityConfig {
    std::uint64_t max_events = 100;
    bool enabled = true;
    bool timing_enabled = true;   // start_timer, add_component_time
    bool metrics_enabled = true;  // counts, plugin/route/rehydrate figures, snapshot
    bool events_enabled = true;   // record_event
};

struct MetricStats {
    std::uint64_t plugin_calls = 0;
    ObservedDuration plugin_time;
    std::uint64_t route_calls = 0;
    ObservedDuration route_time;
    std::uint64_t rehydrate_calls = 0;
    ObservedDuration rehydrate_time;
    std::uint64_t caught_failures = 0;
    std::uint64_t fallbacks = 0;
};

struct ObservedEvent {
    UtcTime timestamp;
    std::string component;
    std::string kind;
    std::string message;
    std::optional<std::string> plugin;
    std::uint64_t count = 0;
    std::uint64_t slice_id = 0;
};

// The eight timed components, in slot order.
inline constexpr std::array<std::string_view, 8> kObservedComponents = {
    "stream_reader",    "text_slicer", "content_analyzer",     "plugin_dispatcher",
    "dictionary_engine", "dedup_engine", "compression_pipeline", "rehydration_pipeline"};

// Touched by the calling thread only; needs no lock. Every operation does nothing while
// `enabled` or its own switch is off.
class ObservabilityCollector {
public:
    explicit ObservabilityCollector(ObservabilityConfig config = {});

    // Starts (or restarts) the timer `name`.
    void start_timer(std::string_view name);
    // Stops the timer `name` and adds its time to the component of that name; a name without
    // a running timer or outside the eight components adds nothing.
    void add_component_time(std::string_view name);

    // Kept while fewer than max_events events are stored; later ones are dropped.
    void record_event(std::string_view component, std::optional<std::string_view> plugin, std::string_view kind,
                      std::string_view message, std::uint64_t count, std::uint64_t slice_id);
    void add_count(std::string_view key, std::uint64_t n);
    void add_plugin_stats(std::string_view key, std::uint64_t n, ObservedDuration duration);
    void add_route_stats(std::string_view key, std::uint64_t n, ObservedDuration duration);
    void add_duration(std::string_view key, ObservedDuration duration);
    // Failures that unwound out of a plugin, as the dispatcher counted them.
    void add_caught_failures(std::string_view key, std::uint64_t n);

    // Every key whose fallback count is not zero, in first-appearance order.
    std::vector<std::pair<std::string, std::uint64_t>> snapshot() const;

    void set_input_bytes(std::uint64_t n);
    void set_output_bytes(std::uint64_t n);
    void add_slices_seen(std::uint64_t n);

    const ObservabilityConfig& config() const noexcept { return config_; }
    std::chrono::steady_clock::time_point started_at() const noexcept { return started_at_; }
    // The time of a component; zero for a name outside the eight.
    ObservedDuration component_time(std::string_view name) const;
    const MetricStats* metric(std::string_view key) const { return metrics_.find(key); }
    const KeyedEntries<MetricStats>& metrics() const noexcept { return metrics_; }
    const std::vector<ObservedEvent>& events() const noexcept { return events_; }
    std::uint64_t input_bytes() const noexcept { return input_bytes_; }
    std::uint64_t output_bytes() const noexcept { return output_bytes_; }
    std::uint64_t slices_seen() const noexcept { return slices_seen_; }

private:
    bool timing_on() const noexcept { return config_.enabled && config_.timing_enabled; }
    bool metrics_on() const noexcept { return config_.enabled && config_.metrics_enabled; }

    ObservabilityConfig config_;
    std::chrono::steady_clock::time_point started_at_;
    std::array<ObservedDuration, kObservedComponents.size()> component_time_{};
    // The running timer of each component, when it runs.
    std::array<std::optional<std::chrono::steady_clock::time_point>, kObservedComponents.size()> timers_{};
    KeyedEntries<MetricStats> metrics_;
    std::vector<ObservedEvent> events_;
    std::uint64_t input_bytes_ = 0;
    std::uint64_t output_bytes_ = 0;
    std::uint64_t slices_seen_ = 0;
};

}  // namespace brevora

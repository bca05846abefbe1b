/*
 * Checks the timing and counting side of the program from the outside: durations that carry
 * nanoseconds into seconds, a keyed list that remembers insertion order, and the collector.
 * Figures go into a collector through its start, add, record and set calls and are read back
 * through its accessors. A component's time needs start_timer first, and the add_component_time
 * that follows uses the timer up. Each collector test builds its own collector, so nothing leaks
 * between tests. Where real time is measured, the checks use bounds instead of exact values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/observability/keyed_entries.hpp"
#include "core/observability/observability_collector.hpp"

namespace brevora {
namespace {

TEST(ObservedDurationTest, AddsWithCarryOfNanoseconds) {
    ObservedDuration d{1, 600'000'000};
    d += ObservedDuration{2, 500'000'000};
    // 1.6 s plus 2.5 s leaves 1,100,000,000 in the nanoseconds, of which one second is carried.
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(d, (ObservedDuration{4, 100'000'000}));
    // Lands on exactly 1,000,000,000 nanoseconds, which must carry as well: the nanosecond part
    // stays below a full second.
    d += ObservedDuration{0, 900'000'000};
    EXPECT_EQ(d, (ObservedDuration{5, 0}));
    EXPECT_EQ(ObservedDuration::from(std::chrono::nanoseconds(3'000'000'007)), (ObservedDuration{3, 7}));
}

TEST(KeyedEntriesTest, KeysKeepTheirFirstAppearanceAndTheirValuesBeforeAndAfterTheIndex) {
    // Keys asked for again and again while the list grows from a few keys to many: every value
    // adds up under its key, and the keys stay in first-appearance order.
    KeyedEntries<int> entries;
    // The map sorts its keys, so first appearances need a list of their own.
    std::vector<std::string> order;
    std::map<std::string, int> expected;
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k <= round % 25; ++k) {
            // 7 and 25 share no factor, so k from 0 to 24 gives 25 different keys in a mixed
            // order: key0, key7, key14, key21, key3 and so on. Round 24 is the first to reach them
            // all; later rounds revisit the early ones. For example, key7 gains 2 in each of 38
            // rounds and ends at 76.
            const std::string key = "key" + std::to_string((k * 7) % 25);
            // Must come before the additions, since indexing the map inserts the key and it would
            // then never look new.
            if (!expected.contains(key)) order.push_back(key);
            // A key seen for the first time has to start from zero for the sums to match.
            entries[key] += k + 1;
            expected[key] += k + 1;
        }
    }
    // Stops on a mismatch, so that the loop below cannot read past the end of the order list.
    ASSERT_EQ(entries.size(), order.size());
    std::size_t i = 0;
    for (const auto& [key, value] : entries) {
        EXPECT_EQ(key, order[i++]);
        EXPECT_EQ(value, expected[key]) << key;
        ASSERT_NE(entries.find(key), nullptr);
        EXPECT_EQ(*entries.find(key), value);
    }
    // The keys end at key24; looking up a missing one gives null.
    EXPECT_EQ(entries.find("key25"), nullptr);
    EXPECT_EQ(entries.find(""), nullptr);
}

TEST(ObservabilityCollectorTest, ComponentTimeNeedsAStartedTimerOfAKnownComponent) {
    ObservabilityCollector collector;
    collector.add_component_time("text_slicer");  // never started
    EXPECT_EQ(collector.component_time("text_slicer"), ObservedDuration{});

    collector.start_timer("slicer");  // not one of the eight
    // Starting and stopping an unknown name is accepted quietly, and its time reads as zero.
    collector.add_component_time("slicer");
    collector.add_component_time("slicer");
    EXPECT_EQ(collector.component_time("slicer"), ObservedDuration{});

    collector.start_timer("plugin_dispatcher");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    collector.add_component_time("plugin_dispatcher");
    const ObservedDuration first = collector.component_time("plugin_dispatcher");
    // The sleep lasts at least 2 ms. On a slow machine it could pass a full second, and the
    // nanosecond part alone might then be small, so the seconds are tested first.
    EXPECT_TRUE(first.seconds > 0 || first.nanos >= 2'000'000u);
    // The timer was removed: a second stop adds nothing.
    collector.add_component_time("plugin_dispatcher");
    EXPECT_EQ(collector.component_time("plugin_dispatcher"), first);
}

TEST(ObservabilityCollectorTest, RestartingATimerKeepsOnlyTheLaterStart) {
    ObservabilityCollector collector;
    collector.start_timer("compression_pipeline");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Read before the second start, as the stop is read after the time is added, so these two
    // readings enclose the measured span. Had the first start been kept, the recorded time would
    // include the 30 ms sleep and break the bound.
    const auto restart = std::chrono::steady_clock::now();
    collector.start_timer("compression_pipeline");
    collector.add_component_time("compression_pipeline");
    const auto stop = std::chrono::steady_clock::now();
    // At most the time between the restart and the stop, which leaves out the sleep.
    const ObservedDuration d = collector.component_time("compression_pipeline");
    EXPECT_LE(d.seconds * 1'000'000'000u + d.nanos,
              static_cast<std::uint64_t>(std::chrono::nanoseconds(stop - restart).count()));
}

TEST(ObservabilityCollectorTest, EventsAreBoundedAndKeepTheirOrder) {
    ObservabilityCollector collector;
    // One event more than the default limit of 100. The newest is dropped, not the oldest: m1 is
    // still in front and the last one kept has slice id 100.
    for (std::uint64_t i = 1; i <= 101; ++i) {
        std::string message = "m";
        message += std::to_string(i);
        collector.record_event("plugin_dispatcher", std::nullopt, "k", message, 1, i);
    }
    ASSERT_EQ(collector.events().size(), 100u);
    EXPECT_EQ(collector.events().front().message, "m1");
    EXPECT_EQ(collector.events().back().slice_id, 100u);
    EXPECT_FALSE(collector.events().front().plugin.has_value());

    // Assigning a fresh collector discards the hundred events, so a single one is left to check
    // field by field. Count and slice id differ (3 and 9), so swapping them would show.
    collector = ObservabilityCollector(ObservabilityConfig{.max_events = 2});
    collector.record_event("c", std::string_view("gcc_log"), "kind", "msg", 3, 9);
    ASSERT_EQ(collector.events().size(), 1u);
    const ObservedEvent& e = collector.events()[0];
    EXPECT_EQ(e.component, "c");
    EXPECT_EQ(e.plugin, "gcc_log");
    EXPECT_EQ(e.kind, "kind");
    EXPECT_EQ(e.count, 3u);
    EXPECT_EQ(e.slice_id, 9u);
}

TEST(ObservabilityCollectorTest, SnapshotHoldsNonZeroFallbacksOnly) {
    ObservabilityCollector collector;
    // Adding zero creates no entry at all, which is why the metric is null and not a record of
    // zeros.
    collector.add_count("gcc_log", 0);
    EXPECT_TRUE(collector.snapshot().empty());
    EXPECT_EQ(collector.metric("gcc_log"), nullptr);

    // Plugin calls create a metric but no snapshot row, because the snapshot lists fallback
    // counts. With zero calls nothing is stored, even though a second of time is passed along.
    collector.add_plugin_stats("pytest", 2, ObservedDuration{0, 5});
    collector.add_plugin_stats("unused", 0, ObservedDuration{1, 0});
    collector.add_count("dispatcher_passthrough", 2);
    collector.add_count("dispatcher_passthrough", 1);
    collector.add_count("gcc_log", 4);
    const auto snapshot = collector.snapshot();
    ASSERT_EQ(snapshot.size(), 2u);
    // The order counts too: this key comes first although gcc_log was named earlier with a zero
    // count.
    EXPECT_EQ(snapshot[0], (std::pair<std::string, std::uint64_t>{"dispatcher_passthrough", 3}));
    EXPECT_EQ(snapshot[1], (std::pair<std::string, std::uint64_t>{"gcc_log", 4}));
    ASSERT_NE(collector.metric("pytest"), nullptr);
    EXPECT_EQ(collector.metric("pytest")->plugin_calls, 2u);
    EXPECT_EQ(collector.metric("unused"), nullptr);
}

TEST(ObservabilityCollectorTest, MetricFiguresAddUp) {
    ObservabilityCollector collector;
    // The two times are 0.7 s and 1.4 s, so the sum of 2.1 s depends on the carry.
    collector.add_route_stats("r", 2, ObservedDuration{0, 700'000'000});
    collector.add_route_stats("r", 1, ObservedDuration{1, 400'000'000});
    // No call count is passed here: each add_duration counts as one rehydrate call, giving 2 calls
    // and 3 ns.
    collector.add_duration("r", ObservedDuration{0, 1});
    collector.add_duration("r", ObservedDuration{0, 2});
    collector.add_caught_failures("r", 2);
    const MetricStats* stats = collector.metric("r");
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->route_calls, 3u);
    EXPECT_EQ(stats->route_time, (ObservedDuration{2, 100'000'000}));
    EXPECT_EQ(stats->rehydrate_calls, 2u);
    EXPECT_EQ(stats->rehydrate_time, (ObservedDuration{0, 3}));
    EXPECT_EQ(stats->caught_failures, 2u);
}

TEST(ObservabilityCollectorTest, SwitchesGateTheirOperations) {
    struct Case {
        const char* name;
        ObservabilityConfig config;
        bool timing, metrics, events, counters;
    };
    // Each row changes a single switch and leaves the others at their defaults, which the first
    // row shows to be on. The master switch silences everything. The byte and slice counters
    // follow it alone and stay on when timing, metrics or events are off.
    const Case cases[] = {
        {"all on", {}, true, true, true, true},
        {"disabled", {.enabled = false}, false, false, false, false},
        {"no timing", {.timing_enabled = false}, false, true, true, true},
        {"no metrics", {.metrics_enabled = false}, true, false, true, true},
        {"no events", {.events_enabled = false}, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObservabilityCollector collector(c.config);
        collector.start_timer("dedup_engine");
        // Makes sure a working timer records more than zero, since the check below tells timing on
        // from off by that.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        collector.add_component_time("dedup_engine");
        collector.add_count("k", 1);
        // The duration is zero, but one call is enough to create the metric.
        collector.add_plugin_stats("p", 1, ObservedDuration{});
        collector.record_event("c", std::nullopt, "k", "m", 1, 1);
        collector.set_input_bytes(10);
        collector.set_output_bytes(5);
        collector.add_slices_seen(2);
        EXPECT_EQ(collector.component_time("dedup_engine") != ObservedDuration{}, c.timing);
        // One row at most: "k" has a count, while "p" has calls only.
        EXPECT_EQ(collector.snapshot().size(), c.metrics ? 1u : 0u);
        EXPECT_EQ(collector.metric("p") != nullptr, c.metrics);
        EXPECT_EQ(collector.events().size(), c.events ? 1u : 0u);
        EXPECT_EQ(collector.input_bytes(), c.counters ? 10u : 0u);
        EXPECT_EQ(collector.output_bytes(), c.counters ? 5u : 0u);
        EXPECT_EQ(collector.slices_seen(), c.counters ? 2u : 0u);
    }
}

}  // namespace
}  // namespace brevora

/*
 * Checks how a plugin's output becomes route, plugin and fallback totals plus a degraded event,
 * and how those totals reach a collector. Outputs are either put together by hand or come from a
 * dispatcher whose only plugin throws; record_parse_stats adds each one to a DispatchStats.
 * Publishing comes last, because it takes the stats by move and also draws on the failures the
 * dispatcher itself has counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/compression_pipeline/parse_stats.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

namespace brevora {
namespace {

// Fills tier and reason through the metadata map only and leaves the output's own parse_tier and
// parse_reason members alone, so a test can set those separately. With neither given, metadata
// stays unset rather than becoming an empty map.
PluginOutput output_of(std::optional<std::string_view> plugin, std::optional<std::string> tier,
                       std::optional<std::string> reason) {
    PluginOutput output;
    output.plugin_name = plugin;
    // The map must exist before either write below dereferences it.
    if (tier || reason) output.metadata.emplace();
    if (tier) (*output.metadata)["parse_tier"] = *tier;
    if (reason) (*output.metadata)["parse_reason"] = *reason;
    return output;
}

TEST(ParseStatsTest, RecordsRoutesFallbacksAndEvents) {
    struct Case {
        const char* name;
        PluginOutput output;
        std::string route;
        bool plugin_counted;
        // Empty when the output should leave neither an event nor a fallback count.
        std::optional<std::string> event_message;
    };
    // An event is expected when the tier is "degraded" or the reason is "plugin_failed"; either
    // one is enough. A missing reason is reported as "unknown", and a passthrough for another
    // reason stays silent. Without a plugin name the route is "dispatcher_passthrough", which
    // counts as a route but not as a plugin.
    Case cases[] = {
        {"passthrough without metadata", output_of(std::nullopt, std::nullopt, std::nullopt),
         "dispatcher_passthrough", false, std::nullopt},
        {"full plugin match", output_of("gcc_log", "full", "plugin_match"), "gcc_log", true, std::nullopt},
        {"failed plugins", output_of(std::nullopt, "degraded", "plugin_failed"), "dispatcher_passthrough", false,
         "parse_tier=degraded, parse_reason=plugin_failed"},
        {"failure whatever the tier", output_of(std::nullopt, "passthrough", "plugin_failed"),
         "dispatcher_passthrough", false, "parse_tier=passthrough, parse_reason=plugin_failed"},
        {"degraded without reason", output_of("pytest", "degraded", std::nullopt), "pytest", true,
         "parse_tier=degraded, parse_reason=unknown"},
        {"other reason", output_of(std::nullopt, "passthrough", "quick_skip_no_keyword"), "dispatcher_passthrough",
         false, std::nullopt},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh stats for each case, so the sizes checked below are exact and not sums over
        // earlier cases.
        DispatchStats stats;
        record_parse_stats(stats, c.output, ObservedDuration{0, 42}, 1, 7);
        const DispatchTotal* route = stats.route_totals.find(c.route);
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->count, 1u);
        EXPECT_EQ(route->time, (ObservedDuration{0, 42}));
        EXPECT_EQ(stats.route_totals.size(), 1u);
        EXPECT_EQ(stats.plugin_totals.size(), c.plugin_counted ? 1u : 0u);
        if (c.plugin_counted) {
            EXPECT_EQ(stats.plugin_totals.find(c.route)->count, 1u);
        }
        if (!c.event_message) {
            EXPECT_TRUE(stats.degraded_events.empty());
            EXPECT_TRUE(stats.fallback_counts.empty());
            continue;
        }
        ASSERT_EQ(stats.degraded_events.size(), 1u);
        const DispatchEvent& event = stats.degraded_events[0];
        EXPECT_EQ(event.kind, "dispatcher_degraded");
        EXPECT_EQ(event.message, *c.event_message);
        // The event names a plugin only if the output had one, while the fallback count below is
        // keyed by route and so exists for "dispatcher_passthrough" too.
        EXPECT_EQ(event.plugin.has_value(), c.plugin_counted);
        EXPECT_EQ(event.count, 1u);
        EXPECT_EQ(event.slice_id, 7u);
        ASSERT_NE(stats.fallback_counts.find(c.route), nullptr);
        EXPECT_EQ(*stats.fallback_counts.find(c.route), 1u);
    }
}

// The tier and reason the dispatcher sets stand before the plugin's own metadata entries.
TEST(ParseStatsTest, DispatcherTierStandsBeforeMetadataEntries) {
    // The metadata alone ("full", "plugin_match") would give no event, so the one expected here
    // can only come from the two members set next.
    PluginOutput output = output_of("pytest", "full", "plugin_match");
    output.parse_tier = "degraded";
    output.parse_reason = "plugin_failed";
    DispatchStats stats;
    record_parse_stats(stats, output, ObservedDuration{0, 1}, 1, 3);
    ASSERT_EQ(stats.degraded_events.size(), 1u);
    EXPECT_EQ(stats.degraded_events[0].message, "parse_tier=degraded, parse_reason=plugin_failed");

    // The reverse: this metadata alone would give an event, and the members suppress it.
    PluginOutput kept = output_of("pytest", "degraded", "plugin_failed");
    kept.parse_tier = "full";
    kept.parse_reason = "sticky_plugin";
    DispatchStats quiet;
    record_parse_stats(quiet, kept, ObservedDuration{0, 1}, 1, 3);
    EXPECT_TRUE(quiet.degraded_events.empty());
}

// Claims every slice and fails by throwing something other than an execution error.
class PanickingPlugin : public Plugin {
public:
    std::type_index type_id() const override { return typeid(PanickingPlugin); }
    std::string_view name() const override { return "panicky"; }
    std::uint8_t priority() const override { return 1; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice&, PluginCallContext&) const override { throw std::runtime_error("boom"); }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
};

TEST(ParseStatsTest, PublishingMovesEverythingIntoTheCollector) {
    PluginList plugins;
    plugins.push_back(std::make_unique<PanickingPlugin>());
    PluginDispatcher dispatcher(std::move(plugins), true);
    LocalBlockDedup dedup(BlockDedupConfig{});
    Arena arena;
    PluginCallContext ctx{nullptr, dedup, arena, nullptr};
    DispatchStats stats;
    for (std::uint64_t id = 1; id <= 2; ++id) {
        Slice slice{CowText::borrowed("error: something failed"), id, 0, 1, 1, SliceFeatures{}, SliceType::Line};
        // A new slot per slice, so nothing the first dispatch may leave in it reaches the second.
        StickySlot sticky;
        // The plugin's exception does not leave dispatch: the failure is counted under the
        // plugin's name, and the returned output is recorded under "dispatcher_passthrough".
        const PluginOutput output = dispatcher.dispatch(slice, {}, ctx, sticky);
        record_parse_stats(stats, output, ObservedDuration{0, 10}, 1, id);
    }
    // A success beside the two failures, to show that it adds route and plugin calls but no event
    // and no snapshot entry.
    record_parse_stats(stats, output_of("gcc_log", "full", "plugin_match"), ObservedDuration{1, 0}, 1, 3);

    ObservabilityCollector collector;
    publish_dispatcher_stats(dispatcher, collector, std::move(stats));

    const auto snapshot = collector.snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    // The snapshot holds the fallback counts by route, one for each of the two failed slices.
    EXPECT_EQ(snapshot[0], (std::pair<std::string, std::uint64_t>{"dispatcher_passthrough", 2}));
    ASSERT_NE(collector.metric("panicky"), nullptr);
    // This count comes from the dispatcher's table, not from the stats, whose failed outputs went
    // to the passthrough route.
    EXPECT_EQ(collector.metric("panicky")->caught_failures, 2u);
    ASSERT_NE(collector.metric("gcc_log"), nullptr);
    EXPECT_EQ(collector.metric("gcc_log")->plugin_calls, 1u);
    EXPECT_EQ(collector.metric("gcc_log")->route_calls, 1u);
    EXPECT_EQ(collector.metric("dispatcher_passthrough")->route_calls, 2u);
    // Two recorded durations of {0, 10} add up to {0, 20}.
    EXPECT_EQ(collector.metric("dispatcher_passthrough")->route_time, (ObservedDuration{0, 20}));
    ASSERT_EQ(collector.events().size(), 2u);
    EXPECT_EQ(collector.events()[0].component, "plugin_dispatcher");
    EXPECT_EQ(collector.events()[0].slice_id, 1u);
    EXPECT_EQ(collector.events()[1].slice_id, 2u);
    // The caught-failure table was taken.
    EXPECT_TRUE(dispatcher.take_caught_failures().empty());
}

TEST(ParseStatsTest, CaughtFailuresAreDiscardedWithMetricsOff) {
    PluginDispatcher dispatcher(PluginList{}, true);
    // Puts a failure straight into the table, so no plugin or dispatch is needed.
    dispatcher.record_failure("x");
    ObservabilityCollector collector(ObservabilityConfig{.metrics_enabled = false});
    DispatchStats stats;
    record_parse_stats(stats, output_of(std::nullopt, "degraded", "plugin_failed"), ObservedDuration{}, 1, 1);
    publish_dispatcher_stats(dispatcher, collector, std::move(stats));
    EXPECT_TRUE(collector.metrics().empty());
    // Switching metrics off does not stop events: the degraded output still arrives.
    EXPECT_EQ(collector.events().size(), 1u);
}

}  // namespace
}  // namespace brevora

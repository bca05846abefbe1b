#pragma once
// Checks of a plugin among the default plugins: its registry slot, which plugin the dispatcher
// picks for a whole text, as the pipeline does for an input shorter than 2048 bytes, and a text
// through the compression and restoring pipelines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <typeindex>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora::testing_support {

// The name of the plugin whose output the dispatcher returns for `text`, or "(none)".
inline std::string dispatched_plugin_name(const PluginDispatcher& dispatcher, std::string_view text) {
    const Slice slice = make_slice(text);
    DictionaryManager manager;
    TestContext context(&manager);
    StickySlot sticky;
    const PluginOutput output = dispatcher.dispatch(slice, candidate_plugins_for_slice(slice), context.ctx, sticky);
    return std::string(output.plugin_name.value_or("(none)"));
}

// Checks that the default plugins hold a plugin of type `type` under `name` with `priority`.
inline void expect_registry_slot(std::string_view name, std::uint8_t priority, std::type_index type) {
    const PluginList plugins = default_plugins();
    const auto found = std::find_if(plugins.begin(), plugins.end(), [&](const auto& p) { return p->name() == name; });
    ASSERT_NE(found, plugins.end()) << name;
    EXPECT_EQ((*found)->priority(), priority);
    EXPECT_EQ((*found)->type_id(), type);
}

// Checks that the dispatcher with the default plugins gives each fixture of tests/data/<area> to
// `plugin`, except those that `others` names with the plugin they go to instead.
inline void expect_fixtures_dispatched_to(std::string_view area, std::string_view plugin,
                                          const std::map<std::string, std::string>& others = {}) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    for (const auto& file : fixture_files(area)) {
        const std::string name = file.filename().string();
        const auto other = others.find(name);
        EXPECT_EQ(dispatched_plugin_name(dispatcher, read_file_bytes(file)),
                  other == others.end() ? std::string(plugin) : other->second)
            << name;
    }
}

// What the pipelines with the default plugins make of a text.
struct DefaultRoundTrip {
    std::string compressed;  // the texts of the output's tokens, joined
    std::string restored;    // what decompress gives back
};

inline DefaultRoundTrip round_trip_with_default_plugins(std::string_view text) {
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(text);
    DefaultRoundTrip trip;
    for (const Token& token : output.tokens) trip.compressed += token.text;
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    trip.restored = restoring.run(output);
    return trip;
}

}  // namespace brevora::testing_support

// What a claim keeps for the compress of the same slice: only within a dispatch's memo, only
// for the plugin that kept it and a text of the same bytes, and taken once.
#include <gtest/gtest.h>

#include <string>

#include "core/plugin_dispatcher/claim_memo.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugins/json_plugin/json_plugin.hpp"
#include "plugins/yaml_plugin/yaml_plugin.hpp"

namespace brevora {
namespace {

TEST(ClaimMemo, KeepsForThePluginAndTheSameBytesWhileItLives) {
    const YamlPlugin yaml;
    const JsonPlugin json;
    const std::string text = "a: 1\nb: 2\n";
    ClaimMemo::keep(yaml, text, 7);  // no dispatch: nothing is kept
    {
        const ClaimMemo memo;
        EXPECT_EQ(ClaimMemo::take<int>(yaml, text), std::nullopt);
        ClaimMemo::keep(yaml, text, 1);
        ClaimMemo::keep(yaml, text, 2);  // the latest claim's
        const std::string copy = text;   // the same bytes elsewhere
        EXPECT_EQ(ClaimMemo::take<int>(json, text), std::nullopt);
        EXPECT_EQ(ClaimMemo::take<std::string>(yaml, text), std::nullopt);
        EXPECT_EQ(ClaimMemo::take<int>(yaml, "a: 1\nb: 3\n"), std::nullopt);
        EXPECT_EQ(ClaimMemo::take<int>(yaml, copy), 2);
        EXPECT_EQ(ClaimMemo::take<int>(yaml, text), std::nullopt);  // taken once
        ClaimMemo::keep(yaml, text, 3);
        {
            const ClaimMemo inner;
            EXPECT_EQ(ClaimMemo::take<int>(yaml, text), std::nullopt);
            ClaimMemo::keep(yaml, text, 4);
        }
        ClaimMemo::forget(json);
        EXPECT_EQ(ClaimMemo::take<int>(yaml, text), 3);
        ClaimMemo::keep(yaml, text, 5);
        ClaimMemo::forget(yaml);  // a later claim that found nothing
        EXPECT_EQ(ClaimMemo::take<int>(yaml, text), std::nullopt);
    }
    EXPECT_EQ(ClaimMemo::take<int>(yaml, text), std::nullopt);
}

// The document a YAML claim keeps is the one its compress reads: a dispatched slice gives what
// the plugin writes on its own, with a dictionary and without.
TEST(ClaimMemo, AYamlSliceDispatchedIsWrittenAsTheDocumentReadAnew) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    const YamlPlugin yaml;
    for (const char* name : {"yaml/github_workflow.yml", "yaml/kubectl_deployment.yaml"}) {
        const std::string text = testing_support::read_fixture(name);
        for (const bool with_dictionary : {false, true}) {
            DictionaryManager dispatched_words;
            DictionaryManager own_words;
            testing_support::TestContext dispatched(with_dictionary ? &dispatched_words : nullptr);
            testing_support::TestContext own(with_dictionary ? &own_words : nullptr);
            StickySlot sticky;
            const PluginOutput output = dispatcher.dispatch(testing_support::make_slice(text), {}, dispatched.ctx, sticky);
            ASSERT_EQ(output.plugin_name, kYamlPluginName) << name;
            EXPECT_EQ(testing_support::joined_text(output),
                      testing_support::joined_text(yaml.compress(testing_support::make_slice(text), own.ctx)))
                << name;
        }
    }
}

}  // namespace
}  // namespace brevora

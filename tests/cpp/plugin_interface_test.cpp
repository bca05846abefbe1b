/*
 * Checks the behaviour that plugins inherit from their base class, the helpers they share, and the
 * lists the registry builds from its slot table. Small stub plugins override one body at a time,
 * so a failure points at the base behaviour and not at a real plugin. The registry tests compare
 * lists from default_plugins, call_plugins and restoring_plugins by name, type and address, which
 * tells shared objects from those built anew. A further test rewrites a rules file while several
 * threads compress, so it depends on the current directory of the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::CurrentDirGuard;
using testing_support::make_slice;
using testing_support::TempDir;
using testing_support::TestContext;

// A plugin that takes every default body.
class MinimalPlugin : public Plugin {
public:
    std::type_index type_id() const override { return typeid(MinimalPlugin); }
    std::string_view name() const override { return "minimal"; }
    std::uint8_t priority() const override { return 7; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 1.0f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text(std::string(slice.text.view()))}, std::nullopt, name()};
    }
    // Forwards to compress, so both entry points give the same output and plugin name.
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
};

// Differs from its base in type_id alone. It still answers "minimal" to name(), so only the type
// can tell the two apart.
class OtherPlugin : public MinimalPlugin {
public:
    std::type_index type_id() const override { return typeid(OtherPlugin); }
};

// One row for guard_no_inflation: the original text, the candidate meant to replace it, and
// whichever of the two must come back.
struct GuardCase {
    std::string input;
    std::string compacted;
    std::string expected;
};

TEST(GuardNoInflation, KeepsCompactedTextOnlyWhenNotLongerTrimmedAndUntrimmed) {
    // The candidate must pass both length checks. In the second row it passes untrimmed, 5 bytes
    // against 6, but fails trimmed, 5 against 2, so the input comes back. An empty input accepts
    // only an empty candidate, since even "x" is 1 against 0.
    const std::vector<GuardCase> cases = {
        {"abc", "abc\n", "abc"},           // trimmed equal, untrimmed longer
        {"ab\n\n\n\n", "abcde", "ab\n\n\n\n"},  // untrimmed shorter, trimmed longer
        {"abc", "xyz", "xyz"},             // equal lengths keep the compacted text
        {"abc", "", ""},                   // empty compacted text is kept
        {"ab\n\r", "xyz", "xyz"},          // "\n" trimmed before "\r": input trims to "ab\n"
        {"ab\r\n", "xyz", "ab\r\n"},       // "\r\n" loses both: input trims to "ab"
        {"abcdef", "ab", "ab"},
        {"", "", ""},
        {"", "x", ""},
        {"line\n", "line\n", "line\n"},
        {"a\r\n", "a\n\n", "a\n\n"},       // trimmed 1 vs 1, untrimmed 3 vs 3
    };
    for (const GuardCase& c : cases) {
        EXPECT_EQ(guard_no_inflation(c.input, c.compacted), c.expected)
            << "input '" << c.input << "' compacted '" << c.compacted << "'";
    }
}

TEST(DefaultOperations, CopyNoChainAndNone) {
    const MinimalPlugin plugin;
    const Dictionary dictionary;
    EXPECT_EQ(default_copy_text(""), "");
    EXPECT_EQ(default_copy_text("a\r\nb\t"), "a\r\nb\t");
    EXPECT_EQ(plugin.decompress("$M1 stays", dictionary), "$M1 stays");
    EXPECT_EQ(plugin.normalize("thread-42"), "thread-42");
    EXPECT_TRUE(plugin.chain_plugins().empty());
    // The last text is a whole JSON object, so the base bodies must decline even input that looks
    // like an envelope.
    for (std::string_view text : {"", "x", "{\"msg\":1}"}) {
        EXPECT_FALSE(plugin.unwrap_envelope(text).has_value());
        EXPECT_FALSE(plugin.peel_document(text).has_value());
    }
}

TEST(DefaultOperations, ExpandWithDictionary) {
    Dictionary dictionary;
    dictionary.macros["$M1"] = "expanded macro";
    // The path's value holds a macro placeholder itself. Expanding $P2 first gives
    // "/usr/include/$M1", and the result must then have $M1 replaced too.
    dictionary.paths["$P2"] = "/usr/include/$M1";
    EXPECT_EQ(expand_with_dictionary("no placeholder here", dictionary), "no placeholder here");
    EXPECT_EQ(expand_with_dictionary("", dictionary), "");
    EXPECT_EQ(expand_with_dictionary("see $M1 and $P2", dictionary),
              "see expanded macro and /usr/include/expanded macro");
    // A placeholder with no entry stays as written, so text that merely looks like one is not
    // lost.
    EXPECT_EQ(expand_with_dictionary("unknown $M9 stays", dictionary), "unknown $M9 stays");
}

TEST(PluginInterface, TypeIdSeparatesTypes) {
    const MinimalPlugin a, b;
    const OtherPlugin c;
    EXPECT_EQ(a.type_id(), b.type_id());
    EXPECT_NE(a.type_id(), c.type_id());
    TestContext context;
    // Runs through compress_in_arena into compress, which fills plugin_name from name().
    EXPECT_EQ(a.compress_in_arena(make_slice("text"), context.ctx).plugin_name, "minimal");
}

// The registration order of the default set, as the system defines it.
const std::vector<std::pair<std::string_view, int>> kExpectedSlots = {
    {"android_gradle", 80}, {"ansible", 91},       {"ansi_cleaner", 255},     {"artifact_summary", 55},
    {"bazel", 95},          {"cloud_log", 41},     {"cloudformation", 93},    {"ci_log", 40},
    {"db_log", 165},        {"dotnet", 120},       {"gcc_log", 150},          {"helm", 94},
    {"java_stack", 86},     {"json", 146},         {"kubernetes_docker", 130}, {"ls_listing", 165},
    {"ndjson", 145},        {"markdown", 110},     {"maven", 210},            {"node_error", 85},
    {"nodejs", 90},         {"noise_filter", 200}, {"generic_text", 160},     {"php_ruby", 85},
    {"protobuf", 96},       {"pulumi", 92},        {"privacy", 0},            {"pytest", 97},
    {"python_traceback", 80}, {"rust_go", 185},    {"shell_session", 200},    {"smart_code", 200},
    {"smart_path", 250},    {"spring_boot", 115},  {"sql", 110},              {"static_rule", 95},
    {"syslog", 160},        {"terraform", 90},     {"toml_ini", 145},         {"unity_unreal", 88},
    {"web_log", 170},       {"xcode_log", 195},    {"webpack_vite", 82},      {"xml_html", 140},
    {"vcs", 150},           {"git_diff", 160},     {"yaml", 145},
};

TEST(DefaultRegistry, SlotTableHoldsTheFortySevenNamesInOrder) {
    const auto slots = default_plugin_slots();
    // Stops the test on a size mismatch, because the loop below indexes both tables with the same
    // i.
    ASSERT_EQ(slots.size(), kExpectedSlots.size());
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].name, kExpectedSlots[i].first) << "slot " << i + 1;
        EXPECT_EQ(slots[i].priority, kExpectedSlots[i].second) << slots[i].name;
        names.insert(slots[i].name);
    }
    // Comparing row by row would accept a name repeated in both tables; the set's size shows that
    // the names are distinct.
    EXPECT_EQ(names.size(), 47u);
}

TEST(DefaultRegistry, BuiltPluginsComeInRegistrationOrderWithTheirNamesAndPriorities) {
    const PluginList plugins = default_plugins();
    std::vector<std::pair<std::string_view, int>> expected;
    for (const PluginSlot& slot : default_plugin_slots()) {
        // A slot may have a null make. It keeps its row in the table but yields no plugin, so it
        // is left out of the expected list.
        if (slot.make != nullptr) expected.emplace_back(slot.name, slot.priority);
    }
    ASSERT_EQ(plugins.size(), expected.size());
    ASSERT_GE(plugins.size(), 2u);  // at least generic_text and static_rule
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        EXPECT_EQ(plugins[i]->name(), expected[i].first);
        EXPECT_EQ(plugins[i]->priority(), expected[i].second) << expected[i].first;
    }
    // Registration order is the order of the full table.
    std::size_t position = 0;
    // The position is not reset between plugins. A plugin whose row lies before its predecessor's
    // is not found again, so the scan runs to the end of the table and the check fails for it and
    // for those after it.
    for (const auto& plugin : plugins) {
        while (position < kExpectedSlots.size() && kExpectedSlots[position].first != plugin->name()) ++position;
        EXPECT_LT(position, kExpectedSlots.size()) << plugin->name() << " out of order";
    }
}

TEST(DefaultRegistry, TwoCallsGiveIndependentEqualLists) {
    const PluginList first = default_plugins();
    const PluginList second = default_plugins();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Both lists are alive here, so different addresses mean different objects.
        EXPECT_NE(first[i].get(), second[i].get());
        EXPECT_EQ(first[i]->name(), second[i]->name());
        EXPECT_EQ(first[i]->type_id(), second[i]->type_id());
    }
}

TEST(DefaultRegistry, CallListsShareOnlyThePluginsThatReadNoUserFiles) {
    const PluginList fresh = default_plugins();
    const PluginList first = call_plugins();
    const PluginList second = call_plugins();
    ASSERT_EQ(first.size(), fresh.size());
    ASSERT_EQ(second.size(), fresh.size());
    std::vector<std::string_view> rebuilt;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(first[i]->name(), fresh[i]->name());
        EXPECT_EQ(first[i]->type_id(), fresh[i]->type_id());
        EXPECT_EQ(decompress_keeps_text(*first[i]), decompress_keeps_text(*fresh[i])) << fresh[i]->name();
        // Comparing the handles compares addresses, so a plugin lands in this list only when the
        // two calls returned different objects for it.
        if (first[i] != second[i]) rebuilt.push_back(fresh[i]->name());
        // A shared plugin's handle owns nothing: copying a call's list counts nothing.
        EXPECT_EQ(first[i].use_count() == 0, first[i] == second[i]) << fresh[i]->name();
    }
    // The names follow registration order, where privacy is slot 27 and vcs is slot 45.
    EXPECT_EQ(rebuilt, (std::vector<std::string_view>{"privacy", "vcs"}));
}

TEST(DefaultRegistry, RestoringListLeavesOutOnlyThePluginsWhoseRestoringCopiesTheText) {
    // In registration order: every plugin whose decompress may change a text, and those built anew
    // on every call for the files they read.
    const PluginList all = call_plugins();
    const PluginList first = restoring_plugins();
    const PluginList second = restoring_plugins();
    std::vector<std::string_view> expected;
    std::vector<std::string_view> shared;
    for (const auto& plugin : all) {
        // These two are expected in the restoring list whatever their decompress does, and are the
        // ones that must differ between calls.
        const bool rebuilt = plugin->name() == "privacy" || plugin->name() == "vcs";
        if (!decompress_keeps_text(*plugin) || rebuilt) expected.push_back(plugin->name());
        if (!rebuilt) shared.push_back(plugin->name());
    }
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < first.size(); ++i) {
        names.push_back(first[i]->name());
        const bool is_shared = std::find(shared.begin(), shared.end(), first[i]->name()) != shared.end();
        EXPECT_EQ(first[i] == second[i], is_shared) << first[i]->name();
    }
    EXPECT_EQ(names, expected);
    // The bounds keep the comparison above from passing on a trivial list: more than ten plugins
    // must remain, and at least one must be left out.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_LT(expected.size(), all.size());
}

TEST(DefaultRegistry, CallListsOnSeveralThreadsSeeTheRulesFileAsItStands) {
    TempDir dir;
    // Declared after dir, so it is destroyed first, while dir still exists.
    CurrentDirGuard cwd(dir.path());
    const std::string line = "deploy internal-4242 done\n";
    // Builds a new pipeline from a new call_plugins() list each time, so a result reflects the
    // rules file at that moment and not an earlier list.
    const auto compressed = [&] {
        CompressionPipeline pipeline(PipelineConfig{}, call_plugins());
        std::string texts;
        for (const Token& token : pipeline.compress(line).tokens) texts += token.text;
        return texts;
    };
    // Must run before the rules file is written, as it gives the result without a rule.
    const std::string without_rule = compressed();
    dir.write(".brevora-redact.toml", "internal-[0-9]+\n");
    const std::string with_rule = compressed();
    // If the two results were equal, the check inside the threads could not tell the rule states
    // apart, so the test stops here.
    ASSERT_NE(with_rule, without_rule);
    testing_support::run_on_threads(6, [&](int t) {
        for (int round = 0; round < 40; ++round) {
            // Thread 0 only writes, while the other five compress 40 times each. Even rounds write
            // a pattern that does not match "internal-4242" and odd rounds one that does, so a
            // reader may see either result but no third one.
            if (t == 0) {
                dir.write(".brevora-redact.toml", round % 2 == 0 ? "other-[0-9]+\n" : "internal-[0-9]+\n");
                continue;
            }
            const std::string out = compressed();
            EXPECT_TRUE(out == with_rule || out == without_rule) << out;
        }
    });
    dir.write(".brevora-redact.toml", "internal-[0-9]+\n");
    EXPECT_EQ(compressed(), with_rule);
}

// A plugin that reverses a marker of its own.
class ReversingPlugin : public MinimalPlugin {
public:
    std::type_index type_id() const override { return typeid(ReversingPlugin); }
    // Appends "!" to whatever it is given, so "a" becomes "a!" and the text is always changed.
    std::string decompress(std::string_view text, const Dictionary&) const override {
        return std::string(text) + "!";
    }
};

// Has no decompress of its own but inherits one that changes the text, so looking only at what a
// type declares itself would misjudge it.
class InheritsReversing : public ReversingPlugin {
public:
    std::type_index type_id() const override { return typeid(InheritsReversing); }
};

// Serves as the builder for each type tested below, although it always makes a MinimalPlugin: the
// expected flag follows the template argument, not the object built.
std::unique_ptr<Plugin> build_minimal() { return std::make_unique<MinimalPlugin>(); }

TEST(DefaultRegistry, KnowsWhichPluginsOnlyCopyTheTextOnDecompress) {
    // Only a type that keeps the base body of decompress may be skipped by restoring.
    EXPECT_TRUE(PluginMaker::of<MinimalPlugin>(build_minimal).decompress_copies);
    EXPECT_TRUE(PluginMaker::of<OtherPlugin>(build_minimal).decompress_copies);
    EXPECT_FALSE(PluginMaker::of<ReversingPlugin>(build_minimal).decompress_copies);
    EXPECT_FALSE(PluginMaker::of<InheritsReversing>(build_minimal).decompress_copies);
    // Without a type argument there is nothing to show which decompress the plugin has, so the
    // flag must be false.
    EXPECT_FALSE(PluginMaker(build_minimal).decompress_copies);
    // Plugins the registry did not build are never skipped, whatever their decompress.
    EXPECT_FALSE(decompress_keeps_text(MinimalPlugin{}));
    EXPECT_FALSE(decompress_keeps_text(ReversingPlugin{}));
    const Dictionary dictionary;
    for (const auto& plugin : default_plugins()) {
        if (!decompress_keeps_text(*plugin)) continue;
        // The text has a placeholder, a double-purpose check for expansion, and a CR LF end, which
        // would reveal a change of line ends.
        EXPECT_EQ(plugin->decompress("a $P1 text\r\n", dictionary), "a $P1 text\r\n") << plugin->name();
    }
    // Kept in a named list because the iterator found below points into it.
    const PluginList plugins = default_plugins();
    const auto generic = std::find_if(plugins.begin(), plugins.end(),
                                      [](const auto& plugin) { return plugin->name() == "generic_text"; });
    ASSERT_NE(generic, plugins.end());
    // Shows that at least one registry plugin carries the flag, so the loop above cannot pass by
    // skipping them all.
    EXPECT_TRUE(decompress_keeps_text(**generic));
}

}  // namespace
}  // namespace brevora

// The format plugins that read a slice's lines from its line table (maven, containers, Android,
// Xcode, JVM traces, .NET, YAML, cloud logs, CI runs, SQL, TOML/INI, NDJSON) claim and compress
// each text exactly as they do where they search for its lines, whatever its line ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/line_table.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::TestContext;

constexpr std::string_view kPlugins[] = {"maven",  "kubernetes_docker", "android_gradle", "xcode_log",
                                         "java_stack", "dotnet", "yaml", "cloud_log", "ci_log", "sql",
                                         "toml_ini", "ndjson"};

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) return out;
        out.append(to);
        at = found + from.size();
    }
}

// The text with its lines ended otherwise: with LF, CR LF, two carriage returns before each line
// feed, a blank line after each line, without its final line end, with a lone carriage return
// there, with a carriage return instead of every other line feed, and with terminal escapes around
// every line, which a plugin may take out before it reads the lines.
std::vector<std::string> line_end_forms(const std::string& text) {
    const std::string lf = replaced(text, "\r\n", "\n");
    std::string unended = lf;
    while (unended.ends_with('\n')) unended.pop_back();
    std::string mixed = lf;
    bool every_other = false;
    for (char& c : mixed) {
        if (c != '\n') continue;
        every_other = !every_other;
        if (every_other) c = '\r';
    }
    return {text,    lf,           replaced(lf, "\n", "\r\n"), replaced(lf, "\n", "\r\r\n"), replaced(lf, "\n", "\n\n"),
            unended, unended + "\r", mixed, "\x1b[1m" + replaced(lf, "\n", "\x1b[0m\n\x1b[1m")};
}

struct Answer {
    bool claims = false;
    float confidence = 0.0f;
    std::string compressed;

    bool operator==(const Answer&) const = default;
};

// What `plugin` answers for `text`, with the slice's line table or without one.
Answer answer(const Plugin& plugin, const std::string& text, const RedactionRules* redaction, bool with_table) {
    LineTableLease lease(text);
    const Slice slice{CowText::borrowed(text), 1, 0, 1, 1, TextSlicer::scan_features(text, nullptr),
                      SliceType::Paragraph, with_table ? &lease.table() : nullptr};
    const auto [claims, confidence] = plugin.can_handle(slice);
    if (!claims) return {claims, confidence, {}};
    DictionaryManager manager;
    TestContext context(&manager);
    context.ctx.redaction = redaction;
    return {claims, confidence, testing_support::joined_text(plugin.compress_in_arena(slice, context.ctx))};
}

TEST(PluginLineTable, ClaimsAndCompactionsAreThoseOfTheLinesSearchedFor) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    for (const std::string_view name : kPlugins) {
        const auto found = std::find_if(dispatcher.plugins().begin(), dispatcher.plugins().end(),
                                        [&](const auto& plugin) { return plugin->name() == name; });
        ASSERT_NE(found, dispatcher.plugins().end()) << name;
        const Plugin& plugin = **found;
        std::size_t claimed = 0;
        for (const auto& file : testing_support::fixture_files(name)) {
            for (const std::string& text : line_end_forms(testing_support::read_file_bytes(file))) {
                const Answer searched = answer(plugin, text, dispatcher.redaction_rules(), false);
                EXPECT_EQ(answer(plugin, text, dispatcher.redaction_rules(), true), searched)
                    << file << "\n" << testing::PrintToString(text);
                claimed += searched.claims ? 1 : 0;
            }
        }
        EXPECT_GT(claimed, 0u) << name;  // the fixtures reach the plugin's claim and compaction
    }
}

}  // namespace
}  // namespace brevora

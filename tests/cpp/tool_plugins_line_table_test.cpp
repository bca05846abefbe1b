// The tool plugins that read a slice's lines from its line table (pytest, the keyword tools, bazel,
// protobuf, nodejs) claim and compress each text exactly as they do where they search for its lines.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/line_table.hpp"
#include "fixtures.hpp"
#include "keyword_tool_plugins.hpp"
#include "plugin_test_support.hpp"
#include "plugins/bazel_plugin/bazel_plugin.hpp"
#include "plugins/nodejs_plugin/nodejs_plugin.hpp"
#include "plugins/protobuf_plugin/protobuf_plugin.hpp"
#include "plugins/pytest_plugin/pytest_plugin.hpp"

namespace brevora {
namespace {

using testing_support::TestContext;

// The texts a plugin is tried on: each of its fixtures as written, with CR LF line ends, without its
// final line feed, after a line of other output, with lone carriage returns before some line feeds,
// and its first line alone.
std::vector<std::string> variants_of(const std::string& text) {
    std::string crlf;
    std::string mixed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            crlf += '\r';
            if (i % 3 == 0) mixed += "\r\r";
        }
        crlf += text[i];
        mixed += text[i];
    }
    std::string open = text;
    while (open.ends_with('\n') || open.ends_with('\r')) open.pop_back();
    return {text, crlf, open, "make: *** [all] Error 2\n" + text, mixed, text.substr(0, text.find('\n'))};
}

struct Answer {
    bool claims = false;
    float confidence = 0.0f;
    std::string compressed;

    bool operator==(const Answer&) const = default;
};

// What `plugin` answers for `text`, with the slice's line table or without one.
Answer answer(const Plugin& plugin, const std::string& text, bool with_table) {
    LineTableLease lease(text);
    Slice slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Paragraph,
                with_table ? &lease.table() : nullptr};
    if (with_table && text.find('\n') != std::string::npos) EXPECT_FALSE(line_feeds(slice).empty());
    const auto [claims, confidence] = plugin.can_handle(slice);
    DictionaryManager manager;
    TestContext context(&manager);
    return {claims, confidence, testing_support::joined_text(plugin.compress_in_arena(slice, context.ctx))};
}

TEST(ToolPluginsLineTable, ClaimsAndCompactionsAreThoseOfTheLinesSearchedFor) {
    PluginList plugins = testing_support::keyword_plugins();
    plugins.push_back(std::make_unique<BazelPlugin>());
    plugins.push_back(std::make_unique<ProtobufPlugin>());
    plugins.push_back(std::make_unique<PytestPlugin>());
    plugins.push_back(std::make_unique<NodejsPlugin>());
    for (const auto& plugin : plugins) {
        std::size_t claimed = 0;
        for (const auto& file : testing_support::fixture_files(plugin->name())) {
            for (const std::string& text : variants_of(testing_support::read_file_bytes(file))) {
                const Answer searched = answer(*plugin, text, false);
                EXPECT_EQ(answer(*plugin, text, true), searched) << file << "\n" << testing::PrintToString(text);
                claimed += searched.claims ? 1 : 0;
            }
        }
        EXPECT_GT(claimed, 0u) << plugin->name();  // the fixtures reach the claims' own lines
    }
}

}  // namespace
}  // namespace brevora

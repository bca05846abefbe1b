#include <gtest/gtest.h>

#include <string>

#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/ansi_cleaner_plugin/ansi_cleaner_plugin.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::TestContext;

std::string compress_text(std::string_view text) {
    TestContext context;
    const PluginOutput output = AnsiCleanerPlugin{}.compress(make_slice(text), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.plugin_name, "ansi_cleaner");
    return joined_text(output);
}

TEST(AnsiCleanerPlugin, CompressCleansEscapesAndOverwrites) {
    const std::string fifty_bytes_of_escapes = [] {
        std::string text;
        while (text.size() < 50) text += "\x1b[0m";  // 4 bytes each
        text.resize(48);
        return text + "\x1b" "M";  // ESC and a letter from "@".."Z": 2 bytes
    }();
    ASSERT_EQ(fifty_bytes_of_escapes.size(), 50u);
    struct Case {
        std::string input;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"\x1b[31mword\x1b[0m", "word\n"},
        {"10%\r20%\r30%", "30%\n"},
        {"keep\nword\r   \nmore", "keep\nmore\n"},
        {"line\r\n", "line\n"},
        {"x\r  spaced  \n", "spaced\n"},
        // A "\r" that ends a line, or the text, rewrites nothing.
        {"\x1b[31mred\x1b[0m\nlast line\r", "red\nlast line\n"},
        {"\x1b[31mred\x1b[0m\r\r\n10%\r20%\r\n", "red\n20%\n"},
        {"   leading\n", "   leading\n"},
        // Two escapes only: the report would be longer than the input, which comes back.
        {"\x1b[1m\x1b[0m", "\x1b[1m\x1b[0m"},
        {fifty_bytes_of_escapes, "[stripped: 50 ANSI bytes]\n"},
        {"", ""},
        {"  \n", "  \n"},
        // A lone word, "\r" and blanks: nothing remains, and the short input comes back.
        {"word\r   ", "word\r   "},
        // An operating-system command is no escape sequence of this plugin.
        {"\x1b]0;title\x07text\n", "\x1b]0;title\x07text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(compress_text(c.input), c.output);
    }
}

TEST(AnsiCleanerPlugin, CanHandleNormalizeAndChain) {
    const AnsiCleanerPlugin plugin;
    EXPECT_EQ(plugin.can_handle(make_slice("plain")), std::make_pair(false, 0.1f));
    EXPECT_EQ(plugin.can_handle(make_slice("a \x1b[1mbold\x1b[0m")), std::make_pair(true, 0.1f));
    EXPECT_EQ(plugin.can_handle(make_slice("\x1b]8;;http://x\x1b\\")), std::make_pair(false, 0.1f));
    EXPECT_EQ(plugin.normalize("a\x1b[2K\r b \n\x1b]0;t\x07"), "a\r b \n\x1b]0;t\x07");
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{"smart_path"});
    EXPECT_EQ(plugin.decompress("kept \x1b[0m", Dictionary{}), "kept \x1b[0m");
}

TEST(AnsiCleanerPlugin, ColourDiagnosticsOfGcc) {
    const std::string log = testing_support::read_fixture("ansi_cleaner/gcc_color.log");
    ASSERT_NE(log.find('\x1b'), std::string::npos);
    const std::string out = compress_text(log);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_NE(out.find("broken.c:8:12: error: \xE2\x80\x98undefined_name\xE2\x80\x99 undeclared"), std::string::npos);
    EXPECT_NE(out.find("warning: too many arguments for format [-Wformat-extra-args]"), std::string::npos);
    EXPECT_LT(out.size(), log.size());
    // Its 0.1 never passes the dispatcher's floor: through the default list another plugin
    // takes the slice, which reaches it without escapes.
    PluginDispatcher dispatcher(default_plugins(), true);
    TestContext context;
    StickySlot sticky;
    const PluginOutput dispatched = dispatcher.dispatch(make_slice(log), {}, context.ctx, sticky);
    EXPECT_NE(dispatched.plugin_name, "ansi_cleaner");
    EXPECT_EQ(joined_text(dispatched).find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace brevora

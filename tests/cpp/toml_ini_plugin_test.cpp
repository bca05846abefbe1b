#include "plugins/toml_ini_plugin/toml_ini_plugin.hpp"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <string>
#include <vector>

#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::compress_to_text;
using testing_support::make_slice;

TEST(TomlIniPlugin, RecognisesSectionHeadersAndKeyLines) {
    const TomlIniPlugin plugin;
    std::string forty_comment_lines;
    for (int i = 0; i < 40; ++i) forty_comment_lines += "# comment\n";
    const std::vector<ClaimCase> cases = {
        {"a = 1\nb = 2\nc = 3\n", true},
        {"a = 1\nb = 2\n", false},
        {"[server]\nport = 80\nhost = x\n", true},
        {"[server]\n[client]\n", false},                     // headers alone are not enough
        {"a: 1\nb: 2\nc: 3\n", false},                       // ":" is not "="
        {"; note = x\n  # b = 2\na = 1\nb = 2\n", false},    // comment lines are skipped
        {"[core]  # main\nx = 1\n", true},
        {"[core] ; main\nx = 1\n", false},                   // neither header nor key line
        {"[[bin]]\nname = \"a\"\n", false},
        {forty_comment_lines + "a = 1\nb = 2\nc = 3\n", false},  // only the first 40 lines count
        {"\t  key.sub-name_1 =value\n[x]\n", true},
        {"__init__ = 1\n_private = 2\n_x = 3\n", true},  // keys may begin with "_"
        // The arguments and locals of pytest's long tracebacks, and the output a test printed,
        // come after a row of "_" of its report: a test's header or the row between two frames.
        {"____ test_descend ____\n\nx = 5, depth = 3\n\nx = 5, depth = 2\n\nx = 5, depth = 1\n", false},
        {"tests/a.py:7: \r\n_ _ _ _ _ _ \r\n\r\ndepth      = 3\r\nx          = 5\r\nname       = 'oak'\r\n", false},
        {"____ test_settings ____\n---- Captured stdout call ----\n[shelf]\nwidth = 10\n", false},
        {"a = 1\nb = 2\nc = 3\n____ test_x ____\n", true},  // the file came before the report
        {"___\na = 1\nb = 2\nc = 3\n", true},                 // no header: no title between its rows
    };
    for (const ClaimCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        EXPECT_EQ(confidence, 0.85f);
    }
}

TEST(TomlIniPlugin, RewritesTomlBehindTheHeader) {
    const TomlIniPlugin plugin;
    const std::string input =
        "# Project settings\n\n[package]\nname    =    \"demo\"   # the name\nversion = \"0.1.0\"\n\n\n"
        "# Dependencies follow\n[dependencies]\nserde   = \"1\"\n\n\n# end of file\n";
    const std::string out = compress_to_text(plugin, input);
    ASSERT_TRUE(out.starts_with(kTomlHeader)) << out;
    EXPECT_EQ(toml::parse(std::string_view(out).substr(kTomlHeader.size())), toml::parse(input));
    EXPECT_EQ(out.find('#'), std::string::npos);
    EXPECT_EQ(plugin.decompress(out, Dictionary{}), out.substr(kTomlHeader.size()));
}

TEST(TomlIniPlugin, LeavesIniAndTightTextAlone) {
    const TomlIniPlugin plugin;
    const std::vector<std::string> unchanged = {
        "[section]\nkey = bare value\nother = x\n",  // INI, not TOML
        "a=1\nb=2\nc=3\n",                           // the writer's spacing would be longer
        "x = " + std::string(1000, '[') + std::string(1000, ']') + "\n",
    };
    for (const std::string& text : unchanged) EXPECT_EQ(compress_to_text(plugin, text), text) << text.substr(0, 30);
}

TEST(TomlIniPlugin, DecompressTakesTheHeaderLineOffEveryLine) {
    const TomlIniPlugin plugin;
    EXPECT_EQ(plugin.decompress("$TOML|\n", Dictionary{}), "");
    EXPECT_EQ(plugin.decompress("$TOML|", Dictionary{}), "$TOML|");
    EXPECT_EQ(plugin.decompress("a\n$TOML|\nx = 1\nb\n$TOML|\ny = 2\n", Dictionary{}), "a\nx = 1\nb\ny = 2\n");
    EXPECT_EQ(plugin.decompress("$TOML|\npath = \"$P1\"\n", Dictionary{}), "path = \"$P1\"\n");
}

TEST(TomlIniPlugin, NormalizesTomlOnly) {
    const TomlIniPlugin plugin;
    EXPECT_EQ(toml::parse(plugin.normalize("b = 1 # x\na = 'q'\n")), toml::parse("a = 'q'\nb = 1\n"));
    EXPECT_EQ(plugin.normalize("key = bare value\n"), "key = bare value\n");
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{"smart_path"});
}

}  // namespace
}  // namespace brevora

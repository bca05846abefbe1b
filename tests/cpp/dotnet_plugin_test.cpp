/*
 * Checks the .NET log plugin from its single rewrites up to its place among the other plugins.
 * Small tables pin the score from can_handle, the text from compress and the masking done by
 * normalize, with kFrame and kError as shared sample lines. Fixture files then go through the
 * compaction and the dispatcher. The last tests compare has_stack_frame with a regular expression
 * on random texts and require time that grows linearly with the input.
 */
#include "plugins/dotnet_plugin/dotnet_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "core/utils/regex.hpp"
#include "plugins/dotnet_plugin/dotnet_rewrites.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::random_pieces;
using testing_support::repeated_lines;
using testing_support::read_fixture;

// Has an empty argument list and no location. Compaction writes "(...)" for the arguments even
// when there are none, so the expected output of this line is "  at MyApp.Program.Run(...)", with
// two leading blanks instead of three.
const std::string kFrame = "   at MyApp.Program.Run()";
// Already in the spacing that the error rewrite produces, so it serves both as an input that must
// stay and as the expected output of a badly spaced error.
const std::string kError = "Foo.cs(3,5): error CS0103: The name 'x' does not exist";

TEST(DotnetDetection, FrameworkNamesFramesAndErrors) {
    struct Case {
        const char* name;
        std::string text;
        // Empty means that can_handle must report no match; the score that comes with it is then
        // not checked.
        std::optional<float> confidence;
    };
    // The scores add up. A frame gives 0.4, a framework name beside it brings 0.7, so the name is
    // worth 0.3, and an error is worth 0.5, as "Microsoft." with an error gives 0.8. All three
    // would make 1.2 and are capped at 1.0. A name alone stays without a match.
    const std::vector<Case> cases = {
        {"System. alone", "System.String", std::nullopt},
        {"a frame alone", kFrame, 0.4f},
        {"a frame in a System. trace", "System.Exception: x\n" + kFrame, 0.7f},
        {"an error with Microsoft.", "Microsoft.Build\n" + kError, 0.8f},
        {"all three", "System.Exception\n" + kFrame + "\n" + kError, 1.0f},
        {"an MSBuild error code does not count", "a.csproj(1,1): error MSB3073: failed", std::nullopt},
        {"a code of Unicode digits", "a.cs(1,1): error CS\u0661\u0660: x", 0.5f},
        {"\"CS\" before the code of another tool", "CS: a.csproj(1,1): error MSB3073: CSx", std::nullopt},
        {"no at before the method", "   Run() in a.cs:line 3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = DotnetPlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.confidence.has_value());
        if (c.confidence) EXPECT_FLOAT_EQ(confidence, *c.confidence);
    }
}

TEST(DotnetCompaction, FramesAndErrors) {
    // A frame decides how the whole text is treated: with one, "\r\n" becomes "\n" and the last
    // line gains a line feed; without one, only a respaced error differs from the input.
    // Parentheses may stand in the path, as in "(x86)", or in the arguments, as in "f(x)", and the
    // cut must still fall between the two.
    const std::vector<CompactCase> cases = {
        {"a frame with its location",
         "   at MyApp.Program.<Main>b__0_0(String[] args) in C:\\src\\Program.cs:line 17",
         "  at MyApp.Program.<Main>b__0_0(...) in C:\\src\\Program.cs:line 17\n"},
        {"a frame without one", "   at System.Threading.Tasks.Task.Execute()", "  at System.Threading.Tasks.Task.Execute(...)\n"},
        {"a path with parentheses stays the location",
         "\tat A.B(Int32 x) in C:\\Program Files (x86)\\a.cs:line 3",
         "  at A.B(...) in C:\\Program Files (x86)\\a.cs:line 3\n"},
        {"parentheses inside the argument list", "at A.B(Func<int> f(x)) in C:\\a.cs:line 9", "  at A.B(...) in C:\\a.cs:line 9\n"},
        {"with a frame every line ends in a line feed", "head\r\n" + kFrame + "\r\ntail",
         "head\n  at MyApp.Program.Run(...)\ntail\n"},
        {"without one the text stays byte for byte", "head\r\ntail", "head\r\ntail"},
        {"error spacing", "Foo.cs(3,5):   error   CS0103:   The name 'x' does not exist", kError},
        {"an error in canonical spacing stays", kError + "\r\n", kError + "\r\n"},
        {"an error over two lines becomes one", "Foo.cs(3,5):\nerror CS0103: x\n", "Foo.cs(3,5): error CS0103: x\n"},
        {"an MSBuild error stays", "a.csproj(1,1):  error  MSB3073: x", "a.csproj(1,1):  error  MSB3073: x"},
    };
    const DotnetPlugin plugin;
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_to_text(plugin, c.text), c.expected);
    }
}

TEST(DotnetCompaction, EachSwitchTurnsItsRewriteOff) {
    // Two blanks follow the place of the error, so that both rewrites have something to change and
    // a switch that does nothing would show.
    const std::string text = kFrame + "\nFoo.cs(3,5):  error CS0103: x";
    EXPECT_EQ(compress_to_text(DotnetPlugin(), text), "  at MyApp.Program.Run(...)\nFoo.cs(3,5): error CS0103: x\n");
    // With frames off the text also gets no closing line feed, since that comes with the frame
    // rewrite and not with the error rewrite.
    EXPECT_EQ(compress_to_text(DotnetPlugin({.rewrite_frames = false}), text),
              kFrame + "\nFoo.cs(3,5): error CS0103: x");
    EXPECT_EQ(compress_to_text(DotnetPlugin({.rewrite_errors = false}), text),
              "  at MyApp.Program.Run(...)\nFoo.cs(3,5):  error CS0103: x\n");
    EXPECT_EQ(compress_to_text(DotnetPlugin({.rewrite_frames = false, .rewrite_errors = false, .reserved = false}), text),
              text);
}

TEST(DotnetPlugin, NormalizeMasksTheProfileFolder) {
    const DotnetPlugin plugin;
    // The drive letter is unified as well as the user name: "D:\Users\alice" and "c:\Users\bob"
    // both become "C:\Users\[USER]", and the rest of the path stays.
    EXPECT_EQ(plugin.normalize("D:\\Users\\alice\\repo\\app.cs and c:\\Users\\bob\\x"),
              "C:\\Users\\[USER]\\repo\\app.cs and C:\\Users\\[USER]\\x");
    // Without a name after the folder there is nothing to mask, and no placeholder may be put in.
    EXPECT_EQ(plugin.normalize("C:\\Users\\"), "C:\\Users\\");
    // The switches govern compaction only; normalize masks with both rewrites off.
    EXPECT_EQ(DotnetPlugin({.rewrite_frames = false, .rewrite_errors = false}).normalize("E:\\Users\\x\\a"),
              "C:\\Users\\[USER]\\a");
}

TEST(DotnetPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("dotnet", 120, typeid(DotnetPlugin));
}

TEST(DotnetPlugin, TheDispatcherGivesFixturesToIt) {
    // The trace without a command line is classified elsewhere, but paths are not its main
    // content, so the path plugin bids low and the plugin's 0.7 wins it.
    testing_support::expect_fixtures_dispatched_to("dotnet", "dotnet");
}

TEST(DotnetPlugin, FixtureRewrites) {
    const DotnetPlugin plugin;
    const std::string windows = compress_to_text(plugin, read_fixture("dotnet/windows_trace.log"));
    // The line feed at the end of the searched text proves that the location closes its line, and
    // "(x86)" that a parenthesis in the path does not cut it.
    EXPECT_NE(windows.find("  at Shop.Reports.InvoicePrinter.Print(...) in C:\\Program Files (x86)\\Shop\\src\\Reports\\"
                           "InvoicePrinter.cs:line 88\n"),
              std::string::npos)
        << windows;
    const std::string build = compress_to_text(plugin, read_fixture("dotnet/dotnet_build_errors.log"));
    EXPECT_NE(build.find("/home/dev/Shop/src/Shop/Cart.cs(17,23): error CS0103: The name 'itme' does not exist"),
              std::string::npos)
        << build;
}

// The frame pattern alone, searched in every text.
bool frame_pattern_matches(std::string_view text) {
    // With (?m) the "^" holds at each line start, and "\s" also takes line feeds, so "at\nA.B()"
    // counts as a frame although it spans two lines. Being static, the pattern is compiled once
    // for the thousands of calls below.
    static const Regex pattern(
        R"((?m)^\s*at\s+(?P<method>[\w\.<>]+)\((?P<args>.*)\)(?:\s+in\s+(?P<file>.*?):line\s+(?P<line>\d+))?)");
    return pattern.is_match(text);
}

TEST(DotnetDetection, FramesAreFoundWhereverThePatternFindsThem) {
    // No expected values are given: the pattern is the reference. The texts probe Unicode blanks,
    // an "at" that is not the first word of its line, "cat", and a stray byte before "at".
    const std::vector<std::string> table = {
        "\n\n   at A.B()",     "x\n\tat A.B(1)",  "\u3000at A.B()",   "  \u00A0at\u2028A.B()", "at\nA.B()",
        "log at A.B()",        "cat A.B()",         "   at",             "\xC2" "at A.B()",        "\r\n\r\nat\vX()",
    };
    for (const std::string& text : table) {
        SCOPED_TRACE(text);
        EXPECT_EQ(has_stack_frame(text), frame_pattern_matches(text));
    }
    // The lone "\xC2" is also the first UTF-8 byte of U+00A0 and U+0085, so the random texts mix
    // whole blanks with broken ones.
    const std::vector<std::string> pieces = {"at", " ", "\t", "\n", "\r", "\u00A0", "\u3000", "\u0085", "\xC2",
                                             "A.B", "(", ")", "c",  "<T>", "\u2028", "\f"};
    // A fixed seed makes a disagreement repeatable.
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = random_pieces(pieces, 10, random);
        ASSERT_EQ(has_stack_frame(text), frame_pattern_matches(text)) << text;
    }
}

TEST(DotnetHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        // The third text opens parentheses and closes none, which makes a search for the end of
        // the arguments fail on each line. It has a quarter of the lines, and the invalid bytes
        // half of them.
        return {
            {"frames", repeated_lines("   at Shop.Cart.Total(Int32 price) in C:\\Program Files (x86)\\a.cs:line 4", scale(kLines))},
            {"errors", repeated_lines("Foo.cs(3,5):   error   CS0103:   x", scale(kLines))},
            {"open argument lists", repeated_lines("at A.B(" + std::string(20, '(') + " in x:line", scale(kLines / 4))},
            {"invalid UTF-8", repeated_lines("   at \xff.\xfe(\xc3) in \xe2:line 1\nF\xff.cs(1,2): error CS1: \xc3", scale(kLines / 2))},
        };
    };
    const DotnetPlugin plugin;
    // Only the time counts here, so the results of both calls are dropped.
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        plugin.can_handle(make_slice(text));
        compress_to_text(plugin, text);
    });
}

}  // namespace
}  // namespace brevora

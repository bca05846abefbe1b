/*
 * Checks the path plugin in three stages: the bid it makes for a slice, the text it writes for
 * one, and whole logs sent through the pipelines and back. The bid tests compare can_handle with
 * tables of texts, and once with a count made here by line_holds_path. The compress tests pass a
 * TestContext around a DictionaryManager, which collects the directories behind references such as
 * $P1. Text can be expanded only with a dictionary exported from the manager that served its
 * compression, so the export comes after the last compress call.
 */
#include "plugins/smart_path_plugin/smart_path_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/text_slicer/slice.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::TestContext;

// One row of the bid tables. The name goes into the failure message, so it should tell rows of the
// same table apart.
struct BidCase {
    const char* name;
    std::string text;
    std::optional<float> confidence;  // none: no match
};

// Many rows come in pairs that differ in one detail, to pin where a tool's mark ends: "goroutine 1
// [running]" bids 0.15 but "goroutine 1 running" bids 0.9, "#5 [internal]" is a build step and
// "#abc [internal]" is not. When changing a mark, keep both rows of its pair. A low bid is still a
// match; only a row with no confidence expects the plugin to decline.
TEST(SmartPathPlugin, CanHandleBidsLowForTextsOtherPluginsKnow) {
    const std::vector<BidCase> cases = {
        {"empty", "", std::nullopt},
        {"no separator", "plain words only\n", std::nullopt},
        {"a path in prose", "see src/main.c for details", 0.9f},
        {"a backslash path", "opened C:\\work\\project\\main.c", 0.9f},
        {"diagnostic arrow",
         "error[E0308]: mismatched types\n --> src/lib.rs:10:5\n   |\n10 |     let x = 1;\n", 0.15f},
        {"indented warning line", "  warning: unused variable in src/x.rs", 0.15f},
        {"compiler progress", "   Compiling mylib (/home/u/x)", 0.15f},
        {"goroutine header", "goroutine 1 [running]:\nmain.main()\n\t/app/main.go:12", 0.15f},
        {"goroutine without brackets", "goroutine 1 running\n/app/main.go", 0.9f},
        {"build step", "#5 [internal] load build definition from Dockerfile\n/app/x", 0.15f},
        {"not a build step", "#abc [internal] load from /app/x", 0.9f},
        {"script stack frame", "    at foo (/app/src/x.js:10:5)", 0.15f},
        {"stack frame of another language", "    at foo (/app/src/x.py:10)", 0.9f},
        {"case-sensitive running", "Running tests in src/", 0.15f},  // "src/" alone is no path
        {"case-sensitive running before a path", "Running tests in src/app", 0.9f},
        {"running tests", "running 3 tests in src/", 0.15f},
        {"finished summary", "    Finished dev [unoptimized] target(s) in 0.5s for src/x", 0.15f},
        {"finished alone", "Finished src/x", 0.9f},
        {"container image name", "naming to docker.io/library/app:latest", 0.15f},
        {"other registry", "naming to quay.io/library/app:latest", 0.9f},
        {"tool word inside a line", "see src/x and run webpack", 0.15f},
        {"test summary inside a line", "cargo: test result: ok for src/x", 0.15f},
        {"test summary at the line start", "\ttest result: ok for src/x", 0.9f},
        {"package manager line", "  npm WARN deprecated pkg/x", 0.15f},
        {"cluster resource", "deployment.apps/web configured", 0.15f},
        {"node internals", "at Module._compile (node:internal/modules/cjs/loader:1105:14)", 0.15f},
        {"pytest's short summary",
         "==== short test summary info ====\nFAILED tests/a.py::test_x - assert 0\n"
         "FAILED tests/a.py::test_y - assert 1\n==== 2 failed, 1 passed in 0.03s ====\n",
         0.15f},
        {"a row of = of another kind", "== History ==\nsee src/a/b.c and src/c/d.c", 0.9f},
    };
    const SmartPathPlugin plugin;
    for (const BidCase& c : cases) {
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        // Must be an ASSERT: it leaves the test when the match differs from the row, so the
        // dereference below never meets an empty optional.
        ASSERT_EQ(matched, c.confidence.has_value()) << c.name;
        if (matched) {
            EXPECT_EQ(confidence, *c.confidence) << c.name;
        }
    }
}

// Line starts of other tools that share their first byte with each other or with a path line:
// each start is recognised, and a line that shares only its first byte bids high.
TEST(SmartPathPlugin, StartsThatShareAFirstByteAreEachTold) {
    // The high rows break off from a mark as late as possible: "errors" against "error:" and
    // "error[", "PATH" against "PASS", "-- " against "-->". A lookup that stops after the first
    // byte, or after a shared prefix, would give them 0.15.
    const std::vector<BidCase> cases = {
        {"note", "note: see src/a.c", 0.15f},          {"node modules", "node_modules/a/b", 0.15f},
        {"npm", "npm install src/a", 0.15f},           {"npm variable", "npm_config src/a", 0.15f},
        {"n alone", "nova src/a/b.c", 0.9f},           {"error", "error: in src/a.c", 0.15f},
        {"error code", "error[E1] src/a.c", 0.15f},    {"errors", "errors in src/a/b.c", 0.9f},
        {"help", "help: src/a.c", 0.15f},              {"hello", "hello src/a/b.c", 0.9f},
        {"pnpm", "pnpm add src/a", 0.15f},             {"pass", "PASS src/a.test.js", 0.15f},
        {"path", "PATH src/a/b", 0.9f},                {"daemon set", "daemonset.apps/x src/a", 0.15f},
        {"deployment", "deployment.apps/x src/a", 0.15f}, {"d alone", "done src/a/b.c", 0.9f},
        {"arrow", "--> src/a.rs:1:2", 0.15f},          {"dashes", "-- src/a/b.c", 0.9f},
        {"jest", "jest src/a", 0.15f},                 {"yarn", "yarn src/a", 0.15f},
    };
    const SmartPathPlugin plugin;
    for (const BidCase& c : cases) {
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        // Each row here carries a confidence, so a match is required outright. A row without one
        // would make the next line read an empty optional.
        ASSERT_TRUE(matched) << c.name;
        EXPECT_EQ(confidence, *c.confidence) << c.name;
    }
}

// The high bid only when paths are the main content: at least half of the non-blank lines hold
// a path that is neither the host-and-path part of an http(s) URL nor an end tag.
TEST(SmartPathPlugin, BidsHighOnlyWhenPathsAreTheMainContent) {
    // The limit is inclusive: two path lines out of four bid 0.9, one out of four 0.15. Blank
    // lines don't count, so the find output is judged on three lines, not four. The git status
    // text has two path lines among six non-blank ones, and 2 * 2 < 6 keeps it low. The 5000
    // slashes are one non-blank line without a path: separators are enough for a match, but not
    // for a high bid.
    const std::vector<BidCase> cases = {
        {"du listing", "4.0K\t/usr/lib/python3/a\n12K\t/usr/lib/python3/b\n16K\t/usr/lib/python3\n", 0.9f},
        {"find output with a blank line", "./src/a.py\n\n./src/b.py\n./README\n", 0.9f},
        {"half of the lines", "src/a.c\nmodified\nsrc/b.c\nunchanged\n", 0.9f},
        {"fewer than half", "src/a.c\nmodified\nunchanged\nadded\n", 0.15f},
        {"XML end tags",
         "<project>\n  <modelVersion>4.0.0</modelVersion>\n  <groupId>org.apache</groupId>\n</project>\n", 0.15f},
        {"URLs", "see https://git-scm.com/docs\nand http://example.com/a/b\nor https://example.org/x\n", 0.15f},
        {"a path after a URL on its line", "https://example.com/x /var/log/app.log\n", 0.9f},
        {"git status", "On branch main\nChanges not staged for commit:\n  (use \"git add <file>...\" to update)\n"
         "\tmodified:   inventory/report.py\n\nUntracked files:\n\tinventory/helpers.py\n", 0.15f},
        {"javac errors", "src/main/java/com/example/Invoice.java:22: error: cannot find symbol\n"
         "        return lines.get(0).currency;\n                           ^\n  symbol:   variable currency\n"
         "  location: class Line\n1 error\n", 0.15f},
        {"only separators", std::string(5000, '/'), 0.15f},
    };
    const SmartPathPlugin plugin;
    for (const BidCase& c : cases) {
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        ASSERT_EQ(matched, c.confidence.has_value()) << c.name;
        if (matched) EXPECT_EQ(confidence, *c.confidence) << c.name;
    }
}

// On texts of lines that are no other tool's, the bid is high exactly where at least half of the
// non-blank lines hold a path as line_holds_path reads each one: lines with separators, without,
// with a separator and no path, blank ones, every line end, separators on the first and last line.
TEST(SmartPathPlugin, BidsHighWhereHalfTheLinesHoldAPath) {
    // Near misses stand beside real paths: "a / b", "//" and a lone backslash have separators, and
    // the URL has a path part that must not count. The line ends are pieces of their own, so texts
    // vary in their number of lines and in where blank lines fall. None of the pieces may start
    // like another tool's line, or the low bid would have a second cause and the count below would
    // not predict it.
    const std::vector<std::string> pieces = {"src/a.c", "/var/log/app.log", "C:\\Users\\x\\a.txt", "a / b",
                                             "https://example.com/x", "modified", "plain words", "x\\y", " ",
                                             "\t", "\n", "\r\n", "\r", "\n\n", "./b.py", "//", "\\"};
    const SmartPathPlugin plugin;
    // A fixed seed makes the engine yield the same sequence in each run, so a failing text can be
    // met again.
    std::mt19937 random(23);
    std::size_t high = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = testing_support::random_pieces(pieces, 10, random);
        std::size_t non_blank = 0;
        std::size_t with_path = 0;
        for (const std::string_view line : lines(text)) {
            // Blank lines are left out of both counts, so they can't pull a text below the half.
            if (trim_start(line).empty()) continue;
            ++non_blank;
            with_path += line_holds_path(line) ? 1 : 0;
        }
        const auto [matched, confidence] = plugin.can_handle(make_slice(text));
        // A text the plugin declines has no bid to compare. Such texts are skipped, which is why
        // the count after the loop is needed.
        if (!matched) continue;
        // Doubling the path lines avoids the rounding of a halved count. With one path in three
        // lines, 2 >= 3 is false, while 1 >= 3 / 2 would be true in integers.
        const bool expected = 2 * with_path >= non_blank;
        // The suffix in 0.9f matters: a float holding 0.9 is not equal to the double 0.9, so
        // without it the comparison would be false for each text.
        ASSERT_EQ(confidence == 0.9f, expected) << text;
        high += expected;
    }
    // Guards against an empty success: if the plugin declined nearly all texts, or the pieces
    // hardly ever gave a path majority, the loop would pass without having tested the high bid.
    EXPECT_GT(high, 1000u);
}

TEST(SmartPathPlugin, Identity) {
    const SmartPathPlugin plugin;
    EXPECT_EQ(plugin.name(), "smart_path");
    EXPECT_EQ(plugin.priority(), 250);
    EXPECT_EQ(plugin.type_id(), std::type_index(typeid(SmartPathPlugin)));
    EXPECT_TRUE(plugin.chain_plugins().empty());
    // With an empty dictionary $P1 has no entry, yet the text comes back as it was. Path
    // references are resolved by the general expansion, as expand_text does further down, not by
    // this plugin.
    EXPECT_EQ(plugin.decompress("$P1/x", Dictionary{}), "$P1/x");
}

TEST(SmartPathPlugin, CompressesPathsAndKeepsLineEnds) {
    const SmartPathPlugin plugin;
    // One manager serves both rounds of the loop. The second round must therefore get $P1 again
    // for src/components; a new number for a known directory would fail the text comparison.
    DictionaryManager manager;
    TestContext test(&manager);
    const std::string input = "line one src/components/Button.tsx\r\nnext src/components/Card.tsx";
    for (bool in_arena : {false, true}) {
        const PluginOutput output = in_arena ? plugin.compress_in_arena(make_slice(input), test.ctx)
                                             : plugin.compress(make_slice(input), test.ctx);
        ASSERT_EQ(output.tokens.size(), 1u);
        EXPECT_EQ(output.tokens[0].kind, Token::Kind::Text);
        // The directory becomes the reference and the file name stays, so both files share $P1.
        // The CRLF is kept and no final line feed is added, unlike in the diagnostics tests below.
        EXPECT_EQ(output.tokens[0].text, "line one $P1/Button.tsx\r\nnext $P1/Card.tsx");
        EXPECT_FALSE(output.metadata.has_value());
        EXPECT_EQ(output.plugin_name, "smart_path");
        EXPECT_EQ(expand_text(export_dictionary(manager), output.tokens[0].text), input);
    }
}

// A line that carriage returns rewrite reads at its last state, whose paths alone are compacted,
// also among diagnostics; one right before a line end rewrites nothing.
TEST(SmartPathPlugin, ALineRewrittenByCarriageReturnsKeepsItsLastState) {
    const SmartPathPlugin plugin;
    struct Case {
        std::string input;
        std::string output;
    };
    // In the second row the state before the carriage return names src/old/place, which must leave
    // no trace. The same row shows that a rewritten line changes the line ends of the whole text:
    // "next\r\n" comes out with a plain line feed. The third row joins this with the dropping of
    // gutter lines.
    const std::vector<Case> cases = {
        {"Rebasing (3/3)\rSuccessfully rebased and updated refs/heads/feature/discounts.\n",
         "Successfully rebased and updated $P1/discounts.\n"},
        {"copying src/old/place/a.txt\rcopied src/components/Button.tsx\r\nnext\r\n",
         "copied $P1/Button.tsx\nnext\n"},
        {"error: build failed\n --> crates/parser/src/lib.rs:10:5\n   |\n 50%\r100%\n", "error: build failed\n --> $P1/lib.rs:10:5\n100%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // A new manager for each row restarts the numbering at $P1 and keeps the entry count below
        // to that row's own paths.
        DictionaryManager manager;
        TestContext test(&manager);
        const PluginOutput output = plugin.compress(make_slice(c.input), test.ctx);
        EXPECT_EQ(output.tokens[0].text, c.output);
        // A single entry proves that paths of overwritten states were not recorded. The text alone
        // wouldn't show it, since an unused entry leaves no mark there.
        EXPECT_EQ(manager.path_entries().size(), 1u);
    }
}

// Nine lines go in and seven come out. The bare "   |" and the one with only dashes after the bar
// are dropped; "   |     ^^^ expected" loses its carets and becomes "   | expected". The numbered
// source line, the blank line and the line that starts with a bar stay. Line ends become plain
// line feeds, and the last line gains one.
TEST(SmartPathPlugin, CompressDropsGutterLinesOfDiagnostics) {
    const SmartPathPlugin plugin;
    DictionaryManager manager;
    TestContext test(&manager);
    const std::string input =
        "error[E0308]: mismatched types\r\n"
        " --> crates/parser/src/lib.rs:10:5\n"
        "   |\n"
        "10 |     let x = 1;\n"
        "   |     ^^^ expected\n"  // its label stays
        "   |     ---\n"
        "\n"
        "| leading bar too\n"
        "warning: 1 error emitted";  // no final line feed
    const PluginOutput output = plugin.compress(make_slice(input), test.ctx);
    ASSERT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].text,
              "error[E0308]: mismatched types\n --> $P1/lib.rs:10:5\n10 |     let x = 1;\n   | expected\n\n"
              "| leading bar too\nwarning: 1 error emitted\n");
}

// Lines that begin with "|" are no gutters: a commit graph beside a line that reads like a
// diagnostic keeps its branches and the marks of its message lines.
TEST(SmartPathPlugin, CompressKeepsLinesThatBeginWithABar) {
    const SmartPathPlugin plugin;
    // Without a manager src/a.rs stays as written, so a difference from the input can only come
    // from the treatment of the bars.
    TestContext test(nullptr);
    const std::string input =
        "| Date:   Mon Jan 15 10:38:00 2024 +0100\n"
        "|     - Tune util_4\n"
        "|\\  Merge: baca4c8 d12d6d0\n"
        "| | Author: Ada Lovelace <ada@example.com>\n"
        "warning: field `count` is never read\n"
        "| * commit d12d6d0 (feature) src/a.rs\n";
    EXPECT_EQ(plugin.compress(make_slice(input), test.ctx).tokens[0].text, input);
}

// A reference needs an entry to be expanded from. With no manager to hold one, the path has to
// stay written out.
TEST(SmartPathPlugin, WithoutManagerTheTextIsUnchanged) {
    const SmartPathPlugin plugin;
    TestContext test(nullptr);
    const std::string input = "see src/components/Button.tsx\n";
    EXPECT_EQ(plugin.compress(make_slice(input), test.ctx).tokens[0].text, input);
}

// One matching line anywhere is enough, and blanks may stand before the arrow. The case of the
// word counts, as the capitalised "Warning:" shows.
TEST(SmartPathPlugin, DiagnosticArrows) {
    EXPECT_TRUE(has_diagnostic_arrows("x\n  --> a"));
    EXPECT_TRUE(has_diagnostic_arrows("note: see here"));
    EXPECT_TRUE(has_diagnostic_arrows("help: try this\r\n"));
    EXPECT_FALSE(has_diagnostic_arrows("Warning: capitalised"));
    EXPECT_FALSE(has_diagnostic_arrows("->\n--"));  // lines under 3 bytes
    EXPECT_FALSE(has_diagnostic_arrows(""));
}

TEST(SmartPathPlugin, RoundTripOfABuildLogThroughTheRestoringPipeline) {
    std::string log;
    const char* directories[] = {"/home/builder/work/project/src/network/transport",
                                 "/home/builder/work/project/src/storage/engine",
                                 "/home/builder/work/project/tests/integration/cases"};
    for (int i = 0; i < 200; ++i) {
        // The index modulo 3 alternates the directories, so neighbouring lines never share one and
        // the saving has to come from references reused across slices. The first line shrinks from
        // 79 bytes to 34 when its 48-byte directory becomes $P1.
        log += fmt::format("[{}/200] building {}/unit_{}.cc.o\r\n", i, directories[i % 3], i);
    }
    log += "docs at https://example.com/project/docs/build/index.html\n";
    // One slice per line, as the slicer cuts a log.
    const SmartPathPlugin plugin;
    DictionaryManager manager;
    TestContext test(&manager);
    CompressionOutput output;
    // Each slice keeps its own line end, so joining the tokens in order gives the CRLF log again.
    // All slices share one manager: units 0 and 3 lie in the same directory and must get the same
    // reference.
    for (std::string_view line : split_lines_inclusive(log)) {
        for (Token& token : plugin.compress(make_slice(line), test.ctx).tokens) {
            output.tokens.push_back(std::move(token));
        }
    }
    // Taken after the loop, because any slice may still add a directory.
    output.dictionary = export_dictionary(manager);
    std::string compressed;
    for (const Token& token : output.tokens) compressed += token.text;
    EXPECT_NE(compressed.find("$P"), std::string::npos);
    // Three directories, three entries: the 200 file names add none, and neither does the URL,
    // which must also stay readable in the compressed text.
    EXPECT_EQ(output.dictionary.paths.size(), 3u);
    EXPECT_NE(compressed.find("https://example.com/project/docs/build/index.html"), std::string::npos);
    EXPECT_LT(compressed.size(), log.size() / 2);
    const RehydrationPipeline pipeline(output.dictionary, default_plugins(), /*allow_unresolved=*/false,
                                       1u << 30);
    // Compares byte for byte, so it covers the carriage returns and the untouched URL line as well
    // as the paths.
    EXPECT_EQ(pipeline.run(output), log);
}

// Looks the plugin up by name among the default ones, then checks its type, so another class
// registered under that name would be noticed.
TEST(SmartPathPlugin, FillsItsRegistrySlot) {
    const PluginList plugins = default_plugins();
    const auto found = std::find_if(plugins.begin(), plugins.end(), [](const auto& plugin) {
        return plugin->name() == kSmartPathPluginName;
    });
    // Has to stop the test here, as the lines below dereference the iterator.
    ASSERT_NE(found, plugins.end());
    EXPECT_EQ((*found)->type_id(), std::type_index(typeid(SmartPathPlugin)));
    EXPECT_EQ((*found)->priority(), kSmartPathPluginPriority);
}

// Unlike the test above, this one hands over the whole log and leaves the slicing and the choice
// among all default plugins to the pipeline. It therefore asks only that some path entries exist,
// not for an exact number.
TEST(SmartPathPlugin, CompressionPipelineRoundTrip) {
    std::string log;
    const char* directories[] = {"/home/builder/work/project/src/network/transport",
                                 "/home/builder/work/project/src/storage/engine",
                                 "/home/builder/work/project/tests/integration/cases"};
    for (int i = 0; i < 200; ++i) {
        log += fmt::format("[{}/200] compiling {}/unit_{}.cc\n", i, directories[i % 3], i);
    }
    log += "docs at https://example.com/project/docs/build/index.html\n";
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    std::string compressed;
    for (const Token& token : output.tokens) compressed += token.text;
    EXPECT_NE(compressed.find("$P"), std::string::npos);
    EXPECT_FALSE(output.dictionary.paths.empty());
    EXPECT_NE(compressed.find("https://example.com/project/docs/build/index.html"), std::string::npos);
    // Uses the sizes the pipeline itself reports, not the length of the joined tokens.
    EXPECT_LT(output.metadata.compressed_size, output.metadata.original_size / 2);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(),
                                        /*allow_unresolved=*/false, 1u << 30);
    EXPECT_EQ(restoring.run(output), log);
}

}  // namespace
}  // namespace brevora

/*
 * Covers the plugin for GCC and build-tool logs in the order in which a text passes through it.
 * First comes detection, which scores a text; then the compaction of whole logs and the state that
 * counts and folds warnings. Build-tool lines, path references with their legend line, and the
 * listings of nm, size, ar, objdump and readelf follow with tests of their own. The end places the
 * plugin among the default ones, runs a log through both pipelines, and requires linear time on
 * large or malformed input.
 */
#include "plugins/gcc_log_plugin/gcc_log_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/content_analyzer/content_analyzer.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/gcc_log_plugin/binutils_block.hpp"
#include "plugins/gcc_log_plugin/build_tool_line.hpp"
#include "plugins/gcc_log_plugin/gcc_diagnostic_state.hpp"
#include "plugins/gcc_log_plugin/gcc_log_patterns.hpp"
#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"
#include "plugins/gcc_log_plugin/nm_size_ar.hpp"
#include "plugins/gcc_log_plugin/objdump_readelf.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::random_pieces;
using testing_support::read_fixture;
using testing_support::TestContext;

// Runs the text compaction without a plugin object. With a null manager paths stay spelled out, as
// there is no dictionary to hold them; a test that wants "$P" references passes its own manager
// and can export it afterwards. The result is a string of its own and outlives the local arena.
std::string compact(std::string_view text, DictionaryManager* manager = nullptr) {
    Arena arena;
    return compress_gcc_log_text(text, manager, arena, nullptr);
}

// The last copy ends in a line feed as well. The argument may itself hold several lines, so the
// number of lines in the result can be a multiple of the count.
std::string repeated(std::string_view line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text.append(line).append("\n");
    return text;
}

// ---- Detection ------------------------------------------------------------------------------------

struct ScoreCase {
    const char* name;
    std::string text;
    std::optional<float> confidence;  // none: no match
};

TEST(GccLogDetection, ScoresTheSignsOfABuildLog) {
    // A header and two rows, with tabs and blanks mixed between the columns. A header and rows
    // together are worth the full score.
    const std::string size_table = "   text\t   data\t    bss\t    dec\t    hex\tfilename\n"
                                   "    104\t      4\t      4\t    112\t     70\ttiny.o\n"
                                   "     52\t      0\t      0\t     52\t     34\textra.o\n";
    // The scores add up, and 0.3 alone is not enough for a match: "[ 50%]" is rejected, but with a
    // CMake build step worth 0.5 it reaches 0.8. Two global objdump rows give 0.75, which is 0.4
    // for the objdump rows and 0.35 for the same lines read as nm output. Position counts too: a
    // diagnostic alone scores 1.0, but behind a line of prose only 0.5.
    const std::vector<ScoreCase> cases = {
        {"empty", "", std::nullopt},
        {"prose", "The committee met on Tuesday.\nNobody objected to the plan.\n", std::nullopt},
        {"a bare progress marker scores exactly 0.3", "[ 50%]", std::nullopt},
        {"progress and a CMake build step", "[ 50%] Building CXX object src/app.cpp.o", 0.8f},
        {"a compiler name", "installed gcc today", 0.8f},
        {"compiler names are case-sensitive", "installed GCC today", std::nullopt},
        {"a diagnostic alone", "src/a.c:1:2: error: expected ';'", 1.0f},
        {"a word line before the diagnostic", "hello\nsrc/a.c:1:2: error: expected ';'", 0.5f},
        {"a make directory line", "make[1]: Entering directory '/src/widget'", 0.8f},
        {"a Ninja step", "[1/3] Linking", 0.5f},
        {"a Ninja step of Unicode digits", "[\u0661/\u0663] Linking", 0.5f},
        {"a bracket that opens no step", "[Sun Dec 04 04:47:44 2005] [notice] started", std::nullopt},
        {"a CTest word", "Test #1 done", 0.4f},
        // Words that share a first letter are each found behind the others' places of it.
        {"g++ after other g words", "go get g++", 0.8f},
        {"a later C word", "Cache Cleared. CMake Warning. -- Configuring incomplete", 0.4f},
        {"the second T word", "Testing\nThe following tests FAILED:", 0.4f},
        {"a size table", size_table, 1.0f},
        {"two nm symbol lines", "0000000000000000 T main\n0000000000000010 t helper\n", 0.35f},
        {"three nm symbol lines", "0000000000000000 T main\n0000000000000010 t helper\n                 U puts\n", 1.0f},
        {"nm lines apart", "0000000000000000 T main\n\n0000000000000010 t helper\n", std::nullopt},
        {"two local objdump symbol rows",
         "0000000000000000 l     F .text\t0000000000000034 helper\n"
         "0000000000000000 l     O .bss\t0000000000000004 calls\n",
         0.4f},
        {"two global objdump symbol rows, which read as nm lines too",
         "0000000000000000 g     F .text\t0000000000000034 main\n"
         "0000000000000000 g     O .data\t0000000000000004 counter\n",
         0.75f},
        {"a symbol table title", "SYMBOL TABLE:", 0.4f},
        {"archive members", "a.o\nb.o\nc.cpp\n", 0.7f},
        {"archive members among three other lines", "a.o\nb.o\nc.cpp\nx\ny\nz\n", std::nullopt},
        {"a numbered list is no disassembly", "Steps:\n 1: build\n 2: test\n 3: deploy\n", std::nullopt},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = GccLogPlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.confidence.has_value());
        if (c.confidence) {
            EXPECT_FLOAT_EQ(confidence, *c.confidence);
        }
    }
}

// Each keyword alone, on a line between server log lines that hold near misses of the keywords,
// scores its own weight; the near misses alone score nothing.
TEST(GccLogDetection, EachKeywordIsFoundAmongNearMisses) {
    // The near misses differ from the keywords by case, as "GCC" and "test #2", or by a blank, as
    // "make [1]", "Error :" and "g+ +". They open with the same letters as the keywords, so a scan
    // that gives up after the first candidate of a letter would miss the real keyword behind them.
    const std::string noise = "[Sun Dec 04 04:47:44 2005] [error] mod_jk child in error state 6, Error : GCC\n"
                              "[Sun Dec 04 04:47:45 2005] [notice] make [1] ok: test #2 gc c g+ + ] building C\n";
    // The empty case leaves nothing but the noise, which shows that a score in the other cases
    // comes from the keyword. Some near misses stand here as well: "make[2] done" names no
    // directory, and "x error: y" has no place or tool before the word.
    const std::vector<ScoreCase> cases = {
        {"near misses only", "", std::nullopt},
        {"gcc", "built by gcc", 0.8f},
        {"g++", "built by g++", 0.8f},
        {"make directory line", "[all] make[2]: Leaving directory '/src/widget'", 0.8f},
        {"make[ in no directory line", "make[2] done", std::nullopt},
        {"Configuring done", "-- Configuring done", 0.4f},
        {"Generating done", "-- Generating done", 0.4f},
        {"Build files", "-- Build files have been written to: /b", 0.4f},
        {"CMake Error", "CMake Error at x", 0.4f},
        {"Configuring incomplete", "-- Configuring incomplete, errors occurred", 0.4f},
        {"Generate step", "CMake Generate step failed.", 0.4f},
        {"tests failed", "The following tests FAILED:", 0.4f},
        {"CTest errors", "Errors while running CTest", 0.4f},
        {"Test #", "Test #3 done", 0.4f},
        {"C++ object", "x] Building CXX object a.o", 0.5f},
        {"C object", "x] Building C object a.o", 0.5f},
        {"linking", "x] Linking CXX executable app", 0.5f},
        {"error:", "src/a.c:3: error: y", 0.5f},
        {"fatal error:", "cc1plus: fatal error: y", 0.5f},
        {"warning:", "/usr/bin/ld: warning: y", 0.5f},
        {"note:", "src/a.cpp:4:2: note: y", 0.5f},
        {"a severity word in prose", "x error: y", std::nullopt},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The noise stands on both sides, so the keyword is neither the first nor the last
        // candidate in the text.
        const auto [matched, confidence] = GccLogPlugin().can_handle(make_slice(noise + c.text + "\n" + noise));
        EXPECT_EQ(matched, c.confidence.has_value());
        if (c.confidence) {
            EXPECT_FLOAT_EQ(confidence, *c.confidence);
        } else {
            // Stricter than the table above: a text without a sign must score exactly zero, not
            // just stay below the limit.
            EXPECT_FLOAT_EQ(confidence, 0.0f);
        }
    }
}

// A severity word counts (0.5) where gcc, its passes, the linker, make and Ninja write one; in the
// lines of other tools it does not. Each line stands between prose lines, so that no other sign of
// a build log adds to it.
TEST(GccLogDetection, SeverityWordsCountInTheLineFormsOfBuildTools) {
    // What stands before the severity word decides. A file with a line number counts, as does a
    // build tool's name, also with a version or a target prefix, as in "clang-17" and
    // "arm-none-eabi-ld". A bare severity word, a time such as "12:00:01", another program's name
    // or a place with blanks in it does not. "error:12: warning:" counts because "error" is the
    // file there.
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"src/a.c:12:5: error: expected ';' before '}' token", true},
        {"a.c:12: warning: implicit declaration", true},
        {"/tmp/w/include/x.h:3:9: note: declared here", true},
        {"socket.c:1:10: fatal error: netdb.h: No such file or directory", true},
        {"C:\\src\\main.c:4:1: warning: unused", true},
        {"[build] src/a.c:1:2: error: x", true},
        {"Makefile:5: warning: overriding recipe for target 'all'", true},
        {"Foo.java:3: error: cannot find symbol", true},
        {"collect2: error: ld returned 1 exit status", true},
        {"/usr/bin/ld: warning: a.o: missing .note.GNU-stack section", true},
        {"cc1: note: unrecognized command-line option", true},
        {"clang-17: fatal error: no input files", true},
        {"arm-none-eabi-ld: error: region FLASH overflowed", true},
        {"clang: error: linker command failed with exit code 1", true},
        {"make[2]: warning: Clock skew detected", true},
        {"ninja: error: loading 'build.ninja': No such file or directory", true},
        {"lto-wrapper: fatal error: make returned 2 exit status", true},
        {"error:12: warning: a file named error", true},
        // Other tools' lines with the same words.
        {"warning: field `count` is never read", false},
        {"error: could not compile `ledger` (bin \"ledger\") due to 1 previous error", false},
        {"  = note: required for `ParseError` to implement `std::error::Error`", false},
        {"note: run with `RUST_BACKTRACE=1` environment variable to display a backtrace", false},
        {"[2024-05-01T10:00:05Z ERROR ledger::api::error] settlement rejected: error: 409", false},
        {"12:00:01: warning: disk almost full", false},
        {"The build said: error: nothing to do", false},
        {"npm ERR! code ELIFECYCLE; error: exited", false},
        {"pip: error: unknown command", false},
        {"app.rb:42:in `request': warning: deprecated", false},
        {"E   AssertionError: error: mismatch", false},
        {"a place with blanks.c:1:2: error: x", false},
        {"Error: Cannot find module 'x'; Warning: y", false},
    };
    for (const auto& [line, counts] : cases) {
        SCOPED_TRACE(line);
        // The line is neither first nor last, so a diagnostic in it gets the 0.5 of a severity
        // word and not the 1.0 of a text that opens with one.
        const std::string text = "The committee met.\n" + std::string(line) + "\nNobody objected.\n";
        const auto [matched, confidence] = GccLogPlugin().can_handle(make_slice(text));
        EXPECT_EQ(matched, counts);
        if (counts) EXPECT_FLOAT_EQ(confidence, 0.5f);
    }
}

// The severity words of other text are judged in linear time, however many there are on a line or
// in the text, and none makes a claim.
TEST(GccLogDetection, SeverityWordsOfOtherTextAreJudgedInLinearTime) {
    // Builds a single line without a line feed. Its words come close to the accepted forms, as
    // "make0:" does to "make:", so each candidate has to be looked at and turned down, and none
    // may end the search early.
    const auto one_line = [](std::size_t bytes) {
        std::string line;
        for (int i = 0; line.size() < bytes; ++i) line += fmt::format("x{0}: error: make{0}: warning: y{0}: fatal error: z: note: ", i);
        return line;
    };
    // The same load spread over many lines, with two severity words on each.
    const auto many_lines = [](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += fmt::format("step {0}: error: item{0}: warning: done\n", i);
        return text;
    };
    // Expecting no match also makes sure that the time measured is that of a search through the
    // whole text and not of an early success.
    const auto judged = [](const std::string& text) { EXPECT_FALSE(GccLogPlugin().can_handle(make_slice(text)).first); };
    // The starting sizes are a quarter of the full ones: 2,621,440 bytes for the single line and
    // 25,000 for the many lines.
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, one_line, judged));
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, many_lines, judged));
}

TEST(GccLogDetection, CanHandleCopiesNothing) {
    const GccLogPlugin plugin;
    // The texts take different ways through the detection: diagnostics, a disassembly,
    // relocations, archive members, prose that matches nothing, and a size table whose headers and
    // rows are repeated.
    const std::vector<std::string> texts = {
        read_fixture("gcc_log/gcc_warnings.log"), read_fixture("gcc_log/objdump_d.log"),
        read_fixture("gcc_log/readelf_r.log"),    read_fixture("gcc_log/ar_t.log"),
        repeated("The committee met on Tuesday to review the draft of the report.", 30),
        repeated("   text    data     bss     dec     hex filename", 3) + repeated("  12 3 4 19 13 a.o", 3),
    };
    for (const std::string& text : texts) {
        // The slice is built before the counter is read, so whatever building it allocates is not
        // charged to can_handle.
        const Slice slice = make_slice(text);
        plugin.can_handle(slice);  // warm-up: patterns compiled, engines set up
        // Only the second call is held to the rule; it must leave the counter exactly where it
        // was.
        const std::size_t before = testing_support::allocation_count();
        plugin.can_handle(slice);
        EXPECT_EQ(testing_support::allocation_count(), before) << text.substr(0, 60);
    }
}

TEST(GccLogPatterns, SearchPastACommonByteFindsWhatAPlainSearchFinds) {
    // The parts open with a blank, a byte too frequent to search for first. Texts such as "- " and
    // "Test  Test x" hold the rest of the part at their very start with no blank before it, so a
    // search that begins with the rest must neither look before the text nor report a hit there.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"1 - unit", " - "},          {" - x", " - "},          {"x -", " - "},       {"x - ", " - "},
        {"a- b - c", " - "},          {"-  - -", " - "},        {"", " - "},          {"- ", " - "},
        {"  Error  Error ", " Error "}, {"Errors Error", " Error "}, {"x Test #1", " Test "},
        {"Test  Test x", " Test "},   {"a Tests Test", " Test "}, {" ", " - "},
    };
    for (const auto& [text, part] : cases) {
        // std::string_view::find is the reference, for the position as well as for npos when the
        // part is absent.
        EXPECT_EQ(find_after_common_byte(text, part), text.find(part)) << "'" << text << "' '" << part << "'";
    }
}

TEST(GccLogPatterns, SeverityWordsEndRightBeforeAColon) {
    // Case matters, and the colon has to follow the word directly. "12:00:01 x" has colons without
    // a word, and "err: rror: rror:" has only the ends of one. In "x: warninG: y: note:" the first
    // candidate fails, and the search must go on to "note:".
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"a.c:1:2: error: x", true}, {"fatal error: x", true}, {"warning:", true},  {"12:00 note: y", true},
        {"12:00:01 x", false},       {":error", false},         {"error", false},    {"err: rror: rror:", false},
        {"", false},                 {":", false},              {"Error: x", false}, {"notes: x", false},
        {"x: warninG: y: note:", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(has_gcc_severity(text), expected) << text;
}

// ---- Compaction driver ---------------------------------------------------------------------------

TEST(GccLogCompaction, CrlfCompressesLikeLf) {
    const std::string lf = read_fixture("gcc_log/gcc_warnings.log");
    std::string crlf;
    // Each line feed of the fixture becomes "\r\n", so both inputs hold the same lines and must
    // give the same output.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const GccLogPlugin plugin;
    // Two contexts keep the runs apart; what one run registers cannot change the references that
    // the other one writes.
    TestContext a, b;
    EXPECT_EQ(testing_support::joined_text(plugin.compress(make_slice(crlf), b.ctx)),
              testing_support::joined_text(plugin.compress(make_slice(lf), a.ctx)));
    // Shows three rules at once: a "\r" within a line drops what came before it, so "a\rb" leaves
    // "b"; "\r\n" becomes "\n"; and a "\r" at the very end is removed.
    EXPECT_EQ(normalize_line_endings("a\rb\r\nc\r").view(), "b\nc");
    // A log that does not shrink keeps its line ends.
    const std::string plain = "gcc -c widget.c\r\nsrc/widget.c:1:2: note: here\r\n";
    // When compaction does not pay, the original bytes come back and not the normalized ones, so
    // the "\r\n" must still be there.
    EXPECT_EQ(testing_support::joined_text(plugin.compress(make_slice(plain), a.ctx)), plain);
    // Without a "\r" there is nothing to rewrite, and the result refers to the input instead of
    // owning a copy.
    EXPECT_FALSE(normalize_line_endings("a\nb").is_owned());
}

// A line rewritten through "\r" (a progress display) keeps its last state, whether or not the
// log shrinks otherwise; a "\r" that only ends a line rewrites nothing.
TEST(GccLogCompaction, ALineRewrittenByCarriageReturnsKeepsItsLastState) {
    const std::string error = "src/widget.c:1:2: error: expected ';' before '}' token\n";
    const std::string steps = "[ 10%] Building C object a.o\r[ 20%] Building C object b.o\n";
    // Six equal warnings are enough to be folded, so the log with this padding shrinks. Without it
    // the log takes the other way, where compaction gains little; the loop below runs both.
    const std::string padding =
        testing_support::repeated_lines("src/widget.c:9:1: warning: unused variable 'spare' [-Wunused-variable]", 6);
    const GccLogPlugin plugin;
    for (const std::string& rest : {std::string(), padding}) {
        SCOPED_TRACE(rest.size());
        TestContext context;
        // The last line ends in "\r" with no line feed after it. That "\r" overwrites nothing, so
        // the linking step must remain, while the 10% step is overwritten by the 20% one on the
        // same line.
        const std::string input = "gcc -c src/widget.c\n" + steps + error + rest + "[ 30%] Linking C executable app\r";
        const std::string out = testing_support::joined_text(plugin.compress(make_slice(input), context.ctx));
        EXPECT_NE(out.find("[ 20%] Building C object b.o"), std::string::npos) << out;
        EXPECT_NE(out.find("[ 30%] Linking C executable app"), std::string::npos) << out;
        EXPECT_EQ(out.find("[ 10%]"), std::string::npos) << out;
        EXPECT_NE(out.find("expected ';' before '}' token"), std::string::npos) << out;
    }
}

// A warning with a long message, so that folding pays for its summary line.
std::string long_warning(int line) {
    // Only the line number changes from call to call. Folding goes by flag and message, so these
    // count as the same warning in different places.
    return fmt::format("src/widget/parser.c:{}:9: warning: unused variable 'temporary_buffer_for_header_parsing' "
                       "declared in a block whose result nobody reads [-Wunused-variable]",
                       line);
}

// Source excerpt lines as gcc prints them under a diagnostic.
const std::string kExcerpt = "   12 |     char temporary_buffer_for_header_parsing[64];\n"
                             "      |          ^~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";

TEST(GccLogCompaction, AWarningSeenThreeTimesIsKept) {
    std::string text;
    for (int i = 1; i <= 3; ++i) text += long_warning(i) + "\n" + kExcerpt;
    const std::string out = compact(text);
    EXPECT_EQ(out.find("[WARNING]"), std::string::npos) << out;
    // Being kept does not mean being unchanged: the place moves behind "$GCC" and the colons
    // around the severity go.
    for (int i = 1; i <= 3; ++i) EXPECT_NE(out.find(fmt::format("$GCC src/widget/parser.c:{}:9 warning", i)), std::string::npos);
}

TEST(GccLogCompaction, AWarningSeenFiveTimesIsFoldedAfterItsThird) {
    std::string text;
    for (int i = 1; i <= 5; ++i) text += long_warning(i) + "\n";
    // The signature puts the flag first and the message after it, while the records above the
    // summary keep the flag at the end as gcc printed it.
    const std::string signature =
        "[-Wunused-variable] unused variable 'temporary_buffer_for_header_parsing' declared in a block whose result "
        "nobody reads";
    std::string expected;
    for (int i = 1; i <= 3; ++i) {
        expected += fmt::format("$GCC src/widget/parser.c:{}:9 warning unused variable "
                                "'temporary_buffer_for_header_parsing' declared in a block whose result nobody reads "
                                "[-Wunused-variable]\n",
                                i);
    }
    // The first three stand as records and the other two are only counted: 5 - 3 = 2 suppressed.
    // The closing summary counts all five, not just those shown.
    expected += "[WARNING] Same warning " + signature + " repeated 5 times (first 3 shown, 2 suppressed)\n";
    expected += "[SUMMARY] 5 warnings\n";
    EXPECT_EQ(compact(text), expected);
}

TEST(GccLogCompaction, SourceExcerptsBecomeOneCount) {
    const std::string header = "src/widget/parser.c:5:9: error: 'count' undeclared (first use in this function)";
    // The suggested replacement under the carets is a label: it stays beside its gutter, and the
    // count goes on.
    const std::string excerpt = "    5 |     count += lengths_of_every_field_in_the_header;\n"
                                "      |     ^~~~~\n"
                                "      |     counter\n"
                                "      |     |\n";
    // Of the four excerpt lines the source line, the carets and the bare bar are omitted, which
    // makes 3. The label "counter" stays, pulled close to its gutter, and stands before the count
    // because the count runs on past it.
    EXPECT_EQ(compact(header + "\n" + excerpt),
              "$GCC src/widget/parser.c:5:9 error 'count' undeclared (first use in this function)\n"
              "      | counter\n"
              "[DIAG] 3 context lines omitted\n"
              "[SUMMARY] 1 errors\n");
    // Without a diagnostic before them excerpt lines stay, and plain lines end the count.
    EXPECT_EQ(compact("make: building the widget library for the target\n" + excerpt + header + "\n" + excerpt +
                      "make: done building the widget library for the target\n"),
              "make: building the widget library for the target\n" + excerpt +
                  "$GCC src/widget/parser.c:5:9 error 'count' undeclared (first use in this function)\n"
                  "      | counter\n"
                  "[DIAG] 3 context lines omitted\n"
                  "make: done building the widget library for the target\n"
                  "[SUMMARY] 1 errors\n");
}

TEST(GccLogCompaction, OnlyGccsOwnExcerptsGo) {
    // gcc prints its excerpt under a header that names its place, its gutter in the seventh
    // column; "|" lines under rustc's place line or a bare severity word, or in another column
    // (a test runner's code frame), are another tool's and stay as they stand.
    const std::string gcc = "    2 | struct amount { long cents; enum currency currency; unsigned count; };\n"
                            "      |                                                   ^~~~~ declared here, read nowhere\n";
    // The bar stands in the ninth column here and in the seventh in gcc's excerpt. That column
    // alone must keep these lines, since the header above them in the table is a real one.
    const std::string jest = "      4 |   expect(total(cart)).toBe(107); // the price with every tax of the region\n"
                             "        |                       ^ received 106 after the rounding of each line\n";
    const struct {
        const char* name;
        std::string text;
        bool omitted;
    } cases[] = {
        {"gcc's header", "src/money.c:2:12: warning: unused variable 'count' [-Wunused-variable]\n" + gcc, true},
        // A file named after a severity word names a place like any other.
        {"a file named errors.c", "errors.c:2:12: warning: unused variable 'count' [-Wunused-variable]\n" + gcc, true},
        {"a file named warnings.c", "warnings.c:2:12: error: expected ';'\n" + gcc, true},
        {"a file named notes.c", "  notes.c:2:12: note: declared here\n" + gcc, true},
        {"a file named fatal errors.h", "fatal errors.h:2:12: error: expected ';'\n" + gcc, false},
        {"clang's header without a file", "2:12: error: expected ';'\n" + gcc, true},
        {"rustc's place line", " --> src/money/mod.rs:4:5\n" + gcc, false},
        {"a bare warning", "warning: field `count` is never read\n" + gcc, false},
        {"a code frame in another column", "src/money.c:2:12: error: expected ';'\n" + jest, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain line at the end closes the excerpt, so a pending count is written before it.
        const std::string out = compact(c.text + "done\n");
        // The count is 1 although the excerpt has two lines: the source line goes, and the caret
        // line carries a label, which stays.
        EXPECT_EQ(out.find("[DIAG] 1 context lines omitted") != std::string::npos, c.omitted) << out;
        // The source line must vanish exactly when a count is reported. A count without a removal,
        // or a removal without a count, fails one of the two checks.
        EXPECT_EQ(out.find(" struct amount {") == std::string::npos && out.find("expect(total") == std::string::npos,
                  c.omitted)
            << out;
    }
}

TEST(GccLogCompaction, ARunOnFilesNamedAfterSeverityWordsIsFolded) {
    // gcc 12 on errors.c, warnings.c and notes.c: every excerpt goes but for its labels.
    const std::string text = read_fixture("gcc_log/gcc_severity_file_names.log");
    // The two labels under the first warning remain on lines of their own. The summary counts two
    // warnings in errors.c, two in warnings.c and one in notes.c. Lines such as "errors.c: In
    // function" name no line number and pass as they are.
    EXPECT_EQ(compact(text),
              "gcc -Wall -Wextra -fdiagnostics-color=never -c errors.c -o errors.o\n"
              "errors.c: In function 'report_errors':\n"
              "$GCC errors.c:4:14 warning format '%d' expects argument of type 'int', but argument 2 has type 'long int' "
              "[-Wformat=]\n"
              "      | int   long int\n"
              "      | %ld\n"
              "[DIAG] 3 context lines omitted\n"
              "$GCC errors.c:3:9 warning unused variable 'unused' [-Wunused-variable]\n"
              "[DIAG] 2 context lines omitted\n"
              "gcc -Wall -Wextra -fdiagnostics-color=never -c warnings.c -o warnings.o\n"
              "warnings.c: In function 'count_warnings':\n"
              "$GCC warnings.c:3:17 warning comparison of integer expressions of different signedness: 'int' and "
              "'unsigned int' [-Wsign-compare]\n"
              "[DIAG] 2 context lines omitted\n"
              "$GCC warnings.c:2:9 warning unused variable 'spare' [-Wunused-variable]\n"
              "[DIAG] 2 context lines omitted\n"
              "gcc -Wall -Wextra -fdiagnostics-color=never -c notes.c -o notes.o\n"
              "notes.c: In function 'write_notes':\n"
              "$GCC notes.c:2:9 warning unused variable 'length' [-Wunused-variable]\n"
              "[DIAG] 2 context lines omitted\n"
              "[SUMMARY] 5 warnings\n");
}

TEST(GccLogCompaction, ExcerptsOfFoldedWarningsAddUp) {
    std::string text;
    // Each of the six warnings brings one excerpt line, so the counts below can be traced to
    // single warnings.
    for (int i = 1; i <= 6; ++i) text += long_warning(i) + "\n    1 |     int temporary_buffer_for_header_parsing;\n";
    text += "compilation went on\n";
    const std::string out = compact(text);
    // Three kept warnings with one excerpt line each, then the three folded ones with theirs.
    EXPECT_NE(out.find("[WARNING] Same warning"), std::string::npos) << out;
    // The 4 is made of the excerpt line under the third warning and the three under the folded
    // ones. A folded warning writes no record, so nothing ends the count between them. The plain
    // line after them does, and it must come after both the fold summary and the count.
    EXPECT_NE(out.find("(first 3 shown, 3 suppressed)\n[DIAG] 4 context lines omitted\ncompilation went on\n"),
              std::string::npos)
        << out;
}

TEST(GccLogCompaction, EmptyTextAndTimestamps) {
    EXPECT_EQ(compact(""), "");
    const GccLogPlugin plugin;
    TestContext context;
    const PluginOutput empty = plugin.compress_in_arena(make_slice(""), context.ctx);
    // Empty input still gives a token, with empty text, so a caller that reads the first token
    // finds one. The plugin name is set as well.
    ASSERT_EQ(empty.tokens.size(), 1u);
    EXPECT_EQ(empty.tokens[0].text, "");
    EXPECT_EQ(empty.plugin_name, kGccLogPluginName);

    // The two stamps lie 250 ms apart, which is the value that the converted second line has to
    // show.
    const std::string log = "[2024-01-02T03:04:05.000Z] src/widget/parser.c:1:2: error: expected ';' before 'return'\n"
                            "[2024-01-02T03:04:05.250Z] src/widget/parser.c:9:2: error: expected ';' before 'int'\n";
    TimestampConverter converter;
    context.ctx.ts_converter = &converter;
    const std::string converted = testing_support::joined_text(plugin.compress_in_arena(make_slice(log), context.ctx));
    EXPECT_NE(converted.find("[T+250ms] $GCC src/widget/parser.c:9:2 error expected ';' before 'int'"), std::string::npos)
        << converted;
    // The converter is still set in this context, yet compress leaves the stamps alone. Only
    // compress_in_arena above applies it.
    const std::string plain = testing_support::joined_text(plugin.compress(make_slice(log), context.ctx));
    EXPECT_EQ(plain.find("[T+"), std::string::npos) << plain;
}

// ---- Diagnostic state ------------------------------------------------------------------------------

struct SummaryCase {
    const char* name;
    std::vector<std::string> lines;
    // Empty when the lines give no reason for a summary at all, which is not the same as a summary
    // with zeros.
    std::optional<std::string> summary;
};

TEST(GccLogState, CountsEachLineOnceAndSummarises) {
    // A line is counted once, whatever words it holds. With both "warning:" and "error:" it is a
    // warning, but a closing "Error 2" as make writes it turns it into an error. "Error" without a
    // number counts for nothing. Notes are reported only beside something else: two alone give no
    // summary, while with an error they add ", 2 notes".
    const std::vector<SummaryCase> cases = {
        {"nothing", {"all good"}, std::nullopt},
        {"notes alone", {"a.c:1:1: note: here", "b.c:2:2: note: there"}, std::nullopt},
        {"an error and two notes", {"a.c:1:1: error: x", "a.c:1:1: note: y", "a.c:2:1: note: z"}, "[SUMMARY] 1 errors, 2 notes"},
        {"the linker and its driver",
         {"main.c:(.text+0x20): undefined reference to `start' error: x", "collect2: error: ld returned 1 exit status"},
         "[SUMMARY] 2 errors"},
        {"a failed make target", {"make[1]: *** [Makefile:7: socket.o] Error 1"}, "[SUMMARY] 1 errors"},
        {"a line ending in Error", {"make: nothing done, Error"}, std::nullopt},
        {"error and warning on one line", {"a.c:1:1: warning: error: odd"}, "[SUMMARY] 1 warnings"},
        {"the same with a make Error", {"a.c:1:1: warning: error: odd Error 2"}, "[SUMMARY] 1 errors"},
        {"warnings of two kinds", {"a.c:1:1: warning: x [-Wa]", "a.c:2:1: warning: y [-Wb]", "a.c:3:1: warning: x [-Wa]"},
         "[SUMMARY] 3 warnings"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts pile up in the state, so each case starts with a new one.
        GccLogState state;
        for (std::size_t i = 0; i < c.lines.size(); ++i) state.classify(c.lines[i], i);
        EXPECT_EQ(state.generate_summary(), c.summary);
    }
}

TEST(GccLogState, FoldsFromTheFourthOccurrence) {
    GccLogState state;
    const std::string signature = "[-Wx] odd";
    for (std::uint64_t i = 0; i < 4; ++i) state.classify("a.c:1:1: warning: odd [-Wx]", i * 2);
    EXPECT_FALSE(state.should_fold_warning(4, signature));
    EXPECT_TRUE(state.should_fold_warning(6, signature));
    EXPECT_FALSE(state.should_fold_warning(5, signature));  // not one of its lines
    EXPECT_FALSE(state.should_fold_warning(6, "[-Wy] other"));
    EXPECT_EQ(state.generate_fold_summary(signature),
              "[WARNING] Same warning [-Wx] odd repeated 4 times (first 3 shown, 1 suppressed)");
    GccLogState three;
    for (std::uint64_t i = 0; i < 3; ++i) three.classify("a.c:1:1: warning: odd [-Wx]", i);
    EXPECT_FALSE(three.should_fold_warning(2, signature));
    // With three occurrences nothing was suppressed, so there is no summary line to write.
    EXPECT_EQ(three.generate_fold_summary(signature), std::nullopt);
}

TEST(GccLogState, WarningSignatures) {
    // The signature is the flag and then the message. "[unknown]" stands in when there is no flag
    // or its bracket is never closed; in the latter case the rest of the bracket goes as well, so
    // "open [-Wflag" leaves "open". A second "warning:" ends the message, which is why "first
    // warning: second" gives only "first".
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.c:1:5: warning: unused variable 'x' [-Wunused-variable]", "[-Wunused-variable] unused variable 'x'"},
        {"b.c:9:2: warning: implicit declaration", "[unknown] implicit declaration"},
        {"c.c:3:1: warning:", "[unknown] "},
        {"d.c:1:1: warning: first warning: second [-Wz]", "[-Wz] first"},
        {"e.c:1:1: warning: open [-Wflag", "[unknown] open"},
        {"no warning here", std::nullopt},
    };
    // A line without "warning:" has no signature, whereas one with nothing behind it has the
    // signature "[unknown] " with an empty message.
    for (const auto& [line, signature] : cases) EXPECT_EQ(gcc_warning_signature(line), signature) << line;
}

TEST(GccLogState, HeaderAndContextLines) {
    // A header may be indented and may lack a file, but a blank inside the file name rules it out.
    // The arrow line of rustc passes this test, although excerpts under it are not omitted: being
    // a header is not enough for that, the place has to be written the way gcc does it.
    const std::vector<std::pair<std::string, bool>> headers = {
        {"src/a.c:1:2: error: x", true},   {"  1:2: warning: x", true}, {"error: linker failed", true},
        {"  fatal error: x.h", true},      {"  --> src/main.rs:2:3", true}, {"my file.c:1:2: error: x", false},
        {"In function 'main':", false},
    };
    for (const auto& [line, expected] : headers) EXPECT_EQ(is_gcc_diagnostic_header_line(line), expected) << line;
    // A context line has an optional number and then the bar, with only blanks around the number.
    // A word before the bar makes it some other text, and so does an indented line without a bar.
    const std::vector<std::pair<std::string, bool>> contexts = {
        {"   12 |     int x;", true}, {"      |     ^~~", true}, {"|", true},
        {"", false},                  {"  x | y", false},       {"    int x;", false},
    };
    for (const auto& [line, expected] : contexts) EXPECT_EQ(is_gcc_diagnostic_context_line(line), expected) << line;
}

// ---- Build-tool lines -----------------------------------------------------------------------------

struct LineCase {
    // One input line with its record, once without a dictionary and once with one.
    const char* line;
    const char* without_manager;
    const char* with_manager;  // null: the same as without
};

TEST(GccLogBuildToolLines, RecordsOfEachTool) {
    // With a manager the directory of a long path becomes "$P1" and the file name stays readable:
    // "/home/dev/widget/src/a.c" gives "$P1/a.c". Short relative paths such as "src/a.c" are left
    // alone. Blanks in CTest names become underscores, so "unit io" stays one word of the record.
    // Lines that only resemble a record, like "-- Found Threads: TRUE", come back unchanged.
    const std::vector<LineCase> cases = {
        {"   ", "", nullptr},
        {"[3/10] Building CXX object src/CMakeFiles/app.dir/main.cpp.o", "$NINJA 3/10 CXX src/CMakeFiles/app.dir/main.cpp.o",
         "$NINJA 3/10 CXX $P1/main.cpp.o"},
        {"[1/7] Building C object CMakeFiles/core.dir/src/a.c.o", "$NINJA 1/7 CC CMakeFiles/core.dir/src/a.c.o", "$NINJA 1/7 CC $P1/a.c.o"},
        {"[4/7] Linking C executable unit_ok", "$NINJA 4/7 Linking C executable unit_ok", nullptr},
        {"1/2 Test #1: unit_basic .......   Passed    0.01 sec", "$CTEST pass #1 unit_basic", nullptr},
        {"2/2 Test #2: unit io ........***Failed    0.00 sec", "$CTEST fail #2 unit_io", nullptr},
        {"2 - unit io (Failed)", "$CTEST fail 2 unit_io", nullptr},
        {"\t  3 - slow test (Timeout)", "$CTEST timeout 3 slow_test", nullptr},
        {"  4 - skipped Test one (Not Run)", "  4 - skipped Test one (Not Run)", nullptr},
        {"    Start 1: unit_ok", "$CTEST start Start_1:_unit_ok", nullptr},
        {"The following tests FAILED:", "$CTEST failed:", nullptr},
        {"Errors while running CTest", "$CTEST error", nullptr},
        {"-- The C compiler identification is GNU 13.2.0", "$CMAKE C=GNU 13.2.0", nullptr},
        {"-- The CXX compiler identification is Clang 14.0.6", "$CMAKE CXX=Clang 14.0.6", nullptr},
        {"-- Detecting C compiler ABI info - done", "$CMAKE detect:ok C compiler ABI info", nullptr},
        {"-- Detecting CXX compile features - skipped", "$CMAKE detect:skip CXX compile features", nullptr},
        {"-- Check for working C compiler: /usr/bin/cc - skipped", "$CMAKE check:skip compiler", nullptr},
        {"-- Configuring done", "$CMAKE configured", nullptr},
        {"-- Generating done", "$CMAKE generated", nullptr},
        {"-- Build files have been written to: /home/dev/widget/build", "$CMAKE build_dir /home/dev/widget/build",
         "$CMAKE build_dir $P1/build"},
        {"-- Found Threads: TRUE", "-- Found Threads: TRUE", nullptr},
        // An editor's build panel puts its own prefix before each line of cmake.
        {"[cmake] -- Configuring done", "$CMAKE configured", nullptr},
        {"[cmake] -- The C compiler identification is GNU 12.2.0", "$CMAKE C=GNU 12.2.0", nullptr},
        {"[cmake] -- Detecting C compiler ABI info - done", "$CMAKE detect:ok C compiler ABI info", nullptr},
        {"[cmake] -- Build files have been written to: /home/dev/widget/build",
         "$CMAKE build_dir /home/dev/widget/build", "$CMAKE build_dir $P1/build"},
        {"[cmake] -- Found Threads: TRUE", "[cmake] -- Found Threads: TRUE", nullptr},
        {"/usr/bin/ld: main.o: in function 'main': undefined reference to 'start'",
         "$LD main.o:main undefined reference to 'start'", nullptr},
        {"/usr/bin/ld: main.o: in function `main': undefined reference to `start'",
         "$LD main.o in function `main': undefined reference to `start'", nullptr},
        {"/usr/bin/ld: undefined reference to start", "/usr/bin/ld: undefined reference to start", nullptr},
        {"main.c:(.text+0x20): undefined reference to `start_engine'", "$LD main.c .text+0x20 undef start_engine", nullptr},
        {"/home/dev/widget/src/a.c:4:2: error: expected ';'", "$GCC /home/dev/widget/src/a.c:4:2 error expected ';'",
         "$GCC $P1/a.c:4:2 error expected ';'"},
        {"[ 50%] src/a.c:4:2: warning: odd", "[ 50%] $GCC src/a.c:4:2 warning odd", nullptr},
        {"make[2]: Entering directory '/home/dev/widget/src'", "make[2] $MAKE 2 Entering /home/dev/widget/src",
         "make[2] $MAKE 2 Entering $P1/src"},
        {"make[1]: *** [Makefile:7: socket.o] Error 1", "make[1]: *** [Makefile:7: socket.o] Error 1", nullptr},
        {"skipping /home/dev/widget/tests", " $SKIP /home/dev/widget/tests", " $SKIP $P1/tests"},
        {"gcc -I/home/dev/widget/include -c a.c", "gcc -I/home/dev/widget/include -c a.c",
         "gcc -I$P1/include -c a.c"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        Arena arena;
        EXPECT_EQ(compress_build_tool_line(c.line, nullptr, arena), c.without_manager);
        // A new manager for each line makes the numbering start again, so the expected reference
        // is "$P1" whatever the earlier cases have registered.
        DictionaryManager manager;
        EXPECT_EQ(compress_build_tool_line(c.line, &manager, arena),
                  c.with_manager != nullptr ? c.with_manager : c.without_manager);
    }
}

TEST(GccLogBuildToolLines, AnUnchangedLineIsNotCopied) {
    Arena arena;
    DictionaryManager manager;
    const std::string line = "compilation terminated.";
    // Compares addresses, not characters: the result must refer to the caller's text itself. A
    // changed implementation that returns an equal copy would fail here.
    EXPECT_EQ(compress_build_tool_line(line, &manager, arena).data(), line.data());
}

// ---- Paths and legend -----------------------------------------------------------------------------

TEST(GccLogPaths, InternsIncludeAndLibraryPaths) {
    // What stands before a path decides. Directly after "-I" or "-L", or after an opening quote,
    // it is replaced; at the very start of the line it is not. A name with a leading dot is taken
    // after "-I" but not after a blank in prose. Relative directories that nobody registered stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain words only", "plain words only"},
        {"cc -Iinclude -c a.c", "cc -Iinclude -c a.c"},
        {"cc -I/home/dev/widget/include -L/home/dev/widget/lib", "cc -I$P1/include -L$P1/lib"},
        {"cc -I./generated-headers-dir", "cc -I./generated-headers-dir"},
        {"cc -I.generated_headers", "cc -I$P2"},
        {"see .hidden_directory_name here", "see .hidden_directory_name here"},
        {"/home/dev/widget/a.c:1: at start", "/home/dev/widget/a.c:1: at start"},
        {"(\"/home/dev/widget/b.c\")", "(\"$P1/b.c\")"},
        // A reference may not run on into a letter that would read as part of it.
        {"cc -I.generated_headers²", "cc -I.generated_headers²"},
    };
    DictionaryManager manager;
    // Both paths are registered before the first case, in this order, which fixes them as "$P1"
    // and "$P2" for the whole table.
    manager.register_path("/home/dev/widget");
    manager.register_path(".generated_headers");
    for (const auto& [line, expected] : cases) {
        Arena arena;
        EXPECT_EQ(intern_gcc_paths(line, &manager, arena), expected) << line;
        // Without a manager there are no references to write, and the line must come through as it
        // is.
        EXPECT_EQ(intern_gcc_paths(line, nullptr, arena), line);
    }
}

TEST(GccLogPaths, PathsAreWrittenBackWhenTheLegendDoesNotPay) {
    DictionaryManager manager;
    // The grouping finds no file lines here, so the legend gives way to the paths themselves.
    const std::string log = "/home/dev/widget-engine/src/core/parser.c:12:10: error: 'count' undeclared here\n" + kExcerpt;
    // The output shrinks through the omitted excerpt, so the record is kept, but with its path
    // spelled out. A "$P" here would need a legend line, which costs more than it saves for a
    // single path.
    EXPECT_EQ(compact(log, &manager), "$GCC /home/dev/widget-engine/src/core/parser.c:12:10 error 'count' undeclared here\n"
                                      "[DIAG] 2 context lines omitted\n[SUMMARY] 1 errors\n");
    // Nothing that pays at all: the input comes back.
    const std::string short_log = "/home/dev/widget-engine/src/x.c:1:1: note: n\n";
    // One line without an excerpt gains nothing, so even the "$GCC" form is given up.
    EXPECT_EQ(compact(short_log, &manager), short_log);
}

TEST(GccLogPaths, ALegendOfRelativePathsRestores) {
    // The include directory on the first line takes a dictionary entry before the file list is
    // read, which is why the legend below names "$P2". Five bare paths share "src/widget", enough
    // for a legend line to pay.
    const std::string log = "gcc -I/home/dev/widget-engine/include -c src/widget/core/parser.c\n"
                            "compiled files:\nlinking widget:\n"
                            "src/widget/core/parser.c\nsrc/widget/core/lexer.c\nsrc/widget/core/tokens.c\n"
                            "src/widget/net/socket.c\nsrc/widget/net/buffer.c\n";
    DictionaryManager manager;
    CompressionOutput output;
    output.tokens.push_back(Token::make_text(compact(log, &manager)));
    // The line feeds on both sides show that the legend has a line to itself; the next check shows
    // a file of the list using the reference.
    EXPECT_NE(output.tokens[0].text.find("\npaths: $P2=src/widget\n"), std::string::npos) << output.tokens[0].text;
    EXPECT_NE(output.tokens[0].text.find("\n$P2/core/lexer.c\n"), std::string::npos) << output.tokens[0].text;
    // Exported only now, because the compaction above is what registers the paths. A dictionary
    // exported earlier would lack the entries that the text refers to.
    output.dictionary = export_dictionary(manager);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    // The legend names dictionary entries, which the text expands: restored, it is no line.
    EXPECT_EQ(restoring.run(output), log);
}

TEST(GccLogPaths, ALegendGroupsPathTokensOnly) {
    // Build logs whose lines name paths after other words ("-- Looking for sys/types.h",
    // "  CC       util/strings.o", "In file included from src/window.c:1:"), each compacted whole:
    // no directory of a legend holds the words before its paths.
    for (const char* name : {"gcc_log/cmake_include_checks.log", "gcc_log/make_silent_rules.log",
                             "gcc_log/gcc_include_chain.log", "rust_go/clippy_help.log"}) {
        // A manager for each fixture keeps the paths of one log from shaping the legend of the
        // next.
        DictionaryManager manager;
        const std::string out = compact(read_fixture(name), &manager);
        for (const std::string_view line : lines(out)) {
            // Only legend lines are looked at, so a fixture whose log gets no legend passes as
            // well.
            if (!line.starts_with("paths: ")) continue;
            // The items, joined by "; ", hold no blank of their own.
            std::string items(line.substr(7));
            // The blank after each semicolon is the only one allowed, so it is taken out first:
            // "$P1=a; $P2=b" becomes "$P1=a;$P2=b". The search can go on from the same place,
            // since the semicolon there no longer has a blank behind it.
            for (std::size_t at = items.find("; "); at != std::string::npos; at = items.find("; ", at)) {
                items.erase(at + 1, 1);
            }
            EXPECT_EQ(items.find_first_of(" \t"), std::string::npos) << name << ": " << line;
        }
    }
}

TEST(GccLogPaths, DecompressTakesOutItsLegendLines) {
    Dictionary dictionary;
    // The second entry lies inside the first, so a legend may write it as "$P2/core", and the
    // third holds "=", the sign that also parts a reference from its directory.
    dictionary.paths["$P2"] = "src/widget";
    dictionary.paths["$P5"] = "src/widget/core";
    dictionary.paths["$P7"] = "build/opt=fast";
    // A legend goes together with its own line end, whether "\n" or "\r\n"; as last line it leaves
    // the line feed before it. Each item has to agree with the dictionary, in references or in
    // expanded paths, and one wrong item keeps the whole line, as with "$P2=elsewhere". Text
    // before "paths:" makes it an ordinary line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\npaths: $P2=src/widget\nb\n", "a\nb\n"},
        {"a\npaths: $P2=src/widget; $P5=$P2/core", "a\n"},
        // As the plugins that restore before this one leave it: its references expanded.
        {"a\r\npaths: src/widget=src/widget; src/widget/core=src/widget/core\r\nb", "a\r\nb"},
        // A directory that holds "=", as written and expanded.
        {"paths: $P7=build/opt=fast\n", ""},
        {"paths: build/opt=fast=build/opt=fast; $P2=src/widget\n", ""},
        // Lines that name no path entry of the dictionary, or another directory, stay.
        {"paths: other/dir=other/dir\n", "paths: other/dir=other/dir\n"},
        {"paths: $P2=elsewhere; $P5=src/widget/core\n", "paths: $P2=elsewhere; $P5=src/widget/core\n"},
        {"paths: $P9=src/widget\n", "paths: $P9=src/widget\n"},
        {"paths: \n", "paths: \n"},
        {"see paths: $P2=src/widget\n", "see paths: $P2=src/widget\n"},
    };
    const GccLogPlugin plugin;
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(plugin.decompress(text, dictionary), expected) << text;
        // decompress_may_change may say yes for a text that then stays the same, but it must not
        // say no for one that changes. A caller that skips decompress on a no would otherwise
        // leave a legend in the text.
        EXPECT_TRUE(plugin.decompress_may_change(text, dictionary) || text == expected) << text;
    }
    EXPECT_FALSE(plugin.decompress_may_change("a\npaths: $P2=src/widget\n", Dictionary{}));
    // A legend has to open its line; the same words in the middle of one are no reason to run
    // decompress.
    EXPECT_FALSE(plugin.decompress_may_change("no legend here, paths: $P2=src/widget\n", dictionary));
}

TEST(GccLogPaths, WrittenBackPathsDoNotLeanOnDirectoryEntriesOfTheMoment) {
    DictionaryManager manager;
    // Enough paths under one long directory for the export to give it a "$D" entry.
    for (int i = 0; i < 12; ++i) manager.register_path(fmt::format("/home/developer/widget-engine/src/module_{}", i));
    const std::string log = "/home/developer/widget-engine/src/module_3/parser.c:12:10: error: 'count' undeclared\n" +
                            kExcerpt;
    // The manager already holds entries for this very directory, so the compaction has references
    // at hand and must still write the path in full.
    const std::string out = compact(log, &manager);
    EXPECT_NE(out.find("$GCC /home/developer/widget-engine/src/module_3/parser.c:12:10 error"), std::string::npos) << out;
    EXPECT_EQ(out.find("$D"), std::string::npos) << out;
}

// ---- Binary utilities -----------------------------------------------------------------------------

TEST(GccLogBinutils, RoutingTakesTheFirstKindInOrder) {
    const std::string nm = "0000000000000000 T main\n0000000000000010 T helper\n";
    // The columns are set apart by blanks here, the header keeps its indentation, and a single row
    // follows it.
    const std::string size = "   text    data     bss     dec     hex filename\n   104 4 4 112 70 a.o\n";
    const std::string disasm_section = "Disassembly of section .text:\n";
    const std::string size_records = "$SIZE\n$SIZE a.o text=104 data=4 bss=4 dec=112\n";
    // The first kind found gives the first listing; the lines beside it hold listings of their own.
    EXPECT_EQ(compress_binutils_block(nm + size + disasm_section), "$NM T main\n$NM T helper\n" + size_records);
    // The order of the output follows the text and not the order in which kinds are tried: size
    // first, then nm.
    EXPECT_EQ(compress_binutils_block(size + nm), size_records + "$NM T main\n$NM T helper\n");
    EXPECT_EQ(compress_binutils_block(size), "$SIZE\n$SIZE a.o text=104 data=4 bss=4 dec=112\n");
    // Two more blanks before the header must not hide it.
    EXPECT_EQ(compress_binutils_block("  " + size), "$SIZE\n$SIZE a.o text=104 data=4 bss=4 dec=112\n");
    // An empty result tells the caller that no listing was found and that the rules for build logs
    // apply.
    EXPECT_EQ(compress_binutils_block(""), std::nullopt);
    EXPECT_EQ(compress_binutils_block(read_fixture("gcc_log/gcc_warnings.log")), std::nullopt);
    // An nm listing with a compiler warning beside it: the warning is no line of the listing.
    EXPECT_EQ(compress_binutils_block("a.c:1:1: warning: x\n" + nm), "a.c:1:1: warning: x\n$NM T main\n$NM T helper\n");
    // A whole text that is a section line only compacts to nothing, and the guard keeps that.
    EXPECT_EQ(compact(disasm_section), "");
}

struct SignCase {
    const char* name;
    std::string text;
    // Whether compress_binutils_block finds a listing at all; what it writes for it is not
    // compared.
    bool recognised;
};

TEST(GccLogBinutils, AnErrorBesideTheListingSurvives) {
    // The listing's compactor drops every line that is not of its kind; an error printed
    // beside it must not vanish with them.
    const std::string nm = "0000000000000000 T main\n                 U puts\n";
    struct ErrorCase {
        const char* name;
        std::string text;
        // Must appear somewhere in the output, word for word.
        std::string kept;
    };
    const std::vector<ErrorCase> cases = {
        {"compiler error before nm", "src/net/socket.c:1:10: fatal error: net.h: No such file or directory\n" + nm,
         "src/net/socket.c:1:10: fatal error: net.h: No such file or directory"},
        {"tool error after objdump", read_fixture("gcc_log/objdump_r.log") + "Error from server (Invalid): bad name\n",
         "Error from server (Invalid): bad name"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs through compact, so the record rules for build logs have their chance to touch the
        // error as well and must not.
        EXPECT_NE(compact(c.text).find(c.kept), std::string::npos) << compact(c.text);
    }
    // A listing without any error gains nothing.
    EXPECT_EQ(compact(nm + nm), "$NM T main\n$NM U puts\n$NM T main\n$NM U puts\n");
}

TEST(GccLogBinutils, ListingsOfTheToolsAsTheyPrintThem) {
    // A listing alone: its compactor sees the whole text, heads and spacing included.
    const std::vector<std::pair<std::string, std::string (*)(std::string_view)>> listings = {
        {"ar_rcsv.log", compact_ar_create},          {"ar_t.log", compact_ar_members},
        {"nm.log", compact_nm_symbols},              {"objdump_d.log", compact_objdump_disasm},
        {"objdump_d_wide.log", compact_objdump_disasm},
        {"objdump_h.log", compact_binutils_sections}, {"objdump_r.log", compact_objdump_relocations},
        {"objdump_t.log", compact_objdump_symbols},  {"readelf_S_W.log", compact_binutils_sections},
        {"readelf_r.log", compact_objdump_relocations}, {"size.log", compact_size_table},
    };
    for (const auto& [name, compactor] : listings) {
        const std::string text = read_fixture("gcc_log/" + name);
        // Comparing with a direct call proves two things: the right kind was recognised, and the
        // router added or removed nothing around it.
        EXPECT_EQ(compress_binutils_block(text), compactor(text)) << name;
    }
}

TEST(GccLogBinutils, LinesBesideAListingPassAsTheyStand) {
    // A build's lines before or after a listing are none of its own: a compactor that read them
    // would drop them, or misread a source excerpt ('    2 |     int spare;') as a section row.
    const std::string ninja = read_fixture("gcc_log/ninja_build.log");
    const std::string nm = read_fixture("gcc_log/nm.log");
    const std::string sections = read_fixture("gcc_log/objdump_h.log");
    // The expected records come from the compactor itself, so this test is about which lines reach
    // it and where the others end up, not about the form of the records.
    const std::string nm_records = compact_nm_symbols(nm);
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a build, then nm", ninja + nm, ninja + nm_records},
        {"objdump -h, then a build", sections + ninja, compact_binutils_sections(sections) + ninja},
        {"nm between two builds", ninja + nm + ninja, ninja + nm_records + ninja},
        {"a traceback after nm", nm + "Traceback (most recent call last):\nKeyError: 'x'",
         nm_records + "Traceback (most recent call last):\nKeyError: 'x'"},
        // Blank lines around a listing are its spacing.
        {"blank lines around nm", "\n\n" + nm + "\n\n", nm_records},
    };
    // Lines of the build must stand before or after the records just as they did around the
    // listing, down to a last line without a line feed.
    for (const auto& c : cases) EXPECT_EQ(compress_binutils_block(c.text), c.expected) << c.name;
    // Through the plugin too.
    EXPECT_EQ(compact(ninja + nm), ninja + nm_records);
}

TEST(GccLogBinutils, LinesAmongAListingKeepTheirPlaces) {
    // Other output between the rows of a listing is none of its own: each run of rows is compacted
    // where it stands, and the lines between the runs pass as they stand.
    const std::string nm = "0000000000000000 T main\n0000000000000010 t helper\n";
    // "build/app:" has the shape of the head that nm prints above the symbols of an archive
    // member. What follows decides: no symbol rows come after it, so it stays as text.
    const std::string ldd = "build/app:\n\tlinux-vdso.so.1 (0x00007ffd6b5f2000)\n";
    const std::string ar_tv = "rw-r--r-- 0/0   1776 Jan  1 00:00 1970 a.o\n";
    // One global symbol gives a record of its own, and the local one is only counted.
    const std::string nm_records = "$NM T main\n$NM local: t=1\n";
    // A foreign line between two listings parts them into runs, each with a count of its own,
    // "t=1" twice. Heads of members and blank lines do not part them: the last case gives one
    // "t=2" for both members, and the heads themselves are dropped.
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a command between two listings", nm + "$ ar tv lib.a\n" + ar_tv + nm,
         nm_records + "$ ar tv lib.a\n" + ar_tv + nm_records},
        // A file head above ldd's lines names no symbols, though it reads as nm's head of a member.
        {"ldd after nm", nm + "$ ldd build/app\n" + ldd, nm_records + "$ ldd build/app\n" + ldd},
        {"a head after the last row", nm + "build/app:\n", nm_records + "build/app:\n"},
        {"heads of members above their rows", "\nlib.o:\n" + nm + "\nmain.o:\n" + nm,
         "$NM T main\n$NM T main\n$NM local: t=2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(compress_binutils_block(c.text), c.expected) << c.name;

    // A shell transcript of nm, size, ar tv and ldd: every line that is no row of a listing stays.
    const std::string transcript = read_fixture("gcc_log/binutils_transcript.log");
    // Read without a check, so the transcript must be recognised as holding a listing.
    const std::string out = *compress_binutils_block(transcript);
    std::size_t kept = 0;
    for (const std::string_view line : lines(transcript)) {
        // Describes the lines that may go: nm rows and the heads of object files, size headers and
        // rows, and rows opening with zeros that name a ".LC" symbol. The head test takes only
        // names ending in ".o:", so the head that ldd prints for a program has to survive.
        const bool listing_row = is_nm_symbol_line(line) || line.ends_with(".o:") || is_size_row_line(line) ||
                                 is_size_header_line(line) || (line.starts_with("0000") && line.find(" .LC") != std::string_view::npos);
        // Blank lines are spacing around the listings and may be dropped.
        if (listing_row || line.empty()) continue;
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;
        ++kept;
    }
    // Guards the loop: if the condition above took nearly every line for a row, the loop would
    // check little and still pass.
    EXPECT_GT(kept, 50u);
    EXPECT_NE(out.find("$NM T shape40_perimeter\n"), std::string::npos);
    EXPECT_NE(out.find("$SIZE build/shape09.o text=167"), std::string::npos);
}

TEST(GccLogBinutils, ADisassemblyRowIsObjdumpsOwn) {
    // A backtrace's numbered frames have the shape of instructions without bytes, but a blank
    // after their number where objdump writes a tab: a section line pasted above them takes none.
    const std::string frames = "   0: rust_begin_unwind\n             at /rustc/library/std/src/panicking.rs:689:5\n"
                               "   1: core::panicking::panic_fmt\n";
    // The section line goes, as it belongs to objdump, while the frames come back unchanged, with
    // their source lines between them.
    EXPECT_EQ(compress_binutils_block("Disassembly of section .text:\n" + frames), frames);
    // The byte after the colon makes the difference. With a tab the line counts even without
    // machine bytes, as in the second check; with a blank it does not.
    EXPECT_TRUE(is_objdump_instruction_line("   0:\tf3 0f 1e fa          \tendbr64"));
    EXPECT_TRUE(is_objdump_instruction_line("  1c:\tcall   0 <bump>"));
    EXPECT_FALSE(is_objdump_instruction_line("   0: rust_begin_unwind"));

    // The rest of a long instruction's bytes is a row right under the listing's lines; the same
    // shape after other output is that output's.
    const std::string wide = read_fixture("gcc_log/objdump_d_wide.log");
    // Six lines or fewer would hide the point: a long instruction is printed with the rest of its
    // bytes on a further row, and that row must add no record. The names and the comment behind
    // "#" stay.
    const std::string records = "$FUNC reset_ledger\n$ASM movl $0x12345678,0x0(%rip) # a <reset_ledger+0xa>\n"
                                "$ASM movabs $0x1122334455667788,%rax\n$ASM mov %rax,0x0(%rip) # 1b <reset_ledger+0x1b>\n"
                                "$ASM ret\n";
    EXPECT_EQ(compress_binutils_block(wide), records);
    // The last line has exactly the shape of such a further row, but a foreign line stands above
    // it, so both must pass unchanged.
    const std::string after_other = "started the dump of\n   7:\t56 34 12 \n";
    EXPECT_EQ(compress_binutils_block(wide + after_other), records + after_other);
    // The address is indented and a tab follows its colon; after that come only pairs of hex
    // digits. A single digit as in "34 1", a mnemonic, or nothing at all after the tab rules the
    // line out.
    for (const auto& [line, expected] : std::vector<std::pair<std::string, bool>>{
             {"   7:\t56 34 12 ", true}, {"  11:\t33 22 11", true}, {"   7: 56 34 12", false},
             {"7:\t56 34 12", false}, {"   7:\t56 34 1", false}, {"   7:\t", false}, {"   7:\t56 34 mov", false}}) {
        EXPECT_EQ(is_objdump_byte_continuation(line), expected) << line;
    }
}

TEST(GccLogBinutils, RecognisersNeedEnoughLines) {
    const std::string label = "0000000000000012 <tiny_main>:\n";
    const std::string instruction = "  12:\t48 83 ec 08          \tsub    $0x8,%rsp\n";
    // A single line is weak evidence, so the kinds ask for more. Two labels are enough, but
    // instructions need three, and those must show their bytes unless a section line stands above
    // them. Lines that add archive members need the ar command or its notice beside them. Plain
    // file names need company of their own kind: three among five lines are taken, three among six
    // are not.
    const std::vector<SignCase> cases = {
        {"two labels", label + label, true},
        {"two instructions", instruction + instruction, false},
        {"three instructions", instruction + instruction + instruction, true},
        // objdump's shape: an address, then the instruction's bytes. A numbered list has none.
        {"three numbered list items", "Steps:\n 1: build\n 2: test\n 3: deploy\n", false},
        {"three backtrace frames", "   0: rust_begin_unwind\n   1: core::panicking::panic_fmt\n   2: main::main\n", false},
        {"three instructions without their bytes", "   0:\tpush   %rbp\n   1:\tmov    %rsp,%rbp\n   4:\tpop    %rbp\n", false},
        {"instructions without their bytes under a section line",
         "Disassembly of section .text:\n   0:\tpush   %rbp\n   1:\tmov    %rsp,%rbp\n", true},
        {"a relocation header alone", "RELOCATION RECORDS FOR [.text]:\n", false},
        {"relocation rows alone", "0000000000000006 R_X86_64_PC32     .bss-0x0000000000000004\n", false},
        {"one nm line", "0000000000000000 T main\n", false},
        {"a section header not at the first column", " Sections:\n", false},
        {"ar add lines without the command", "a - x.o\na - y.o\n", false},
        {"ar add lines with the command", "ar rcsv libx.a x.o\na - x.o\n", true},
        {"ar add lines with the creation notice", "ar: creating libx.a\na - x.o\n", true},
        {"three members and two other lines", "a.o\nb.o\nc.cpp\nx\ny\n", true},
        {"three members and three other lines", "a.o\nb.o\nc.cpp\nx\ny\nz\n", false},
    };
    for (const SignCase& c : cases) {
        EXPECT_EQ(compress_binutils_block(c.text).has_value(), c.recognised) << c.name;
    }
}

// A text that only looks like disassembly goes through the build-log rules and keeps its lines.
TEST(GccLogBinutils, NumberedLinesAreNoDisassembly) {
    // The numbered frames look like instructions whose address is 0, 1 and 2, and there are three
    // of them, the number that is enough for a real disassembly.
    const std::string panic =
        "thread 'main' panicked at src/main.rs:14:55:\n"
        "called `Option::unwrap()` on a `None` value\n"
        "stack backtrace:\n"
        "   0: rust_begin_unwind\n"
        "             at /rustc/90b35a6239c3d8bdabc530a6a0816f7ff89a0aaf/library/std/src/panicking.rs:597:5\n"
        "   1: core::panicking::panic_fmt\n"
        "             at /rustc/90b35a6239c3d8bdabc530a6a0816f7ff89a0aaf/library/core/src/panicking.rs:72:14\n"
        "   2: main::main\n"
        "             at ./src/main.rs:14:55\n";
    struct KeptCase {
        const char* name;
        std::string text;
        // Whole lines, compared with the line feeds on both sides.
        std::vector<std::string> kept;  // lines of the output
    };
    const std::vector<KeptCase> cases = {
        {"a Rust panic", panic,
         {"thread 'main' panicked at src/main.rs:14:55:", "called `Option::unwrap()` on a `None` value",
          "   0: rust_begin_unwind", "   2: main::main"}},
        {"a real Rust panic", read_fixture("rust_go/rust_panic_backtrace.log"),
         {"called `Option::unwrap()` on a `None` value", "stack backtrace:", "   5: main::main"}},
        {"a numbered list", "Steps:\n 1: build\n 2: test\n 3: deploy\n", {"Steps:", " 1: build", " 2: test", " 3: deploy"}},
    };
    for (const KeptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked apart from the output below: the text must be turned down as a listing, not
        // merely survive being treated as one.
        EXPECT_EQ(compress_binutils_block(c.text), std::nullopt);
        // The added line feed lets the first line of the output be searched in the same way as the
        // others, between two line feeds.
        const std::string out = "\n" + compact(c.text);
        EXPECT_EQ(out.find("$ASM"), std::string::npos) << out;
        for (const std::string& line : c.kept) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << out;
    }
    EXPECT_NE(compact(read_fixture("rust_go/rust_panic_backtrace.log")).find("panicked at src/main.rs:14:54:\n"),
              std::string::npos);
    // Real objdump output is still disassembly, with or without its headers.
    const std::string objdump = read_fixture("gcc_log/objdump_d.log");
    EXPECT_EQ(compress_binutils_block(objdump), compact_objdump_disasm(objdump));
    std::string instructions_only;
    // Instructions are the indented lines of the listing. Leaving out the rest takes away section
    // lines and labels, so the rows have to be recognised by their own shape.
    for (const std::string_view line : lines(objdump)) {
        if (line.starts_with(' ')) instructions_only.append(line).append("\n");
    }
    const std::optional<std::string> instructions = compress_binutils_block(instructions_only);
    // Stops the test before the value is read if nothing was recognised.
    ASSERT_TRUE(instructions.has_value());
    EXPECT_EQ(*instructions, compact_objdump_disasm(instructions_only));
    EXPECT_TRUE(instructions->starts_with("$ASM mov 0x0(%rip),%eax # 6 <bump+0x6>\n$ASM add $0x1,%eax\n")) << *instructions;
}

TEST(GccLogBinutils, ObjdumpAndReadelfRecords) {
    // Global symbols get a record each, while local ones are gathered into a single line of counts
    // by type.
    EXPECT_EQ(compress_binutils_block(read_fixture("gcc_log/objdump_t.log")),
              "$OBJ F tiny_main\n$OBJ O counter\n$OBJ local: F=1 O=1 df=1\n");
    const std::string relocations = compact_objdump_relocations(read_fixture("gcc_log/objdump_r.log"));
    // The two tools print relocations in different columns, yet the records must be equal, so the
    // rest of the test need look at only one of them.
    EXPECT_EQ(relocations, compact_objdump_relocations(read_fixture("gcc_log/readelf_r.log")));
    // 54 characters are two full records of 26 and the first two of a third, which shows that
    // equal relocations are listed again and not merged.
    EXPECT_EQ(relocations.substr(0, 54), "$RELOC R_X86_64_PC32 .bss\n$RELOC R_X86_64_PC32 .bss\n$R");
    const std::string disasm = compact_objdump_disasm(read_fixture("gcc_log/objdump_d.log"));
    // Covers the function record and the first instruction. The machine bytes are gone, and the
    // target that objdump notes behind "#" remains.
    EXPECT_EQ(disasm.substr(0, 50), "$FUNC bump\n$ASM mov 0x0(%rip),%eax # 6 <bump+0x6>\n");
    const std::string sections = compact_binutils_sections(read_fixture("gcc_log/objdump_h.log"));
    // Sizes are copied with the digits that the tool printed: eight from objdump here, six from
    // readelf below. Nothing converts them to a common width.
    EXPECT_EQ(sections.substr(0, 30), "$SECTION .text size=0000003e\n$");
    EXPECT_EQ(compact_binutils_sections(read_fixture("gcc_log/readelf_S_W.log")).substr(0, 28),
              "$SECTION .text size=00003e\n$");

    // In the third row the offset after "sym" is cut off, and the line after it has only an addend
    // and no symbol, so it gives no record.
    const std::vector<std::pair<std::string, std::string>> rows = {
        // Hex-letter mnemonics read as machine bytes.
        {"   0:\tde c1                \tfadd   %st,%st(1)\n", "$ASM %st,%st(1)\n"},
        {"   7:\t00 00 00 00 \n", ""},
        {"0000000000000010 R_X86_64_PC32 sym+0x10\n00000010 R_386_32 -0x4\n", "$RELOC R_X86_64_PC32 sym\n"},
        {"000000000006  000300000002 R_X86_64_PC32 0000000000000000 add - 4\n"
         "000000000006  000300000002 R_X86_64_PC32 0000000000000000 puts - 4\n",
         // A symbol of hex letters reads as a value column.
         "$RELOC R_X86_64_PC32 -\n$RELOC R_X86_64_PC32 puts\n"},
    };
    for (const auto& [text, expected] : rows) {
        // The table mixes two kinds of listing; the relocation names all hold "R_", which is how a
        // row finds its compactor.
        const std::string out =
            text.find("R_") != std::string::npos ? compact_objdump_relocations(text) : compact_objdump_disasm(text);
        EXPECT_EQ(out, expected) << text;
    }
    // A global symbol without a type column gets "?" in its place. The locals are counted by type,
    // F, O and df once each, and the section symbol marked "d" is left out of the counts.
    EXPECT_EQ(compact_objdump_symbols("0000 g *UND* 0000 puts\n0000 l F .text 0010 helper\n0000 l O .bss 04 x\n"
                                      "0000 l df *ABS* 00 a.c\n0000 l d .text 00 .text\n"),
              "$OBJ ? puts\n$OBJ local: F=1 O=1 df=1\n");
    // The two-line form of a readelf section table: the second line of an entry reads as an objdump row.
    EXPECT_EQ(compact_binutils_sections("  [ 1] .text             PROGBITS         0000000000000000  00000040\n"
                                        "       0000000000000034  0000000000000000  AX       0     0     1\n"),
              "$SECTION 0000000000000000 size=AX\n");
    // A symbol table may stand in the same readelf output, and its numbered rows must not be taken
    // for sections.
    EXPECT_EQ(compact_binutils_sections("Symbol table '.symtab' contains 9 entries:\n   0: 0 0 NOTYPE LOCAL DEFAULT UND\n"), "");
}

TEST(GccLogBinutils, NmSizeAndArRecords) {
    // A capital letter, "U" or "?" gives a record with the name. Lower-case letters are only
    // counted, one each for calls, helper and weak_one, and the counts come last in alphabetical
    // order.
    EXPECT_EQ(compact_nm_symbols("0000000000000000 T main\n                 U puts\n0000000000000000 b calls\n"
                                 "0000000000000010 t helper\n0000000000000020 w weak_one\n0000000000000030 ? odd\n"
                                 "        U short_blank\n0000000000000040 T operator new(unsigned long)\n"),
              "$NM T main\n$NM U puts\n$NM ? odd\n$NM local: b=1 t=1 w=1\n");
    // A header with no rows still leaves its mark, so the output says that a table was there.
    EXPECT_EQ(compact_size_table("   text    data     bss     dec     hex filename\n"),
              "$SIZE\n");
    // The name is the rest of the line after five columns, so it may hold blanks, while those at
    // its end are trimmed. The fifth column repeats the total in hexadecimal, 70 for 112, and is
    // left out.
    EXPECT_EQ(compact_size_table("  104 4 4 112 70 my file.o   \n"), "$SIZE\n$SIZE my file.o text=104 data=4 bss=4 dec=112\n");
    // The archive is named once, from the command and the notice together, and the members follow
    // in the order in which they were added.
    EXPECT_EQ(compact_ar_create("ar rcsv libx.a a.o b.o\nar: creating libx.a\na - a.o\na - b.o\n"),
              "$AR_CREATE archive libx.a\n$AR_CREATE a.o\n$AR_CREATE b.o\n");
    // Members are only counted, by extension, and the extensions are sorted: cpp stands before o
    // although the o files came first. The line has no line feed at its end.
    EXPECT_EQ(compact_ar_members("a.o\nb.o\nc.cpp\n"), "$AR archive 3 members (cpp=1, o=2)");
    // The name ".o" in a folder has no extension by these rules and is counted under an empty one,
    // which sorts first.
    EXPECT_EQ(compact_ar_members("lib/.o\nx.o\nsrc/y.c\n"), "$AR archive 3 members (=1, c=1, o=1)");
    EXPECT_EQ(compress_binutils_block(read_fixture("gcc_log/ar_t.log")), "$AR archive 6 members (o=6)");
}

// On random lines of the pieces, no line the scan skips passes a test of a listing kind other
// than a relocation row.
void expect_skipped_lines_pass_no_test(const std::vector<std::string>& pieces, unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < 30000; ++round) {
        const std::string line = random_pieces(pieces, 6, random);
        // The tests take the line in different forms, some as it stands and some trimmed, because
        // for certain kinds the indentation is part of the shape.
        const std::string_view trimmed = trim(line);
        // Only lines that the scan would skip are of interest. A line it looks at may fail or pass
        // the tests below; that costs time but loses nothing.
        if (may_open_listing_line(line, trimmed)) continue;
        // Relocation rows are missing from the list on purpose, as the scan may skip them. A new
        // kind of listing has to be added here, or a scan that skips its lines would go unnoticed.
        ASSERT_FALSE(is_disasm_section_line(trimmed) || is_disasm_function_label(trimmed) ||
                     is_objdump_instruction_with_bytes(line) || is_reloc_header_line(trimmed) ||
                     parse_objdump_symbol_row(line) || is_nm_symbol_line(line) || is_size_header_line(line) ||
                     is_section_table_header_line(line) || is_size_row_line(line) || is_ar_add_line(trimmed) ||
                     trimmed.starts_with("ar ") || trimmed.starts_with("ar: creating "))
            << line;
    }
}

// The scan skips the tests of a line whose opening no listing line but a relocation row has; on
// random lines no such test takes one.
TEST(GccLogBinutils, LinesTheScanSkipsPassNoListingTest) {
    // Holds whole openings of listing lines, fragments of them, Unicode blanks and a digit beyond
    // ASCII, so that joined pieces come close to real rows in many ways.
    const std::vector<std::string> pieces = {
        "", " ", "\t", "\u00A0", "\u3000", "                ", "0000000000000012", "00000012", "1c:", "e8 df",
        "T", "U", "main", "<main>:", "Disassembly of section .text:", "RELOCATION RECORDS FOR [.text]:",
        "Relocation section '.rela.text' at offset 0x1", "text", "   text    data     bss     dec     hex filename",
        "Sections:", "Idx Name Size", "Symbol table", "The .text sections are", "Section Headers:", "[Nr] Name Type",
        "a - tiny.o", "ar rcsv libx.a", "ar: creating libx.a", "104", "\u0661", "l", "g", "F", ".text", "R_X86_64_PC32",
        "x", "-", "Jun", "Dec", "2015-10-18", "nova", "?", "[ 1]", "tiny.o", "                 U puts",
        "                \tw weak_one"};
    expect_skipped_lines_pass_no_test(pieces, 20261213);
}

// Lines opening with a digit or "[" are looked at only when their opening can start a listing
// line: a hex run that white space or a byte beyond ASCII ends, or "[Nr]".
TEST(GccLogBinutils, NumberAndBracketOpeningsTheScanSkipsPassNoListingTest) {
    // A yes is only permission to run the full tests, so ordinary log lines such as "081109 203615
    // 148 INFO" may get one. A no has to be right. "2015-10-18" ends its digits with "-", "1c:"
    // ends them with a colon, and "2015" alone has nothing after it, so none of these can open a
    // row that the scan looks for.
    const std::vector<std::pair<std::string, bool>> openings = {
        {"2015-10-18 18:01:47,978 INFO dfs.DataNode: l g w x", false},
        {"17/06/09 20:10:40 INFO", false},
        {"20171223-22:15:29:606|Step_LSC|30002312|onStandStepChanged 3579", false},
        {"[Sun Dec 04 04:47:44 2005] [notice] workerEnv.init() ok", false},
        {"[10.30 16:49:06] chrome.exe - proxy.cse.cuhk.edu.hk:5070 open through proxy", false},
        {"2015", false},
        {"1c: e8 00", false},
        {"081109 203615 148 INFO", true},
        {"2015 l F .text 0010 helper", true},
        {"0000000000000012 <main>:", true},
        {"104 4 4 112 70 my file.o", true},
        {"104\u00A04 4 112 70 a.o", true},
        {"[Nr] Name Type", true},
        {"  [ 1] .text PROGBITS", false},
        {"Dec 10 06:55:46 LabSZ sshd[24200]", true},
    };
    for (const auto& [line, may_open] : openings) EXPECT_EQ(may_open_listing_line(line, trim(line)), may_open) << line;
    // Weighted towards dates, brackets and hex runs, the openings this test is about, and run with
    // another seed than the list above.
    const std::vector<std::string> pieces = {
        "", " ", "\t", "\u00A0", "\u3000", "2015-10-18", "17/06/09", "081109", "0000000000000012", "00000012", "1c:",
        "[Sun", "[Nr]", "[Nr] Name Type", "[ 1]", "Name", "Type", "l", "g", "F", ".text", "<main>:", "104", "4", "70",
        "a.o", "-", ":", "|", "R_X86_64_PC32", "\u0661", "e8", "text"};
    expect_skipped_lines_pass_no_test(pieces, 20261214);
}

TEST(GccLogBinutils, RowTestsTakeTheRowsTheirShapesAllow) {
    // A row needs a hex address of no more than 16 digits, white space, and a flag that stands
    // alone. "lg" fails because two letters stand together, 17 digits are one too many, and "0000
    // l" ends too early. White space may be a Unicode blank, but a digit beyond ASCII is no flag.
    const std::vector<std::pair<std::string, bool>> symbol_rows = {
        {"0000000000000000 l    df *ABS*  0000000000000000 a.c", true},
        {"0000 g *UND* 0000 puts", true},
        {"0000 w\tF .text 0010 helper", true},
        {"0000\u3000l\u3000F .text 0010 helper", true},
        {"0000 lg F .text 0010 helper", false},
        {"2015 l F .text 0010 helper", true},
        {"2015-10-18 18:01:47,978 INFO dfs.DataNode: l g w x", false},
        {"0000 l", false},
        {"  0000\u00A0l F .text 0010 helper", true},
        {"00000000000000000 l F .text 0010 helper", false},
        {"0000x l F .text 0010 helper", false},
        {"0000 \u0661 F .text 0010 helper", false},
    };
    for (const auto& [line, expected] : symbol_rows) {
        EXPECT_EQ(parse_objdump_symbol_row(line).has_value(), expected) << line;
    }
    // The size row pattern alone decides wherever it is searched.
    const Regex size_row(R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+([0-9a-fA-F]+)\s+(.+)$)");
    // Numbers, a Unicode digit, hex letters, names and an empty column, so that each group of the
    // pattern is met by fitting and by unfitting text.
    const std::vector<std::string> columns = {"104", "0", "\u0661", "ff", "a.o", "x", "-1", "2015-10-18", ""};
    const std::vector<std::string> gaps = {" ", "\t", "\u00A0", "\u3000", "", ","};
    std::mt19937 random(20261214);
    for (int round = 0; round < 20000; ++round) {
        // The line may open with any gap, also with none or with a comma, which the pattern does
        // not take as white space.
        std::string line = gaps[random() % gaps.size()];
        // One to seven columns: the pattern needs six, so there are lines that are too short, just
        // long enough, and longer.
        const int count = 1 + static_cast<int>(random() % 7);
        // Only the first three gaps are used between columns, the ones that are white space.
        // Commas or missing gaps there would make almost no line fit.
        for (int i = 0; i < count; ++i) line += columns[random() % columns.size()] + gaps[random() % 3];
        ASSERT_EQ(is_size_row_line(line), size_row.is_match(line)) << line;
    }
    // So does the nm symbol pattern.
    const Regex nm_symbol(R"(^(?:[0-9a-f]{8,16}| {16})\s+[AaBbCcDdGgIiNnRrSsTtUuVvWw?]\s+[A-Za-z_$][\w.$@]*)");
    // The runs of digits lie around the limits of the pattern, which takes 8 to 16: seven and
    // seventeen must fail. A capital hex digit must fail as well, and sixteen blanks stand in for
    // a missing address.
    std::vector<std::string> nm_pieces = {"00000012", "0000000000000012", "0000012", "00000000000000012", "0000000A",
                                          "20171223-22", "                ", "T", "?", "x", "main", ".LC0"};
    nm_pieces.insert(nm_pieces.end(), gaps.begin(), gaps.end());
    for (int round = 0; round < 20000; ++round) {
        const std::string line = random_pieces(nm_pieces, 8, random);
        // The regular expression is the rule and is_nm_symbol_line has to give the same answer for
        // any line, so a change to one of them needs the same change to the other.
        ASSERT_EQ(is_nm_symbol_line(line), nm_symbol.is_match(line)) << line;
    }
}

// ---- The plugin among the default plugins ---------------------------------------------------------

TEST(GccLogPlugin, FillsItsRegistrySlot) {
    const PluginList plugins = default_plugins();
    const auto found = std::find_if(plugins.begin(), plugins.end(), [](const auto& p) { return p->name() == "gcc_log"; });
    // Must hold before the next lines use the iterator.
    ASSERT_NE(found, plugins.end());
    EXPECT_EQ((*found)->priority(), 150);
    // The name alone could belong to another class; the type makes sure that the slot holds this
    // plugin.
    EXPECT_EQ((*found)->type_id(), std::type_index(typeid(GccLogPlugin)));
}

// The plugin the dispatcher picks for a whole text, as the pipeline does for a short input.
std::string dispatched_plugin(const PluginDispatcher& dispatcher, std::string_view text) {
    const Slice slice = make_slice(text);
    DictionaryManager manager;
    TestContext context(&manager);
    // A new slot for each call, so the choice made for one text cannot carry over to the next.
    StickySlot sticky;
    const PluginOutput output = dispatcher.dispatch(slice, candidate_plugins_for_slice(slice), context.ctx, sticky);
    return std::string(output.plugin_name.value_or("(none)"));
}

TEST(GccLogPlugin, TheDispatcherGivesEachFixtureToIt) {
    // One dispatcher with the default plugins serves all fixtures; what changes between them is
    // created in the helper above.
    const PluginDispatcher dispatcher(default_plugins(), true);
    for (const auto& file : testing_support::fixture_files("gcc_log")) {
        const std::string name = file.filename().string();
        // CTest's listing scores 0.4 here; paths are not its main content, and the noise
        // filter, which keeps it as it is, bids more. A build that names no compiler and opens
        // with no directory line of make scores 0.5 for its warnings; paths are its main content.
        const std::string expected = name == "ctest.log"                ? "noise_filter"
                                     : name == "make_silent_rules.log" ? "smart_path"
                                                                        : "gcc_log";
        EXPECT_EQ(dispatched_plugin(dispatcher, testing_support::read_file_bytes(file)), expected) << name;
    }
}

TEST(GccLogPlugin, RoundTripThroughThePipelines) {
    // Two logs in one text, one from make with directory lines and one from Ninja, so that
    // different record forms and long paths meet in the same run.
    const std::string log = read_fixture("gcc_log/make_k_j4.log") + read_fixture("gcc_log/ninja_build.log");
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    const std::string restored = restoring.run(output);
    // Restoring brings back the paths but not the old wording: the diagnostic keeps its "$GCC"
    // form.
    EXPECT_NE(restored.find("$GCC socket.c:1:10 fatal error widget/net_config.h: No such file or directory"),
              std::string::npos)
        << restored;
    EXPECT_NE(restored.find("/tmp/widget-engine/src/net"), std::string::npos) << restored;
    // A reference left over would point into a dictionary that the reader of the restored text
    // does not have.
    EXPECT_EQ(restored.find("$P"), std::string::npos) << restored;
}

// ---- Hostile input --------------------------------------------------------------------------------

// Texts of 10^5 lines compress in linear time.
TEST(GccLogHostileInput, LargeInputsStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const int lines = static_cast<int>(scale(100000));
        const std::string one_warning = repeated("src/a.c:1:1: warning: unused variable 'x' [-Wunused-variable]", lines);
        std::string include_paths;
        // The number makes each directory a new one, so the dictionary grows with the text and its
        // lookups are under load.
        for (int i = 0; i < lines; ++i) include_paths += fmt::format("gcc -I/home/dev/widget/include_{} -c a.c\n", i);
        const std::string excerpts = "src/a.c:1:1: error: x\n" + repeated("   12 |     int x;", lines);
        // Each text strains another part: folding, the dictionary, excerpt counts, single huge
        // lines, broken bytes, and listings cut into many runs. The text with NUL bytes is given
        // its length of 34, as it would otherwise end after "gcc". The last text repeats three
        // lines at a time and so takes a third of the count.
        return {
            {"one warning on every line", one_warning},
            {"distinct include paths", include_paths},
            {"excerpts", excerpts},
            {"a 1 MB line", "gcc " + std::string(scale(1 << 20), 'x') + " -I/usr/include/widget\n"},
            {"a 1 MB diagnostic", "src/a.c:1:2: error: " + std::string(scale(1 << 20), '(') + "\n"},
            {"NUL bytes", repeated(std::string("gcc\0-I/usr/\0include:1:2: error: \0", 34), lines / 10)},
            {"invalid UTF-8", repeated("gcc \xff\xfe src/\xc3(.c:1:2: warning: \xe2\x82 odd [-W\xf0]", lines / 10)},
            {"carriage returns only", std::string(lines, '\r')},
            {"nm symbols", repeated("0000000000000010 t helper_function", lines)},
            {"listings and other lines in turn",
             repeated("0000000000000010 T helper\n0000000000000020 T main\nbuilt a.o", lines / 3)},
        };
    };
    const GccLogPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        // A new manager for each text; one kept across calls would hold more and more paths and
        // blur the measured growth.
        DictionaryManager manager;
        TestContext context(&manager);
        const Slice slice = make_slice(text);
        plugin.can_handle(slice);
        const std::string out = testing_support::joined_text(plugin.compress_in_arena(slice, context.ctx));
        // Whatever the input, the result may not be longer than it. This holds because a
        // compaction that does not pay gives way to the original text.
        EXPECT_LE(out.size(), text.size());
    });
}

// A listing whose rows other lines part into many runs, and excerpts under located headers among
// other tools' "|" lines, are compacted in linear time.
TEST(GccLogHostileInput, ListingRunsAndExcerptsGrowLinearly) {
    // Each round writes two nm rows and two lines that belong to no listing, so n rounds give n
    // separate runs, each compacted on its own.
    const auto listing_runs = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += fmt::format("{:016x} T symbol_{}\n{:016x} t helper_{}\nbuild/app_{}:\n\tlibc.so.6 => /lib/libc.so.6\n", i, i,
                                i + 1, i, i);
        }
        return text;
    };
    // A single digit, i % 10, keeps gcc's gutter in the seventh column however large i grows. The
    // last line of a round has its bar in the ninth and belongs to another tool, so each excerpt
    // ends at a line that looks much like it.
    const auto excerpts = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += fmt::format("src/a{}.c:{}:5: error: 'x' undeclared\n    {} |   x = 1;\n      |   ^\n        | ^ {}\n", i, i,
                                i % 10, i);
        }
        return text;
    };
    const GccLogPlugin plugin;
    const auto compressed = [&](const std::string& text) {
        DictionaryManager manager;
        TestContext context(&manager);
        plugin.can_handle(make_slice(text));
        plugin.compress_in_arena(make_slice(text), context.ctx);
    };
    EXPECT_TRUE(testing_support::grows_linearly(20000, listing_runs, compressed));
    EXPECT_TRUE(testing_support::grows_linearly(20000, excerpts, compressed));
    // Headers whose excerpt never comes, or comes 10^3 lines later; instructions whose rest of
    // bytes comes at once or after 10^3 other lines.
    const auto far_excerpts = [](std::size_t n) {
        // One header in a thousand gets an excerpt; the others have none. A header that searched
        // ahead for its excerpt through the rest of the text would make the time grow with the
        // square of the length.
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            text += fmt::format("errors.c:{}:5: warning: unused variable 'x'\n", i);
            if (i % 1000 == 999) text += "    3 |   int x;\n      |       ^\n";
        }
        return text;
    };
    const auto far_continuations = [](std::size_t n) {
        std::string text = "Disassembly of section .text:\n";
        for (std::size_t i = 0; i < n; ++i) {
            // The address grows by ten with each round, so the instructions differ, and each has
            // bytes that would go on in a further row.
            text += fmt::format("  {:x}:\tc7 05 00 00 00 00 78 \tmovl   $0x12345678,0x0(%rip)\n", i * 10);
            // That row comes directly after one instruction in a thousand. After the others stands
            // a foreign line, which ends the run.
            text += i % 1000 == 999 ? "   7:\t56 34 12 \n" : fmt::format("line {} of another tool\n", i);
        }
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(25000, far_excerpts, compressed));
    EXPECT_TRUE(testing_support::grows_linearly(25000, far_continuations, compressed));
}

// A line that looks like a legend and holds many "=" is read once, not once per "=".
TEST(GccLogHostileInput, ALegendOfManyEqualSignsRestoresInLinearTime) {
    Dictionary dictionary;
    dictionary.paths["$P2"] = "src/widget";
    dictionary.paths["$P5"] = "src/widget/core";
    // The legend reads "paths: d0=d1=d2=" and so on. As a directory may itself hold "=", each sign
    // is a possible end of the reference, and trying them one by one over the whole line would
    // take quadratic time.
    const auto text = [](int signs) {
        std::string legend = "paths: ";
        for (int i = 0; i < signs; ++i) legend += fmt::format("d{}=", i);
        return "src/widget/a.c\n" + legend + "\nsrc/widget/core/b.c\n";
    };
    const GccLogPlugin plugin;
    EXPECT_TRUE(testing_support::grows_linearly(200000 / 4, text, [&](const std::string& legend) {
        // None of the pieces is an entry of the dictionary, so the line is no legend and the text
        // has to come back unchanged.
        EXPECT_EQ(plugin.decompress(legend, dictionary), legend);
    }));
}

// Paragraphs of distinct include paths through the pipeline: each slice's legend looks up its own
// references only, not every path the run has registered so far.
TEST(GccLogHostileInput, DistinctIncludePathsInManySlices) {
    const auto paragraphs = [](int lines) {
        std::string log;
        for (int i = 0; i < lines; ++i) {
            log += fmt::format("gcc -I/home/dev/widget/include_{}/sub -c a{}.c\n", i, i);
            // A blank line after ten commands ends a paragraph, which gives the pipeline places to
            // cut the log into slices.
            if (i % 10 == 9) log += '\n';
        }
        return log;
    };
    // Starts from 25,000 lines, each with a directory that occurs nowhere else.
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, paragraphs, [](const std::string& log) {
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        // The size is checked so that the run has a result to answer for; what is measured is the
        // time.
        EXPECT_EQ(pipeline.compress(log).metadata.original_size, log.size());
    }));
}

}  // namespace
}  // namespace brevora

/*
 * Checks how Maven logs are recognised and compacted, from single rules up to whole fixtures. The
 * driver walks the lines, folding download and Javadoc runs itself and handing javac warnings,
 * javac errors and test sections to block rules, which report their text and how many lines they
 * took. The build summary is read separately from the whole log and added by the plugin. Block
 * rules are therefore tested directly on split lines, driver rules through driven(), and the
 * summary, the size guard and the error signal through the plugin or extract_build_summary(). The
 * last test runs large awkward logs to hold the work to linear time.
 */
#include "plugins/maven_plugin/maven_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/lines.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/maven_plugin/maven_block_rules.hpp"
#include "plugins/maven_plugin/maven_build_summary.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;
using testing_support::read_fixture;

// A text padded with "[INFO] " chatter lines to at least 200 bytes, so that it is compacted.
std::string padded(std::string text) {
    while (text.size() < kMavenMinimumInput) text += "[INFO] Scanning for projects in the reactor...\n";
    // The text has to end in a line feed when padding is needed, or the first chatter line would
    // run on from its last line.
    return text;
}

// One chatter line is 47 bytes, so five of them, 235 bytes, are the first count to reach the
// minimum of 200.
const std::string kPadding = padded("");

// What the driver writes for `text` after the padding lines, which it copies as they are.
std::string driven(std::string_view text, MavenOptions options = {}, DictionaryManager* manager = nullptr) {
    // The driver is called directly, so the result carries no build summary and does not pass the
    // plugin's guard against growth.
    const std::string out = compact_maven_log(kPadding + std::string(text), options, manager);
    EXPECT_TRUE(out.starts_with(kPadding)) << out;
    // The check above does not stop the test, so the offset is capped: substr() throws when it
    // starts beyond the end of the string.
    return out.substr(std::min(out.size(), kPadding.size()));
}

// ---- Detection ----------------------------------------------------------------------------------

struct ScoreCase {
    // Shown in the trace when a case fails, since some of the texts are long or empty.
    const char* name;
    std::string text;
    std::optional<float> confidence;  // none: no match
};

TEST(MavenDetection, ScoresBuildLinesJavadocAndOneDownloadLine) {
    const std::string javadoc = "[2024-01-15T10:30:00.123Z] Generating /site/a.html...";
    const std::string download = "Downloading from central: https://repo.example.org/m2/a/b/1.0/b-1.0.pom";
    const std::vector<ScoreCase> cases = {
        {"a build line", "[INFO] Building shop 1.0\n", 0.5f},
        {"a project read from pom.xml", "[INFO] Reading project from pom.xml\n", 0.5f},
        {"a bare download line", download, 0.6f},
        {"a download line with its line end is no longer the whole text", download + "\n", std::nullopt},
        {"a download line among others", "[x]\n" + download, std::nullopt},
        {"pom.xml and Javadoc sum past the cap", "from pom.xml\n" + javadoc + "\n", 1.0f},
        {"Javadoc alone", javadoc, 0.6f},
        {"none of them", "[INFO] Scanning for projects...\nGenerating docs\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = MavenPlugin().can_handle(make_slice(c.text));
        // A text that is not claimed has to report a confidence of exactly zero as well, which is
        // what the empty optional stands for below.
        EXPECT_EQ(matched, c.confidence.has_value());
        EXPECT_FLOAT_EQ(confidence, c.confidence.value_or(0.0f));
    }
}

// ---- The driver's own rules ---------------------------------------------------------------------

TEST(MavenCompaction, InputsUnder200BytesComeBackUnchanged) {
    const MavenPlugin plugin;
    std::string text = "[INFO] ------------------------------------------------------------------------\n";
    // Fills the second line so that both lines with their line feeds make 199 bytes, the largest
    // size that is passed through.
    text += std::string(199 - text.size() - 1, 'x') + "\n";
    ASSERT_EQ(text.size(), 199u);
    EXPECT_EQ(compress_to_text(plugin, text), text);
    // One byte more and the separator line goes.
    const std::string longer = text + "y";
    // At 200 bytes the text is compacted: the separator is dropped, and the unfinished last line
    // "y" gains a line feed, as every copied line does.
    EXPECT_EQ(compress_to_text(plugin, longer), text.substr(text.find('\n') + 1) + "y\n");
}

TEST(MavenCompaction, DriverRules) {
    const std::string dl = "Downloading from central: https://repo.example.org/m2/";
    const std::string dashes(72, '-');
    // Downloads fold from three lines on and Javadoc lines from four, so each threshold has a case
    // on it and one just below it. Two downloads are not folded but still lose their "from
    // central:" part, and "Downloaded" is written as "Downloading" too. Blank and "[INFO]" lines
    // between downloads neither break the run nor count towards it, but a build line or a warning
    // ends it and is kept.
    const std::vector<CompactCase> cases = {
        {"three downloads fold; the build line ends the run",
         dl + "a.pom\n" + dl + "b.pom\n" + dl + "c.pom\n[INFO] Building shop 1.0\n",
         "[MAVEN] Resolving 3 dependencies (details suppressed)\n[INFO] Building shop 1.0\n"},
        {"info and blank lines after the downloads go with them; a warning ends the run",
         dl + "a.pom\n[INFO] \n" + dl + "b.pom\n\n" + dl + "c.pom\n[INFO] note\n\n[WARNING] slow mirror\n",
         "[MAVEN] Resolving 3 dependencies (details suppressed)\n[WARNING] slow mirror\n"},
        {"two downloads stay, written as download lines",
         dl + "a.pom\nDownloaded from central: https://repo.example.org/m2/a.pom (2 kB at 9 kB/s)\n",
         "Downloading https://repo.example.org/m2/a.pom\n"
         "Downloading https://repo.example.org/m2/a.pom (2 kB at 9 kB/s)\n"},
        {"a download line after [INFO] does not fit the address pattern",
         "[INFO] Downloading from central: https://repo.example.org/m2/a.pom\n",
         "[INFO] Downloading from central: https://repo.example.org/m2/a.pom\n"},
        {"four Javadoc lines fold",
         repeated_lines("[2024-01-15T10:30:00.123Z] Generating /site/a.html...", 4),
         "[JAVADOC] Generating HTML documentation (4 lines suppressed)\n"},
        {"three Javadoc lines stay", repeated_lines("[2024-01-15T10:30:00.123Z] Generating /site/a.html...", 3),
         repeated_lines("[2024-01-15T10:30:00.123Z] Generating /site/a.html...", 3)},
        {"dependency trees lose their packaging",
         "[INFO] +- grp:util-core:jar:2.0.9:compile\n[INFO] |  \\- grp:util-io:test-jar:1.1\n[INFO] grp:app:jar:1.0\n",
         "[INFO] +- grp:util-core:2.0.9:compile\n[INFO] |  \\- grp:util-io:1.1\n[INFO] grp:app:jar:1.0\n"},
        {"separator lines go, plugin headers stay",
         "[INFO] " + dashes + "\n[INFO] -------< org.acme:shop >-------\n",
         "[INFO] -------< org.acme:shop >-------\n"},
        {"other lines are copied with a line end", "plain\r\nlast", "plain\nlast\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driven(c.text), c.expected);
    }
}

TEST(MavenCompaction, DownloadAddressesBecomeReferences) {
    DictionaryManager manager;
    // A single download is below the fold threshold, so the line is rewritten with its address
    // instead of being counted away.
    const std::string line =
        "Downloaded from central: https://repo.example.org/maven2/org/acme/util/1.0/util-1.0.jar (12 kB at 50 kB/s)";
    const std::string out = driven(line + "\n", {}, &manager);
    // The address runs to the end of the line, so its last "/" is the one inside the size note.
    EXPECT_EQ(out, "Downloading $P1/s)\n");
    // The entry holds everything before that last "/", so putting it in place of "$P1" in the
    // output gives the full address and size note back.
    EXPECT_EQ(manager.path_entries().find("$P1"),
              "https://repo.example.org/maven2/org/acme/util/1.0/util-1.0.jar (12 kB at 50 kB");
}

TEST(MavenCompaction, SwitchesTurnTheirRulesOff) {
    const std::string downloads = repeated_lines("Downloading from central: https://repo.example.org/m2/a.pom", 3);
    const std::string javadoc = repeated_lines("[2024-01-15T10:30:00.123Z] Generating /site/a.html...", 4);
    // Turning off download folding also turns off the rewriting: the lines keep their "from
    // central:" part.
    EXPECT_EQ(driven(downloads, {.fold_javadoc = true, .fold_downloads = false}), downloads);
    EXPECT_EQ(driven(javadoc, {.fold_javadoc = false, .fold_downloads = true}), javadoc);
    // The two switches are independent, so Javadoc still folds while downloads are left alone.
    EXPECT_EQ(driven(javadoc, {.fold_javadoc = true, .fold_downloads = false}),
              "[JAVADOC] Generating HTML documentation (4 lines suppressed)\n");
}

// ---- Build summary and error signal -------------------------------------------------------------

TEST(MavenSummary, ReadsTheLastCountsOfTheWholeLog) {
    // Every part of the summary has its own source line here: classes from "Compiling", tests from
    // the totals after "Results:", and the time from "Total time:", whose extra blank is dropped.
    const std::string log = "[INFO] Compiling 12 source files to target/classes\n"
                            "[INFO] Results:\n"
                            "[INFO] Tests run: 5, Failures: 1, Errors: 0, Skipped: 0\n"
                            "[INFO] BUILD SUCCESS\n"
                            "[INFO] Total time:  3.456 s\n";
    EXPECT_EQ(extract_build_summary(log), "[MAVEN] BUILD SUCCESS: 12 classes compiled, 5 tests (1 failed) (3.456 s)\n");
    // Without the compiling line there is no class count, and the text after the result starts
    // with a comma instead of a colon.
    EXPECT_EQ(extract_build_summary(log.substr(log.find('\n') + 1)),
              "[MAVEN] BUILD SUCCESS, 5 tests (1 failed) (3.456 s)\n");
    EXPECT_EQ(extract_build_summary("[WARNING] 3 warnings\n[INFO] BUILD FAILURE\n"), "[MAVEN] BUILD FAILURE, 3 warnings\n");
    // Totals before "Results:" do not count; neither does a log without a build result.
    EXPECT_EQ(extract_build_summary("[INFO] Tests run: 5, Failures: 1, Errors: 0, Skipped: 0\n[INFO] Results:\n"
                                    "[INFO] BUILD SUCCESS\n"),
              "[MAVEN] BUILD SUCCESS\n");
    // The build result is what makes a summary; class counts and a time alone give none.
    EXPECT_EQ(extract_build_summary("[INFO] Compiling 3 source files\n[INFO] Total time: 1 s\n"), std::nullopt);
    // A count beyond 32 bits reads as 0 tests.
    EXPECT_EQ(extract_build_summary("Results:\n[INFO] Tests run: 99999999999, Failures: 1, Errors: 0, Skipped: 0\n"
                                    "BUILD SUCCESS\n"),
              "[MAVEN] BUILD SUCCESS\n");
}

// Sources that javac was given are no classes compiled when the compile failed.
TEST(MavenSummary, AFailedCompileCountsNoClassesCompiled) {
    // Two sources are announced here, so a case that wrongly counts them would show "2 classes
    // compiled".
    const std::string compiling = "[INFO] Compiling 2 source files with javac [debug target 17] to target/classes\n";
    const std::string tail = "[INFO] BUILD FAILURE\n[INFO] Total time:  0.835 s\n";
    // A compile error cancels the sources announced before it but not those after it, which is why
    // the later module still reports 5 classes. In the second case the failure is reported only
    // after the build result and the time, so the summary cannot be settled until the log has been
    // read to its end. Failed tests leave the class count alone, because the compile itself
    // passed.
    const std::vector<CompactCase> cases = {
        {"the compile error section", compiling + "[ERROR] COMPILATION ERROR : \n[INFO] 1 error\n" + tail,
         "[MAVEN] BUILD FAILURE (0.835 s)\n"},
        {"the goal's failure", compiling + tail + "[ERROR] Failed to execute goal compile (default-compile): Compilation failure\n",
         "[MAVEN] BUILD FAILURE (0.835 s)\n"},
        {"a later module's compile", compiling + "[ERROR] COMPILATION ERROR : \n[INFO] Compiling 5 source files\n" + tail,
         "[MAVEN] BUILD FAILURE: 5 classes compiled (0.835 s)\n"},
        {"a compile that passed, then failed tests", compiling + "[INFO] Results:\n"
         "[INFO] Tests run: 3, Failures: 1, Errors: 0, Skipped: 0\n" + tail,
         "[MAVEN] BUILD FAILURE: 2 classes compiled, 3 tests (1 failed) (0.835 s)\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(extract_build_summary(c.text), c.expected) << c.name;
}

// When folding removes every error word of the input, the plugin appends the first such line after
// the summary, separated by a blank line. The word only has to occur somewhere in a line: here it
// is part of the path "error_prone", and the build itself succeeded.
TEST(MavenCompaction, AFailedBuildWhoseErrorWordsWereDroppedStillShowsOne) {
    const MavenPlugin plugin;
    // The only error words stand in download lines, which the fold drops.
    const std::string log = padded(repeated_lines("Downloading from central: https://repo.example.org/m2/error_prone/a.pom", 3) +
                                   "[INFO] BUILD SUCCESS\n");
    // The three download lines alone are 216 bytes, so no padding is added and the whole log is
    // folded download lines plus the build result.
    const std::string out = compress_to_text(plugin, log);
    EXPECT_TRUE(out.ends_with("[MAVEN] BUILD SUCCESS\n\nDownloading from central: https://repo.example.org/m2/error_prone/a.pom"))
        << out;
    // The appended signal has to be a line from the log, not a made-up count of errors.
    EXPECT_EQ(out.find("Errors: 0"), std::string::npos);
}

TEST(MavenCompaction, ALogThatWouldGrowComesBackUnchanged) {
    const MavenPlugin plugin;
    // Only a summary would be added: the guard returns the input, which keeps its error word.
    const std::string log = padded("[ERROR] something broke\n") + "[INFO] BUILD FAILURE";
    EXPECT_EQ(compress_to_text(plugin, log), log);
}

// ---- Javac blocks -------------------------------------------------------------------------------

BlockRuleResult run_rule(BlockRuleResult (*rule)(const std::vector<std::string_view>&, std::size_t),
                         const std::string& text) {
    // The lines are views into the text, which has to outlive the call to the rule.
    const std::vector<std::string_view> lines = split_lines(text);
    return rule(lines, 0);
}

TEST(MavenJavacBlocks, WarningsFoldByMessageInOrderOfFirstAppearance) {
    // Both "unchecked call" warnings share one record, which shows the first location, A.java, and
    // counts the other as 1 similar. The explanation, the "[INFO]" count, the blank line and the
    // warning without a location are taken by the block but leave no text.
    const std::string block = "[WARNING] /src/A.java:[10,5] unchecked call\n"
                              "  explanation of the call\n"
                              "[WARNING] /src/C.java:[7,2] deprecated API\n"
                              "[WARNING] /src/B.java:[3,1] unchecked call\n"
                              "[INFO] 3 warnings\n"
                              "\n"
                              "[WARNING] no location here\n"
                              "[WARNING] 3 warnings\n";
    const BlockRuleResult result = run_rule(compress_javac_warnings, block);
    EXPECT_EQ(result.text,
              "[JAVAC] Warning: unchecked call in /src/A.java:10:5 (1 similar warnings suppressed)\n"
              "[JAVAC] Warning: deprecated API in /src/C.java:7:2\n");
    EXPECT_EQ(result.taken, 7u);  // the count line ends the block and stays for the driver
    // Without any located warning the block takes nothing.
    EXPECT_EQ(run_rule(compress_javac_warnings, "[WARNING] /src/A.java:[10] x\n[INFO] y\n").taken, 0u);
    // javac indents its explanation by two blanks: a line indented further is another text's.
    EXPECT_EQ(run_rule(compress_javac_warnings, "[WARNING] /A.java:[1,2] w\n    \"key\": \"value\",\n").taken, 1u);
    // Line numbers beyond 32 bits stay as they are in warnings.
    EXPECT_EQ(run_rule(compress_javac_warnings, "[WARNING] /A.java:[4294967296,1] w\n").text,
              "[JAVAC] Warning: w in /A.java:4294967296:1\n");
}

TEST(MavenJavacBlocks, ErrorsBecomeRecordsWithTheirExplanation) {
    // Explanation lines are joined to one, separated by a single blank, with the indentation of
    // the first kept. A line number of 2147483648 is one more than a signed 32-bit integer holds,
    // so it is written as 0, whereas warnings copy their numbers as text. An error without a
    // location is copied without its carriage return.
    const std::string block = "[ERROR] C:\\src\\App.java:[12,8] cannot find symbol\n"
                              "  symbol:   class Foo\n"
                              "  location: class App\n"
                              "[INFO] 1 error\n"
                              "[ERROR] Failed to execute goal compile\r\n"
                              "[ERROR] /src/B.java:[2147483648,99999999999] too far\n"
                              "[ERROR] COMPILATION ERROR : \n";
    const BlockRuleResult result = run_rule(compress_javac_errors, block);
    EXPECT_EQ(result.text,
              "[JAVAC] Error: cannot find symbol in C:\\src\\App.java:12:8\n"
              "  symbol:   class Foo location: class App\n"
              "[INFO] 1 error\n"
              "[ERROR] Failed to execute goal compile\n"
              "[JAVAC] Error: too far in /src/B.java:0:0\n");
    // The "COMPILATION ERROR" line ends the block and is not taken, so six of the seven lines are.
    EXPECT_EQ(result.taken, 6u);
    // An opening "[" after a file name is not enough for a location, and a block has to start with
    // a located error.
    EXPECT_EQ(run_rule(compress_javac_errors, "[ERROR] COMPILATION ERROR : x.java:[\n").taken, 0u);
}

// javac's count of its errors and warnings stays with the errors; other "[INFO]" lines go.
TEST(MavenJavacBlocks, JavacsCountLineStays) {
    const std::string error = "[ERROR] /src/A.java:[1,2] incompatible types\n";
    // A count line is a plain number followed by "error", "errors", "warning" or "warnings", with
    // nothing but blanks after it. A sign, a further word or a word before the number makes it an
    // ordinary "[INFO]" line.
    const struct {
        const char* line;
        bool stays;
    } cases[] = {
        {"[INFO] 1 error", true},       {"[INFO] 3 errors ", true},         {"[INFO] 2 warnings", true},
        {"[INFO] 1 warning", true},     {"[INFO] 3 errors found", false},   {"[INFO] errors: 3", false},
        {"[INFO] -1 error", false},     {"[INFO] Compiling 3 errors", false}, {"[INFO]  T E S T S", false},
    };
    for (const auto& c : cases) {
        // A count line is kept exactly as written, so the trailing blank of "[INFO] 3 errors " has
        // to show up in the output too.
        const std::string kept = c.stays ? std::string(c.line) + "\n" : "";
        EXPECT_EQ(run_rule(compress_javac_errors, error + c.line + "\n").text,
                  "[JAVAC] Error: incompatible types in /src/A.java:1:2\n" + kept)
            << c.line;
    }
}

TEST(MavenTestSection, TotalsAndFailedTests) {
    const std::vector<std::string_view> no_lines;
    // In the failure list case the totals of 4 replace those of 1, while the totals of 9 come
    // after the closing "[INFO]" line and are ignored. Repeats are found by comparing the text as
    // it will be written: the entry that keeps its "[ERROR]" prefix and the one stripped of
    // "[INFO][INFO]" differ and both appear, while the exact repeat is dropped. The "<<< FAILURE!"
    // mark is cut off along with the blanks before it.
    const std::vector<CompactCase> cases = {
        {"a passing section",
         "[INFO]  T E S T S\n[INFO] Running AppTest\n[INFO] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n",
         "[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"},
        {"a failure list, each entry once; the last totals before the list closes win",
         "[INFO]  T E S T S\n"
         "[ERROR] testAdd(AppTest)  Time elapsed: 0.01 s  <<< FAILURE!\n"
         "[INFO] Results:\n"
         "[ERROR] Failures: \n"
         "[ERROR]   AppTest.testAdd:20 expected:<2> but was:<3>\n"
         "[INFO][INFO] AppTest.testAdd:20 expected:<2> but was:<3>\n"
         "[ERROR]   AppTest.testAdd:20 expected:<2> but was:<3>\n"
         "[INFO] Tests run: 1, Failures: 1, Errors: 0, Skipped: 0\n"
         "[INFO] Tests run: 4, Failures: 1, Errors: 0, Skipped: 0\n"
         "[INFO] \n"
         "[INFO] Tests run: 9, Failures: 9, Errors: 0, Skipped: 0\n",
         "[JUNIT] Tests run: 4, Failures: 1, Errors: 0, Skipped: 0\n"
         "[JUNIT] Failed tests: [ERROR] testAdd(AppTest)  Time elapsed: 0.01 s, "
         "[ERROR]   AppTest.testAdd:20 expected:<2> but was:<3>, AppTest.testAdd:20 expected:<2> but was:<3>\n"},
        {"totals only on error lines count no test", "[INFO]  T E S T S\n[ERROR] Tests run: 3, Failures: 1, Errors: 0, Skipped: 0\n",
         ""},
        {"totals of zero tests", "[INFO]  T E S T S\n[INFO] Tests run: 0, Failures: 0, Errors: 0, Skipped: 0\n", ""},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lines stay in a named variable because the sections object is built on them and used
        // afterwards.
        const std::vector<std::string_view> lines = split_lines(c.text);
        SurefireSections sections(lines);
        const BlockRuleResult result = sections.compress(0);
        EXPECT_EQ(result.text, c.expected);
        // A section without any tests has to take no lines, so that the driver still sees them.
        EXPECT_EQ(result.taken > 0, !c.expected.empty());
    }
}

TEST(MavenTestSection, TheSectionTakesTheBuildTailAndLaterSections) {
    const std::string log = "[INFO]  T E S T S\n"
                            "[INFO] Tests run: 2, Failures: 0, Errors: 0, Skipped: 0\n"
                            "[INFO] BUILD SUCCESS\n"
                            "[INFO] Total time: 1 s\n"
                            "after the build\n";
    const std::vector<std::string_view> lines = split_lines(log);
    SurefireSections sections(lines);
    // The four lines are the header, the totals, the build result and the time; the line after the
    // time stays for the driver.
    EXPECT_EQ(sections.compress(0).taken, 4u);
    // A closing line ends the failure list and the section; lines after it are only looked at,
    // until a later section header takes them along.
    const std::string two = "[INFO]  T E S T S\n[INFO] Failures:\n[INFO] \nplain text\n[INFO]  T E S T S\n"
                            "[INFO] Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\nplain end\n";
    const std::vector<std::string_view> two_lines = split_lines(two);
    SurefireSections two_sections(two_lines);
    // The second header pulls in the plain text before it, so everything up to the second
    // section's totals is taken and only "plain end" is left.
    EXPECT_EQ(two_sections.compress(0).taken, 6u);
}

TEST(MavenTestSection, TheDriverGoesOnAfterASectionWithoutTests) {
    const std::string log = "[INFO]  T E S T S\n[INFO] -----\n[ERROR] Tests run: 3, Failures: 1, Errors: 0, Skipped: 0\n";
    // The rule takes nothing, so the driver copies the header and moves on by one line. The
    // separator then goes by the driver's own rule, and the totals on the error line survive.
    EXPECT_EQ(driven(log), "[INFO]  T E S T S\n[ERROR] Tests run: 3, Failures: 1, Errors: 0, Skipped: 0\n");
}

// ---- Fixtures and the default plugins -----------------------------------------------------------

TEST(MavenPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("maven", 210, typeid(MavenPlugin));
}

TEST(MavenPlugin, TheDispatcherGivesEachMavenFixtureToIt) {
    // Plain javac output is no Maven log: the maven plugin does not claim it; paths are not its main
    // content, and its "file:line: error:" lines earn the compiler log plugin.
    testing_support::expect_fixtures_dispatched_to(
        "maven", "maven", {{"javac_errors.log", "gcc_log"}, {"javac_warnings.log", "gcc_log"}});
}

TEST(MavenPlugin, FixturesKeepTheirErrorsAndSummaries) {
    const MavenPlugin plugin;
    // This fixture has its location, its message and the joined explanation checked as one piece,
    // so a record split over more lines would fail.
    const std::string compile = compress_to_text(plugin, read_fixture("maven/compile_errors.log"));
    EXPECT_NE(compile.find("[JAVAC] Error: cannot find symbol in /tmp/shop/src/main/java/org/acme/shop/Cart.java:19:33\n"
                           "  symbol:   variable rate location: class org.acme.shop.Cart\n"),
              std::string::npos)
        << compile;
    // Only the start of the time note is checked here, so the fixture's build time is not fixed by
    // this line.
    EXPECT_NE(compile.find("\n[MAVEN] BUILD FAILURE ("), std::string::npos) << compile;
    // Two sources given to javac, one error: nothing compiled, and javac's count stays.
    const std::string two = compress_to_text(plugin, read_fixture("maven/compile_error_two_files.log"));
    EXPECT_NE(two.find("[JAVAC] Error: incompatible types: java.lang.String cannot be converted to int in "
                       "/tmp/shop/src/main/java/org/acme/shop/Cart.java:18:16\n[INFO] 1 error\n"),
              std::string::npos)
        << two;
    // The result is followed directly by the time, so neither of the two sources is reported as a
    // compiled class.
    EXPECT_TRUE(two.ends_with("\n[MAVEN] BUILD FAILURE (1.055 s)\n")) << two;
    const std::string success = compress_to_text(plugin, read_fixture("maven/build_success.log"));
    EXPECT_NE(success.find("[JUNIT] Tests run: 3, Failures: 0, Errors: 0, Skipped: 0\n"), std::string::npos) << success;
    const std::string tree = compress_to_text(plugin, read_fixture("maven/dependency_downloads.log"));
    // Counts the download lines of the fixture, so changing the fixture can change this number.
    EXPECT_NE(tree.find("[MAVEN] Resolving 6 dependencies (details suppressed)\n"), std::string::npos) << tree;
}

// ---- Hostile input ------------------------------------------------------------------------------

// Logs of 10^5 lines compact in linear time.
TEST(MavenHostileInput, LargeInputsStayLinear) {
    // The texts are built anew for each size, so that the run time can be compared between sizes.
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const std::size_t lines = scale(100000);
        std::string distinct_warnings;
        // Both the line number and the message contain i, so no two warnings share a message and
        // the grouping gets as many groups as there are lines.
        for (std::size_t i = 0; i < lines; ++i) distinct_warnings += fmt::format("[WARNING] /src/A.java:[{},1] warning {}\n", i, i);
        std::string alternating_sections;
        // Each header opens a section that never reaches any totals, so a rule that searched ahead
        // anew from every header would take quadratic time.
        for (std::size_t i = 0; i < lines / 2; ++i) alternating_sections += "[INFO]  T E S T S\n[ERROR] Errors:\n";
        // Several texts stop just short of a fold, with two downloads or three Javadoc lines per
        // run, so that the lines are collected and then written out after all. Their repeat counts
        // are divided by the number of lines in one piece, which keeps the totals comparable.
        return {
            {"downloads", repeated_lines("Downloading from central: https://repo.example.org/m2/a.pom", lines)},
            {"two downloads per run", repeated_lines("Downloading from c: https://r.example.org/a\nDownloading from c: https://r.example.org/b\n[INFO] x\n[WARNING] w", lines / 4)},
            {"distinct javac warnings", distinct_warnings},
            {"warnings without a location", repeated_lines("[WARNING] /src/A.java:[10] no column", lines)},
            {"test headers without totals", repeated_lines("[INFO]  T E S T S", lines)},
            {"test headers collecting failure lists", alternating_sections},
            {"one failed test many times", "[INFO]  T E S T S\n[INFO] Tests run: 1, Failures: 1, Errors: 0, Skipped: 0\n" +
                                               repeated_lines("[ERROR] test(AppTest)  <<< FAILURE!", lines)},
            {"javadoc runs of three", repeated_lines("[2024-01-15T10:30:00.123Z] Generating /a.html...\n"
                                               "[2024-01-15T10:30:00.123Z] Generating /a.html...\n"
                                               "[2024-01-15T10:30:00.123Z] Generating /a.html...\nx", lines / 4)},
            {"invalid UTF-8", repeated_lines("[WARNING] /src/\xff\xfe.java:[1,2] \xc3( odd\n[INFO]  T E S T S \xe2\x82", lines / 2)},
        };
    };
    const MavenPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        // A new dictionary for each text keeps entries from piling up from one run to the next.
        DictionaryManager manager;
        // The answer does not matter here; the call is made so that its time is measured too.
        plugin.can_handle(make_slice(text));
        const std::string out = compress_to_text(plugin, text, &manager);
        // The bound leaves a fixed allowance of 200 bytes over the input, however long the log is,
        // so output that grows with the number of lines fails.
        EXPECT_LE(out.size(), text.size() + 200);
    });
}

}  // namespace
}  // namespace brevora

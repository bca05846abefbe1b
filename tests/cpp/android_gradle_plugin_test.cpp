/*
 * Checks the exact text that the Gradle log passes, and the plugin built on them, give for small
 * logs. The passes are called directly first, so that their thresholds and line ends show; later
 * tests go through the plugin, which returns the input where a fold would be longer. The last
 * tests cover the plugin's registry slot, the dispatcher's choice, digests of fixture logs and
 * running time on large input. Logs come from the `warning` and `tasks` builders, from literals or
 * from fixtures, and the tests share no variables, so each can be changed alone.
 */
#include "plugins/android_gradle_plugin/android_gradle_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/text_utils.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/android_gradle_plugin/android_passes.hpp"
#include "plugins/android_gradle_plugin/gradle_digest.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;
using testing_support::read_fixture;

// Gives one line with its line feed, so that calls can be joined into runs: package "com.a", type
// "string" and name "x" give "com.a:string/x" in the middle.
std::string warning(std::string_view package, std::string_view type, std::string_view name) {
    return fmt::format("warn: removing resource {}:{}/{} without default value.\n", package, type, name);
}

TEST(AndroidGradleDetection, ThreeWordsInExactCaseAlwaysAt08) {
    // A word counts in its exact case: "built with gradle 8" matches, while "Gradle 8.5" and
    // "ANDROID" do not.
    const std::vector<testing_support::ClaimCase> cases = {
        {"> Task :app:build", true}, {"built with gradle 8", true}, {"android sdk", true},
        {"Gradle 8.5", false},       {"ANDROID", false},            {"", false},
    };
    for (const auto& c : cases) {
        const auto [matched, confidence] = AndroidGradlePlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matches) << c.text;
        // The confidence is 0.8 for rejected texts too, even the empty one, so a caller has to go
        // by the flag and not by the number.
        EXPECT_FLOAT_EQ(confidence, 0.8f);
    }
}

// Six neighbouring warnings of one package fold into a line with the first name, the last name and
// the total; a shorter run is copied.
TEST(AndroidGradlePasses, ResourceWarningsFoldPerPackage) {
    std::string six;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) six += warning("com.example.app", "string", name);
    // Cutting off the first line leaves b to f, one warning short of a fold.
    std::string five = six.substr(six.find('\n') + 1);
    std::string alternating;
    // Six warnings in total, but each run of one package is a single line; a count kept over the
    // whole text instead of per run would fail here.
    for (int i = 0; i < 6; ++i) alternating += warning(i % 2 == 0 ? "com.a" : "com.b", "string", "x");
    // The names s, d, c, t, u, v come under three types in one package and still make a run of
    // six, so the fold shows s, v and total 6.
    std::string mixed_types = warning("com.example.app", "string", "s") + warning("com.example.app", "drawable", "d") +
                              warning("com.example.app", "color", "c") + repeated_lines("x", 0) +
                              warning("com.example.app", "string", "t") + warning("com.example.app", "string", "u") +
                              warning("com.example.app", "color", "v");
    // The pass ends each line it copies with a plain line feed, so "a\r\nb" gains a final one. A
    // fold replaces its lines whole: the two spaces before the first warning go with them.
    const std::vector<CompactCase> cases = {
        {"six of one package",
         six, "[RES_WARN_AGG: warn removing resource without default value; com.example.app: [a, ..., f] (total 6)]\n"},
        {"five stay", five, five},
        {"alternating packages stay", alternating, alternating},
        {"types do not split a run", mixed_types,
         "[RES_WARN_AGG: warn removing resource without default value; com.example.app: [s, ..., v] (total 6)]\n"},
        {"other lines get a line end", "a\r\nb", "a\nb\n"},
        {"the warning may stand anywhere in its line", "  " + six,
         "[RES_WARN_AGG: warn removing resource without default value; com.example.app: [a, ..., f] (total 6)]\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aggregate_resource_warnings(c.text), c.expected);
    }
}

TEST(AndroidGradlePasses, EnvironmentDumpsFoldFromNineLines) {
    std::string ten;
    // The letter prints as a character, but `name - 'A' + 1` is an int and prints as a number,
    // giving A=1 up to J=10.
    for (char name = 'A'; name <= 'J'; ++name) ten += fmt::format("{}={}\n", name, name - 'A' + 1);
    // Ten variables, three of them key ones, placed first, in the middle and last; the fold names
    // these three in the order they stand.
    const std::string named = "JOB_NAME=app\nA=1\nB=2\nWORKSPACE=/w\nC=3\nD=4\nE=5\nF=6\nG=7\nBUILD_NUMBER=9\n";
    // Eight lines are copied and nine fold, and an empty value as in "A_1=" still counts. In the
    // case of broken runs, 5 + 4 + 4 = 13 variables would be enough together, but no single run
    // reaches nine.
    const std::vector<CompactCase> cases = {
        {"a whole text of variables lists them all", ten,
         "[ENV_BLOCK: 10 vars (key_info: A=1, B=2, C=3, D=4, E=5, F=6, G=7, H=8, I=9, J=10)]\n"},
        {"after another line only the key variables", "env:\n" + named,
         "env:\n[ENV_BLOCK: 10 vars (key_info: JOB_NAME=app, WORKSPACE=/w, BUILD_NUMBER=9)]\n"},
        {"no key variable", "env:\n" + ten, "env:\n[ENV_BLOCK: 10 vars (key_info: )]\n"},
        {"eight are copied", repeated_lines("A_1=x", 8) + "end\n", repeated_lines("A_1=x", 8) + "end\n"},
        {"nine fold", "start\n" + repeated_lines("A_1=", 9), "start\n[ENV_BLOCK: 9 vars (key_info: )]\n"},
        {"lower case and export break runs", repeated_lines("A=1", 5) + "Path=/usr/bin\n" + repeated_lines("B=2", 4) +
                                                 "export FOO=1\n" + repeated_lines("C=3", 4),
         repeated_lines("A=1", 5) + "Path=/usr/bin\n" + repeated_lines("B=2", 4) + "export FOO=1\n" + repeated_lines("C=3", 4)},
        {"empty", "", ""},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fold_env_block(c.text), c.expected);
    }
}

// Each outcome carries its own leading space, and "" makes a task that simply ran. Numbering
// starts at step0 in each call, so a case can append a literal line that names a task from the
// list again.
std::string tasks(std::initializer_list<const char*> outcomes) {
    std::string text;
    int i = 0;
    for (const char* outcome : outcomes) text += fmt::format("> Task :app:step{}{}\n", i++, outcome);
    return text;
}

TEST(GradleDigest, SummaryContextFailuresAndDiagnostics) {
    // One task for each outcome except two up to date, so the counts add up: 1 executed + 2 + 1 +
    // 1 + 1 failed = 6. A failed task is not counted as executed.
    const std::string six = tasks({" UP-TO-DATE", " UP-TO-DATE", " FROM-CACHE", " NO-SOURCE", " FAILED", ""});
    // With an actionable line, `tasks` is the sum of that line's counts, not the number it opens
    // with: "6 actionable tasks: done" gives 0. The sum stops at 18446744073709551615, where
    // adding 2 would otherwise wrap round to 1. Without such a line, `tasks` counts task lines, so
    // step3 failing twice gives tasks=6 but failed=2.
    const std::vector<CompactCase> cases = {
        {"counts by outcome", six,
         "> Task :app:step0 UP-TO-DATE\n[GRADLE] tasks=6 executed=1 up_to_date=2 from_cache=1 no_source=1 failed=1\n"
         "> Task :app:step4 FAILED"},
        {"the actionable line replaces four counts and goes into the summary",
         "$ ./gradlew build\n" + six + "BUILD SUCCESSFUL in 4s\n12 actionable tasks: 3 executed, 9 up-to-date\n",
         "$ ./gradlew build\n[GRADLE] tasks=12 executed=3 up_to_date=9 no_source=1 failed=1\n> Task :app:step4 FAILED\n"
         "BUILD SUCCESSFUL in 4s"},
        {"counts whose sum passes the largest number give the largest number",
         six + "1 actionable tasks: 18446744073709551615 executed, 2 up-to-date\n",
         "> Task :app:step0 UP-TO-DATE\n[GRADLE] tasks=18446744073709551615 executed=18446744073709551615 up_to_date=2 "
         "no_source=1 failed=1\n> Task :app:step4 FAILED"},
        {"an actionable line without counts zeroes them and stays", six + "6 actionable tasks: done\n",
         "> Task :app:step0 UP-TO-DATE\n[GRADLE] tasks=0 executed=0 no_source=1 failed=1\n> Task :app:step4 FAILED\n"
         "6 actionable tasks: done"},
        {"downloads are counted and dropped",
         "$ ./gradlew build\n" + repeated_lines("Download https://repo.example.org/m2/a.pom", 20) + tasks({"", "", "", "", ""}),
         "$ ./gradlew build\n[GRADLE] tasks=5 executed=5\n[GRADLE] downloads=20"},
        {"a failed task twice is listed once", tasks({"", "", "", " FAILED", " FAILED"}) + "> Task :app:step3 FAILED\n",
         "> Task :app:step0\n[GRADLE] tasks=6 executed=3 failed=2\n> Task :app:step3 FAILED\n> Task :app:step4 FAILED"},
        {"Gradle's notices and advice go",
         "Starting a Gradle Daemon (subsequent builds will be faster)\n$ ./gradlew check\n"
         "Configuration on demand is an incubating feature.\n" + tasks({"", "", "", "", " FAILED"}) +
             "\n* Try:\n> Run with --stacktrace option to get the stack trace.\n"
             "Run with --stacktrace option to get the stack trace. Run with --info or --debug option to get more log "
             "output. Run with --scan to get full insights.\n\n* Get more help at https://help.gradle.org\n\nBUILD FAILED in 3s\n",
         "Starting a Gradle Daemon (subsequent builds will be faster)\n$ ./gradlew check\n"
         "[GRADLE] tasks=5 executed=4 failed=1\n> Task :app:step4 FAILED\nBUILD FAILED in 3s"},
    };    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A digest ends without a line feed, unlike the output of the two passes tested above.
        EXPECT_EQ(optimize_generic_gradle(c.text), c.expected);
    }
    // Four task lines, or a digest longer than the log: the log itself, byte for byte.
    const std::string four = "start\r\n" + tasks({"", "", "", ""}) + "BUILD SUCCESSFUL";
    EXPECT_EQ(optimize_generic_gradle(four), four);
    // Five task lines are enough for a digest, but each failed task would be listed again beside a
    // summary line, which takes more than these 85 bytes.
    const std::string failures = "> Task :a FAILED\n> Task :b FAILED\n> Task :c FAILED\n> Task :d FAILED\n> Task :e FAILED\n";
    EXPECT_EQ(optimize_generic_gradle(failures), failures);
}

// Only Gradle's own lines in its own forms go: every other line, between the task lines or after
// them, stays as written, where it stood.
TEST(GradleDigest, OtherLinesStayInTheirPlaces) {
    const std::string five = tasks({"", "", "", "", ""});
    // The first task line is split from the other four so that a case can put foreign lines
    // between them; the digest keeps the log's first line at its head.
    const std::string first = five.substr(0, five.find('\n') + 1);
    const std::string rest = five.substr(first.size());
    const std::string summary = "[GRADLE] tasks=5 executed=5\n";
    const std::vector<CompactCase> cases = {
        {"a sanitizer's report between and after the tasks",
         first + "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n    #0 0x4f in copy_name /src/a.c:7\n" + rest +
             "    #1 0x51 in main /src/a.c:12\nSUMMARY: AddressSanitizer: heap-buffer-overflow\n",
         "> Task :app:step0\n" + summary +
             "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n    #0 0x4f in copy_name /src/a.c:7\n"
             "    #1 0x51 in main /src/a.c:12\nSUMMARY: AddressSanitizer: heap-buffer-overflow"},
        {"chatter and repeated lines stay, each in its place",
         five + "Configuration cache entry stored.\nwarning: unchecked cast\nwarning: unchecked cast\n",
         "> Task :app:step0\n" + summary + "Configuration cache entry stored.\nwarning: unchecked cast\nwarning: unchecked cast"},
        {"lines that only open like Gradle's",
         five + "> Task :app:build took 3s\n  > Task :app:lint\n> Task app\nDownload complete\nDownload https://a.test/x.pom 3 kB\n"
                "> Run with care\n> \n* Try: again\n3 actionable tasks: 3 executed; see above\n",
         // The actionable line still gives the counts, as any line holding " actionable tasks:" does.
         "> Task :app:step0\n[GRADLE] tasks=3 executed=3\n"
         "> Task :app:build took 3s\n  > Task :app:lint\n> Task app\nDownload complete\nDownload https://a.test/x.pom 3 kB\n"
             "> Run with care\n> \n* Try: again\n3 actionable tasks: 3 executed; see above"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(optimize_generic_gradle(c.text), c.expected);
    }
}

// The lines under "* What went wrong:" state the failure; Gradle prints its causes behind "> ".
TEST(GradleDigest, KeepsWhatWentWrong) {
    const std::string build = tasks({"", "", "", "", "", " FAILED"}) + "\nFAILURE: Build failed with an exception.\n\n";
    // Five tasks ran and step5 failed. The failed task moves up under the summary, ahead of the
    // kept lines, and the blank lines of the log are gone.
    const std::string digest_head = "> Task :app:step0\n[GRADLE] tasks=6 executed=5 failed=1\n> Task :app:step5 FAILED\n"
                                    "FAILURE: Build failed with an exception.\n* What went wrong:\n";
    // The advice opens with "> " just as the causes do, so dropping lines by that prefix would
    // lose the causes. The result line after the advice must stay.
    const std::string try_section = "\n* Try:\n> Run with --stacktrace option to get the stack trace.\n\nBUILD FAILED in 3s\n";
    const std::vector<CompactCase> cases = {
        {"failing tests",
         build + "* What went wrong:\nExecution failed for task ':app:test'.\n"
                 "> There were failing tests. See the report at: file:///w/index.html\n" + try_section,
         digest_head + "Execution failed for task ':app:test'.\n"
                       "> There were failing tests. See the report at: file:///w/index.html\nBUILD FAILED in 3s"},
        {"nested causes",
         build + "* What went wrong:\nExecution failed for task ':app:compileJava'.\n"
                 "> Compilation failed; see the compiler error output for details.\n" + try_section,
         digest_head + "Execution failed for task ':app:compileJava'.\n"
                       "> Compilation failed; see the compiler error output for details.\nBUILD FAILED in 3s"},
        {"a cause without the task line",
         build + "* What went wrong:\nA problem occurred evaluating project ':app'.\n"
                 "> Could not find method implementaton() for arguments [x] on object of type Dependency.\n" +
             try_section,
         digest_head + "A problem occurred evaluating project ':app'.\n"
                       "> Could not find method implementaton() for arguments [x] on object of type Dependency.\n"
                       "BUILD FAILED in 3s"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(optimize_generic_gradle(c.text), c.expected);
        // The same log with CRLF must give the same digest: a carriage return may not stop a line
        // from being recognised, nor reach the output.
        EXPECT_EQ(optimize_generic_gradle(replace_all_literal(c.text, "\n", "\r\n")), c.expected);
    }
}

TEST(GradleDigest, ActionableSummaries) {
    const std::optional<ActionableTasks> counts = parse_actionable_summary("12 actionable tasks: 12 up-to-date");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->up_to_date, 12u);
    // One sum covers the three counts that the line does not name; they stay zero.
    EXPECT_EQ(counts->executed + counts->from_cache + counts->skipped, 0u);
    EXPECT_FALSE(parse_actionable_summary("BUILD SUCCESSFUL"));
    // Twenty nines pass the largest 64-bit number, so the whole line is refused. This differs from
    // a sum that grows too large, which is held at the maximum.
    EXPECT_FALSE(parse_actionable_summary("3 actionable tasks: 99999999999999999999 executed"));
    // An oversized count makes its line yield nothing; the next actionable line counts instead.
    const std::string log = tasks({"", "", "", "", ""}) + "3 actionable tasks: 99999999999999999999 executed\n"
                                                          "4 actionable tasks: 2 executed, 2 from cache\n";
    // The second line gives 2 + 2 = 4 in place of the five task lines. The line feed in the
    // pattern shows that no other count follows.
    EXPECT_NE(optimize_generic_gradle(log).find("[GRADLE] tasks=4 executed=2 from_cache=2\n"), std::string::npos);
}

TEST(AndroidGradlePlugin, LineEndsAndTheGuard) {
    const AndroidGradlePlugin plugin;
    // Ten lines "A=1" take 40 bytes, while an ENV_BLOCK line naming all ten takes 82, so the input
    // comes back. A text without a final line feed also gets none here, though the resource pass
    // alone would add one.
    const std::vector<CompactCase> cases = {
        {"empty", "", ""},
        {"unchanged with a final line feed", "gradle build\nok\n", "gradle build\nok\n"},
        {"unchanged without one", "gradle build\nok", "gradle build\nok"},
        {"CRLF becomes LF, which is shorter", "gradle build\r\nok\r\n", "gradle build\nok\n"},
        {"ten short variables listed in full would be longer", repeated_lines("A=1", 10), repeated_lines("A=1", 10)},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_to_text(plugin, c.text), c.expected);
    }
}

TEST(AndroidGradlePlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("android_gradle", 80, typeid(AndroidGradlePlugin));
}

TEST(AndroidGradlePlugin, TheDispatcherGivesFixturesToIt) {
    // The plugin's fixed 0.8 loses to the path plugin's 0.9 where the classifier prefers another
    // plugin, and a dump of NAME=value lines has the shape of an INI file. A failed test's
    // "java.lang.AssertionError at SalaryTest.java:15" gives the Java trace plugin its 0.9, which
    // wins the tie with the path plugin by priority.
    const std::map<std::string, std::string> others = {
        {"ci_env_dump.log", "toml_ini"},
        {"gradle_test_failure.log", "java_stack"},
        {"resource_warnings.log", "smart_path"},
    };
    // `others` maps a fixture's file name to the plugin expected to win it in place of this one.
    testing_support::expect_fixtures_dispatched_to("android_gradle", "android_gradle", others);
}

TEST(AndroidGradlePlugin, FixtureDigests) {
    // The plugin is called directly, so the environment dump and the resource warnings are
    // digested here although the dispatcher gives both to other plugins.
    const AndroidGradlePlugin plugin;
    const std::string build = compress_to_text(plugin, read_fixture("android_gradle/android_build_failure.log"));
    // 11 + 14 + 2 = 27: the total leaves out the no_source and failed counts, as it does when an
    // actionable line supplies the numbers.
    EXPECT_NE(build.find("[GRADLE] tasks=27 executed=11 up_to_date=14 from_cache=2 no_source=1 failed=1\n"
                         "> Task :app:testDebugUnitTest FAILED\n"),
              std::string::npos)
        << build;
    EXPECT_NE(build.find("Execution failed for task ':app:testDebugUnitTest'."), std::string::npos) << build;
    const std::string env = compress_to_text(plugin, read_fixture("android_gradle/ci_env_dump.log"));
    EXPECT_NE(env.find("[ENV_BLOCK: 15 vars (key_info: ANDROID_HOME=/opt/android-sdk, BUILD_NUMBER=418, "),
              std::string::npos)
        << env;
    const std::string resources = compress_to_text(plugin, read_fixture("android_gradle/resource_warnings.log"));
    EXPECT_NE(resources.find("org.acme.notes: [onboarding_title, ..., settings_export] (total 7)]"), std::string::npos)
        << resources;
}

TEST(AndroidGradleHostileInput, LargeInputsStayLinear) {
    // Each text takes its size from `scale`, so the same eight shapes can be built at whatever
    // size the check asks for.
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const std::size_t lines = scale(100000);
        std::string distinct;
        for (std::size_t i = 0; i < lines; ++i) distinct += fmt::format("warning: unchecked cast number {}\n", i);
        std::string resources;
        for (std::size_t i = 0; i < lines; ++i) resources += warning("com.example.app", "string", fmt::format("r{}", i));
        std::string failed;
        // Each task is a new failed one, so the list of distinct failures grows with the log;
        // searching it from the start for each line would take quadratic time.
        for (std::size_t i = 0; i < lines; ++i) failed += fmt::format("> Task :app:step{} FAILED\n", i);
        // One very long line repeats an advice sentence and then ends in "and more", so it looks
        // like pure advice until its very end.
        std::string advice = "> ";
        for (std::size_t i = 0; i < lines; ++i) advice += "Run with --scan to get full insights. ";
        // In the last text, \xff and \xfe are never valid in UTF-8, and \xc3 opens a two-byte
        // character that "(" cannot complete. The characters after the escapes must not be hex
        // digits, or the compiler would read them as part of the escape.
        return {
            {"distinct kept lines", tasks({"", "", "", "", ""}) + distinct},
            {"one kept line many times", tasks({"", "", "", "", ""}) + repeated_lines("warning: unchecked cast", lines)},
            {"task lines", repeated_lines("> Task :app:compile UP-TO-DATE", lines)},
            {"distinct failed tasks", failed},
            {"advice on one long line", tasks({"", "", "", "", ""}) + advice + "and more\n"},
            {"resource warnings", resources},
            {"environment", repeated_lines("JOB_NAME=a", lines)},
            {"invalid UTF-8", repeated_lines("> Task :\xff\xfe warn: removing resource \xc3(:x/y without default value.", lines)},
        };
    };
    const AndroidGradlePlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        // Whatever the text, the result may not be longer than the input, not even for the failed
        // tasks, whose digest would list them all.
        EXPECT_LE(compress_to_text(plugin, text).size(), text.size());
    });
}

}  // namespace
}  // namespace brevora

/*
 * Checks how SpringBootPlugin scores a text, rewrites its log and download lines, and masks text
 * for comparison. Sample lines go into the plugin through shared helpers, and the results are
 * compared with literal output or, in one test, with a regular expression that serves as the
 * reference. Compression runs both without and with a DictionaryManager: without one, names and
 * paths stay in clear, with one they become numbered references such as $PK1, $P1 and $M1. The
 * numbers depend on what a manager has already seen, so where a manager is shared the order of the
 * calls matters. The last tests cover the registry entry, dispatching of fixtures and large
 * malformed input.
 */
#include "plugins/spring_boot_plugin/spring_boot_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/regex.hpp"
#include "dispatch_test_support.hpp"
#include "plugin_bad_input_support.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;

// The sample lines carry no line feed of their own; each test appends one where it needs it, or
// leaves it out to test an unfinished last line.
const std::string kStarted = "2024-01-15 10:23:45.123  INFO 12345 --- [main] c.e.demo.DemoApplication : "
                             "Started DemoApplication in 2.5 seconds";
// The padded thread name and the two blanks before the colon are part of the test: the logger must
// be found behind runs of blanks, not just single ones.
const std::string kBean = "2024-01-15 10:23:44.655  INFO 12345 --- [           main] o.s.s.concurrent.ThreadPoolTaskExecutor  : "
                          "Initializing ExecutorService 'applicationTaskExecutor'";
// The parenthesis with size and speed ends the line. A case below appends " done" to it, and the
// line then no longer counts as a download line.
const std::string kDownload = "Downloaded from central: https://repo.maven.apache.org/maven2/org/x/1.0/x-1.0.pom (12 kB at 40 kB/s)";

// The expected scores fit a sum capped at 1.0: 0.6 for a download line, 0.4 for a logger line and
// 0.5 for the product text beside one of them. Product and logger give 0.9, while "Starting
// application" and a download would give 1.1 and end at 1.0. The product text alone claims
// nothing, and neither does a WARN line. In the last case the blank between time stamp and level
// is a line feed, which still counts.
TEST(SpringBootDetection, DownloadLoggerAndProductScores) {
    testing_support::expect_scores(SpringBootPlugin(), {
        // a download line
        {kDownload + "\n", true, 0.6f},
        // a logger line
        {kStarted + "\n", true, 0.4f},
        // Spring Boot with a logger line
        {" :: Spring Boot ::  (v2.7.18)\n" + kStarted + "\n", true, 0.9f},
        // Spring Boot with a download and a logger line
        {"Spring Boot\n" + kDownload + "\n" + kStarted + "\n", true, 1.0f},
        // Starting application with a download line
        {"Starting application\n" + kDownload + "\n", true, 1.0f},
        // Spring Boot alone
        {"Spring Boot is a framework\n", false, 0.0f},
        // a WARN line
        {"2024-01-15 10:23:44.913  WARN 1 --- [main] a.B : x\n", false, 0.0f},
        // a logger line across lines
        {"2024-01-15 10:23:45.123\nINFO 1 --- [main] a.B : x\n", true, 0.4f},
    });
}

// What compress writes for a text without and with a manager (references numbered from 1).
struct RewriteCase {
    // Shown by SCOPED_TRACE when a case fails, so it should tell the cases apart.
    const char* name;
    std::string text;
    std::string plain;
    std::string managed;
};

// The INFO and DEBUG lines lose time stamp, process id and thread and keep logger and message. A
// bean set-up line shrinks further, to the bean's name alone.
TEST(SpringBootCompaction, LoggerBeanAndDownloadLines) {
    const std::string warn = "2024-01-15 10:23:44.913  WARN 12345 --- [main] c.e.demo.DemoApplication : careful";
    const std::string error = "2024-01-15 10:23:44.913 ERROR 12345 --- [main] c.e.demo.DemoApplication : failed";
    const std::string trace = "2024-01-15 10:23:44.913 TRACE 12345 --- [main] c.e.demo.DemoApplication : detail";
    // In the managed column a reference replaces a name only where one is expected:
    // 'applicationTaskExecutor' becomes $M1, but the short 'cache' stays as it is. For a URL only
    // the part before the last slash is replaced, so the file name remains readable behind $P1.
    // The CRLF case also fixes the line ends: the carriage return goes, and an unfinished last
    // line gains a line feed.
    const std::vector<RewriteCase> cases = {
        {"an INFO line", kStarted + "\n", "c.e.demo.DemoApplication Started DemoApplication in 2.5 seconds\n",
         "$PK1 Started DemoApplication in 2.5 seconds\n"},
        {"a DEBUG line of Spring Boot 3", "2024-01-15T10:23:45.130+01:00 DEBUG 23456 --- [shop] [  main] a.b.Shop : Running\n",
         "a.b.Shop Running\n", "$PK1 Running\n"},
        {"a bean set-up", kBean + "\n", "  Init bean applicationTaskExecutor\n", "  Init bean $M1\n"},
        {"a short bean name stays in clear", "x INFO 1 --- [main] a.b.Config : Initializing Bean 'cache'\n", "  Init bean cache\n",
         "  Init bean cache\n"},
        {"WARN, ERROR and TRACE lines stay", warn + "\n" + error + "\n" + trace + "\n", warn + "\n" + error + "\n" + trace + "\n",
         warn + "\n" + error + "\n" + trace + "\n"},
        {"a download line keeps its size and speed", kDownload + "\n",
         "Downloaded from central https://repo.maven.apache.org/maven2/org/x/1.0/x-1.0.pom (12 kB at 40 kB/s)\n",
         "Downloaded from central $P1/x-1.0.pom (12 kB at 40 kB/s)\n"},
        {"a download line without them", "Downloading from my-repo:   https://example.org/repository/x.jar\n",
         "Downloading from my-repo https://example.org/repository/x.jar\n", "Downloading from my-repo $P1/x.jar\n"},
        {"text after the parenthesis: no download line", kDownload + " done\n", kDownload + " done\n", kDownload + " done\n"},
        {"CRLF and no final line feed", kStarted + "\r\nplain", "c.e.demo.DemoApplication Started DemoApplication in 2.5 seconds\nplain\n",
         "$PK1 Started DemoApplication in 2.5 seconds\nplain\n"},
        {"empty", "", "", ""},
    };
    const SpringBootPlugin plugin;
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_to_text(plugin, c.text), c.plain);
        // A new manager for each case restarts the numbering, which is why every managed text can
        // expect references numbered 1 whatever its place in the table.
        DictionaryManager manager;
        EXPECT_EQ(compress_to_text(plugin, c.text, &manager), c.managed);
    }
    // The logger of a bean line is registered all the same.
    DictionaryManager manager;
    compress_to_text(plugin, kBean, &manager);
    // The rewritten bean line shows no $PK reference, so the exported dictionary is where the
    // registration can be seen.
    EXPECT_EQ(export_dictionary(manager).packages.begin()->second, "o.s.s.concurrent.ThreadPoolTaskExecutor");
}

// The pattern is the reference here, and the plugin must pick the same logger and message even on
// lines with several candidates. Greedy groups take the last place that fits: "[main] a.B : see
// [z] x.Y : w" gives logger x.Y and message "w", not a.B. In the line with two INFO words the
// second has just one blank before "---" where the pattern needs two, so the level is the first
// INFO, yet the logger is still the last one, d.E.
TEST(SpringBootCompaction, LoggerAndMessageAsTheLoggerPatternGroupsThem) {
    const Regex pattern(R"((?m)^(?P<ts>.*)\s+(?P<level>INFO|DEBUG)\s+.*\s+---\s+\[.*\]\s+(?P<logger>[\w\.]+)\s+:\s+(?P<msg>.*)$)");
    const std::vector<std::string> lines = {
        kStarted,
        "t INFO 1 --- [main] a.B : see [z] x.Y : w",
        "t INFO 1 --- [main] a.B : message ] c.D : e",
        "t DEBUG INFO 1 --- [a] [b] x.y  :  spaced  ",
        "t INFO 1 --- [main] a.B :   ",
        "t INFO 1 --- [x] a --- [y] b.C : m INFO --- [z] d.E : n",
        "t INFO 1 --- [x] a.B : m ]] ] c : ]",
        "t\u00a0INFO\u2003 1 --- [\u00fc] \u00c4\u00d6.x\u2009:\u3000\u00fcn\u00efcode",
        "t INFO 1 --- [main] a.B :",
        "t INFO 1 --- [main] a.B : \xff",
    };
    const SpringBootPlugin plugin;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::optional<Captures> caps = pattern.captures(line);
        // A match always sets both groups, though the message can be empty: "a.B :   " gives "a.B
        // " because the blanks after the colon are not part of the message. With no blank after
        // the colon there is no match, and the line must come back unchanged.
        const std::string expected = caps ? fmt::format("{} {}\n", *caps->name("logger"), *caps->name("msg")) : line + "\n";
        EXPECT_EQ(compress_to_text(plugin, line), expected);
    }
}

// The three switches stand, in order, for the download rewrite, the logger rewrite and the package
// reference for the logger. Turning off the third still shortens the logger line but leaves the
// name in clear, and it does not touch the $P1 of the URL.
TEST(SpringBootCompaction, EachOptionSwitchesOneRewrite) {
    // Shared by all three calls: the third one meets a URL path the second has already registered
    // and must get $P1 again, not a new number.
    DictionaryManager manager;
    const std::string text = kDownload + "\n" + kStarted + "\n";
    EXPECT_EQ(compress_to_text(SpringBootPlugin({false, true, true}), text, &manager),
              kDownload + "\n$PK1 Started DemoApplication in 2.5 seconds\n");
    EXPECT_EQ(compress_to_text(SpringBootPlugin({true, false, true}), text, &manager),
              "Downloaded from central $P1/x-1.0.pom (12 kB at 40 kB/s)\n" + kStarted + "\n");
    EXPECT_EQ(compress_to_text(SpringBootPlugin({true, true, false}), text, &manager),
              "Downloaded from central $P1/x-1.0.pom (12 kB at 40 kB/s)\nc.e.demo.DemoApplication Started DemoApplication in 2.5 seconds\n");
}

// A context id is a run of lower-case hex digits between slashes; runs of 8 and 16 are masked, and
// one of 17 stays. A bracketed name needs more than one character, so "[a]" is kept.
TEST(SpringBootPlugin, NormalizeMasksThreadsAndContextIds) {
    const std::vector<CompactCase> cases = {
        {"a thread", "x [main-worker-1] y", "x [THREAD] y"},
        {"a context id", "GET /0a1b2c3d/health", "GET /[CTX]/health"},
        {"one character and upper case stay", "[a] /0A1B2C3D/", "[a] /0A1B2C3D/"},
        {"both", "[http-nio-8080-exec-1] /0123456789abcdef/ /0123456789abcdef0/", "[THREAD] /[CTX]/ /0123456789abcdef0/"},
    };
    const SpringBootPlugin plugin;
    for (const CompactCase& c : cases) EXPECT_EQ(plugin.normalize(c.text), c.expected) << c.name;
}

TEST(SpringBootPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("spring_boot", 115, typeid(SpringBootPlugin));
    // Decompression hands the text back byte for byte: with an empty dictionary the reference
    // stays, and so does the CRLF that compression would have changed.
    EXPECT_EQ(SpringBootPlugin().decompress("$PK1 x\r\n", Dictionary{}), "$PK1 x\r\n");
}

TEST(SpringBootPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("spring_boot", "spring_boot");
}

TEST(SpringBootHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    // Kept as an array so that sizeof knows its full length. Building a string from the bare
    // pointer would stop at the first NUL; the case below passes sizeof - 1, which drops just the
    // terminator.
    constexpr char kNulBytes[] = "x INFO \0 --- [\0] a.b : \0 Initializing Bean '\0";
    // Every length goes through scale, so the helper decides how large each input gets. The near
    // misses repeat pieces of a logger line that never complete one, and the 1 MB line has long
    // runs of blanks and of "(", inputs on which a backtracking search could take far more than
    // linear time.
    testing_support::expect_bad_inputs_handled(SpringBootPlugin(), [&](testing_support::Scale scale) -> std::vector<testing_support::BadInput> {
        return {
            {"logger lines", repeated_lines(kStarted, scale(kLines))},
            {"bean lines", repeated_lines(kBean, scale(kLines))},
            {"download lines", repeated_lines(kDownload, scale(kLines))},
            {"near misses", repeated_lines("INFO --- [ : INFO --- [ ] a : DEBUG ---", scale(kLines))},
            {"a 1 MB line", "x INFO 1 --- [" + std::string(scale(1 << 20), ' ') + "] a : b\nDownloaded from c: http://" +
                                std::string(scale(1 << 20), '(') + "\n"},
            {"NUL bytes", repeated_lines(std::string(kNulBytes, sizeof(kNulBytes) - 1), scale(kLines))},
            {"invalid UTF-8", repeated_lines("\xff INFO 1 --- [\xfe] a.\xc3 : \xe2 Initializing Bean '\x82'", scale(kLines))},
        };
    });
}

}  // namespace
}  // namespace brevora

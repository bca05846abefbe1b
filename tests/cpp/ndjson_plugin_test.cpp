/*
 * Tests the plugin for streams of one JSON object per line, from the claim it makes on a text to
 * the text it gives back. Compression takes one of two forms. Go test events are parsed,
 * aggregated by package and test, and rendered as a summary, with the lines that are no events
 * after it; other long streams keep their first and last five lines and, in place, the lines
 * between that mention an error. The helpers build streams that go either through the plugin or
 * straight to compress_generic_ndjson and the summary functions.
 */
#include "plugins/ndjson_plugin/ndjson_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugins/ndjson_plugin/go_test_summary.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;

// A go test event line.
std::string event(std::string_view action, std::string_view test, std::string_view more = "",
                  std::string_view package = "example/pkg") {
    // The extra text goes in as raw JSON after the known keys, so a test can add a wrong type or a
    // second Test key. An empty package or test leaves its key out instead of writing an empty
    // string.
    std::string line = "{\"Action\":\"" + std::string(action) + "\"";
    if (!package.empty()) line += ",\"Package\":\"" + std::string(package) + "\"";
    if (!test.empty()) line += ",\"Test\":\"" + std::string(test) + "\"";
    return line + std::string(more) + "}\n";
}

// Runs the three summary steps without the plugin around them. With the null last argument package
// names stay in full, unlike in the test that passes a DictionaryManager.
std::string summary_of(std::string_view stream) {
    return render_go_test_summary(aggregate_go_test_events(parse_go_test_events(stream)), nullptr);
}

// The padding matters when few lines are dropped: they have to be longer than the truncation line
// that replaces them, or the cut does not pay.
std::string numbered_lines(int count, std::string_view extra = "") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "{\"n\": " + std::to_string(i) + ", \"padding\": \"" + std::string(extra) + "\"}\n";
    return text;
}

// The confidence is compared only where a match is expected; beside a refusal it is a filler.
struct ScoredClaim {
    std::string text;
    bool matches;
    float confidence;
};

TEST(NdjsonPlugin, ClaimsStreamsOfObjectLines) {
    const NdjsonPlugin plugin;
    // Blank lines are left out of the share, and spaces around an object are allowed, but text
    // after it is not. The limit of 0.8 is inclusive: four lines of five pass, three of four do
    // not. A single line is refused. The higher score hangs on the exact spelling: the same event
    // with a space after the colon gets the common 0.85.
    const std::vector<ScoredClaim> cases = {
        {"{\"a\":1}", false, 0.0f},
        {"{\"a\":1}\n\n\n  {\"a\":2}  \n", true, 0.85f},
        {"{}\n{}\n{}\n{}\nplain\n", true, 0.85f},          // exactly 0.8
        {"{}\n{}\n{}\nplain\n", false, 0.0f},              // 0.75
        {"{\"a\":1} trailing\n{\"a\":2} trailing\n", false, 0.0f},
        {"{\"Action\":\"pass\"}\n{\"x\":1}\n", true, 0.95f},
        {"{\"Action\": \"pass\"}\n{\"x\":1}\n", true, 0.85f},
    };
    for (const ScoredClaim& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        if (matches) {
            EXPECT_EQ(confidence, c.confidence) << c.text;
        }
    }
}

TEST(NdjsonPlugin, CutsLongStreamsToTheirFirstAndLastFiveLines) {
    const NdjsonPlugin plugin;
    // Ten lines are just the five at each end, so nothing lies between them to drop, and the text
    // comes back with its final line break.
    const std::string ten = numbered_lines(10);
    EXPECT_EQ(compress_to_text(plugin, ten), ten);
    const std::string eleven = numbered_lines(11, "abc");
    const std::string cut = compress_to_text(plugin, eleven);
    EXPECT_EQ(cut, "{\"n\": 1, \"padding\": \"abc\"}\n{\"n\": 2, \"padding\": \"abc\"}\n{\"n\": 3, \"padding\": \"abc\"}\n"
                   "{\"n\": 4, \"padding\": \"abc\"}\n{\"n\": 5, \"padding\": \"abc\"}\n... 1 lines truncated ...\n"
                   "{\"n\": 7, \"padding\": \"abc\"}\n{\"n\": 8, \"padding\": \"abc\"}\n{\"n\": 9, \"padding\": \"abc\"}\n"
                   "{\"n\": 10, \"padding\": \"abc\"}\n{\"n\": 11, \"padding\": \"abc\"}");
    // These eleven lines take 33 bytes; ten of them with a truncation line would take 55.
    const std::string tiny = "{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n";
    EXPECT_EQ(compress_to_text(plugin, tiny), tiny);  // the cut would be longer
    // Called directly, the function cuts even where the result is longer than the input. The blank
    // first line counts as one of the five at the start, and the carriage return of the last line
    // is dropped.
    EXPECT_EQ(compress_generic_ndjson("\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\n{}\r\n"),
              "\n{}\n{}\n{}\n{}\n... 1 lines truncated ...\n{}\n{}\n{}\n{}\n{}");
}

TEST(NdjsonPlugin, KeepsAnErrorLineThatTheCutDrops) {
    const NdjsonPlugin plugin;
    const std::string x(20, 'x');  // lines longer than a truncation line, so that the cut pays
    const std::string y(20, 'y');
    // Thirteen lines in all: 1 to 5 and 9 to 13 are the two ends. Of the three between, the error
    // stays, and the sixth x line and the first y line are counted apart, one on each side of it.
    std::string stream = numbered_lines(6, x);
    stream += "  {\"level\": \"error\", \"msg\": \"disk full\"}  \n";
    stream += numbered_lines(6, y);
    const std::string out = compress_to_text(plugin, stream);
    // In its place, as it stands; the truncation lines count the lines left out around it.
    EXPECT_TRUE(contains(out, "\n... 1 lines truncated ...\n  {\"level\": \"error\", \"msg\": \"disk full\"}  \n"
                              "... 1 lines truncated ...\n{\"n\": 2, \"padding\": \"" + y + "\"}\n"))
        << out;
}

TEST(NdjsonPlugin, RecordsThatMentionAnErrorKeepTheirPlaces) {
    // Twelve records "{"n":1}" ... with the given records in place of some.
    const auto stream = [](std::initializer_list<std::pair<int, std::string_view>> records, std::string_view end) {
        std::string text;
        for (int i = 1; i <= 12; ++i) {
            std::string line = "{\"n\":" + std::to_string(i) + ",\"event\":\"record number " + std::to_string(i) + "\"}";
            for (const auto& [at, record] : records) {
                // Positions count from 1. The cases replace 6 and 7, the only two of twelve
                // records that lie outside the five at each end.
                if (at == i) line = record;
            }
            text.append(line).append(end);
        }
        return text;
    };
    const std::string first = R"({"n":1,"event":"record number 1"})";
    // Builds the expected text from the five records at each end and the given middle. Its last
    // line break is dropped because a cut text ends without one, and its lines end in plain line
    // feeds even for the "\r\n" input.
    const auto kept = [&](std::string_view middle) {
        std::string out;
        for (int i = 1; i <= 5; ++i) out += R"({"n":)" + std::to_string(i) + R"(,"event":"record number )" + std::to_string(i) + "\"}\n";
        out.append(middle);
        for (int i = 8; i <= 12; ++i) out += R"({"n":)" + std::to_string(i) + R"(,"event":"record number )" + std::to_string(i) + "\"}\n";
        out.pop_back();
        return out;
    };
    // With no error the two middle records become one count of 2. With one, the count of 1 stands
    // on the side of the dropped record. With two, no truncation line appears at all. The mention
    // may be a failed status, a level in capitals, an exception or a panic message.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {stream({}, "\n"), kept("... 2 lines truncated ...\n")},
        {stream({{6, R"({"job":"backup","status":"failed: disk full"})"}}, "\n"),
         kept("{\"job\":\"backup\",\"status\":\"failed: disk full\"}\n... 1 lines truncated ...\n")},
        {stream({{7, R"({"level":"FATAL","msg":"cannot bind :8080"})"}}, "\r\n"),
         kept("... 1 lines truncated ...\n{\"level\":\"FATAL\",\"msg\":\"cannot bind :8080\"}\n")},
        {stream({{6, R"({"exception":"java.lang.IllegalStateException"})"}, {7, R"({"msg":"thread main panicked"})"}}, "\n"),
         kept("{\"exception\":\"java.lang.IllegalStateException\"}\n{\"msg\":\"thread main panicked\"}\n")},
    };
    for (const auto& c : cases) EXPECT_EQ(compress_generic_ndjson(c.text), c.expected) << c.text;
    EXPECT_TRUE(compress_generic_ndjson(stream({}, "\n")).starts_with(first + "\n"));
}

// JSON log lines whose error records carry a whole stack trace, line ends escaped, in a string
// field are JSON lines to the dispatcher, not a trace for a stack-trace plugin to read.
TEST(NdjsonPlugin, JsonLogsThatCarryStackTracesGoToIt) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    for (const char* fixture :
         {"python_traceback_records.jsonl", "node_error_records.jsonl", "java_trace_records.jsonl"}) {
        EXPECT_EQ(testing_support::dispatched_plugin_name(dispatcher, read_fixture(std::string("ndjson/") + fixture)),
                  "ndjson")
            << fixture;
    }
}

TEST(NdjsonPlugin, CargoJsonMessagesKeepTheirErrorRecords) {
    const NdjsonPlugin plugin;
    const std::string text = read_fixture("ndjson/cargo_build_failed.jsonl");
    // These views point into text, and those in kept point into out, so both strings have to
    // outlive them.
    const std::vector<std::string_view> records(lines(text).begin(), lines(text).end());
    ASSERT_EQ(records.size(), 15u);
    ASSERT_TRUE(plugin.can_handle(make_slice(text)).first);
    const std::string out = compress_to_text(plugin, text);
    const std::vector<std::string_view> kept(lines(out).begin(), lines(out).end());
    // Five records, a truncation line, two kept records, another truncation line and five records
    // make 14.
    ASSERT_EQ(kept.size(), 14u) << out;
    // Records 1 to 5, the error and its note (7 and 8) in their places, records 11 to 15.
    EXPECT_EQ(kept[5], "... 1 lines truncated ...");
    // Indexes count from 0, and the first truncation line takes the place of record 6, so record 7
    // is at index 6 in both lists. The second one stands for records 9 and 10, which leaves the
    // later records one place earlier: record 15 is kept[13].
    EXPECT_EQ(kept[6], records[6]);
    EXPECT_TRUE(contains(kept[6], R"("level":"error")") && contains(kept[6], "mismatched types"));
    EXPECT_EQ(kept[7], records[7]);
    EXPECT_EQ(kept[8], "... 2 lines truncated ...");
    EXPECT_EQ(kept[13], records[14]);
}

TEST(GoTestSummary, RendersTheExampleStream) {
    // TestA's run and pass events are one test, TestD adds only to the skipped count, and the late
    // output event leaves TestB failed. Failed tests are listed, but passed ones only when slow:
    // TestC with 2.5 seconds is shown, TestA with 0.5 is merely counted.
    const std::string stream = event("run", "TestA") + event("pass", "TestA", ",\"Elapsed\":0.5") +
                               event("fail", "TestB", ",\"Elapsed\":0.01") + event("pass", "TestC", ",\"Elapsed\":2.5") +
                               event("skip", "TestD") + event("output", "TestB", ",\"Output\":\"boom\\n\"");
    EXPECT_EQ(summary_of(stream),
              "go test -json\n"
              "PKG: example/pkg | 4 tests, 2 passed, 1 failed, 1 skipped\n"
              "  \u2717 TestB (0.01s)\n"
              "  \u2713 TestC (2.50s)\n"
              "SUMMARY: 1 packages, 4 tests, 2 passed, 1 failed, 1 skipped");
}

// In the table below, the expected text leaves out the heading and the SUMMARY line, which the
// loop cuts off before it compares.
struct SummaryCase {
    std::string stream;
    std::string expected;
};

// A later result replaces the earlier one together with its time, so a pass and then a fail of T
// is one failed test at 0.20s. An event without a Test adds its package but no test, and one
// without a Package goes under "unknown". A pass is listed above one second, not at exactly 1.0.
TEST(GoTestSummary, FollowsTheLatestResultOfEachTest) {
    const std::string zero = "go test -json\nSUMMARY: 0 packages, 0 tests, 0 passed, 0 failed, 0 skipped";
    // Huge is not counted, as 1e999 is beyond the range of a double; nor are U and V, from a line
    // with two Test keys and one with a null Action. A timestamp before the object and an escaped
    // letter in a key do not stop an event from being read. Names sort by byte value: "TB", "T_b",
    // "Ta", since B is 0x42, _ is 0x5f and a is 0x61.
    const std::vector<SummaryCase> cases = {
        {event("pass", "T", ",\"Elapsed\":3") + event("fail", "T", ",\"Elapsed\":0.2"),
         "PKG: example/pkg | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 T (0.20s)"},
        {event("pass", "T") + event("pass", "T"), "PKG: example/pkg | 1 tests, 1 passed, 0 failed, 0 skipped"},
        {event("pass", ""), "PKG: example/pkg | 0 tests, 0 passed, 0 failed, 0 skipped"},
        {event("pass", "T", "", ""), "PKG: unknown | 1 tests, 1 passed, 0 failed, 0 skipped"},
        {event("pass", "Exact", ",\"Elapsed\":1.0") + event("pass", "Over", ",\"Elapsed\":1.01"),
         "PKG: example/pkg | 2 tests, 2 passed, 0 failed, 0 skipped\n  \u2713 Over (1.01s)"},
        {event("fail", "NoTime"), "PKG: example/pkg | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 NoTime"},
        {event("fail", "Big", ",\"Elapsed\":12345.678") + event("fail", "Huge", ",\"Elapsed\":1e999"),
         "PKG: example/pkg | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 Big (12345.68s)"},
        {event("pass", "T", ",\"Elapsed\":\"2\"") + "{\"Test\":\"T\"}\n" + event("fail", "T", ",\"Test\":\"U\"") +
             event("fail", "T", ",\"Elapsed\":null,\"Output\":null") + "{\"Action\":null,\"Test\":\"V\"}\n" +
             event("fail", "T", ",\"Time\":5"),
         "PKG: example/pkg | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 T"},
        {"2024-01-01T00:00:00Z " + event("fail", "Prefixed") + "not json\n" +
             "{\"\\u0041ction\":\"fail\",\"Package\":\"example/pkg\",\"Test\":\"Escaped\"}\n",
         "PKG: example/pkg | 2 tests, 0 passed, 2 failed, 0 skipped\n  \u2717 Escaped\n  \u2717 Prefixed"},
        {event("fail", "T_b") + event("fail", "Ta") + event("fail", "TB") + event("fail", "T_a", "", "a") +
             event("pass", "X", "", "a/b"),
         "PKG: a | 1 tests, 0 passed, 1 failed, 0 skipped\n  \u2717 T_a\n"
         "PKG: a/b | 1 tests, 1 passed, 0 failed, 0 skipped\n"
         "PKG: example/pkg | 3 tests, 0 passed, 3 failed, 0 skipped\n  \u2717 TB\n  \u2717 T_b\n  \u2717 Ta"},
    };
    for (const SummaryCase& c : cases) {
        const std::string got = summary_of(c.stream);
        ASSERT_TRUE(got.starts_with("go test -json\n")) << got;
        const std::size_t summary = got.rfind("\nSUMMARY:");
        // The heading with its line break has 14 characters, so the compared part runs from there
        // to the line break before SUMMARY. That needs at least one package line: without any,
        // SUMMARY follows the heading directly and its line break is at 13, before the start.
        EXPECT_EQ(got.substr(14, summary - 14), c.expected) << c.stream;
    }
    // A stream with no package is therefore compared whole. The broken line adds neither a package
    // nor a test.
    EXPECT_EQ(summary_of("{\"Action\":\"pass\" broken\n"), zero);
}

TEST(NdjsonPlugin, LinesBesideTheEventsFollowTheSummary) {
    // Lines that hold no go test event are another program's: they are no part of the summary,
    // and are kept as a JSON-lines text of their own (records that mention an error included).
    const std::string cargo_error =
        R"({"reason":"compiler-message","message":{"level":"error","message":"mismatched types"}})";
    std::string output;
    // The text of output events does not reach the result, not even for the test that fails.
    for (int i = 0; i < 10; ++i) output += event("output", "TestA", R"(,"Output":"    a_test.go:9: want 6\n")");
    // The three lines that are no events stand before and between the events, and come out
    // together after the summary in their old order.
    const std::string stream = cargo_error + "\n" + output + event("fail", "TestA") + "# example/pkg\n" +
                               "./a.go:3:2: undefined: total\n" + event("pass", "TestB");
    const NdjsonPlugin plugin;
    EXPECT_EQ(compress_to_text(plugin, stream),
              "go test -json\nPKG: example/pkg | 2 tests, 1 passed, 1 failed, 0 skipped\n  \u2717 TestA\n"
              "SUMMARY: 1 packages, 2 tests, 1 passed, 1 failed, 0 skipped\n" +
                  cargo_error + "\n# example/pkg\n./a.go:3:2: undefined: total");
    // Many such lines are cut as such a text is, keeping the ones that mention an error.
    std::string records = cargo_error + "\n";
    // The error and thirty records are 31 lines; less five at each end, 21 are left out.
    for (int i = 0; i < 30; ++i) records += R"({"reason":"build-script-executed","n":)" + std::to_string(i) + "}\n";
    const std::string out = compress_to_text(plugin, event("fail", "TestA") + records);
    EXPECT_TRUE(contains(out, "SUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped\n" + cargo_error + "\n"))
        << out;
    EXPECT_TRUE(contains(out, "\n... 21 lines truncated ...\n")) << out;
}

TEST(NdjsonPlugin, SummarisesGoTestStreamsWithTheirPackagesInTheDictionary) {
    const NdjsonPlugin plugin;
    DictionaryManager manager;
    std::string stream;
    for (int i = 0; i < 20; ++i) stream += event("output", "TestA", ",\"Output\":\"=== RUN   TestA\\n\"", "github.com/acme/service/internal/store");
    stream += event("fail", "TestA", ",\"Elapsed\":0.3", "github.com/acme/service/internal/store");
    const std::string out = compress_to_text(plugin, stream, &manager);
    // Checking only as far as "$P" leaves the rest of the reference open; the round trip below
    // shows that it resolves.
    EXPECT_TRUE(out.starts_with("go test -json\nPKG: $P")) << out;
    // decompress leaves "$PK" references as they are, as the next test shows, so the full name
    // comes back only if the package was stored as a path or a macro.
    EXPECT_EQ(plugin.decompress(out, export_dictionary(manager)),
              "go test -json\nPKG: github.com/acme/service/internal/store | 1 tests, 0 passed, 1 failed, 0 skipped\n"
              "  \u2717 TestA (0.30s)\nSUMMARY: 1 packages, 1 tests, 0 passed, 1 failed, 0 skipped");
}

TEST(NdjsonPlugin, DecompressExpandsMacroAndPathReferencesOnly) {
    const NdjsonPlugin plugin;
    Dictionary dictionary;
    dictionary.macros["$M1"] = "macro";
    dictionary.paths["$P2"] = "/srv/path";
    dictionary.packages["$PK3"] = "package";
    // A slash may follow a reference, but letters may not, so "$M1abc" stays. "$P9" stays because
    // the dictionary lacks it, and "$PK3" stays although the packages table holds it.
    EXPECT_EQ(plugin.decompress("$P2/x $M1 $P9 $PK3 $M1abc", dictionary), "/srv/path/x macro $P9 $PK3 $M1abc");
}

TEST(NdjsonPlugin, HandlesAHundredThousandLinesQuickly) {
    const NdjsonPlugin plugin;
    std::string stream;
    // Lines with an even i are braces around plain words, and the others are events whose Test is
    // a number. The stream is claimed all the same, but neither kind counts as an event, hence 0
    // packages.
    for (int i = 0; i < 100000; ++i) stream += i % 2 ? "{\"Action\":\"pass\",\"Test\":7}\n" : "{not an event}\n";
    EXPECT_TRUE(plugin.can_handle(make_slice(stream)).first);
    EXPECT_TRUE(compress_to_text(plugin, stream).starts_with("go test -json\nSUMMARY: 0 packages"));
}

TEST(NdjsonPlugin, TakesBytesThatAreNotUtf8) {
    const NdjsonPlugin plugin;
    // The bytes 0xff and 0xfe occur in no valid UTF-8. One sits inside a test name and the other
    // in a line of its own, and the failure of U between them still has to be read.
    std::string stream = "{\"Action\":\"fail\",\"Test\":\"T\xff\"}\n{\"Action\":\"fail\",\"Test\":\"U\"}\n{\xfe}\n";
    // These events carry a package, which the fail line for U lacks, and they must not hide its
    // failure.
    for (int i = 0; i < 10; ++i) stream += event("output", "U", ",\"Output\":\"line\\n\"");
    EXPECT_TRUE(plugin.can_handle(make_slice(stream)).first);
    const std::string out = compress_to_text(plugin, stream);
    EXPECT_NE(out.find("\u2717 U"), std::string::npos) << out;
}

}  // namespace
}  // namespace brevora

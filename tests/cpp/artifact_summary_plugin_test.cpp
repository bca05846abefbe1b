/*
 * Checks how JUnit XML and SARIF JSON reports are turned into short records separated by "|". A
 * summary keeps the first line of its input and puts the records below it, so the helpers here
 * strip that line and the tables list records alone. A text that cannot be summarised comes back
 * as it was, which is why several tests compare a result with its own input. Other tests call the
 * two parsers directly, where a refusal is an empty optional, or the small field helpers for
 * cutting text and reading numbers.
 */
#include "plugins/artifact_summary_plugin/artifact_summary_plugin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plugins/artifact_summary_plugin/artifact_fields.hpp"
#include "plugins/artifact_summary_plugin/junit_summary.hpp"
#include "plugins/artifact_summary_plugin/sarif_summary.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;

// The records after the first line, one per entry (a final line feed ends the last one).
std::vector<std::string> records(const std::string& summary) {
    std::vector<std::string> out;
    // For "a\nb\nc\n" the start positions are 1, 3 and 5, which gives "b" and "c". At 5 nothing
    // follows the line feed and the loop stops without an empty last entry. A text with no line
    // feed gives an empty list.
    std::size_t start = summary.find('\n');
    // The npos test has to come first: npos + 1 wraps to 0, so the size test alone would let the
    // loop start over from the beginning of the text.
    while (start != std::string::npos && start + 1 < summary.size()) {
        const std::size_t end = summary.find('\n', start + 1);
        out.push_back(summary.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        start = end;
    }
    return out;
}

std::vector<std::string> junit_records(const std::string& body) {
    // The XML declaration serves as the first line that the summary keeps. The body's own tags
    // therefore never end up in the part that records() drops.
    return records(compact_artifact_summary("<?xml version=\"1.0\"?>\n" + body));
}

using Records = std::vector<std::string>;

// Two names are needed for JUnit, testsuite and testcase, in any letter case. For SARIF the names
// runs, tool and results are not enough: the rows that match also hold a rule id or the word
// sarif. This test looks at names only, so a match does not promise that the text parses.
TEST(ArtifactSummaryPlugin, RecognisesJunitAndSarifByTheirNames) {
    const ArtifactSummaryPlugin plugin;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<testsuite name=\"x\"></testsuite>", false},
        {"<TestSuites><TESTCASE name=\"a\"/></TestSuites>", true},
        {"{\"runs\": [], \"tool\": 1, \"results\": []}", false},
        {"{\"runs\": [], \"tool\": 1, \"results\": [], \"RuleID\": \"x\"}", true},
        {"{\"$schema\": \"sarif-2.1.0\", \"runs\": [{\"tool\": {}, \"results\": []}]}", true},
        {"plain text", false},
    };
    for (const auto& [text, matches] : cases) {
        const auto [got, confidence] = plugin.can_handle(make_slice(text));
        EXPECT_EQ(got, matches) << text;
        // The confidence is 1.0 for a refusal too, so it means nothing without the boolean beside
        // it.
        EXPECT_EQ(confidence, 1.0f);
    }
}

TEST(JunitSummary, RendersTheExampleReport) {
    const Records got = junit_records(
        "<testsuite name=\"api\" tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"2.5\">\n"
        "  <testcase name=\"t1\" classname=\"a.B\" time=\"0.1\"/>\n"
        "  <testcase name=\"t2\" classname=\"a.B\" time=\"1.25\">\n"
        "    <failure message=\"boom\">at line 3</failure>\n"
        "  </testcase>\n"
        "  <testcase name=\"t3\"><skipped/></testcase>\n"
        "</testsuite>\n");
    EXPECT_EQ(got, (Records{
                       "JUNIT|SUMMARY|suites=1 tests=3 failures=1 errors=0 skipped=1 time=2.500s",
                       "!JUNIT|FAIL|suite=api test=a.B::t2 time=1.250s msg=boom at line 3",
                       "JUNIT|SKIP|sample=t3",
                       "JUNIT|SLOW|test=a.B::t2 time=1.250s",
                   }));
}

// One row of the table below: the XML that follows the declaration, and the records expected after
// the first line. The trailing underscore keeps the name apart from JunitCase, the parser's type
// used further down.
struct JunitCase_ {
    std::string body;
    Records expected;
};

// Totals are sums of the suites' attributes and are not corrected from the cases. Failures, errors
// and skips without an attribute therefore count as 0 even when their cases are listed; only the
// number of tests falls back to counting testcase elements. For the nested suites, 2 + 3 gives
// tests=5 and 1.5 + 0.25 gives time=1.750s.
TEST(JunitSummary, CountsFromTheSuitesAndListsTheCases) {
    const std::string fail = "<failure message=\"m\"/>";
    std::string twelve = "<testsuite name=\"s\" tests=\"12\" failures=\"12\">";
    for (int i = 0; i < 12; ++i) twelve += "<testcase name=\"t" + std::to_string(i) + "\">" + fail + "</testcase>";
    twelve += "</testsuite>";
    Records twelve_expected = {"JUNIT|SUMMARY|suites=1 tests=12 failures=12 errors=0 skipped=0 time=0.000s"};
    // Ten failure records at most: t10 and t11 are in the count of 12 but get no line, and no
    // record says that some were left out.
    for (int i = 0; i < 10; ++i) twelve_expected.push_back("!JUNIT|FAIL|suite=s test=t" + std::to_string(i) + " time=0.000s msg=m");

    // The last outcome inside a case wins, so an error followed by a skip is listed as a skip. A
    // missing name gives "unknown" while an empty one gives "?". The slowest case is sought among
    // those that did not pass: a with 9 seconds is passed over, and of b and c, tied at 3, the
    // first is named. In "NaNs" the final s is the unit of seconds.
    const std::vector<JunitCase_> cases = {
        // No "tests" attribute: the testcase elements count, self-closing ones included.
        {"<testsuite name=\"s\"><testcase name=\"a\"/><testcase name=\"b\"></testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=2 failures=0 errors=0 skipped=0 time=0.000s"}},
        // Failures attribute 0, but the failure record still appears.
        {"<testsuite name=\"s\" tests=\"1\" failures=\"0\"><testcase name=\"a\">" + fail + "</testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=1 failures=0 errors=0 skipped=0 time=0.000s",
          "!JUNIT|FAIL|suite=s test=a time=0.000s msg=m"}},
        // Nested suites add up; the root's own counts are not read.
        {"<testsuites tests=\"99\"><testsuite name=\"o\" tests=\"2\" errors=\"1\" time=\"1.5\"><testsuite name=\"i\" "
         "tests=\"3\" skipped=\"2\" time=\"0.25\"/><testcase name=\"a\"/></testsuite></testsuites>",
         {"JUNIT|SUMMARY|suites=2 tests=5 failures=0 errors=1 skipped=2 time=1.750s"}},
        // Only a root element: suites becomes 1.
        {"<testsuites tests=\"5\"><testcase name=\"a\"/><testcase name=\"b\"/></testsuites>",
         {"JUNIT|SUMMARY|suites=1 tests=2 failures=0 errors=0 skipped=0 time=0.000s"}},
        // A failure outside any test case, CDATA content, an error then a skip.
        {"<testsuite><failure message=\"lost\"/><testcase name=\"c\"><failure><![CDATA[hidden]]></failure></testcase>"
         "<testcase name=\"e\"><error message=\"x\"/><skipped message=\"later\"/></testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=2 failures=0 errors=0 skipped=0 time=0.000s",
          "!JUNIT|FAIL|suite=? test=c time=0.000s msg=", "JUNIT|SKIP|sample=e reason=later"}},
        // Names: missing, empty, with a class; the type stands in for a missing message.
        {"<testsuite><testcase classname=\"\"><error type=\"T\"/></testcase><testcase name=\"\"><error/></testcase>"
         "<testcase classname=\"C\" name=\"t\"><error/></testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=3 failures=0 errors=0 skipped=0 time=0.000s",
          "!JUNIT|ERROR|suite=? test=unknown time=0.000s msg=T", "!JUNIT|ERROR|suite=? test=? time=0.000s msg=",
          "!JUNIT|ERROR|suite=? test=C::t time=0.000s msg="}},
        // Properties: known names only, the first of each, the suite's host name first.
        {"<testsuite name=\"s\" hostname=\"ci-7\"><properties><property name=\"Commit\" value=\"x\"/><property "
         "name=\"commit\" value=\"abc\"/><property name=\"commit\" value=\"def\"/><property name=\"hostname\" "
         "value=\"other\"/><property name=\"python\" value=\"3.11\"/></properties><testcase name=\"a\"/></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=1 failures=0 errors=0 skipped=0 time=0.000s",
          "JUNIT|PROPS|hostname=ci-7 commit=abc python=3.11"}},
        // Only passed cases have times: no slowest record.
        {"<testsuite><testcase name=\"a\" time=\"9\"/><testcase name=\"b\" time=\"3\"><skipped/></testcase>"
         "<testcase name=\"c\" time=\"3\"><skipped/></testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=3 failures=0 errors=0 skipped=0 time=0.000s", "JUNIT|SKIP|sample=b,c",
          "JUNIT|SLOW|test=b time=3.000s"}},
        // Not-a-number and infinite times are printed as they are; they are never the slowest.
        {"<testsuite time=\"nan\"><testcase name=\"a\" time=\"NaN\"><failure/></testcase><testcase name=\"b\" "
         "time=\"-inf\"><failure/></testcase><testcase name=\"c\" time=\"1,5\"><failure/></testcase></testsuite>",
         {"JUNIT|SUMMARY|suites=1 tests=3 failures=0 errors=0 skipped=0 time=NaNs",
          "!JUNIT|FAIL|suite=? test=a time=NaNs msg=", "!JUNIT|FAIL|suite=? test=b time=-infs msg=",
          "!JUNIT|FAIL|suite=? test=c time=0.000s msg="}},
        {twelve, twelve_expected},
    };
    for (const JunitCase_& c : cases) EXPECT_EQ(junit_records(c.body), c.expected) << c.body;
}

TEST(JunitSummary, PutsReferencedCharactersIntoFailureText) {
    // The named references for "<" and "&" and the numeric ones are decoded, where x3E is ">" and
    // 65 is "A". Names that XML does not predefine, here nbsp and unknown, stay as written. The
    // text of system-out inside the same case is appended to the message.
    const Records got = junit_records(
        "<testsuite name=\"s\"><testcase name=\"t\"><failure message=\"1 &lt; 2\">expected 1 &lt; 2 &amp;&amp; "
        "x &#x3E; 0\n  &nbsp;kept&unknown; as &#65;</failure><system-out>tail &amp; more</system-out>"
        "</testcase></testsuite>");
    // Stops the test here when a record is missing, since got[1] would then be read past the end.
    // The same guard stands before the indexed reads in the other tests.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "!JUNIT|FAIL|suite=s test=t time=0.000s msg=1 < 2 expected 1 < 2 && x > 0 &nbsp;kept&unknown; as A "
                      "tail & more");
}

TEST(JunitSummary, CutsLongReasonsAndMessages) {
    const std::string reason(200, 'r');
    const Records got = junit_records("<testsuite><testcase name=\"t\"><skipped message=\"" + reason +
                                      "\"/></testcase><testcase name=\"u\"><failure message=\"" +
                                      std::string(300, 'm') + "\"/></testcase></testsuite>");
    ASSERT_EQ(got.size(), 3u);
    // Messages are cut at 260 characters and skip reasons at 120, with "..." added after the cut.
    // The failure of u comes before the skip of t although t stands first in the report.
    EXPECT_EQ(got[1], "!JUNIT|FAIL|suite=? test=u time=0.000s msg=" + std::string(260, 'm') + "...");
    EXPECT_EQ(got[2], "JUNIT|SKIP|sample=t reason=" + std::string(120, 'r') + "...");
}

TEST(JunitSummary, RefusesMalformedReports) {
    // The reasons differ: end tags that cross, an end tag with nothing open, a tag without its
    // closing ">", and a suite that holds no test case.
    const std::vector<std::string> refused = {
        "<testsuite><testcase name=\"a\"></testsuite></testcase>",
        "<testsuite><testcase name=\"a\"/></testsuite></testsuites>",
        "<testsuite><testcase name=\"a\"",
        "<testsuite name=\"empty\"></testsuite>",
    };
    for (const std::string& text : refused) EXPECT_FALSE(parse_junit(text).has_value()) << text;
    // A report cut after a complete tag is read up to its end; the open case is counted, and
    // listed when it failed.
    const std::optional<JunitSummary> cut = parse_junit("<testsuite><testcase name=\"a\"><failure/>");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->tests, 1u);
    ASSERT_EQ(cut->cases.size(), 1u);
    EXPECT_EQ(cut->cases[0].status, JunitCaseStatus::Failure);
}

TEST(SarifSummary, RendersTheExampleLog) {
    const std::string log = R"({
  "runs": [{
    "tool": {"driver": {"name": "lint"}},
    "invocations": [{"executionSuccessful": false, "commandLine": "lint src"}],
    "results": [
      {"ruleId": "R1", "level": "error", "message": {"text": "bad  thing"},
       "locations": [{"physicalLocation": {"artifactLocation": {"uri": "a.c"}, "region": {"startLine": 12}}}]},
      {"ruleId": "R2", "message": {"markdown": "x"}}
    ]
  }]
})";
    // R2 has no level and counts as a warning, and its markdown stands in for the missing text.
    // The value exec=fail:1 is the number of failed invocations, here one of inv=1, and the
    // command line of that invocation gets its own record.
    EXPECT_EQ(records(compact_artifact_summary(log)), (Records{
                                                          "SARIF|SUMMARY|runs=1 results=2 error=1 warning=1 note=0 none=0 tools=lint inv=1 exec=fail:1",
                                                          "!SARIF|EXEC|cmd=lint src",
                                                          "!SARIF|RESULT|level=error rule=R1 loc=a.c:12 msg=bad thing",
                                                          "!SARIF|RESULT|level=warning rule=R2 loc=? msg=x",
                                                          "SARIF|RULES|R1=1,R2=1",
                                                      }));
}

// Builds a log around one run of the tool "t". The results are JSON objects separated by commas,
// and extra_runs must begin with a comma because it is placed right after the closing brace of
// that first run.
std::string sarif_with_results(const std::string& results, const std::string& extra_runs = "") {
    return "{\"$schema\": \"sarif-2.1.0.json\", \"runs\": [{\"tool\": {\"driver\": {\"name\": \"t\"}}, \"results\": [" + results +
           "]}" + extra_runs + "]}";
}

TEST(SarifSummary, CountsLevelsRulesAndLocations) {
    struct Case {
        std::string log;
        Records expected;
    };
    std::string thirteen;
    // Thirteen results over seven rule names: R0 to R5 occur twice and R6 once. This goes past two
    // limits at once, since twelve result records are expected for 13 results, and the rules
    // record names six rules and leaves out R6.
    for (int i = 0; i < 13; ++i) thirteen += std::string(i ? "," : "") + "{\"ruleId\": \"R" + std::to_string(i % 7) + "\"}";
    Records thirteen_expected = {"SARIF|SUMMARY|runs=1 results=13 error=0 warning=13 note=0 none=0 tools=t"};
    for (int i = 0; i < 12; ++i) {
        thirteen_expected.push_back("!SARIF|RESULT|level=warning rule=R" + std::to_string(i % 7) + " loc=? msg=");
    }
    thirteen_expected.push_back("SARIF|RULES|R0=2,R1=2,R2=2,R3=2,R4=2,R5=2");
    // Used four times in the row with four runs, next to an invocation whose executionSuccessful
    // is the string "false". The string is not the boolean, so that row expects inv=5 but
    // exec=fail:4, and only three command records.
    const std::string failed = "{\"executionSuccessful\": false, \"commandLine\": \"c\"}";
    // Levels are compared without regard to case. An unfamiliar or empty level is printed as given
    // but counted as a warning, which makes info and "" the two in warning=2. A missing rule id
    // becomes "unknown", an empty one stays empty. A start line of -3 or 12.0 is left out while
    // the path is kept, and a line without a path gives "?". A tool name shared by several runs is
    // printed once.
    const std::vector<Case> cases = {
        {"{\"runs\": [], \"tool\": 0, \"results\": 0, \"sarif\": 1}",
         {"SARIF|SUMMARY|runs=0 results=0 error=0 warning=0 note=0 none=0 tools=?"}},
        {sarif_with_results("{\"level\": \"Error\"}, {\"level\": \"info\"}, {\"level\": \"\"}, {\"level\": \"note\"}, "
                            "{\"level\": \"none\", \"ruleId\": \"\"}"),
         {"SARIF|SUMMARY|runs=1 results=5 error=1 warning=2 note=1 none=1 tools=t",
          "!SARIF|RESULT|level=error rule=unknown loc=? msg=", "!SARIF|RESULT|level=info rule=unknown loc=? msg=",
          "!SARIF|RESULT|level= rule=unknown loc=? msg=", "!SARIF|RESULT|level=note rule=unknown loc=? msg=",
          "!SARIF|RESULT|level=none rule= loc=? msg=", "SARIF|RULES|unknown=4,=1"}},
        {sarif_with_results(
             R"({"locations": [{"physicalLocation": {"artifactLocation": {"uri": "a"}, "region": {"startLine": -3}}}]},
                {"locations": [{"physicalLocation": {"artifactLocation": {"uri": "b"}, "region": {"startLine": 12.0}}}]},
                {"locations": [{"physicalLocation": {"region": {"startLine": "7"}}}]}, {"locations": []})"),
         {"SARIF|SUMMARY|runs=1 results=4 error=0 warning=4 note=0 none=0 tools=t",
          "!SARIF|RESULT|level=warning rule=unknown loc=a msg=", "!SARIF|RESULT|level=warning rule=unknown loc=b msg=",
          "!SARIF|RESULT|level=warning rule=unknown loc=? msg=", "!SARIF|RESULT|level=warning rule=unknown loc=? msg=",
          "SARIF|RULES|unknown=4"}},
        {sarif_with_results("", ",{\"tool\": {\"driver\": {\"name\": \"t\"}}},{\"tool\": {}},{\"results\": [], "
                                "\"invocations\": [{\"executionSuccessful\": \"false\"}, " + failed + "," + failed +
                                    "," + failed + "," + failed + "]}"),
         {"SARIF|SUMMARY|runs=4 results=0 error=0 warning=0 note=0 none=0 tools=t inv=5 exec=fail:4",
          "!SARIF|EXEC|cmd=c", "!SARIF|EXEC|cmd=c", "!SARIF|EXEC|cmd=c"}},
        {sarif_with_results(thirteen), thirteen_expected},
    };
    // Puts the opening brace on a line of its own, and substr(1) drops the original one. Called
    // directly, compact_artifact_summary returns a summary even when it is longer than the log, as
    // in the first row; comparing lengths belongs to the plugin's compress.
    for (const Case& c : cases) EXPECT_EQ(records(compact_artifact_summary("{\n" + c.log.substr(1))), c.expected) << c.log;
}

TEST(SarifSummary, RefusesWhatIsNotOneLog) {
    const std::string log = sarif_with_results("{\"ruleId\": \"R\"}");
    // The log must be the whole text and a JSON object: words before or after it, a missing end,
    // or an array around it lead to refusal. So do a runs value that is no array and brackets
    // nested 200 deep.
    const std::vector<std::string> refused = {
        "Analysis report:\n" + log,
        log + "\ntrailing text",
        log.substr(0, log.size() - 3),
        "{\"runs\": {}, \"tool\": 1, \"results\": 1, \"sarif\": 1}",
        "[" + log + "]",
        "{\"runs\": [" + std::string(200, '[') + std::string(200, ']') + "], \"tool\":0, \"results\":0, \"sarif\":0}",
    };
    for (const std::string& text : refused) EXPECT_FALSE(parse_sarif(text).has_value()) << text.substr(0, 60);
}

TEST(ArtifactSummaryPlugin, KeepsTheFirstLineAndFallsBackToTheInput) {
    const ArtifactSummaryPlugin plugin;
    // A pretty SARIF log keeps its first line, the lone brace.
    const std::string pretty = "{\n  \"runs\": [{\n    \"tool\": {\"driver\": {\"name\": \"eslint\"}},\n"
                               "    \"results\": [{\"ruleId\": \"no-unused-vars\", \"level\": \"error\"}]\n  }]\n}\n";
    // Takes off the final "}\n", adds 200 blanks and puts it back, which leaves the JSON valid.
    // Without the padding the summary, at roughly 160 bytes, would be longer than the log of about
    // 130, and compress would return the log.
    const std::string pretty_padded = pretty.substr(0, pretty.size() - 2) + std::string(200, ' ') + "}\n";
    EXPECT_TRUE(compress_to_text(plugin, pretty_padded).starts_with("{\nSARIF|SUMMARY|runs=1 results=1 error=1"));
    // A report on one line would only grow, and so does a text that does not parse.
    const std::string one_line_report = "<testsuite><testcase name=\"a\"><failure/></testcase></testsuite>";
    // The kept first line is the entire report here, so any record would come on top of it.
    EXPECT_EQ(compress_to_text(plugin, one_line_report), one_line_report);
    const std::string broken = "\x1b[31m<testsuite>\x1b[0m\n<testcase name=\"a\">\n</testsuite>\n";
    // The case is never closed, so there is no summary. What comes back is the input without its
    // colour escapes, not the raw bytes.
    EXPECT_EQ(compress_to_text(plugin, broken), "<testsuite>\n<testcase name=\"a\">\n</testsuite>\n");
    // A text that looks like JUnit is never read as SARIF, even when it is no report.
    const std::string both = "{\"runs\": [], \"tool\": 0, \"results\": 0, \"sarif\": \"<testsuite><testcase></testsuite>\"}";
    EXPECT_EQ(compact_artifact_summary(both), both);
    Dictionary dictionary;
    dictionary.paths["$P1"] = "/srv/src";
    // Decompressing puts the dictionary's paths back in place of their short names. The report
    // itself is not restored, so the record stays a record.
    EXPECT_EQ(plugin.decompress("!SARIF|RESULT|level=error rule=R loc=$P1/a.c:3 msg=x", dictionary),
              "!SARIF|RESULT|level=error rule=R loc=/srv/src/a.c:3 msg=x");
}

// A summary stands for one report: a text that holds more (a second report, lines of other
// output) comes back whole, but for the line the summary keeps first.
TEST(ArtifactSummaryPlugin, SummarisesOnlyATextThatIsOneReport) {
    const std::string gtest = testing_support::read_fixture("artifact_summary/gtest_report.xml");
    const std::string pytest_run = testing_support::read_fixture("pytest/pytest_quiet.log");
    const std::string second = "<?xml version=\"1.0\"?>\n<testsuites>\n<testsuite name=\"b\" tests=\"1\">\n"
                               "<testcase name=\"t\"/>\n</testsuite>\n</testsuites>\n";
    // In the first and last texts the surplus is itself well-formed XML: a second complete report,
    // and a test case after the root element has closed. Summing these up would mix two reports or
    // hide the extra case.
    for (const std::string& text : {gtest + second, gtest + pytest_run, pytest_run + gtest,
                                    "done\n" + gtest + "exit status 1\n", gtest + "<testcase name=\"late\"/>\n"}) {
        EXPECT_EQ(compact_artifact_summary(text), text) << text;
    }
    // One line ahead of the report is accepted because it becomes the kept first line and nothing
    // is lost. In the list above, "done" is such a line too, but there the exit status after the
    // report prevents the summary.
    const Records echoed = records(compact_artifact_summary("$ cat build/report.xml\n" + gtest));
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_TRUE(echoed[0].starts_with("JUNIT|SUMMARY|suites=1 tests=2 failures=1")) << echoed[0];
    // A trailing XML comment and blank lines belong to the document and do not count as other
    // output. The 39 characters are the declaration with its line feed.
    EXPECT_EQ(compact_artifact_summary(gtest + "<!-- written by gtest -->\n\n").substr(0, 39),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_TRUE(records(compact_artifact_summary(gtest + "<!-- written by gtest -->\n\n"))[0].starts_with("JUNIT|SUMMARY|"));
}

// A long report is cut into paragraphs at its blank lines; a failure's text often holds one.
TEST(ArtifactSummaryPlugin, AReportCutInsideAFailureNamesIt) {
    const std::string report = testing_support::read_fixture("artifact_summary/pytest_junit.xml");
    // Keeps the text up to the first blank line, which lies inside the failure's text, so the
    // elements around it are never closed.
    const std::string head = report.substr(0, report.find("\n\n"));
    const Records got = records(compact_artifact_summary(head));
    ASSERT_EQ(got.size(), 4u);
    // The failure is at index 2, after the summary and the properties. The assertion shows twice
    // in it, once from the message attribute and once from the element text as far as the cut.
    EXPECT_EQ(got[2], "!JUNIT|FAIL|suite=pytest test=test_cart::test_discount time=0.001s msg=AssertionError: 10% off "
                      "should give 91 assert (100 * 0.9) == 91 def test_discount(): price = 100 > assert price * 0.9 "
                      "== 91, \"10% off should give 91\" E AssertionError: 10% off should give 91 E assert (100 * 0.9) "
                      "== 91");
}

TEST(ArtifactSummaryPlugin, SummarisesTheToolReports) {
    const ArtifactSummaryPlugin plugin;
    struct Case {
        std::string fixture;
        Records expected;  // each a prefix of the record at its place
    };
    // The rules record is sorted by count, highest first, and then by name: core.NullDereference
    // precedes deadcode.DeadStores at one each although its result comes second, and the earlier
    // table has "unknown=4" before the empty name with 1.
    const std::vector<Case> cases = {
        {"ctest_junit.xml",
         {"JUNIT|SUMMARY|suites=1 tests=2 failures=1 errors=0 skipped=0 time=0.000s", "JUNIT|PROPS|hostname=",
          "!JUNIT|FAIL|suite=(empty) test=unit_network::unit_network time=0.00", "JUNIT|SLOW|test=unit_network::unit_network"}},
        {"gtest_report.xml",
         {"JUNIT|SUMMARY|suites=1 tests=2 failures=1 errors=0 skipped=0 time=0.000s",
          "!JUNIT|FAIL|suite=Clamp test=Clamp::CutsValuesAbove time=0.000s msg=/tmp/brevora-fixtures/gt.cpp:6 Expected "
          "equality of these values: clamp(15, 0, 10) Which is: 0 10"}},
        {"clang_analyzer.sarif",
         {"SARIF|SUMMARY|runs=1 results=2 error=0 warning=2 note=0 none=0 tools=clang",
          "!SARIF|RESULT|level=warning rule=deadcode.DeadStores loc=file:///tmp/brevora-fixtures/buffer.c:5 msg=Value stored",
          "!SARIF|RESULT|level=warning rule=core.NullDereference loc=file:///tmp/brevora-fixtures/buffer.c:7 msg=Dereference",
          "SARIF|RULES|core.NullDereference=1,deadcode.DeadStores=1"}},
        {"pytest_junit.xml",
         {"JUNIT|SUMMARY|suites=1 tests=4 failures=1 errors=1 skipped=1 time=0.024s", "JUNIT|PROPS|hostname=vm",
          "!JUNIT|FAIL|suite=pytest test=test_cart::test_discount time=0.001s msg=AssertionError: 10% off should give 91 "
          "assert (100 * 0.9) == 91",
          "!JUNIT|ERROR|suite=pytest test=test_cart::test_checkout time=0.000s msg=failed on setup with \"ConnectionError: "
          "database unreachable at db:5432\"",
          "JUNIT|SKIP|sample=test_cart::test_refund reason=payment sandbox is down",
          "JUNIT|SLOW|test=test_cart::test_discount time=0.001s"}},
        {"eslint.sarif",
         {"SARIF|SUMMARY|runs=1 results=3 error=1 warning=2 note=0 none=0 tools=ESLint inv=1 exec=ok",
          "!SARIF|RESULT|level=error rule=no-unused-vars loc=file:///home/dev/web/src/cart.ts:14 msg='total' is assigned",
          "!SARIF|RESULT|level=warning rule=eqeqeq loc=file:///home/dev/web/src/cart.ts:27", "!SARIF|RESULT|level=warning",
          "SARIF|RULES|eqeqeq=2,no-unused-vars=1"}},
    };
    for (const Case& c : cases) {
        const std::string input = testing_support::read_fixture("artifact_summary/" + c.fixture);
        EXPECT_TRUE(plugin.can_handle(make_slice(input)).first) << c.fixture;
        const Records got = records(compress_to_text(plugin, input));
        // The number of records must match exactly, which also keeps expected[i] in range below.
        // The records themselves are compared by prefix, so long messages and varying values may
        // follow.
        ASSERT_EQ(got.size(), c.expected.size()) << c.fixture;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].starts_with(c.expected[i])) << got[i];
    }
    // The same pytest report on one line: its summary would be no shorter than the text.
    const std::string one_line = testing_support::read_fixture("artifact_summary/pytest_junit_oneline.xml");
    EXPECT_TRUE(plugin.can_handle(make_slice(one_line)).first);
    EXPECT_EQ(compress_to_text(plugin, one_line), one_line);
}

TEST(ArtifactFields, TruncateOneLineAndNumbers) {
    EXPECT_EQ(truncate("abcdef", 4), "abcd...");
    EXPECT_EQ(truncate("abcd", 4), "abcd");
    // The limit counts bytes. The three-byte character covers bytes 2 to 4, so a cut at 4 would
    // split it and the text ends after "ab" instead. The dots are not part of the limit, and a
    // result can exceed it by three bytes.
    EXPECT_EQ(truncate("ab\u20ACx", 4), "ab...");  // the three-byte character straddles the limit
    EXPECT_EQ(one_line("a\r\n  b\t\tc "), "a b c");
    // A lone tab is left alone, while the line above turns two tabs in a row into one blank and
    // drops the blank at the end.
    EXPECT_EQ(one_line("a\tb"), "a\tb");
    // A leading plus sign is accepted. Anything else that is not purely digits gives 0, and so
    // does a number too large for 64 bits, which is neither clamped nor wrapped.
    const std::vector<std::pair<std::string, std::uint64_t>> numbers = {
        {"+12", 12}, {"-1", 0}, {" 3", 0}, {"1.5", 0}, {"", 0}, {"123456789012345678901", 0}, {"7", 7},
    };
    for (const auto& [text, expected] : numbers) {
        const std::string tag = "t n=\"" + text + "\"";
        EXPECT_EQ(attr_usize(XmlTag(tag), "n"), expected) << text;
    }
    EXPECT_EQ(attr_f64(XmlTag("t time=\"2.5\"")), 2.5);
    // The whole value has to be a number: "2,5" gives 0 and not the 2 before the comma, and a
    // leading blank is enough to refuse it.
    EXPECT_EQ(attr_f64(XmlTag("t time=\"2,5\"")), 0.0);
    EXPECT_EQ(attr_f64(XmlTag("t time=\" 2\"")), 0.0);
    EXPECT_TRUE(std::isinf(attr_f64(XmlTag("t time=\"Infinity\""))));
    JunitCase unnamed;
    EXPECT_EQ(compact_test_name(unnamed), "?");
    unnamed.classname = "C";
    unnamed.name = "t";
    EXPECT_EQ(compact_test_name(unnamed), "C::t");
}

TEST(JunitSummary, NeverExpandsEntitiesAndTakesHostileReports) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
    }
    bomb += "]>\n<testsuite name=\"s\"><testcase name=\"t\"><failure>&lol9; &lol9;</failure></testcase></testsuite>\n";
    // The entities declared in the document type are not looked up, so &lol9; reaches the record
    // as written, twice. The failure is the last record because a case with time 0 gives no
    // slowest one.
    EXPECT_EQ(records(compact_artifact_summary(bomb)).back(), "!JUNIT|FAIL|suite=s test=t time=0.000s msg=&lol9; &lol9;");

    std::string deep = "<testsuite><testcase name=\"t\"/>";
    for (int i = 0; i < 10000; ++i) deep += "<e>";
    // A report that merely stops after a complete tag would still be read, as the parser test
    // above shows with an open case. It is the depth that rules this one out.
    EXPECT_EQ(compact_artifact_summary(deep), deep);  // more than 1024 open elements: no summary
    for (const std::string& unclosed : {std::string("<testsuite><testcase name=\"t\"/><!-- never closed"),
                                        std::string("<testsuite><testcase name=\"t\"/><![CDATA[ never closed")}) {
        EXPECT_EQ(compact_artifact_summary(unclosed), unclosed);
    }
    // Bytes that are not valid UTF-8 are copied unchanged into the suite name, the test name and
    // the message, and do not prevent the summary.
    const std::string bytes = "<testsuite name=\"\xff\">\n<testcase name=\"\xfe\"><failure message=\"\xc3\"/></testcase></testsuite>";
    EXPECT_EQ(records(compact_artifact_summary(bytes)).back(), "!JUNIT|FAIL|suite=\xff test=\xfe time=0.000s msg=\xc3");
}

}  // namespace
}  // namespace brevora

// The compact VCS line grammar: the four renderings, joining, the parser frame, the header rule
// and the line and date helpers shared by the VCS modules.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_date_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_line_rendering.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

// Checks how parsed VCS lines become text and how the small line classifiers sort raw tool output,
// with tables of inputs and their exact results. Single VcsLine values go through render(), which
// adds no line end; the join and frame tests then put several lines together, where line ends and
// trimming come in. The order of kRenderings is shared by the rendering tests: each builds its
// expected values in this order and matches them by index, so moving an entry here means moving it
// there too. Two tests also replace surroundings the helpers depend on, the route table and the
// diagnostic sink, and do so after or around the calls concerned.
constexpr VcsRendering kRenderings[] = {VcsRendering::Subversion, VcsRendering::Mercurial,
                                        VcsRendering::PerforceDarcs, VcsRendering::BazaarCvsFossil};

// render_vcs_line writes into a caller's string, so each call starts from an empty one. Comparing
// the whole string then also proves that no line end is added, which is the job of join_vcs_lines.
std::string render(const VcsLine& line, VcsRendering rendering) {
    std::string out;
    render_vcs_line(line, rendering, out);
    return out;
}

// Every kind in every rendering: svn, hg, p4/darcs, bzr/cvs/fossil.
TEST(VcsLineRendering, EveryKindInEveryRendering) {
    // One row holds the line and its four expected texts. Only the fields' use in the expected
    // array below ties them to a rendering, so a new rendering needs a field, an array entry and
    // an entry in kRenderings.
    struct Case {
        VcsLine line;
        std::string_view svn, hg, p4_darcs, bzr_cvs_fossil;
    };
    const Case cases[] = {
        {VcsLine::section("conflicts"), "[conflicts]", "[conflicts]", "[conflicts]", "[conflicts]"},
        {VcsLine::section(""), "[]", "[]", "[]", "[]"},
        {VcsLine::branch("main"), "BR:main", "BR:main", "branch: main", "BR:main"},
        {VcsLine::change(U'M', "src/a.c"), "M src/a.c", "M src/a.c", "M src/a.c", "M src/a.c"},
        {VcsLine::change(U'é', "a.c"), "é a.c", "é a.c", "é a.c", "é a.c"},
        {VcsLine::change(std::nullopt, "src/b.c"), "src/b.c", "src/b.c", "src/b.c", "src/b.c"},
        {VcsLine::status("conflict", "a.c"), "[conflict] a.c", "[conflict] a.c", "conflict: a.c", "ST:conflict a.c"},
        {VcsLine::status("clean", ""), "[clean] ", "[clean] ", "clean: ", "ST:clean "},
        {VcsLine::diff_header("a.c", "b.c"), "--- a.c\n+++ b.c", "--- a.c\n+++ b.c", "--- a.c\n+++ b.c",
         "--- a.c\n+++ b.c"},
        {VcsLine::message("Fix it"), "Fix it", "CM:Fix it", "Fix it", "Fix it"},
        {VcsLine::author("Author: alice"), "OW:@alice", "OW:Author: alice", "au:alice", "OW:@alice"},
        {VcsLine::date("2024-01-05 10:30"), "DT:2024-01-05 10:30", "DT:2024-01-05 10:30", "Date: 2024-01-05 10:30",
         "Date: 2024-01-05 10:30"},
        {VcsLine::commit("42"), "CH:42", "CH:42", "commit 42", "CH:42"},
        {VcsLine::commit(""), "CH:", "CH:", "commit ", "CH:"},
        {VcsLine::diff_stat("2 files changed"), "2 files changed", "2 files changed", "2 files changed",
         "2 files changed"},
        {VcsLine::text_line(" kept  "), " kept  ", " kept  ", " kept  ", " kept  "},
        {VcsLine::raw_line("+added"), "+added", "+added", "+added", "+added"},
        {VcsLine::other("\t  other"), "\t  other", "\t  other", "\t  other", "\t  other"},
    };
    for (const Case& c : cases) {
        // Must list the columns in the order of kRenderings, because the inner loop uses one index
        // for both. With two entries swapped, the branch row would compare "BR:main" with "branch:
        // main".
        const std::string_view expected[] = {c.svn, c.hg, c.p4_darcs, c.bzr_cvs_fossil};
        for (std::size_t i = 0; i < std::size(kRenderings); ++i) {
            EXPECT_EQ(render(c.line, kRenderings[i]), expected[i]) << c.line.text << " in rendering " << i;
        }
    }
}

// The author rules: "Author:" removal before trimming, the Subversion address rule, and the
// brackets the other way round (rendered whole).
TEST(VcsLineRendering, Authors) {
    struct Case {
        std::string_view text, svn, hg, p4_darcs, bzr_cvs_fossil;
    };
    const Case cases[] = {
        {"Author:   bob  ", "OW:@bob", "OW:Author:   bob  ", "au:bob", "OW:@bob"},
        {"Author:Author: bob", "OW:@bob", "OW:Author:Author: bob", "au:bob", "OW:@bob"},
        {"  Author: bob", "OW:@Author: bob", "OW:  Author: bob", "au:Author: bob", "OW:@Author: bob"},
        {"Author:", "OW:@", "OW:Author:", "au:", "OW:@"},
        {"", "OW:@", "OW:", "au:", "OW:@"},
        {"Bob <bob>", "OW:@bob", "OW:Bob <bob>", "au:Bob <bob>", "OW:@Bob <bob>"},
        {"Ann Lee <ann@example.org>", "OW:@ann", "OW:Ann Lee <ann@example.org>", "au:Ann Lee <ann@example.org>",
         "OW:@Ann Lee <ann@example.org>"},
        {"x <@example.org>", "OW:@", "OW:x <@example.org>", "au:x <@example.org>", "OW:@x <@example.org>"},
        {"<>", "OW:@", "OW:<>", "au:<>", "OW:@<>"},
        {"a > b <c>", "OW:@a > b <c>", "OW:a > b <c>", "au:a > b <c>", "OW:@a > b <c>"},
        {"only < open", "OW:@only < open", "OW:only < open", "au:only < open", "OW:@only < open"},
    };
    for (const Case& c : cases) {
        const std::string_view expected[] = {c.svn, c.hg, c.p4_darcs, c.bzr_cvs_fossil};
        for (std::size_t i = 0; i < std::size(kRenderings); ++i) {
            EXPECT_EQ(render(VcsLine::author(std::string(c.text)), kRenderings[i]), expected[i])
                << c.text << " in rendering " << i;
        }
    }
}

// Dates with fewer than five words are only trimmed; from five words on they are rebuilt as
// year-month-day time.
TEST(VcsLineRendering, SubversionDates) {
    // Traced on "Mon Jan 5 10:30:00 2024 +0000": the weekday and zone go, Jan becomes 01, 5 is
    // padded to 05, and the year moves to the front. The second row has no weekday and still finds
    // its parts. A comma after the day is dropped, so "," alone leaves an empty day that is padded
    // to "00". The month lookup is case-sensitive: "jan" is not translated and passes through as
    // it is.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Mon Jan 5 10:30:00 2024 +0000", "DT:2024-01-05 10:30:00"},
        {"Jan 15 10:30:00 2024 UTC", "DT:2024-01-15 10:30:00"},
        {"Tue Dec 31, 23:59:59 2024", "DT:2024-12-31 23:59:59"},
        {"  2024-01-05 10:30  ", "DT:2024-01-05 10:30"},
        {"15 10:30 +0100", "DT:15 10:30 +0100"},
        {"mon jan 15 10:30:00 2024", "DT:2024-jan-15 10:30:00"},
        {"a b 123 d e f", "DT:e-b-123 d"},  // five words or more are rearranged, whatever they are
        {"a b , d e", "DT:e-b-00 d"},
        {"a b é d e", "DT:e-b-0é d"},  // the day is padded to two characters, not bytes
        {"", "DT:"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(render(VcsLine::date(std::string(text)), VcsRendering::Subversion), expected) << text;
    }
}

TEST(VcsLineRendering, JoinEndsEveryLine) {
    EXPECT_EQ(join_vcs_lines({}, VcsRendering::Subversion), "");
    // A diff header is one VcsLine but two output lines, and an empty text still counts as a line.
    // That gives "commit 7\n", "--- a\n+++ b\n" and a bare "\n", hence the two line ends at the
    // end of the expected text.
    const VcsLines lines = {VcsLine::commit("7"), VcsLine::diff_header("a", "b"), VcsLine::text_line("")};
    EXPECT_EQ(join_vcs_lines(lines, VcsRendering::PerforceDarcs), "commit 7\n--- a\n+++ b\n\n");
}

using testing_support::FixedParser;

// A parser may answer with no value, with an empty list or with lines that render to nothing but
// white space. The frame turns all three into no result, so a caller has a single case to handle.
TEST(VcsParserFrame, NoneWhenNothingRecognised) {
    const std::string_view text = "svn st\n  \n";
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(std::nullopt), text, VcsRendering::Subversion), std::nullopt);
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(VcsLines{}), text, VcsRendering::Subversion), std::nullopt);
    // The test is made on the rendered text, not on the number of lines: three lines are given
    // here, yet spaces, a tab and an empty path leave nothing after trimming.
    const VcsLines blank = {VcsLine::text_line("  "), VcsLine::other("\t"), VcsLine::change(std::nullopt, "")};
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(blank), text, VcsRendering::Mercurial), std::nullopt);
    // A Bazaar/CVS/Fossil status with empty texts still prints its tag.
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(VcsLines{VcsLine::status("", "")}), text, VcsRendering::BazaarCvsFossil),
              "ST:");
}

TEST(VcsParserFrame, TrimsTheEndsOnly) {
    // Blank lines stand at the start, in the middle and at the end so that the three places can be
    // told apart.
    const VcsLines lines = {VcsLine::text_line(""), VcsLine::change(U'A', "a.c"), VcsLine::text_line(""),
                            VcsLine::message("  done  "), VcsLine::text_line(" ")};
    // Trimming works on the joined text and not line by line. The inner blank line stays, and "
    // done  " loses only its trailing spaces, because they touch the end of the text while its
    // leading ones do not.
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(lines), "x", VcsRendering::Subversion), "A a.c\n\n  done");
    // The result may be longer than the text.
    EXPECT_EQ(run_vcs_parser_frame(FixedParser(VcsLines{VcsLine::section("long section")}), "x",
                                   VcsRendering::Subversion),
              "[long section]");
}

// The header is the first line of the text that is not blank, trimmed at both ends. It is put
// before the body unless the body already begins with it.
TEST(VcsCommandHeader, PrependCommandLine) {
    struct Case {
        std::string_view text, body, expected;
    };
    // In the second row both sides are cleaned: the header loses its spaces and "\r", and the body
    // its leading line end and spaces. In the last row the body starts with spaces, so it does not
    // count as beginning with "svn log" and the line appears twice; the row before is exempt
    // because body and text are equal.
    const Case cases[] = {
        {"svn commit -m fix\nSending a.c\n", "M a.c", "svn commit -m fix\nM a.c"},
        {"\n  svn commit -m fix  \r\nSending a.c", "\n  M a.c", "svn commit -m fix\nM a.c"},
        {"svn log\nr1 | a | d", "svn log\nr1 | a | d | CM:x", "svn log\nr1 | a | d | CM:x"},  // already in front
        {"svn log\nr1", "", ""},                                                               // nothing to head
        {"\n \n", "body", "body"},                                                             // no header
        {"svn log\nr1", "svn lo", "svn log\nsvn lo"},  // shorter than the header: does not begin with it
        {"  svn log\nr1", "  svn log\nr1", "  svn log\nr1"},  // the text itself: the header is not doubled
        {"svn log\nr1", "  svn log\nr1", "svn log\nsvn log\nr1"},
    };
    for (const Case& c : cases) EXPECT_EQ(prepend_command_line(c.text, std::string(c.body)), c.expected) << c.text;
    // Lines made only of white space are passed over, but a byte order mark is not white space
    // here and stays at the front of the header.
    EXPECT_EQ(vcs_command_header("\r\n \t\n\xEF\xBB\xBFsvn st \r\nx"), "\xEF\xBB\xBFsvn st");
}

// Unlike run_vcs_parser_frame, this helper returns an empty string when nothing is left. In the
// last case the first line loses its leading blank, because that blank is at the start of the
// whole text.
TEST(VcsParserFrame, RenderTrimmedLines) {
    EXPECT_EQ(render_trimmed_vcs_lines({}, VcsRendering::BazaarCvsFossil), "");
    EXPECT_EQ(render_trimmed_vcs_lines({VcsLine::text_line(" \t")}, VcsRendering::BazaarCvsFossil), "");
    EXPECT_EQ(render_trimmed_vcs_lines({VcsLine::text_line(" +x"), VcsLine::status("M", "a.c")}, VcsRendering::PerforceDarcs),
              "+x\nM: a.c");
}

TEST(VcsCommandHeader, ToolSubcommand) {
    // Finds the subcommand in the first line that is not blank. "-d" is skipped together with its
    // value "/r", and both program and subcommand are matched in either case, the answer being in
    // lower case.
    EXPECT_EQ(vcs_tool_subcommand("\n  CVS -d /r STATUS a.c\nx", "cvs"), "status");
    EXPECT_EQ(vcs_tool_subcommand("fossil timeline", "cvs"), std::nullopt);
    EXPECT_EQ(vcs_tool_subcommand("brz status", "bzr"), std::nullopt);  // an alias, not the program
    EXPECT_EQ(vcs_tool_subcommand("darcs", "darcs"), std::nullopt);
    // Detection relies on the route table, so replacing the table leaves even a plain "cvs status"
    // without a subcommand. Keep this at the end of the test: the expectations above need the
    // usual table.
    const testing_support::ScopedRouteTable table;
    EXPECT_EQ(vcs_tool_subcommand("cvs status", "cvs"), std::nullopt);
}

// An empty list means that nothing was recognised, and this helper turns it into the missing value
// that the parser frame understands. A list with lines passes through unchanged.
TEST(VcsLineHelpers, ToDocIfAny) {
    EXPECT_EQ(to_doc_if_any({}), std::nullopt);
    const VcsLines one = {VcsLine::text_line("x")};
    EXPECT_EQ(to_doc_if_any(one), one);
}

TEST(VcsLineHelpers, LooksLikeVcsPath) {
    // The rows mark the borders of a guess made from the token's text alone. Quotes around a path
    // are ignored, yet an empty pair is no path. A dot is not enough: "rel1.2" passes but "1.2.3"
    // does not, and "my file.txt" passes where "my file.c" does not. A slash is not enough either,
    // as the address rows with ":" show.
    const std::pair<std::string_view, bool> cases[] = {
        {"src/app.c", true},    {"dir\\file", true},     {"README.md", true},  {"deps.lock", true},
        {"notes.txt", true},    {"tool.c", true},        {"rel1.2", true},     {"\"src/app.c\"", true},
        {"\"notes.txt\"", true}, {"a.b.c", true},        {"..", true},         {". x", true},
        {".x-y", true},         {".x.y", true},          {"my file.txt", true}, {"my file.c", false},
        {".hgignore", false},   {".env", false},         {".", false},         {".com", false},
        {"1.2.3", false},       {"Makefile", false},     {"a b", false},       {"f(x)", false},
        {"a=b", false},         {"", false},             {"\"\"", false},      {"user@host:src/a.c", false},
        {"https://x.org/a.c", false}, {"http://x/a", false}, {"a<b>.c", false}, {"x;y.c", false},
        {"a\tb.c", true},  // only the blank counts as a blank
    };
    for (const auto& [token, expected] : cases) EXPECT_EQ(looks_like_vcs_path(token), expected) << token;
}

TEST(VcsLineHelpers, PathLine) {
    // 215 letters and the four characters of ".txt" make 219, the longest path line the table
    // accepts; the next row adds one character and is refused.
    const std::string path219 = std::string(215, 'a') + ".txt";
    const std::pair<std::string, bool> cases[] = {
        {"src/a.c", true}, {"a.c:12", false}, {"a b", false}, {path219, true}, {path219 + "x", false},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(is_vcs_path_line(line), expected) << line;
}

TEST(VcsLineHelpers, StatusLinesAndRulings) {
    using Status = std::optional<std::pair<char, std::string_view>>;
    // A code has one or two characters and only the first is returned, so "MA x" gives 'M'. Three
    // letters, digits or a code without a path give no value. The gap may be a tab or a no-break
    // space; that last literal is written in two pieces because the "a" would otherwise be read as
    // part of the hexadecimal escape.
    const std::pair<std::string_view, Status> simple[] = {
        {"M  src/a.c", Status({'M', "src/a.c"})}, {"MA x", Status({'M', "x"})},  {"?\tn.txt", Status({'?', "n.txt"})},
        {"~! a", Status({'~', "a"})},             {"MAR a", std::nullopt},        {"12 a", std::nullopt},
        {"M", std::nullopt},                      {"EDITED a", std::nullopt},     {"M\xC2\xA0" "a", Status({'M', "a"})},
    };
    for (const auto& [line, expected] : simple) EXPECT_EQ(parse_vcs_status_code_path(line), expected) << line;
    // Words are matched in any case and need both the colon and a path. "removed" and "deleted"
    // share the letter 'D'.
    const std::pair<std::string_view, Status> words[] = {
        {"modified:   a.c", Status({'M', "a.c"})}, {"Added: b", Status({'A', "b"})}, {"removed: c", Status({'D', "c"})},
        {"deleted: d", Status({'D', "d"})},        {"RENAMED: e", Status({'R', "e"})}, {"modified:", std::nullopt},
        {"modified a", std::nullopt},
    };
    for (const auto& [line, expected] : words) EXPECT_EQ(parse_vcs_status_word_path(line), expected) << line;
    // A ruling consists of "-" and "=" only, mixed or not, and needs at least three of them, so
    // "--" is ordinary text.
    for (const std::string_view line : {"---", "===", "-=-=", "----------"}) EXPECT_TRUE(is_vcs_ruling_line(line)) << line;
    for (const std::string_view line : {"--", "==", "--- a", "", "-+-"}) EXPECT_FALSE(is_vcs_ruling_line(line)) << line;
    const std::string_view echoes[] = {"darcs record", "darcs amend"};
    // Echo prefixes are compared without regard to case, and arguments may follow them.
    EXPECT_TRUE(starts_with_vcs_echo("DARCS Amend -a", echoes));
    EXPECT_FALSE(starts_with_vcs_echo("darcs obliterate", echoes));
    EXPECT_EQ(vcs_path_or_other_line("src/a.c"), VcsLine::change(std::nullopt, "src/a.c"));
    EXPECT_EQ(vcs_path_or_other_line("a b"), VcsLine::other("a b"));
}

TEST(VcsLineHelpers, SummaryLines) {
    const std::string_view echoes[] = {"fossil undo"};
    // An echoed command, a blank line and a ruling are all skipped. With nothing else in the text
    // the result is no value and not an empty list.
    EXPECT_EQ(parse_vcs_summary_lines("fossil undo\n\n===\n", echoes), std::nullopt);
    // Four spaces or a tab mark a message line, while the two spaces before "two" do not and the
    // line falls to the path-or-other rule. Author lines keep their label for the renderer to
    // remove, but date lines lose theirs here, so "timestamp:" leaves an empty date. The final
    // "--" is too short for a ruling and is kept.
    const std::optional<VcsLines> lines = parse_vcs_summary_lines(
        "FOSSIL UNDO x\nAuthor: Ann\ncommitter: Bob\nDATE:  d1 \ntimestamp:\n    indented\n\tmore\n  two\nsrc/a.c\n--\n",
        echoes);
    // Stops the test when there is no value, since reading through an empty optional below would
    // be undefined.
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (VcsLines{VcsLine::author("Author: Ann"), VcsLine::author("committer: Bob"), VcsLine::date("d1"),
                                VcsLine::date(""), VcsLine::message("indented"), VcsLine::message("more"),
                                VcsLine::other("two"), VcsLine::change(std::nullopt, "src/a.c"), VcsLine::other("--")}));
}

TEST(VcsDiffLines, UnifiedDiffLine) {
    // The raw line is passed along with the trimmed one because white space matters in a diff: "
    // ctx  " has to come back with its leading blank and trailing spaces. "---" and "+++x" begin
    // like removed and added lines but are refused, as they look like broken file headers.
    const std::tuple<std::string_view, std::optional<VcsLine>> cases[] = {
        {"index 1..2", VcsLine::other("index 1..2")}, {"--- a/x", VcsLine::other("--- a/x")},
        {"+++ b/x", VcsLine::other("+++ b/x")},       {"@@ -1 +1 @@", VcsLine::raw_line("@@ -1 +1 @@")},
        {" ctx  ", VcsLine::text_line(" ctx  ")},     {"-old", VcsLine::text_line("-old")},
        {"+new", VcsLine::text_line("+new")},         {"---", std::nullopt},
        {"+++x", std::nullopt},                       {"Index: a", std::nullopt},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(unified_diff_line(raw, trim(raw)), expected) << raw;
}

TEST(VcsOutputLines, JoinsAndMarks) {
    VcsOutputLines out;
    EXPECT_TRUE(out.empty());
    // Keeping an empty string still makes a line, which is why the expected text starts with a
    // line end.
    out.keep("");
    out.keep("a");
    out.keep_marked("failed");
    // A line that already begins with "!" does not get a second mark, so both calls give
    // "!failed".
    out.keep_marked("!failed");
    out.keep_format("{}:{}", 'M', "a.c");
    EXPECT_FALSE(out.empty());
    // take() is called on an rvalue: the collected text is moved out, and nothing reads the object
    // afterwards.
    EXPECT_EQ(std::move(out).take(), "\na\n!failed\n!failed\nM:a.c");
    for (const std::string_view line : {"Merge CONFLICT in a.c", "bzr: ERROR: x", "push Failed", "! [rejected]"}) {
        EXPECT_TRUE(has_vcs_error_word(line)) << line;
    }
    for (const std::string_view line : {"error without colon", "aborted", "conflicts", "fail"}) {
        // Three of these words must be refused and one accepted, because "conflicts" contains
        // "conflict". "error" needs its colon to count.
        EXPECT_EQ(has_vcs_error_word(line), std::string_view(line) == "conflicts") << line;
    }
    // This is a separate, differently drawn list: "aborted" counts as a failure here although the
    // error-word test above refuses it.
    for (const std::string_view line : {"cvs [commit aborted]: x", "2 errors", "Nothing known about `a.c'", "REJECTED"}) {
        EXPECT_TRUE(has_vcs_failure_word(line)) << line;
    }
    EXPECT_FALSE(has_vcs_failure_word("nothing known"));
    std::string seen;
    for_each_trimmed_vcs_line(" a \r\n\n \t\nb", [&](std::string_view t) { seen += std::string(t) + "|"; });
    EXPECT_EQ(seen, "a|b|");
    // A walk keeping the first "cvs " line, failures among the others, and "x" lines.
    FirstCommandLine command("cvs ");
    // The first "cvs " line is taken as the command. "cvs y" is neither a second command nor a
    // failure and disappears, "cvs commit aborted" is kept with a mark, and "cvsz" lacks the blank
    // after the name.
    EXPECT_EQ(walk_vcs_lines("  cvs x\ncvs y\ncvs commit aborted\nx\n\ncvsz\n", [&](std::string_view t, VcsOutputLines& kept) {
                  // take() remembers that it has found its line, so it stands first in the
                  // condition and sees every line of the walk.
                  if (command.take(t) || t == "x") {
                      kept.keep(t);
                  } else {
                      kept.keep_if_failure(t);
                  }
              }),
              "cvs x\n!cvs commit aborted\nx");
}

// Content runs from an "@@" line to the first line of another kind; "\" and blank lines stay in.
TEST(DiffHunkState, ContentLines) {
    DiffHunkState hunk;
    std::string content;
    for (const std::string_view raw : {"--- a", "+++ b", "@@ -1 +1 @@", " =====", "---", "", "\\ No newline", "\t",
                                       "+x", "Index: b", "-y", "@@ x", "+z"}) {
        // The question comes before after(), which moves the state past the line. In the other
        // order an "@@" line would already be judged as if it stood inside its own hunk.
        if (hunk.is_content(raw)) content += std::string(raw) + "|";
        hunk.after(raw);
    }
    EXPECT_EQ(content, " =====|---|+x|+z|");
}

TEST(VcsLineHelpers, CollapseInlineWhitespace) {
    // Any run of Unicode white space becomes one blank, also when the run mixes kinds, as in the
    // no-break space followed by a line separator. Both ends are trimmed.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  A    src/a.c\t\tx \r\n", "A src/a.c x"},
        {"a\tb\u3000c", "a b c"},
        {"a\u00a0\u2028b", "a b"},
        {" \t\n", ""},
        {"", ""},
        {"one", "one"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(collapse_inline_whitespace(text), expected) << text;
}

// These tests look at shape, not at range: "99:99:99" and "0000" pass, while a missing digit, a
// letter O or a character outside ASCII fails. Names must match in case and length.
TEST(VcsDateHelpers, WordTests) {
    EXPECT_EQ(hg_month_number("Jan"), 1u);
    EXPECT_EQ(hg_month_number("Dec"), 12u);
    EXPECT_EQ(hg_month_number("jan"), std::nullopt);
    EXPECT_EQ(hg_month_number("January"), std::nullopt);
    EXPECT_TRUE(looks_like_hg_weekday("Sun"));
    EXPECT_FALSE(looks_like_hg_weekday("mon"));
    EXPECT_TRUE(looks_like_hg_year("0000"));
    EXPECT_FALSE(looks_like_hg_year("24"));
    EXPECT_FALSE(looks_like_hg_year("2O24"));
    EXPECT_TRUE(looks_like_hg_time_token("99:99:99"));
    EXPECT_FALSE(looks_like_hg_time_token("9:05:00"));
    EXPECT_FALSE(looks_like_hg_time_token("10:30"));
    EXPECT_FALSE(looks_like_hg_time_token("10:30:0é"));
}

TEST(VcsDateHelpers, CompactHgDateValue) {
    // The day is read as a number and written with at least two digits, so "007" gives "07" and
    // "123" stays. A plus sign is accepted, a minus sign is not, and 4294967296 is one more than
    // an unsigned 32-bit number can hold. Unlike the Subversion rendering, an unknown shape gives
    // no value instead of rearranged words.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Mon Jan 15 10:30:00 2024 +0100", "2024-01-15 10:30:00"},
        {"Jan 5 10:30:00 2024 +0100", "2024-01-05 10:30:00"},
        {"Mon Jan 15 10:30:00 2024", "2024-01-15 10:30:00"},
        {"Mon Jan 007 10:30:00 2024", "2024-01-07 10:30:00"},
        {"Mon Jan 123 10:30:00 2024", "2024-01-123 10:30:00"},
        {"Mon Jan +5 10:30:00 2024", "2024-01-05 10:30:00"},
        {"Mon Jan 15 10:30:00", std::nullopt},
        {"Mon Jan -5 10:30:00 2024", std::nullopt},
        {"Mon Jan + 10:30:00 2024", std::nullopt},
        {"Mon Jan 4294967296 10:30:00 2024", std::nullopt},
        {"Mon Jan 15 10:30 2024", std::nullopt},
        {"Mon Jan 15 10:30:00 24", std::nullopt},
        {"Mon January 15 10:30:00 2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(compact_hg_date_value(value), expected) << value;
}

// Shared helpers report their span under the module path they are given, and none without one.
TEST(VcsLineHelpers, SpansUnderTheCallersPath) {
    // Records the innermost frame of each span entered, as target and name. The lock guards the
    // list in case spans are reported from several threads.
    struct Sink : DiagnosticSink {
        void on_event(const DiagEvent&) override {}
        void on_span_enter(std::span<const DiagSpanFrame> spans) override {
            const std::lock_guard lock(mutex);
            entered.emplace_back(std::string(spans.back().target) + " " + std::string(spans.back().name));
        }
        std::mutex mutex;
        std::vector<std::string> entered;
    };
    const auto sink = std::make_shared<Sink>();
    set_diagnostic_sink(sink, DiagLevel::Trace);
    // Without a module path no span is expected, so this call must leave no entry; only the next
    // two appear in the list.
    collapse_inline_whitespace("a  b");
    collapse_inline_whitespace("a  b", "brevora::plugins::vcs_bzr_plugin::parser");
    looks_like_vcs_path("a.c", "brevora::plugins::vcs_hg_plugin::parser");
    // Removes the sink before the list is read, so later tests do not report into it. The local
    // shared pointer keeps the object alive for the comparison.
    set_diagnostic_sink(nullptr);
    EXPECT_EQ(sink->entered, (std::vector<std::string>{
                                 "brevora::plugins::vcs_bzr_plugin::parser collapse_inline_whitespace",
                                 "brevora::plugins::vcs_hg_plugin::parser looks_like_vcs_path",
                             }));
}

}  // namespace
}  // namespace brevora

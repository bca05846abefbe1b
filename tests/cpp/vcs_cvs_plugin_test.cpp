// The CVS module: its parser objects, block tests, line rules and entries, on tables of cases
// and on real transcripts (tests/data/vcs/cvs).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "linear_growth.hpp"
#include "plugins/vcs_cvs_plugin/cvs_commands.hpp"
#include "plugins/vcs_cvs_plugin/cvs_line_rules.hpp"
#include "plugins/vcs_cvs_plugin/cvs_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

using testing_support::expect_compactors_keep_failures;
using testing_support::expect_lines_cases;
using testing_support::expect_reviewed_transcripts;
using testing_support::joined;
using testing_support::read_transcript;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using testing_support::TranscriptEntries;
using testing_support::VcsEntry;
using vcs_cvs_plugin::process_parser;

// process_parser bound to one parser object.
std::function<std::string(std::string_view)> parsed_by(const VcsCommandParser& parser) {
    // The lambda holds the parser by reference, so the parser must outlive the returned function.
    // A temporary as in parsed_by(CvsUpdateParser{}) is fine inside one call expression, because
    // it lives until that expression ends; a function that is stored needs a parser with a longer
    // life.
    return [&parser](std::string_view text) { return process_parser(parser, text); };
}

// ---- Line readers -----------------------------------------------------------------------------

TEST(CvsParsers, MarkerLineAndQuotedPaths) {
    using Marker = std::optional<std::pair<char, std::string_view>>;
    // Each row is a line, the set of accepted letters, and the expected letter and path. One
    // letter from the set must be followed by a blank or tab and then a path, whose own inner
    // blanks stay. "UA a.c" fails although both letters are in the set, because the second
    // character is not a blank.
    const std::tuple<std::string_view, std::string_view, Marker> markers[] = {
        {"U a.c", "UA", Marker({'U', "a.c"})},
        {"U\t  src/a b.c", "U", Marker({'U', "src/a b.c"})},
        {"U", "U", std::nullopt},
        {"U   ", "U", std::nullopt},
        {"UA a.c", "UA", std::nullopt},
        {"X a.c", "UA", std::nullopt},
        {"\xC3\xA9 a.c", "U", std::nullopt},
    };
    for (const auto& [line, codes, expected] : markers) EXPECT_EQ(parse_cvs_marker_line(line, codes), expected) << line;

    using Path = std::optional<std::string_view>;
    // A backquote, an apostrophe or a double quote can open the path, and blanks just inside the
    // quotes are trimmed. Text without a closing quote, with only blanks inside, or with content
    // that does not look like a path gives no result.
    const std::pair<std::string_view, Path> quoted[] = {
        {"cvs edit: `src/a.c' is being edited", "src/a.c"},
        {"file 'a.c' locked", "a.c"},
        {"file \" docs/x.md \" done", "docs/x.md"},
        {"`x' 'a.c'", std::nullopt},  // "x" is no path, and between the first two "'" is a blank
        {"`(a.c)'", std::nullopt},
        {"`a.c", std::nullopt},
        {"' '", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : quoted) EXPECT_EQ(find_cvs_quoted_path(line), expected) << line;
    // The delimiters are arguments here, so the same extraction also works for a pair that
    // find_cvs_quoted_path does not look for.
    EXPECT_EQ(extract_quoted_path("[a.c]", '[', ']'), "a.c");
}

// The helper turns a pending path and its optional revision into one status line and then clears
// both. The calls below run in sequence on the same two variables, so their order matters.
TEST(CvsParsers, PushCheckinStatus) {
    VcsLines lines;
    std::optional<std::string> path;
    std::optional<std::string> revision = "1.2";
    push_checkin_status(lines, path, revision);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(revision, "1.2");  // no pending path: the revision stays
    path = "a.c";
    push_checkin_status(lines, path, revision);
    // Only the path is set again. If the previous call had left "1.2" behind, b.c would wrongly
    // get the revision of a.c; instead it falls back to the label "checkin".
    path = "b.c";
    push_checkin_status(lines, path, revision);
    EXPECT_EQ(lines, (VcsLines{VcsLine::status("1.2", "a.c"), VcsLine::status("checkin", "b.c")}));
    EXPECT_FALSE(path || revision);
}

// ---- Parser objects --------------------------------------------------------------------------

TEST(CvsParsers, Update) {
    // With the four characters of ".txt" these names are 219 and 220 bytes long, one on each side
    // of the length limit for a bare path.
    const std::string path219 = std::string(215, 'a') + ".txt";
    const std::string path220 = std::string(216, 'a') + ".txt";
    // Command and "Updating" lines are dropped in either letter case, while other "cvs update:"
    // messages stay with their blanks collapsed. A lone "P" has no path, so it passes through as
    // plain text. In the last case every line is progress, nothing is collected, and the input
    // comes back.
    expect_lines_cases(parsed_by(CvsUpdateParser{}), {
        {{"cvs update", "CVS UPDATE: Updating src", "U src/a.c", "? notes.txt", "P", "M  a.c", "C\tb.c", "! gone.c"},
         "U src/a.c\n? notes.txt\nP\nM a.c\nC b.c\n! gone.c"},
        {{"MM  a.c", "cvs update: conflicts   found in a.c", "src/lib/x.c", "x:y.c"},
         "MM a.c\ncvs update: conflicts found in a.c\nsrc/lib/x.c\nx:y.c"},
        {{"cvs update: Updating .", "cvs update: updating src"}, "cvs update: Updating .\ncvs update: updating src"},
    });
    // Both lengths render to the same text, so this check alone cannot show the limit. The parsed
    // lines below do: 219 bytes is a change without a letter, 220 bytes is an unclassified line.
    EXPECT_EQ(process_parser(CvsUpdateParser{}, path219 + "\n" + path220), path219 + "\n" + path220);
    const CvsUpdateParser update;
    EXPECT_EQ(update.parse(path219)->front(), VcsLine::change(std::nullopt, path219));
    EXPECT_EQ(update.parse(path220)->front(), VcsLine::other(path220));
}

TEST(CvsParsers, Commit) {
    // "Checking in a.c;" leaves a.c pending until a revision, another line or the end of the text
    // settles it. In the fifth case a.c is closed without a revision when b.c starts, "1.4" goes
    // to b.c, and "1.5" has no file left and stays text. "12_3" is not a revision. The ",v" line
    // keeps its double blanks right after a checked-in file, but is collapsed in the last case,
    // where no file precedes it.
    expect_lines_cases(parsed_by(CvsCommitParser{}), {
        {{"Checking in a.c;", "1.2", "/repo/a.c,v  <--  a.c"}, "ST:1.2 a.c\n/repo/a.c,v  <--  a.c"},
        {{"Checking in a.c;", "done"}, "ST:checkin a.c\ndone"},
        {{"cvs commit -m x", "Checking in a.c;"}, "cvs commit -m x\nST:checkin a.c"},
        {{"Checking in a.c;", "12_3", "x  y"}, "ST:checkin a.c\n12_3\nx y"},
        {{"Checking in a.c;", "Checking in b.c;", "1.4", "1.5", "done"}, "ST:checkin a.c\nST:1.4 b.c\n1.5\ndone"},
        {{"Checking in ;", "src/x.c"}, "Checking in ;\nsrc/x.c"},
        {{"/repo/a.c,v  <--  a.c", "new revision: 1.2; previous revision: 1.1"},
         "/repo/a.c,v <-- a.c\nnew revision: 1.2; previous revision: 1.1"},
    });
}

TEST(CvsParsers, Tag) {
    // The tag name comes from the command line, past options such as -F, and labels the paths that
    // follow. "CVS TAG -c" names no tag, so the command stays as text and the path found in quotes
    // gets the plain label "tag". Command lines that do name a tag are consumed, even when no path
    // follows to carry the name.
    expect_lines_cases(parsed_by(CvsTagParser{}), {
        {{"cvs tag -F REL_2 .", "cvs tag: Tagging src", "T src/a.c"}, "ST:tag(REL_2) src/a.c"},
        {{"T a.c"}, "ST:tag a.c"},
        {{"CVS TAG -c", "cvs tag: could not tag `src/b.c'"}, "CVS TAG -c\nST:tag src/b.c"},
        {{"cvs tag R1", "cvs tag R2", "W a.c : R2 already exists on version 1.2 : NOT MOVING tag"},
         "W a.c : R2 already exists on version 1.2 : NOT MOVING tag"},
    });
}

TEST(CvsParsers, Edit) {
    // The path on the command line is a fallback: it becomes "ST:edit" only when no later line
    // yields output. A quoted path in a message wins over it, as b.c does over a.c, and text after
    // "edited by", in any letter case, becomes the name in parentheses. "none" does not count as a
    // path, so the last command line comes back as it was.
    expect_lines_cases(parsed_by(CvsEditParser{}), {
        {{"cvs edit src/a.c"}, "ST:edit src/a.c"},
        {{"cvs edit src/a.c", "cvs edit: `src/a.c' is being EDITED BY Bob Smith"}, "ST:edited(Bob Smith) src/a.c"},
        {{"cvs edit a.c", "file 'b.c' locked"}, "ST:edited b.c"},
        {{"cvs edit a.c", "some   note"}, "some note"},
        {{"cvs edit -a none"}, "cvs edit -a none"},
    });
}

// When a parser collects no lines, process_parser must hand back the input byte for byte, with its
// final newlines and "\r\n", rather than an empty result.
TEST(CvsParsers, NothingCollectedKeepsTheText) {
    for (const std::string_view text : {"", "\n\n", "cvs update\n", "cvs update: Updating .\r\n", "cvs tag X\n"}) {
        const CvsUpdateParser update;
        const CvsTagParser tag;
        // The two parser types are unrelated except for their base, so the conditional needs one
        // side cast to the base reference. The result then refers to one of the two locals and
        // copies neither.
        const VcsCommandParser& parser = text.starts_with("cvs tag") ? static_cast<const VcsCommandParser&>(tag) : update;
        EXPECT_EQ(process_parser(parser, text), text);
    }
}

// ---- Block tests -----------------------------------------------------------------------------

void expect_blocks(std::string_view text, bool status, bool log) {
    // Both tests run on each text, so a text claimed by the wrong family, or by both, fails as
    // clearly as one that is missed.
    EXPECT_EQ(is_cvs_status_block(text), status) << text;
    EXPECT_EQ(is_cvs_log_block(text), log) << text;
}

TEST(CvsBlockTests, ShippedRouteTable) {
    // The decision rests on the subcommand of the first line that is not blank, in any letter
    // case. Global options are skipped, including the separate value of -d, so "cvs -d /srv/root
    // log" is still a log. Marker lines without a command, such as "U a.c", belong to neither
    // family, and neither does diff.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"cvs status a.c", true, false},   {"\n  cvs update -d\nU a.c", true, false},
        {"cvs edit src/a.c", true, false}, {"CVS STATUS", true, false},
        {"cvs -d /srv/root log", false, true}, {"cvs -z3 commit -m x", false, true},
        {"cvs history -a", false, true},   {"cvs tag REL", false, true},
        {"cvs annotate a.c", false, true}, {"cvs", false, false},
        {"cvs diff", false, false},        {"svn status", false, false},
        {"U a.c", false, false},           {"", false, false},
    };
    for (const auto& [text, status, log] : cases) expect_blocks(text, status, log);
}

TEST(CvsBlockTests, EmptyRouteTable) {
    // A named local, so it lasts for the whole body. With the shipped table "cvs status a.c"
    // counts as a status block, as the test above shows; with no routes even a plain command line
    // is not recognised.
    const ScopedRouteTable table;
    for (const std::string_view text : {"cvs status a.c", "cvs log", "cvs edit a.c", "cvs commit"}) {
        expect_blocks(text, false, false);
    }
    // Without a route every text takes the generic rule: "U a.c" is no longer the update rule's.
    EXPECT_EQ(compact_cvs_subcommand_output("cvs update\ncvs update: x\nU a.c\nplain\tline"),
              "cvs update\ncvs update: x\nST:U a.c\nplain line");
}

// ---- Line tests ------------------------------------------------------------------------------

TEST(CvsLineRules, LineTests) {
    // Noise is matched without regard to letter case, either as a whole line, as a known
    // beginning, or as a count of updated files.
    for (const std::string_view line : {"cvs update: Updating src", "DONE", "Checking in a.c;", "cvs tag: Tagging .",
                                        "New directory `x' -- ignored", "Annotations for a.c",
                                        "You have no outstanding edits to a.c", "3 FILES UPDATED"}) {
        EXPECT_TRUE(is_cvs_noise_line(line)) << line;
    }
    // Near misses: a full stop after "done", "updating" with nothing behind it, extra words after
    // "updated", and a "cvs tag:" message that is not about tagging progress. Looser matching
    // would drop such lines.
    for (const std::string_view line : {"done.", "updating", "files updated now", "cvs tag: tag"}) {
        EXPECT_FALSE(is_cvs_noise_line(line)) << line;
    }
    // This reader is stricter than parse_cvs_marker_line: the letter must be followed by a space,
    // so "M\ta.c" is refused. Blanks around the path are trimmed but those inside it stay. "T" is
    // not one of its letters; the tag rule still turns "T a.c" into a status line.
    const std::pair<std::string_view, std::optional<std::string>> letters[] = {
        {"M a.c", "ST:M a.c"}, {"? x  y", "ST:? x  y"}, {"P  b.c ", "ST:P b.c"}, {"T a.c", std::nullopt},
        {"M\ta.c", std::nullopt}, {"M ", std::nullopt}, {"M", std::nullopt}, {"Ma.c", std::nullopt},
    };
    for (const auto& [line, expected] : letters) EXPECT_EQ(compact_cvs_status_letter_line(line), expected) << line;
    for (const std::string_view line : {"head: 1.2", "BRANCH:", "Symbolic Names:", "working file: a.c", "Total revisions: 4"}) {
        EXPECT_TRUE(is_rcs_header_line(line)) << line;
    }
    // The known field name must be followed directly by its colon. "revision 1.2" must not count
    // as a header, or the log rule would lose the line that starts each revision.
    for (const std::string_view line : {"head", "heads: x", "revision 1.2"}) EXPECT_FALSE(is_rcs_header_line(line)) << line;
    // Only spaces and tabs collapse. The no-break space, bytes C2 A0, is kept whole, since cutting
    // into it would leave broken UTF-8.
    EXPECT_EQ(collapse_cvs_line_spaces("  a \t\t b   c\xC2\xA0 d "), "a b c\xC2\xA0 d");
    EXPECT_EQ(collapse_cvs_line_spaces("\t\t"), "");
}

// ---- The rules -------------------------------------------------------------------------------

TEST(CvsLineRules, SizeGate) {
    const std::string short_text = "cvs status\ndone\ndone\ndone\nxyz";  // 29 bytes
    ASSERT_EQ(short_text.size(), 29u);
    EXPECT_EQ(compact_cvs_status_for_ai(short_text), short_text);
    EXPECT_EQ(compact_cvs_other_for_ai(short_text), short_text);
    // The added newline makes the text 30 bytes, which is enough for the rule to run, and the
    // three "done" lines go. One byte less and the same noise is returned untouched, as above.
    EXPECT_EQ(compact_cvs_other_for_ai(short_text + "\n"), "cvs status\nxyz");
    // Only noise, no command line: nothing is left.
    EXPECT_EQ(compact_cvs_status_for_ai("done\ndone\ndone\ndone\ndone\ndone\ndone\n"), "");
}

TEST(CvsLineRules, Status) {
    // Labels and known states are shortened: "Up-to-date" becomes "OK", "Locally Modified" becomes
    // "M", "Working revision:" becomes "WR:". Rulings, blank lines and progress go. Symbol lines
    // such as "HEAD   1.2" have their blanks collapsed, while "plain  text", which matches no
    // pattern, keeps both of its blanks.
    expect_lines_cases(compact_cvs_status_lines, {
        {{"cvs status a.c", "cvs status: Examining .", std::string(67, '='), "File: a.c  \t\tStatus: Up-to-date", "",
          "   Working revision:\t1.2\t2024-01-15 10:00:00 +0000", "   Repository revision:\t1.2\t/r/a.c,v",
          "   Sticky Tag:\t\t(none)", "   Sticky Date:\t\t(none)", "   Sticky Options:\t(none)",
          "File: b.c\tStatus: Locally Modified", "File: c.c\tStatus: Needs Patch", "v1_0    (revision 1.2)",
          "HEAD   1.2", "release  x", "plain  text", "? notes.txt", "Updating x"},
         "cvs status a.c\nFile: a.c Status: OK\nWR: 1.2 2024-01-15 10:00:00 +0000\nRR: 1.2 /r/a.c,v\nTag: (none)\n"
         "Date: (none)\nOpts: (none)\nFile: b.c Status: M\nFile: c.c Status: NP\nv1_0 (revision 1.2)\nHEAD 1.2\n"
         "release x\nplain  text\nST:? notes.txt"},
    });
}

// Rulings: 67 "=" and 28 "-" under each rule.
TEST(CvsLineRules, Rulings) {
    const std::string equals(67, '=');
    const std::string dashes(28, '-');
    // The two flags say whether the rule keeps a ruling of "=" and one of "-". They differ on
    // purpose of the format: in a log the dashes separate revisions and can go, while the generic,
    // status and diff rules drop only the equals signs, and update and unedit keep both.
    const std::tuple<std::string_view, std::string (*)(std::string_view), bool, bool> rules[] = {
        {"generic", compact_cvs_generic_lines, false, true}, {"update", compact_cvs_update_lines, true, true},
        {"status", compact_cvs_status_lines, false, true},   {"log", compact_cvs_log_lines, true, false},
        {"unedit", compact_cvs_unedit_lines, true, true},    {"diff", compact_cvs_diff_lines, false, true},
    };
    for (const auto& [name, rule, keeps_equals, keeps_dashes] : rules) {
        EXPECT_EQ(rule("cvs x\n" + equals + "\nkept"), keeps_equals ? "cvs x\n" + equals + "\nkept" : "cvs x\nkept") << name;
        EXPECT_EQ(rule("cvs x\n" + dashes + "\nkept"), keeps_dashes ? "cvs x\n" + dashes + "\nkept" : "cvs x\nkept") << name;
    }
    EXPECT_EQ(compact_cvs_generic_lines("=======\n========"), "=======");  // eight at least
}

TEST(CvsLineRules, UpdateTagLogUnedit) {
    // "T" is not an update letter, so "T  odd" passes through with its blanks, while the progress
    // line and the file count are dropped.
    expect_lines_cases(compact_cvs_update_lines, {
        {{"cvs update", "cvs update: Updating .", "U a.c", "P b.c", "C c.c", "rcsmerge: warning: conflicts during merge",
          "3 files updated", "T  odd"},
         "cvs update\nST:U a.c\nST:P b.c\nST:C c.c\nrcsmerge: warning: conflicts during merge\nT  odd"},
    });
    // A "T" without a path gives no output, and a "W" line is dropped unless it reports a failure.
    // This differs from CvsTagParser, which keeps the "W" line as text.
    expect_lines_cases(compact_cvs_tag_lines, {
        {{"cvs tag REL", "cvs tag: Tagging .", "T a.c", "T   ", "W b.c : REL already exists", "U c.c", "? d.c"},
         "cvs tag REL\nST:T a.c\nST:U c.c\nST:? d.c"},
    });
    // Most header fields go, but "RCS file:" and the symbol lines stay. The date line is
    // collapsed, whereas the commit message "Fix   it" keeps its own spacing.
    expect_lines_cases(compact_cvs_log_lines, {
        {{"cvs log a.c", "RCS file: /r/a.c,v", "Working file: a.c", "head: 1.2", "symbolic names:", "\tREL: 1.2",
          "----------------------------", "revision 1.2", "date: 2024-01-15  10:00:00;  author: bob;  state: Exp;",
          "Fix   it", "cvs log: Logging src"},
         "cvs log a.c\nRCS file: /r/a.c,v\nREL: 1.2\nrevision 1.2\ndate: 2024-01-15 10:00:00; author: bob; state: Exp;\nFix   it"},
    });
    // Only the exact capitalised sentence with a path is shortened to "No edits:". The lower-case
    // form and the one without a path are still noise and vanish.
    expect_lines_cases(compact_cvs_unedit_lines, {
        {{"cvs unedit a.c", "You have no outstanding edits to  a.c", "you have no outstanding edits to b.c",
          "You have no outstanding edits to", "cvs unedit: x", "other"},
         "cvs unedit a.c\nNo edits: a.c\ncvs unedit: x\nother"},
    });
}

TEST(CvsLineRules, Commit) {
    // Each file becomes "CM:path@revision" followed by the first line after it that is not a
    // revision; "?" stands for a missing revision. "12" has no dot, so it is taken as that
    // following line. Once the file is written out, other lines are dropped until the next
    // "Checking in", as "stray line" is when no file is pending at all.
    expect_lines_cases(compact_cvs_commit_lines, {
        {{"cvs commit -m x", "Checking in a.c;", "/repo/a.c,v  <--  a.c", "new revision: 1.2; previous revision: 1.1", "done"},
         "cvs commit -m x\nCM:a.c@? /repo/a.c,v  <--  a.c"},
        {{"Checking in a.c;", "1.2", "/repo/a.c,v  <--  a.c"}, "CM:a.c@1.2 /repo/a.c,v  <--  a.c"},
        {{"Checking in a.c;", "12"}, "CM:a.c@? 12"},
        // A file still pending when the text ends, or when the next one comes, keeps its line.
        {{"cvs commit", "Checking in a.c;", "1.3"}, "cvs commit\nCM:a.c@1.3"},
        {{"Checking in a.c;;", "Checking in b.c;", "line"}, "CM:a.c@?\nCM:b.c@? line"},
        {{"cvs commit", "stray line"}, "cvs commit"},
    });
}

TEST(CvsLineRules, Generic) {
    // A failure word puts "!" in front of a line, but a line that already starts with "!" is not
    // marked twice. Asterisk rulings stay, while equals rulings, RCS headers and the "Annotations
    // for" title go.
    expect_lines_cases(compact_cvs_generic_lines, {
        {{"cvs annotate a.c", "Annotations for a.c", "***************", "1.1  (alice 15-Jan-24): int\tx;",
          "cvs annotate: conflict here", "cvs annotate: x  y", "!error: already", "=========", "? x.c", "head: 1.2",
          "Error: bad"},
         "cvs annotate a.c\n***************\n1.1 (alice 15-Jan-24): int x;\n!cvs annotate: conflict here\n"
         "cvs annotate: x y\n!error: already\nST:? x.c\n!Error: bad"},
    });
}

// Lines the rules would drop that report a failure stay, marked.
TEST(CvsLineRules, FailureLinesSurvive) {
    expect_lines_cases(compact_cvs_commit_lines, {
        {{"cvs commit -m x", "cvs commit: Examining .", "cvs commit: Up-to-date check failed for `a.c'",
          "cvs [commit aborted]: correct above errors first!"},
         "cvs commit -m x\n!cvs commit: Up-to-date check failed for `a.c'\n!cvs [commit aborted]: correct above errors first!"},
        {{"cvs commit", "! already marked failed"}, "cvs commit\n! already marked failed"},
    });
    expect_lines_cases(compact_cvs_status_lines, {
        {{"cvs status a.c", "cvs status: nothing known about `b.c'", "cvs status: Examining ."},
         "cvs status a.c\n!cvs status: nothing known about `b.c'"},
    });
    // "Updating failed" begins like a progress line, so the failure check has to win over the
    // noise check for it to survive.
    expect_lines_cases(compact_cvs_update_lines, {
        {{"cvs update", "cvs update: conflicts found in a.c", "cvs [update aborted]: no repository", "Updating failed"},
         "cvs update\n!cvs update: conflicts found in a.c\n!cvs [update aborted]: no repository\n!Updating failed"},
    });
    expect_lines_cases(compact_cvs_tag_lines, {
        {{"cvs tag R", "cvs [tag aborted]: locked", "W a.c : tag failed", "W b.c : moved"},
         "cvs tag R\n!cvs [tag aborted]: locked\n!W a.c : tag failed"},
    });
    expect_lines_cases(compact_cvs_log_lines, {{{"cvs log", "cvs log: nothing known about x.c"}, "cvs log\n!cvs log: nothing known about x.c"}});
    expect_lines_cases(compact_cvs_diff_lines, {{{"cvs diff", "cvs diff: cannot find x.c", "cvs diff: error reading y.c"},
                                                 "cvs diff\n!cvs diff: error reading y.c"}});
}

TEST(CvsLineRules, Diff) {
    // After an "Index:" line the "---" line repeats the file name and is dropped; without one, as
    // in the second case, it stays. Inside a hunk "----" is a removed line and "-cvs diff:" is
    // content, so neither is filtered. Context lines lose their leading blank and empty lines go.
    // "Index: b.c" ends the hunk, after which "--- b.c" is a file header again.
    expect_lines_cases(compact_cvs_diff_lines, {
        {{"Index: a.c", std::string(67, '='), "--- a.c 1.1", "+++ a.c", "@@ -1 +1 @@", "-x", "+y"},
         "Index: a.c\n+++ a.c\n@@ -1 +1 @@\n-x\n+y"},
        {{"--- a.c", "+++ a.c", "ab"}, "--- a.c\n+++ a.c\nab"},
        // Hunk content is content whatever it looks like, up to the next line of another kind.
        {{"cvs diff -u a.c", "Index: a.c", std::string(67, '='), "--- a.c", "+++ a.c", "@@ -1,3 +1,3 @@", " =====", "----",
          "+--- x", "", " keep", "\\ No newline at end of file", "-cvs diff: in a hunk", "Index: b.c", "--- b.c", "+++ b.c"},
         "cvs diff -u a.c\nIndex: a.c\n+++ a.c\n@@ -1,3 +1,3 @@\n=====\n----\n+--- x\nkeep\n\\ No newline at end of file\n"
         "-cvs diff: in a hunk\nIndex: b.c\n+++ b.c"},
    });
}

// ---- Entries ---------------------------------------------------------------------------------

TEST(CvsEntries, HeaderAndGuard) {
    // The header dropped by the rule comes back in front of the body.
    EXPECT_EQ(compact_cvs_status_for_ai("head: 1.2\nbranch:\nlocks: strict\naccess list:\nU a.c\n"), "head: 1.2\nST:U a.c");
    // A body longer than the input gives way to it.
    const std::string longer = "File: a.c   Status: Up-to-date\n   Working revision:\t1.2\n";
    // The two rewritten lines take 28 bytes, but the original first line put back in front adds 31
    // with its newline. That makes 59 bytes against an input of 56, so the input is returned.
    EXPECT_EQ(compact_cvs_status_for_ai(longer), longer);
    EXPECT_EQ(compact_cvs_log_family_for_ai("cvs log a.c\nRCS file: /r/a.c,v\nhead: 1.2\nbranch:\n"),
              "cvs log a.c\nRCS file: /r/a.c,v");
    EXPECT_EQ(compact_cvs_diff_for_ai("  cvs diff\n"), "cvs diff");
    EXPECT_EQ(compact_cvs_diff_for_ai("Index: a.c\n===========\n--- a.c\n+++ a.c\n"), "Index: a.c\n+++ a.c");
    // History has no compaction: the text comes back unchanged, including "\r\n" and blank lines
    // at the end.
    for (const std::string_view text : {"", "cvs history\r\nO 2024-01-15 a", "x\n\n"}) {
        EXPECT_EQ(compact_cvs_history_lines(text), text);
    }
}

TEST(CvsEntries, FilledSlot) {
    // These calls go through the shared table of operations, so they show that each slot leads to
    // the matching CVS function. The inputs give results that tell the functions apart: the update
    // parser returns "U a.c", for instance, where a line rule would write "ST:U a.c".
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_cvs_status_block("cvs status"));
    EXPECT_TRUE(ops.is_cvs_log_block("cvs log"));
    EXPECT_EQ(ops.cvs_update_parser("cvs update\nU a.c\n"), "U a.c");
    EXPECT_EQ(ops.cvs_edit_parser("cvs edit a.c\n"), "ST:edit a.c");
    EXPECT_EQ(ops.cvs_commit_parser("Checking in a.c;\n"), "ST:checkin a.c");
    EXPECT_EQ(ops.cvs_tag_parser("T a.c\n"), "ST:tag a.c");
    EXPECT_EQ(ops.compact_cvs_history_lines("cvs history\n"), "cvs history\n");
    EXPECT_EQ(ops.compact_cvs_diff_for_ai("Index: a.c\n===========\n--- a.c\n+++ a.c\n"), "Index: a.c\n+++ a.c");
    EXPECT_EQ(ops.compact_cvs_other_for_ai("cvs checkout proj\ncvs checkout: Updating proj\nU proj/a.c\nU proj/b.c\n"),
              "cvs checkout proj\nST:U proj/a.c\nST:U proj/b.c");
    // The ruling brings the text to 79 bytes, well past the size gate, so the rule really runs and
    // leaves only the command.
    EXPECT_EQ(ops.compact_cvs_status_for_ai("cvs status\n" + std::string(67, '=') + "\n"), "cvs status");
    EXPECT_EQ(ops.compact_cvs_log_family_for_ai("cvs log\n" + std::string(28, '-') + "\n"), "cvs log");
}

// ---- Real transcripts ------------------------------------------------------------------------


// Each transcript with the entry the router calls for it.
TranscriptEntries transcript_entries() {
    // The parsers are static because the functions returned below refer to them and are called
    // after this function has ended. Plain locals would leave those references dangling.
    static const CvsUpdateParser update;
    static const CvsEditParser edit;
    static const CvsCommitParser commit;
    static const CvsTagParser tag;
    return {
        {"checkout", compact_cvs_other_for_ai},          {"update_conflict", parsed_by(update)},
        {"status", compact_cvs_status_for_ai},           {"status_unknown", compact_cvs_status_for_ai},
        {"commit", parsed_by(commit)},                   {"commit_failed", parsed_by(commit)},
        {"tag", parsed_by(tag)},                         {"edit", parsed_by(edit)},
        {"unedit", compact_cvs_other_for_ai},            {"log", compact_cvs_log_family_for_ai},
        {"diff", compact_cvs_diff_for_ai},               {"history", compact_cvs_history_lines},
    };
}

TEST(CvsTranscripts, MatchTheReviewedResults) {
    expect_reviewed_transcripts("cvs", transcript_entries());
}

// Whatever family the router picks, the guarded entries never grow a transcript and keep its failures.
TEST(CvsTranscripts, GuardedEntriesKeepFailures) {
    expect_compactors_keep_failures("cvs", transcript_entries(),
                                    {compact_cvs_status_for_ai, compact_cvs_log_family_for_ai,
                                     compact_cvs_other_for_ai, compact_cvs_diff_for_ai}, true);
}

TEST(CvsTranscripts, BlockTests) {
    // A transcript for which both flags are false is not left out: checkout and unedit go to the
    // entry for other commands and diff to its own. History counts as a log block although its
    // entry returns the text as it is.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"checkout", false, false}, {"update_conflict", true, false}, {"status", true, false},
        {"commit", false, true},    {"commit_failed", false, true},   {"tag", false, true},
        {"edit", true, false},      {"unedit", false, false},         {"log", false, true},
        {"diff", false, false},     {"history", false, true},         {"status_unknown", true, false},
    };
    for (const auto& [name, status, log] : cases) {
        expect_blocks(read_transcript("cvs", name, ".txt"), status, log);
    }
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(CvsBadInput, LinearOnLargeInputs) {
    // Each line closes the file before it and opens a new one, so the pending state changes on
    // every line. Work that looked back over earlier output would show up as growth faster than
    // linear.
    const auto checkins = [](std::size_t n) { return "cvs commit\n" + repeated("Checking in src/a.c;\n", n); };
    const auto huge_line = [](std::size_t n) { return "cvs status\n" + std::string(n, 'x') + "\n"; };
    const std::string all_checkins = checkins(100000);
    EXPECT_EQ(process_parser(CvsCommitParser{}, all_checkins).size(), 11 + 100000 * std::string("ST:checkin src/a.c\n").size() - 1);
    EXPECT_EQ(compact_cvs_commit_lines(all_checkins).size(), 11 + 100000 * std::string("CM:src/a.c@?\n").size() - 1);
    EXPECT_TRUE(grows_linearly(25000, checkins, [](const std::string& text) {
        process_parser(CvsCommitParser{}, text);
        compact_cvs_commit_lines(text);
    }));
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [](const std::string& text) {
        // One long line with nothing to shorten must come through whole; only the final newline
        // goes.
        EXPECT_EQ(compact_cvs_status_for_ai(text), text.substr(0, text.size() - 1));
        for (const auto& entry : {compact_cvs_log_family_for_ai, compact_cvs_other_for_ai, compact_cvs_diff_for_ai}) {
            EXPECT_LE(entry(text).size(), text.size());
        }
        const CvsUpdateParser update;
        const CvsEditParser edit;
        const CvsTagParser tag;
        // The casts give the list a single element type, which the loop needs to deduce it from
        // pointers to three different classes.
        for (const VcsCommandParser* parser : {static_cast<const VcsCommandParser*>(&update), static_cast<const VcsCommandParser*>(&edit),
                                               static_cast<const VcsCommandParser*>(&tag)}) {
            process_parser(*parser, text);
        }
        // The results are ignored here; the calls are made so that their time counts in the growth
        // measurement.
        is_cvs_status_block(text);
        is_cvs_log_block(text);
    }));
}

TEST(CvsBadInput, OddBytes) {
    // The texts mix broken UTF-8, such as a lone C3 or FF FE, with Unicode spaces, unmatched
    // quotes, and markers that have nothing behind them.
    const std::string_view texts[] = {
        "cvs commit\nChecking in \xC3\xA9;\n\xFF\xFE\n1.\xC3\xA9\n",
        "cvs tag \xC3\n`\xE2\x82\xAC' \"\n'\n",
        "cvs edit \xE2\x80\xA8\nedited by \n`a.c' edited by \xC3\xA9\n",
        "cvs status\nM \xC2\xA0\nFile:\t\t\xC3\xA9\n\xE2\x80\xA8\n",
        "cvs diff\n@@\n\xFF\n-\n+\n \n",
        "cvs \"unclosed\nU a.c\n",
    };
    for (const std::string_view text : texts) {
        // Results are not checked in this loop. It passes when every function returns on every
        // text, also on texts meant for another subcommand.
        for (const auto& entry : {compact_cvs_status_for_ai, compact_cvs_log_family_for_ai, compact_cvs_other_for_ai,
                                  compact_cvs_diff_for_ai, compact_cvs_history_lines}) {
            entry(text);
        }
        for (const auto& rule : {compact_cvs_generic_lines, compact_cvs_update_lines, compact_cvs_status_lines,
                                 compact_cvs_tag_lines, compact_cvs_log_lines, compact_cvs_commit_lines,
                                 compact_cvs_unedit_lines, compact_cvs_diff_lines}) {
            rule(text);
        }
        // The entries include the four parser objects, so these also see all the texts.
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }
    // The first line loses its Unicode line separator and names no path, so it stays as text. The
    // second has "edited by" but neither name nor path. Only the third has both, and the name is
    // carried over as its raw bytes.
    EXPECT_EQ(process_parser(CvsEditParser{}, texts[2]), "cvs edit\nedited by\nST:edited(\xC3\xA9) a.c");
}

}  // namespace
}  // namespace brevora

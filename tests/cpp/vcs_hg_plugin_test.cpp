// The Mercurial module: its line readers, changeset records, parser objects, block tests, entry
// points and summaries, on tables of cases and on real transcripts (tests/data/vcs/hg).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_hg_plugin/hg_changeset_records.hpp"
#include "plugins/vcs_hg_plugin/hg_commands.hpp"
#include "plugins/vcs_hg_plugin/hg_diff_parser.hpp"
#include "plugins/vcs_hg_plugin/hg_entry_operations.hpp"
#include "plugins/vcs_hg_plugin/hg_graft_histedit_shelve.hpp"
#include "plugins/vcs_hg_plugin/hg_listing_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_log_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"
#include "plugins/vcs_hg_plugin/hg_subcommand_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_working_copy_parsers.hpp"
#include "plugins/vcs_line_grammar/vcs_line_rendering.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::read_fixture;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using vcs_hg_plugin::process_parser;

// Marks a std::nullopt from a parser inside tables whose expected values are plain strings. The
// empty string could not do this, because a parser may give a result that renders to nothing, and
// the two must stay apart.
constexpr std::string_view kNone = "<none>";

// The separator goes in once text holds something, so empty strings at the front add nothing while
// later ones give blank lines: {"", "a", "", "b"} becomes "a\n\nb". A case that needs a newline at
// its very start has to carry it inside one of its strings.
std::string joined(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// The lines in the Mercurial rendering, joined by "\n".
std::string rendered(const VcsLines& lines) {
    // The rendering closes its last line with a newline, which is cut so that expected strings
    // need none. The emptiness check guards pop_back(), which is undefined on an empty string.
    std::string out = join_vcs_lines(lines, VcsRendering::Mercurial);
    if (!out.empty()) out.pop_back();
    return out;
}

// What the parser makes of the lines (each followed by "\n"), rendered; kNone when it gives none.
std::string parsed(const VcsCommandParser& parser, std::initializer_list<std::string_view> lines) {
    // The newline is added even when the caller passes one string that already ends with one; the
    // input then ends in a blank line, which the parsers drop.
    const std::optional<VcsLines> result = parser.parse(joined(lines) + "\n");
    return result ? rendered(*result) : std::string(kNone);
}

// Input lines and the rendered lines the parser gives (kNone: no result).
struct ParserCase {
    // An initializer_list does not own its elements, and copying it copies no strings. The braces
    // that write a case keep them alive for the object or the full expression they initialise, so
    // a case must not be stored beyond that.
    std::initializer_list<std::string_view> lines;
    std::string_view expected;
};

// EXPECT_EQ lets the remaining cases run after a mismatch. A failure is reported at the line
// inside this loop, not at the case, so the joined input is streamed to tell which one it was.
void expect_parser(const VcsCommandParser& parser, std::initializer_list<ParserCase> cases) {
    for (const ParserCase& c : cases) EXPECT_EQ(parsed(parser, c.lines), c.expected) << joined(c.lines);
}

// The kinds of the lines a parser gives, one letter each: C change, c change with a marker,
// O other, T text, R raw line, S diff statistics, K commit, M message.
std::string kinds(const VcsCommandParser& parser, std::string_view text) {
    // No result and an empty list of lines both come out as "", so use parsed() where that
    // difference matters.
    const std::optional<VcsLines> lines = parser.parse(text);
    std::string out;
    if (!lines) return out;
    for (const VcsLine& line : *lines) {
        // For a change line the letter also shows whether a status code was split off: "? new.txt"
        // counts as c, a bare "src/a.c" as C.
        switch (line.kind) {
            case VcsLineKind::Change: out += line.marker ? 'c' : 'C'; break;
            case VcsLineKind::Other: out += 'O'; break;
            case VcsLineKind::Text: out += 'T'; break;
            case VcsLineKind::RawLine: out += 'R'; break;
            case VcsLineKind::DiffStat: out += 'S'; break;
            case VcsLineKind::Commit: out += 'K'; break;
            case VcsLineKind::Message: out += 'M'; break;
            // A kind without a letter of its own still takes up one place, so the string keeps one
            // character per line and the comparison fails visibly instead of skipping it.
            default: out += '?'; break;
        }
    }
    return out;
}

// ---- Helpers ---------------------------------------------------------------------------------

TEST(HgParserHelpers, StripFieldPrefix) {
    // The prefix must stand at the very first character and match in case. Whitespace after it
    // goes, whitespace at the end stays, and a field without a value gives an empty string, which
    // is a match and not std::nullopt.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string_view>> cases[] = {
        {"branch:default", "branch:", "default"},
        {"branch:      default", "branch:", "default"},
        {"user:  Ann B ", "user:", "Ann B "},
        {" user: x", "user:", std::nullopt},
        {"Branch: x", "branch:", std::nullopt},
        {"user:", "user:", ""},
    };
    for (const auto& [line, prefix, expected] : cases) EXPECT_EQ(strip_hg_field_prefix(line, prefix), expected) << line;
}

TEST(HgParserHelpers, ExtractAuthor) {
    // Two rules are tried in turn: the text between "<" and a later ">", cut at its "@", then the
    // whole value cut at its "@". Empty brackets or an empty handle fall through to the second
    // rule: "<@x>" has nothing before "@" inside the brackets, so the whole value gives "<" and
    // the result is "@<". A value that fits neither rule comes back trimmed and without "@".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Ann Lee <ann@example.org>", "@ann"},
        {"ann@example.org", "@ann"},
        {"  plain name  ", "plain name"},
        {"Ann <ann>", "@ann"},
        {"x <> y@z", "@x <> y"},       // ">" right after "<": the part before "@"
        {"a > b <c@d", "@a > b <c"},   // ">" before "<"
        {"a <b@c", "@a <b"},           // no ">"
        {"<@x>", "@<"},                // the handle between the brackets is empty
        {" <é@x> ", "@é"},
        {"", ""},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(extract_hg_author(value), expected) << value;
}

TEST(HgParserHelpers, UpdateSummaryLine) {
    // The line is read as parts between commas, and one part that is not a count with a known word
    // spoils the whole line: "1 files updated, x" gives nothing. Empty parts and closing dots are
    // skipped, but at least one real part must remain, so ", ,." fails. Counts are parsed and
    // written anew, which turns "007" into 7 and "+2" into 2. The greatest count is
    // 18446744073709551615; one more no longer fits.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"1 files updated, 0 files merged, 0 files removed, 0 files unresolved",
         "1 updated, 0 merged, 0 removed, 0 unresolved"},
        {"0 files updated, 0 files merged, 0 files removed, 0 files unresolved",
         "0 updated, 0 merged, 0 removed, 0 unresolved"},
        {"3 files updated.", "3 updated"},
        {"1 file updated", "1 updated"},
        {"007 files updated", "7 updated"},
        {"+2 files merged,, 1 file removed ..", "2 merged, 1 removed"},
        {"2 files changed", std::nullopt},
        {"1 files updated, x", std::nullopt},
        {"1 files updated now", std::nullopt},
        {", ,.", std::nullopt},
        {"", std::nullopt},
        {"(branch merge, don't forget to commit)", std::nullopt},
        {"18446744073709551616 files updated", std::nullopt},  // beyond 64 bits: no count
        {"18446744073709551615 files updated", "18446744073709551615 updated"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(compact_hg_update_summary_line(line), expected) << line;
}

TEST(HgParserHelpers, FailureLine) {
    // The failure words are found in either case and anywhere in the line, as in "push FAILED".
    // The graft summary and the verify parser depend on such lines surviving, so a word lost here
    // would make a failed run look finished.
    for (const std::string_view line : {"abort: unresolved conflicts", "ERROR x", "Fatal: y", "push FAILED",
                                        "warning: conflicts while merging a.c", "! [rejected] x"}) {
        EXPECT_TRUE(is_hg_failure_line(line)) << line;
    }
    // Near misses: "errno" shares its first letters with "error" but is not it, and the plain
    // progress lines of a graft must not count as failures.
    for (const std::string_view line : {"merging a.c", "grafting 1:abc", "", "errno"}) {
        EXPECT_FALSE(is_hg_failure_line(line)) << line;
    }
}

// ---- Changeset records -----------------------------------------------------------------------

TEST(HgChangesetRecords, GluedHeadersGetTheirOwnLine) {
    // A header counts when "changeset:" is followed by optional blanks, digits, a colon and
    // hexadecimal digits that end at a word boundary. "5:abcg" fails because the "g" continues the
    // word, and "12" fails for want of a colon. The newline goes right before "changeset:", so a
    // blank in front stays at the end of the previous line. A header already at a line start, also
    // after "\r", gets no second break.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"summary: fix changeset:   6:fed987", "summary: fix \nchangeset:   6:fed987"},
        {"changeset: 5:abc", "changeset: 5:abc"},
        {"x\nchangeset: 5:abc", "x\nchangeset: 5:abc"},
        {"x\rchangeset: 5:abc", "x\rchangeset: 5:abc"},
        {"x changeset:5:ABC", "x \nchangeset:5:ABC"},
        {"x changeset: 5:abc\xC2\xA0y", "x \nchangeset: 5:abc\xC2\xA0y"},  // a no-break space ends the word
        {"x changeset: 5:abc changeset: 6:def", "x \nchangeset: 5:abc \nchangeset: 6:def"},
        {"changeset:changeset: 1:a", "changeset:\nchangeset: 1:a"},
        {"the changeset: is fine", "the changeset: is fine"},
        {"x changeset: 5:abcg", "x changeset: 5:abcg"},
        {"x changeset: 5:", "x changeset: 5:"},
        {"x changeset: 12", "x changeset: 12"},
        {"x changeset: :ab", "x changeset: :ab"},
        {"x changeset:", "x changeset:"},
        {"x changeset:   ", "x changeset:   "},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(enforce_hg_changeset_boundaries(text), expected) << text;
}

// The label is the command line that the record reader drops from the output. Unlike parsed(),
// this adds no final newline and has no "no result" case: input that is dropped completely gives
// "".
std::string records(std::string_view label, std::initializer_list<std::string_view> lines) {
    const std::array<std::string_view, 1> labels = {label};
    return rendered(parse_hg_changeset_like_records(joined(lines), labels));
}

TEST(HgChangesetRecords, OneLinePerChangeset) {
    // The fields follow the header in input order on one line. A long date is rewritten as year,
    // month, day and time with its zone cut off and the clock time unchanged, so 10:30:00 +0100
    // stays 10:30:00 and is not moved to UTC.
    EXPECT_EQ(records("hg log", {"hg log", "changeset:   5:abc123", "branch:      stable", "tag:         tip",
                                 "user:        Ann Lee", "date:        Mon Jan 15 10:30:00 2024 +0100",
                                 "summary:     Fix the parser"}),
              "CH:5:abc123 BR:stable tag:tip OW:Ann Lee DT:2024-01-15 10:30:00 CM:Fix the parser");
    // The user field goes through the author rule, so an address shrinks to its handle; the name
    // in the case above has neither brackets nor "@" and stays whole.
    EXPECT_EQ(records("hg log", {"changeset: 5:a", "user: Ann Lee <ann@example.org>"}), "CH:5:a OW:@ann");
}

TEST(HgChangesetRecords, Lines) {
    // The label matches as a prefix in either case, so "HG HEADS --template x" and even "hg
    // headsup" go, while "$ hg heads" stays because it does not begin with it. A field line joins
    // a record only when one is open: "branch: default" before the first changeset stays a line of
    // its own. Search and comparison notices vanish without closing the record, so the user after
    // them is still attached. A diff header without a file name stays as it is.
    const ParserCase cases[] = {
        {{"", "hg heads", "  "}, ""},
        {{"HG HEADS --template x", "hg headsup", "$ hg heads"}, "$ hg heads"},
        {{"branch: default", "changeset: 1:a"}, "branch: default\nCH:1:a"},
        {{"changeset: 1:a", "", "changeset: 2:b", "changeset: 3:c"}, "CH:1:a\nCH:2:b\nCH:3:c"},
        {{"changeset: 3:c", "parent: 1:a", "parent: 2:b", "bookmark: f"}, "CH:3:c parent:1:a parent:2:b bookmark:f"},
        {{"changeset: 1:a", "date: 2024-01-15 10:30 +0100"}, "CH:1:a DT:2024-01-15 10:30 +0100"},
        {{"changeset: 1:a", "searching for changes", "Comparing with /srv/r", "user: u"}, "CH:1:a OW:u"},
        // Verbose: "files:" closes the record; what follows are plain lines.
        {{"changeset: 1:a", "files: a.c", "description:", "fix", "user: late"},
         "CH:1:a\nfiles: a.c\ndescription:\nfix\nuser: late"},
        {{"diff -r abc123 -r def456 src/app.c", "diff -r abc123"}, "DIFF://src/app.c\ndiff -r abc123"},
        {{"--- a/src/app.c\tMon Jan 15 10:30:00 2024 +0100", "+++ b/src/app.c 2024-01-15", "--- x"},
         "--- a/src/app.c\n+++ b/src/app.c\n--- x"},
        {{"summary: fix changeset:   6:fed987", "changeset: 5:a summary: x changeset: 6:fed987"},
         "summary: fix\nCH:6:fed987\nCH:5:a summary: x\nCH:6:fed987"},
        {{"changeset: 1:a", "summary: fix changeset:   6:fed987"}, "CH:1:a CM:fix\nCH:6:fed987"},
    };
    for (const ParserCase& c : cases) EXPECT_EQ(records("hg heads", c.lines), c.expected) << joined(c.lines);

    const HgLogParser log;
    // A line that is just a path is a change, but with text after it, as in "src/app.c: modified",
    // it is another line. The length limit shows at its edge: 196 letters plus "/a.c" make 200
    // characters, which is too long for a path, and 195 make 199, which still passes.
    EXPECT_EQ(kinds(log, "src/app.c\nsrc/app.c: modified\n" + std::string(196, 'd') + "/a.c\n" +
                             std::string(195, 'd') + "/a.c\n"),
              "COOC");
}

// In a patch of hg log -p, hunk content that reads like a file line stays whole.
TEST(HgChangesetRecords, HunkContentKeepsFileLikeLines) {
    // After "@@" the line "--- old rule" is removed content and keeps its words, while the same
    // dashes in a file header lose their date. The next "diff" line and the next "changeset:" line
    // both end the hunk. The last input line proves the second: it follows changeset 2:b, so its
    // date is cut again.
    EXPECT_EQ(records("hg log", {"changeset: 1:a", "diff -r 0 -r 1 a.txt", "--- a/a.txt\tMon Jan 15 10:30:00 2024",
                                 "+++ b/a.txt\tMon Jan 15 10:30:00 2024", "@@ -1,2 +1,2 @@", "--- old rule",
                                 "+++ new rule", "diff -r 0 -r 1 b.txt", "--- a/b.txt\tMon", "@@ -1 +1 @@",
                                 "-x", "changeset: 2:b", "--- a/c.txt\tMon"}),
              "CH:1:a\nDIFF://a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1,2 +1,2 @@\n--- old rule\n+++ new rule\n"
              "DIFF://b.txt\n--- a/b.txt\n@@ -1 +1 @@\n-x\nCH:2:b\n--- a/c.txt");
}

// ---- Log parsers -----------------------------------------------------------------------------

TEST(HgLogParsers, OneLineFormTest) {
    // The first non-empty line must be an hg log command with --style, in either case, and at
    // least one entry must follow. An entry begins with a number and ends in parentheses; a single
    // line of another shape, such as "x (y)", turns the whole text down. Blank lines around the
    // entries do not matter.
    const std::pair<std::string_view, bool> cases[] = {
        {"hg log --style compact\n3 fix a (alice, 2024-01-02)\n", true},
        {"hg log\n3 fix a (alice, 2024-01-02)\n", false},
        {"hg log --STYLE x\n3 a (b, c)", true},
        {"hg log --style x\nchangeset: 3:abc\n", false},
        {"hg log --style x\n3 fix\n", false},
        {"hg log --style x\n3 a (b, c)\nx (y)\n", false},
        {"3 fix (a, b)\n", false},
        {"\nhg log --style x\n\n3 a (b, c)\n\n", true},
        {"  hg log --style x\n3 a (b, c)", true},
        {"hg log --style x\n", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_hg_log_compact_oneline(text), expected) << text;
}

TEST(HgLogParsers, OneLineForm) {
    const HgLogParser log;
    // When the entries agree on author and date, these move into one line at the top and the
    // entries lose their parentheses. In the second case bob's entry differs, so nothing is shared
    // and all three keep theirs. An empty author does not break the agreement: "(, d)" next to
    // Ann's entry still gives OW:@ann DT:d. A bracketed tag becomes a plain word, "2[tip]" to "2
    // tip", but nested brackets are left alone.
    expect_parser(log, {
        {{"hg log --style compact", "3 fix a (alice, 2024-01-02)", "2[tip] add b (alice, 2024-01-02)"},
         "OW:alice DT:2024-01-02\n3 fix a\n2 tip add b"},
        {{"hg log --style compact", "3 fix a (alice, 2024-01-02)", "2[tip] add b (alice, 2024-01-02)",
          "1 init (bob, 2024-01-01)"},
         "3 fix a (alice, 2024-01-02)\n2 tip add b (alice, 2024-01-02)\n1 init (bob, 2024-01-01)"},
        {{"hg log --style x", "5 msg (alice)"}, "5 msg (alice)"},
        {{"hg log --style x", "5 msg (alice, today))"}, "OW:alice DT:today\n5 msg"},
        {{"hg log --style x", "5 fix (part 1) (alice, today)"}, "OW:part 1) (alice DT:today\n5 fix"},
        {{"hg log --style x", "7[a[b]] x (u, d)"}, "OW:u DT:d\n7[a[b]] x"},
        {{"hg log --style x", "12[tip]   e1f2a3 fix parser (u, d)", "4 x (v, d)"},
         "12 tip e1f2a3 fix parser (u, d)\n4 x (v, d)"},
        {{"hg log --style x", "5 (alice, d1)", "6 (bob, d2)", "7[tip] (bob, d2)"},
         "5  (alice, d1)\n6  (bob, d2)\n7 tip (bob, d2)"},
        {{"hg log --style x", "5 a (Ann <ann@x.org>, d)", "6 b (, d)"}, "OW:@ann DT:d\n5 a\n6 b"},
        // Leading blanks: the command line for the test, an entry for the parser.
        {{"  hg log --style x", "3 a (b, c)"}, "OW:b DT:c\nhg log --style x\n3 a"},
    });
}

TEST(HgLogParsers, RecordParsersDropTheirOwnCommand) {
    const HgLogParser log;
    const HgHeadsParser heads;
    const HgOutgoingParser outgoing;
    const HgIncomingParser incoming;
    const HgParentsParser parents;
    // One text holds the command lines of five parsers, so each expected string lacks exactly the
    // parser's own line and keeps the other four. A parser that dropped a neighbour's line would
    // hide what really ran.
    const std::string text = "hg log\nhg heads\nhg outgoing\nhg incoming\nhg parents\nchangeset: 1:a\n";
    EXPECT_EQ(parsed(log, {text}), "hg heads\nhg outgoing\nhg incoming\nhg parents\nCH:1:a");
    EXPECT_EQ(parsed(heads, {text}), "hg log\nhg outgoing\nhg incoming\nhg parents\nCH:1:a");
    EXPECT_EQ(parsed(outgoing, {text}), "hg log\nhg heads\nhg incoming\nhg parents\nCH:1:a");
    EXPECT_EQ(parsed(incoming, {text}), "hg log\nhg heads\nhg outgoing\nhg parents\nCH:1:a");
    EXPECT_EQ(parsed(parents, {text}), "hg log\nhg heads\nhg outgoing\nhg incoming\nCH:1:a");
    // Notices alone make no record, and the parser then reports no result instead of an empty one.
    // The runner needs that difference, because no result makes it hand the input back unchanged.
    for (const VcsCommandParser* parser : std::initializer_list<const VcsCommandParser*>{&log, &heads, &parents}) {
        EXPECT_EQ(parsed(*parser, {"", "searching for changes", "comparing with x"}), kNone);
    }
    EXPECT_EQ(parsed(heads, {"HG HEADS"}), kNone);
}

// ---- Diff parser -----------------------------------------------------------------------------

TEST(HgDiffParser, WorkedExample) {
    // The revisions move behind the path in parentheses and the timestamps of the two file lines
    // are cut. Lines below "@@" are raw: " import os" keeps its leading blank, which is what marks
    // it as context.
    const std::string text = joined({"diff -r 1a2b -r 3c4d src/app.py", "--- a/src/app.py\tMon Jan 01 00:00:00 2024 +0000",
                                     "+++ b/src/app.py\tMon Jan 01 00:00:00 2024 +0000", "@@ -1,2 +1,2 @@",
                                     " import os", "-x = 1", "+x = 2"});
    EXPECT_EQ(parsed(HgDiffParser{}, {text}),
              "DIFF://src/app.py (1a2b 3c4d)\n--- a/src/app.py\n+++ b/src/app.py\n@@ -1,2 +1,2 @@\n import os\n-x = 1\n+x = 2");
    // The three header lines are O, the "@@" line is T, and the three content lines are R, which
    // keeps them from being trimmed or squeezed.
    EXPECT_EQ(kinds(HgDiffParser{}, text), "OOOTRRR");
}

TEST(HgDiffParser, Lines) {
    const HgDiffParser diff;
    // A header with a revision but no file says nothing useful and is dropped, so on its own it
    // gives no result. In a --git header the "a/" is optional, but the name must look like a path:
    // "x" has neither a slash nor a dot, so that line stays whole. A bare "+" or "-" is kept as an
    // added or removed empty line, while lines of blanks go.
    expect_parser(diff, {
        {{"diff -r 1a2b src/a.c"}, "DIFF://src/a.c (1a2b)"},
        {{"diff -r 1a2b -r 3c4d -r 5e6f f.c"}, "DIFF://f.c (1a2b 3c4d 5e6f)"},
        {{"diff -r 1a2b"}, kNone},
        {{"diff -r 1a2b", "x.c"}, "x.c"},
        {{"diff --git a/src/a.c b/src/a.c"}, "DIFF://src/a.c"},
        {{"diff --git src/a.c b/src/a.c"}, "DIFF://src/a.c"},
        {{"diff --git a/x b/x"}, "diff --git a/x b/x"},
        {{"index 83db48f..bf269f4 100644", "new file mode 100644", "rename from old.c", "similarity index 90%",
          "Binary files a/x.png and b/x.png differ", "Index: x"},
         "index 83db48f..bf269f4 100644\nnew file mode 100644\nrename from old.c\nsimilarity index 90%\n"
         "Binary files a/x.png and b/x.png differ\nIndex: x"},
        {{"+++ b/f.c", "---", "*** a/f.c\t2024"}, "+++ b/f.c\n---\n*** a/f.c"},
        {{"src/a.c | 4 ++--", " src/a.c | 4 ++--", "2 files changed, 3 insertions(+), 1 deletions(-)"},
         "src/a.c | 4 ++--\n src/a.c | 4 ++--\n2 files changed, 3 insertions(+), 1 deletions(-)"},
        {{"+", "-", "   ", "\t"}, "+\n-"},
        {{"", "  \r"}, kNone},
    });
    // The leading blank decides between the first two: "src/a.c | 4 ++--" is read as statistics
    // (S), and the same text after a blank is raw (R) so that its indentation survives. "---"
    // without a file is O, but "+" alone is R.
    EXPECT_EQ(kinds(diff, "src/a.c | 4 ++--\n src/a.c | 4 ++--\n2 files changed\nnotes.txt\n---\n+\n"), "SROCOR");
}

// Hunk content is kept whole, whatever it looks like, until a line that cannot be content.
TEST(HgDiffParser, HunkContentIsNeverRead) {
    const std::string text = joined({"diff -r 1 a.c", "--- a/a.c", "+++ b/a.c", "@@ -1,3 +1,3 @@", " index 3",
                                     " diff -r 1 a.c", "--- x", "+++ y", "", "\\ No newline at end of file",
                                     "-M  a.c", "diff -r 2 b.c", "--- a/b.c\tdate", " diff -r 3 c.c"});
    EXPECT_EQ(parsed(HgDiffParser{}, {text}),
              "DIFF://a.c (1)\n--- a/a.c\n+++ b/a.c\n@@ -1,3 +1,3 @@\n index 3\n diff -r 1 a.c\n--- x\n+++ y\n"
              "\\ No newline at end of file\n-M  a.c\nDIFF://b.c (2)\n--- a/b.c\nDIFF://c.c (3)");
    EXPECT_EQ(kinds(HgDiffParser{}, text), "OOOTRRRRCROOO");
}

// ---- Sub-command parsers ---------------------------------------------------------------------

TEST(HgSubcommandParsers, StatusPath) {
    using Status = std::optional<std::pair<char, std::string_view>>;
    // One or two code letters are accepted and the first is returned, so "MM" gives 'M' and "MMM"
    // gives nothing. What follows must look like a path, with a slash or a dot; this keeps prose
    // such as "M x" out, and also a plain "Makefile". The line is trimmed at both ends first.
    const std::pair<std::string_view, Status> cases[] = {
        {"M src/a.c", std::pair('M', "src/a.c")},
        {"MM  src/a.c", std::pair('M', "src/a.c")},
        {"M   src/a.c", std::pair('M', "src/a.c")},
        {"\t? a.c \r", std::pair('?', "a.c")},
        {"M x", std::nullopt},
        {"M  Makefile", std::nullopt},
        {"MMM a.c", std::nullopt},
        {"\xC3\xA9 a/b", std::nullopt},  // hg's codes are ASCII
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parse_simple_status_path(line), expected) << line;
}

TEST(HgSubcommandParsers, Status) {
    // The command is dropped as a whole word with any options, so "hg st -m" goes but "hg stash"
    // stays. Lines that become equal after squeezing are not merged: the three forms of M src/a.c
    // give three output lines.
    expect_parser(HgStatusParser{}, {
        {{"hg status", "? new.txt", "M src/a.c", "M   src/a.c", "MM  src/a.c", "! README.md"},
         "? new.txt\nM src/a.c\nM src/a.c\nM src/a.c\n! README.md"},
        {{"HG ST", "hg st -m", "hg status --rev 1"}, kNone},
        {{"hg stash", "M x", "M Makefile", "src/a.c"}, "hg stash\nM x\nM Makefile\nsrc/a.c"},
        {{"\xC3\xA9 a/b"}, "\xC3\xA9 a/b"},
    });
    // "M Makefile" is O because the name does not pass as a path, though it prints the same. The
    // last line has a slash and so counts as a change, but its first character is no ASCII code,
    // so no marker is split off.
    EXPECT_EQ(kinds(HgStatusParser{}, "? new.txt\nsrc/a.c\nM Makefile\n\xC3\xA9 a/b\n"), "cCOC");
}

TEST(HgSubcommandParsers, Commit) {
    // The command line is dropped here when it stands bare; with "-m fix" it stays. A "committed
    // changeset" line without an id has nothing to shorten and is kept, trimmed.
    expect_parser(HgCommitParser{}, {
        {{"hg commit", "committing files:", "src/a.rs", "committed changeset 4:abc"}, "src/a.rs\nCH:4:abc"},
        {{"hg commit -m fix", "committed changeset "}, "hg commit -m fix\ncommitted changeset"},
    });
    const HgCommitParser commit;
    // "committing files:" opens a list in which "src/a.c: x" counts as a change, and "committed
    // changeset" closes it. The same line after that is O, which shows that the state is reset.
    EXPECT_EQ(kinds(commit, "committing files:\nsrc/a.c: x\nfix\ncommitted changeset 4:abc\nsrc/a.c: x\n"), "COKO");
    const std::string path199 = std::string(195, 'd') + "/a.c";
    const std::string path200 = std::string(196, 'd') + "/a.c";
    // The limit of 199 characters holds outside the file list. Of the two equal paths with 200
    // characters, the one before "committing files:" is O and the one after it is C, because
    // inside the list the position already says that it is a file.
    EXPECT_EQ(kinds(commit, path199 + "\n" + path200 + "\ncommitting files:\n" + path200 + "\n"), "COC");
}

TEST(HgSubcommandParsers, Merge) {
    // The dots after the target are cut, and when nothing but dots is left the line stays as it
    // was. "merge completed" is dropped as it adds nothing, whereas the reminder to commit is kept
    // because the merge is not finished without it.
    expect_parser(HgMergeParser{}, {
        {{"HG MERGE", "merging with 5:abc...", "Auto-merging src/a.c", "merge completed",
          "1 files updated, 0 files merged, 0 files removed, 0 files unresolved", "src/b.c",
          "(branch merge, don't forget to commit)"},
         "merge 5:abc\nAuto-merging src/a.c\n1 updated, 0 merged, 0 removed, 0 unresolved\nsrc/b.c\n"
         "(branch merge, don't forget to commit)"},
        {{"merging with ..."}, "merging with ..."},
        {{"hg merge -r 5", "Auto-merging"}, "hg merge -r 5\nAuto-merging"},
    });
}

TEST(HgSubcommandParsers, Pull) {
    // "no changes found" is held back until the other lines are known. It is reported as "no
    // changes" when nothing was added, and left out when an "added ... changesets" line in either
    // case contradicts it. A "pulling from" without a source keeps its wording.
    expect_parser(HgPullParser{}, {
        {{"hg pull", "pulling from /srv/repo", "searching for changes", "no changes found"}, "pull: /srv/repo\nno changes"},
        {{"pulling from /srv/repo", "searching for changes", "adding changesets",
          "added 2 changesets with 3 changes to 3 files", "(run 'hg update' to get a working copy)"},
         "pull: /srv/repo\nadding changesets\nadded 2 changesets with 3 changes to 3 files\n"
         "(run 'hg update' to get a working copy)"},
        {{"no changes found", "added 1 changesets with 1 changes to 1 files"}, "added 1 changesets with 1 changes to 1 files"},
        {{"no changes found", "ADDED 1 CHANGESETS"}, "ADDED 1 CHANGESETS"},
        {{"HG PULL -u", "NO CHANGES FOUND"}, "no changes"},
        {{"updated to 5:abc", "pulling from"}, "updated: 5:abc\npulling from"},
        {{"hg pull"}, kNone},
    });
}

TEST(HgSubcommandParsers, Clone) {
    // Of the progress lines just the destination, the branch and the file counts survive. The
    // destination prefix is matched with its case, so "Destination Directory: x" passes through as
    // an ordinary line, and one without a value is dropped.
    expect_parser(HgCloneParser{}, {
        {{"hg clone a b", "destination directory: b", "requesting all changes", "adding changesets",
          "cloning from x", "updating to branch default",
          "1 files updated, 0 files merged, 0 files removed, 0 files unresolved"},
         "dest: b\nbranch: default\n1 updated, 0 merged, 0 removed, 0 unresolved"},
        {{"Destination Directory: x"}, "Destination Directory: x"},
        {{"destination directory:", "HG CLONE"}, kNone},
    });
}

TEST(HgSubcommandParsers, Backout) {
    // A summary becomes CM when a changeset line has come before it, and this works once. In the
    // third case "Changeset:" has no id and prints nothing, but it still prepares for "summary:
    // s"; "summary: t" then finds the state used up and stays as written.
    expect_parser(HgBackoutParser{}, {
        {{"changeset:   7:aaa", "summary:   fix"}, "CH:7:aaa\nCM:fix"},
        {{"summary: fix"}, "summary: fix"},
        {{"hg backout", "backing out changeset 3:abc", "Changeset:", "summary: s", "summary: t",
          "backed out changeset 3:abc", "Changeset Backed Out"},
         "backout target: 3:abc\nCM:s\nsummary: t\nbacked out\nbacked out"},
        {{"changeset 7:d198 backs out changeset 3:535c"}, "changeset 7:d198 backs out changeset 3:535c"},
    });
}

// ---- Listing parsers -------------------------------------------------------------------------

TEST(HgListingParsers, SplitOnRepeatedWhitespace) {
    using Split = std::optional<std::pair<std::string_view, std::string_view>>;
    // The split is made at the first run of two or more whitespace characters, and whitespace
    // beyond ASCII counts too. Single blanks belong to the name, so "my branch" stays together.
    // Where a literal is written in two pieces before "b", the break is needed: "b" is a
    // hexadecimal digit and would otherwise be read as part of the escape.
    const std::pair<std::string_view, Split> cases[] = {
        {"default      12:4f3a", std::pair("default", "12:4f3a")},
        {"my branch   3:abc", std::pair("my branch", "3:abc")},
        {"a  b  c", std::pair("a", "b  c")},
        {"a\t\xC2\xA0" "b", std::pair("a", "b")},
        {"\xC3\xA9\xE3\x80\x80\xE3\x80\x80x", std::pair("\xC3\xA9", "x")},
        {"a  ", std::nullopt},
        {"  a   b", std::nullopt},  // the first run gives an empty side; later runs are not tried
        {"a b c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(split_on_repeated_whitespace(text), expected) << text;
}

TEST(HgListingParsers, Phase) {
    // The parentheses are taken off when they close the line and hold something, so "abc ()" and
    // "abc (draft" stay. A bare command line is dropped, while one with options, "hg phase -r .",
    // is kept.
    expect_parser(HgPhaseParser{}, {
        {{"hg phase", "12:4f3a (draft)", "12: public", "  12:4f3a   (secret)"}, "12:4f3a draft\n12: public\n12:4f3a secret"},
        {{"abc (draft", "abc ()", "a (b) (c)", "hg phase -r .", "x  (y"}, "abc (draft\nabc ()\na b) (c\nhg phase -r .\nx (y"},
        {{"HG PHASE"}, kNone},
    });
}

TEST(HgListingParsers, Bookmarks) {
    // The star of the active bookmark is glued to its name, so both spellings, with one blank or
    // several, give the same line. "*  x" has no second column; its blanks are squeezed, but the
    // star is not joined to the name. The notice about no bookmarks must match in case.
    expect_parser(HgBookmarksParser{}, {
        {{"hg bookmarks", " * feature      5:1c2d", "   release   4:9a8b", "*   feature   5:1c2d"},
         "*feature 5:1c2d\nrelease 4:9a8b\n*feature 5:1c2d"},
        {{"no bookmarks set", "No bookmarks set", "feature 5:1c2d", "*  x"}, "no bookmarks\nNo bookmarks set\nfeature 5:1c2d\n* x"},
        {{"HG BOOKMARKS"}, kNone},
    });
}

TEST(HgListingParsers, Branches) {
    // "(inactive)" becomes "~" when it ends the line, has a blank before it and a name before
    // that. "(closed)" has no short form and stays readable.
    expect_parser(HgBranchesParser{}, {
        {{"hg branches", "default        12:4f3a", "stable          9:8e7d (inactive)", "closed   14:d (closed)"},
         "default 12:4f3a\nstable 9:8e7d~\nclosed 14:d (closed)"},
        {{"x (inactive)", "(inactive)", "x(inactive)", "my branch   3:abc", "x  (inactive) y"},
         "x~\n(inactive)\nx(inactive)\nmy branch 3:abc\nx (inactive) y"},
    });
    // Called directly, the function takes the line as given. The parser squeezes and trims first;
    // without that the closing blank in the second call hides the suffix, and the line comes back
    // with its blanks untouched.
    EXPECT_EQ(compact_hg_branch_line("stable 9:8e7d (inactive)"), "stable 9:8e7d~");
    EXPECT_EQ(compact_hg_branch_line("stable 9:8e7d  (inactive) "), "stable 9:8e7d  (inactive) ");
}

// ---- Working-copy and history parsers --------------------------------------------------------

TEST(HgWorkingCopyParsers, PushRollbackShelveTag) {
    // The first destination goes to the top even when its line comes late, as in the last case,
    // and a second one is dropped: of a and b only "push: a" appears. Unlike the pull parser, this
    // one leaves "searching for changes" and "no changes found" as they are.
    expect_parser(HgPushParser{}, {
        {{"hg push", "pushing to ../upstream", "searching for changes", "no changes found"},
         "push: ../upstream\nsearching for changes\nno changes found"},
        // Lines are trimmed: a "pushing to" without a destination is no push line.
        {{"pushing to", "pushing to ", "pushing to a", "pushing to b"}, "push: a\npushing to\npushing to"},
        {{"HG PUSH -f x", "hg push"}, kNone},
        {{"added 1 changesets", "pushing to /srv/r"}, "push: /srv/r\nadded 1 changesets"},
    });
    // "rollback completed" is left out when the line naming the revision came before it, because
    // that line already says so. In the reverse order both are printed. A closing dot is cut from
    // the target, and a target of dots alone leaves the line unchanged.
    expect_parser(HgRollbackParser{}, {
        {{"rolling back to revision 4 (undo commit)", "rollback completed"}, "rollback revision 4 (undo commit)"},
        {{"ROLLBACK COMPLETED"}, "rollback"},
        {{"rollback completed", "rolling back to 3."}, "rollback\nrollback 3"},
        {{"rolling back to ..."}, "rolling back to ..."},
        {{"HG ROLLBACK"}, kNone},
    });
    expect_parser(HgShelveParser{}, {
        {{"hg shelve", "shelved as default", "src/a.c", "1 files updated"}, "shelved: default\nsrc/a.c\n1 files updated"},
    });
    EXPECT_EQ(kinds(HgShelveParser{}, "src/a.c\nshelved as x\n"), "CO");
    // The quotes go when they enclose a name, with or without words after them. A missing closing
    // quote, or a name that is empty or blank, leaves the line whole so that the oddity stays
    // visible.
    expect_parser(HgTagParser{}, {
        {{"tag 'stable' added", "tag 'stable'", "tag ''", "tag 'x", "tag '  ' y"},
         "tag: stable added\ntag: stable\ntag ''\ntag 'x\ntag '  ' y"},
    });
}

TEST(HgWorkingCopyParsers, UpdateCopyMovePurgeArchive) {
    // The dots at the end of a revision are cut before the test for an empty one, so "updating to
    // changeset .." has no target left and is kept. The count line uses the same shortening as
    // compact_hg_update_summary_line().
    expect_parser(HgUpdateParser{}, {
        {{"hg update", "updating to changeset 5:abc123.", "3 files updated, 0 files merged, 0 files removed, 0 files unresolved",
          "working directory now at 6:def456", "updating to changeset ..", "working directory now at"},
         "update 5:abc123\n3 updated, 0 merged, 0 removed, 0 unresolved\nwd 6:def456\nupdating to changeset ..\n"
         "working directory now at"},
    });
    // A destination is required but a source is not: "copying  to  " stays, while "copying   to b"
    // becomes "copy  -> b". Lines that do not fit keep their inner blanks.
    expect_parser(HgCopyParser{}, {
        {{"copying a.txt to b.txt", "copying  to  ", "copying x", "hg copy a b"}, "copy a.txt -> b.txt\ncopying  to\ncopying x\nhg copy a b"},
        {{"copying   to b"}, "copy  -> b"},
    });
    expect_parser(HgMoveParser{}, {
        {{"hg move", "moving src/x to src/y", "moving src/x to"}, "move src/x -> src/y\nmoving src/x to"},
    });
    // "removed:" is rewritten to D when a path follows. "3 files" is no path, and turning it into
    // "D 3 files" would report a deleted file of that name.
    expect_parser(HgPurgeParser{}, {
        {{"hg purge", "removed: build/out.o", "removed: 3 files", "removed:", "removing file notes.txt"},
         "D build/out.o\nremoved: 3 files\nremoved:\nremoving file notes.txt"},
    });
    // Runs of blanks inside a value are squeezed to one, so "12   KB" becomes "12 KB". A label
    // without a value is left as it is.
    expect_parser(HgArchiveParser{}, {
        {{"archive created: ../out.tar.gz", "files: 12", "size:   12   KB", "size:", "files:"},
         "archive:../out.tar.gz\nfiles:12\nsize:12 KB\nsize:\nfiles:"},
    });
}

TEST(HgWorkingCopyParsers, VerifyIdentifyPathsConfigSummarizeTransplant) {
    // Once there is a "verified" line, the last one stands for the run and the progress lines go;
    // without one they are all the information there is and stay. In the damage case the failure
    // line is moved behind the summary although it came first, and the summary is not printed
    // twice although it contains "error" itself.
    expect_parser(HgVerifyParser{}, {
        {{"checking changesets", "checked 12 changesets with 30 changes to 8 files", "verified 12 changesets",
          "verified 13 changesets"},
         "verified 13 changesets"},
        {{"hg verify", "checking changesets", "checked 3 changesets"}, "checking changesets\nchecked 3 changesets"},
        {{"HG VERIFY"}, kNone},
        // A verify that found damage keeps its failure lines after the summary.
        {{"checking files", " src/a.c@3: broken revlog! (index data/src/a.c.i is corrupted)",
          "1 integrity errors encountered!", "verified 4 changesets, 1 error", "(first damaged changeset appears to be 3)"},
         "verified 4 changesets, 1 error\n1 integrity errors encountered!"},
    });
    expect_parser(HgIdentifyParser{}, {{{"hg identify", "2b01eabaf326 tip", "hg identify -n"}, "2b01eabaf326 tip\nhg identify -n"}});
    // A pair is joined when both the name and the value are present, so "default =" stays as it
    // is.
    expect_parser(HgPathsParser{}, {
        {{"default = ../upstream", "default =", "= x", "no  equals  here"}, "default=../upstream\ndefault =\n= x\nno equals here"},
    });
    // The first "=" splits the pair, so the later one in "ui.x = a = b" belongs to the value.
    // Here, unlike in the paths parser, an empty value is accepted and "ui.username =" becomes
    // "ui.username=", while an empty name is not.
    expect_parser(HgConfigParser{}, {
        {{"[ui]", "ui.username =", "ui.x = a = b", " = y", "plain   line"}, "[ui]\nui.username=\nui.x=a = b\n= y\nplain line"},
    });
    // The labels are matched with their case: "Branch:" and "Parent:" have forms of their own, and
    // the lower-case "parent:" falls to the general rule that gives name=value. That rule cuts at
    // the first colon, so "9:2b01" keeps its own.
    expect_parser(HgSummarizeParser{}, {
        {{"Branch: default", "Parent:  3:abc  tip", "commit:   (clean)", "a: b", "no colon  here", ": x"},
         "BR:default\nparent:3:abc tip\ncommit=(clean)\na=b\nno colon here\n: x"},
        {{"parent: 9:2b01 tip", " Copy and  move"}, "parent=9:2b01 tip\nCopy and move"},
    });
    // The part up to the first colon is kept as the changeset and the message after it is dropped.
    // Without a colon the end of the id is not known, so the line stays.
    expect_parser(HgTransplantParser{}, {
        {{"transplanting abc123: fix", "transplanted  to  4:def", "transplanting abc", "transplanting : x"},
         "transplant abc123\ntransplanted to 4:def\ntransplanting abc\ntransplant "},
    });
}

// ---- Block tests -----------------------------------------------------------------------------

using BlockTest = bool (*)(std::string_view);

// The families whose tests answer yes, in the table's order.
std::string blocks(std::string_view text) {
    // The tests are overloaded for HgOutput, and the BlockTest type of the pair picks the
    // string_view version. The order of the rows sets the order of the names in the expected
    // strings, so a new row also changes where its name belongs in them.
    static const std::pair<std::string_view, BlockTest> kTests[] = {
        {"log", is_hg_log_block},           {"diff", is_hg_diff_block},
        {"status", is_hg_status_block},     {"heads", is_hg_heads_block},
        {"parents", is_hg_parents_block},   {"incoming", is_hg_incoming_block},
        {"outgoing", is_hg_outgoing_block}, {"merge", is_hg_merge_like_block},
        {"rollback", is_hg_rollback_like_block}, {"backout", is_hg_backout_like_block},
        {"shelve", is_hg_shelve_like_block}, {"phase", is_hg_phase_like_block},
        {"bookmarks", is_hg_bookmarks_like_block}, {"tag", is_hg_tag_like_block},
        {"other", is_hg_other_like_block}};
    return testing_support::accepted_by(kTests, text);
}

// Cases decided by the content alone, the same with any route table.
constexpr std::pair<std::string_view, std::string_view> kContentCases[] = {
    {"", ""},
    {"hg\n", ""},
    {"git log\n", ""},
    {"changeset:   5:abc\nuser: x\n", "log heads parents"},
    {"Changeset: 5\n", "log heads parents"},
    {"hg log\nchangeset:   5:abc\n", "log"},
    {"DIFF -R 1 a.c\n", "diff"},
    {"M src/a.c\n? b.txt\n", "status"},
    {"a src/a.c\n", "status"},
    {"M src/a.c\ndiff -r 1 a.c\n", "diff"},
    {"R src/a.c\n", ""},
    {"\nM a.c\n", ""},
    {" M a.c\n", ""},
    {"comparing with /x\n", "incoming"},
    {"searching for changes\n", "outgoing"},
    {"merging with 5:a\n", "merge"},
    {"Auto-Merging a\n", "merge"},
    {"x merge completed\n", "merge"},
    {"rollback completed\n", "rollback"},
    {"rolling back to 3\n", "rollback"},
    {"backed out changeset 3\n", "backout"},
    {"backing out changeset 3\n", "backout"},
    {"shelved as x\n", "shelve"},
    {"5:a (draft)\n", "phase"},
    {"5:a (Public)\n", "phase"},
    {"hg bookmarks\n  * feature   5:a\n", "bookmarks"},
    {"HG BOOKMARKS\n   release   4:a\n", ""},
    {"x @ y\n", "bookmarks"},
    {"tag 'v1' added\n", "tag"},
};

TEST(HgBlockTests, ShippedRouteTable) {
    // The rules read content where no command decides. A bare "changeset:" header fits log, heads
    // and parents alike, and an "hg log" line narrows it to log. A status line must be the very
    // first line, without indentation, and a diff line further down overrules it.
    for (const auto& [text, expected] : kContentCases) EXPECT_EQ(blocks(text), expected) << text;
    // These answers depend on the route table, which resolves the sub-command from the first line.
    // "R a.c" is a status line after "hg status" but not alone, and "hg -R repo diff" is found
    // behind its global option. One command may belong to two families, as summarize does, or to
    // none, as merge does.
    const std::pair<std::string_view, std::string_view> by_command[] = {
        {"hg log -l 3\nx\n", "log"},
        {"HG LOG -l 3\n", "log"},
        {"hg -R repo diff\n", "diff"},
        {"hg status\nR a.c\n", "status"},
        {"hg status\ndiff -r 1 a\n", "diff"},
        {"hg update\n", "status"},
        {"hg summary\n", "status"},
        {"hg summarize\n", "status other"},
        {"hg heads\n", "heads"},
        {"hg parents\n", "parents"},
        {"hg incoming\n", "incoming"},
        {"hg outgoing\n", "outgoing"},
        {"hg copy a b\n", "other"},
        {"hg transplant 5\n", "other"},
        {"hg merge\n", ""},
    };
    for (const auto& [text, expected] : by_command) EXPECT_EQ(blocks(text), expected) << text;
    // Blank lines and indentation before the command are skipped and the name comes back in lower
    // case. A lone "hg", another tool or an empty text gives no sub-command.
    EXPECT_EQ(hg_subcommand("\n  HG LOG -l 3\nchangeset: 1:a"), "log");
    EXPECT_EQ(hg_subcommand("hg\n"), std::nullopt);
    EXPECT_EQ(hg_subcommand("svn log\n"), std::nullopt);
    EXPECT_EQ(hg_subcommand(""), std::nullopt);
}

// Without a route that lists hg no sub-command resolves: only the content rules answer.
TEST(HgBlockTests, EmptyRouteTable) {
    // The replacement table is in force while this object lives, so it must be declared before the
    // first question and keep its name; a nameless temporary would be gone at the end of its own
    // statement.
    const ScopedRouteTable table;
    for (const auto& [text, expected] : kContentCases) EXPECT_EQ(blocks(text), expected) << text;
    // With the command unresolved, these texts hold nothing that a content rule accepts. Even "R
    // a.c" goes unanswered, though it was status with the shipped table.
    for (const std::string_view text : {"HG LOG -l 3\n", "hg status\nR a.c\n", "hg copy a b\n", "hg heads\n"}) {
        EXPECT_EQ(blocks(text), "") << text;
    }
    EXPECT_EQ(hg_subcommand("hg log"), std::nullopt);
}

// Tests asked after the dispatcher's one pass over the markers answer as tests asked alone,
// in any order, also where several markers occur.
TEST(HgBlockTests, ScannedMarkersAnswerAlike) {
    using OutputTest = bool (*)(const HgOutput&);
    using TextTest = bool (*)(std::string_view);
    // The same name stands twice in each pair, and the two function types choose the overloads.
    // The order differs on purpose from the table in blocks(), as the answers must not depend on
    // what was asked before.
    const std::pair<OutputTest, TextTest> tests[] = {
        {is_hg_tag_like_block, is_hg_tag_like_block},         {is_hg_phase_like_block, is_hg_phase_like_block},
        {is_hg_shelve_like_block, is_hg_shelve_like_block},   {is_hg_backout_like_block, is_hg_backout_like_block},
        {is_hg_rollback_like_block, is_hg_rollback_like_block}, {is_hg_merge_like_block, is_hg_merge_like_block},
        {is_hg_incoming_block, is_hg_incoming_block},         {is_hg_outgoing_block, is_hg_outgoing_block},
        {is_hg_log_block, is_hg_log_block},                   {is_hg_status_block, is_hg_status_block},
        {is_hg_bookmarks_like_block, is_hg_bookmarks_like_block}};
    std::vector<std::string_view> texts;
    for (const auto& [text, expected] : kContentCases) texts.push_back(text);
    // These texts carry markers of several families, in mixed case and on shared lines, where one
    // pass over the text could miss a marker that a separate search for it would find.
    texts.insert(texts.end(), {"tag 'x'\nSearching For Changes\n", "x (draft)\nauto-merging a\nrolled\n",
                               "backed out changeset 1 (public) tag 'v'\n", "hg log\nshelved as a\ncomparing with b\n"});
    for (const std::string_view text : texts) {
        // One object serves the whole row of tests, so anything a test leaves behind in it would
        // show in a later answer. The scan comes first, as in the dispatcher.
        HgOutput output(text);
        output.scan_markers();
        for (const auto& [on_output, on_text] : tests) EXPECT_EQ(on_output(output), on_text(text)) << text;
    }
}

// ---- The runner ------------------------------------------------------------------------------

TEST(HgProcessParser, PutsTheFirstLineBack) {
    const HgStatusParser status;
    // The parser drops the command line and the runner puts it in front of the result again, so
    // the reader still sees what was run. It returns as it stood, with its leading blanks but
    // without "\r", as the next case shows.
    EXPECT_EQ(process_parser(status, "hg status\nM  src/a.c\n"), "hg status\nM src/a.c");
    EXPECT_EQ(process_parser(status, "  hg status -A\r\nM src/a.c\n"), "  hg status -A\nM src/a.c");
    EXPECT_EQ(process_parser(status, "\n\nsrc/a.c\n"), "src/a.c");       // the body already begins with it
    // The comparison is with the raw first line. "M  src/a.c" with two blanks differs from the
    // parsed "M src/a.c", so both appear, whereas "src/a.c" in the case above equals its parsed
    // form and is not doubled.
    EXPECT_EQ(process_parser(status, "M  src/a.c\n"), "M  src/a.c\nM src/a.c");  // put back whatever it is
    // When the parser gives no result, the text comes back byte for byte, including blank lines
    // and "\r\n".
    for (const std::string_view text : {"", "hg status\n\n", "HG ST  \r\n"}) EXPECT_EQ(process_parser(status, text), text);
    // Blanks decide whether a line counts as empty, but they are not trimmed from the line
    // returned; just the line end is cut off.
    EXPECT_EQ(vcs_hg_plugin::first_non_empty_line(" \r\n\t\n  hg st \r\nx"), "  hg st ");
    EXPECT_EQ(vcs_hg_plugin::first_non_empty_line(" \n"), "");
}

// ---- Entry points ----------------------------------------------------------------------------

TEST(HgEntryOperations, OtherBySubcommand) {
    // The sub-command chooses the parser. One from another family, or a text without a command
    // line, is returned unchanged even where a parser could read it, as with "copying a.c to b.c".
    EXPECT_EQ(compact_hg_other_for_ai("hg status\nM a.c\n"), "hg status\nM a.c\n");
    EXPECT_EQ(compact_hg_other_for_ai("copying a.c to b.c\n"), "copying a.c to b.c\n");
    EXPECT_EQ(compact_hg_other_for_ai("hg -R r PATHS\ndefault = /srv/r\n"), "hg -R r PATHS\ndefault=/srv/r");
    EXPECT_EQ(compact_hg_other_for_ai("hg verify\nverified 3 changesets\n"), "hg verify\nverified 3 changesets");
    // From here to the end of the test "hg paths" no longer resolves, and the text that was
    // compacted above comes back as it was.
    const ScopedRouteTable table;
    EXPECT_EQ(compact_hg_other_for_ai("hg paths\ndefault = /srv/r\n"), "hg paths\ndefault = /srv/r\n");
}

// The thirteen steps of the log-family dispatcher, in order: each text is chosen so that the
// step's parser gives another result than the later ones would.
TEST(HgEntryOperations, LogFamilySteps) {
    // The first line is put back in front of each result, which is why step 1 shows "changeset:
    // 3:abc" and then its record. In the texts that begin with "x" the parsed result already
    // starts with that line, so it is not repeated.
    const std::pair<std::string_view, std::string_view> cases[] = {
        // 1 heads: a log without its command line; "hg parents" is no label of it.
        {"changeset:   3:abc\ntag: tip\nuser: x\nhg parents\n\nchangeset:   2:def\nuser: y\n",
         "changeset:   3:abc\nCH:3:abc tag:tip OW:x\nhg parents\nCH:2:def OW:y"},
        // 2 outgoing, before incoming, which would drop "hg incoming z".
        {"x\nsearching for changes\ncomparing with y\nhg incoming z\nchangeset: 1:a\n", "x\nhg incoming z\nCH:1:a"},
        // 3 incoming.
        {"x\ncomparing with y\nhg incoming z\nchangeset: 1:a\n", "x\nCH:1:a"},
        // 4 parents, which keeps "hg log".
        {"hg parents\nhg log\nchangeset: 1:a\n", "hg parents\nhg log\nCH:1:a"},
        // 5 to 11: merge, rollback, backout, shelve, phase, bookmarks and tag output after an hg log line.
        {"hg log\nmerging with 5:abc...\n", "hg log\nmerge 5:abc"},
        {"hg log\nrolling back to revision 4 (undo commit)\nrollback completed\n", "hg log\nrollback revision 4 (undo commit)"},
        {"hg log\nbacking out changeset 3:abc\n", "hg log\nbackout target: 3:abc"},
        {"hg log\nshelved as wip\n", "hg log\nshelved: wip"},
        {"hg log --template x\n5:abc (draft)\n4:def   (public)\n", "hg log --template x\n5:abc draft\n4:def public"},
        {"hg log\n * feature   5:1c2d\n", "hg log\n*feature 5:1c2d"},
        {"hg log\ntag 'v1' added\n", "hg log\ntag: v1 added"},
        // 12 other-like by its sub-command.
        {"hg copy -v a.c b.c\ncopying a.c to b.c\n", "hg copy -v a.c b.c\ncopy a.c -> b.c"},
        // 13 the log parser.
        {"hg log\nchangeset: 1:a\nuser: u\n", "hg log\nCH:1:a OW:u"},
        // Nothing recognised.
        {"hg log\n\n", "hg log\n\n"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(compact_hg_log_family_for_ai(text), expected) << text;
}

TEST(HgEntryOperations, FamilyCompactors) {
    // The input's final newline is missing from these results, since a rendered result ends
    // without one. A text returned unchanged keeps its own.
    EXPECT_EQ(compact_hg_status_for_ai("hg status\n? a.txt\n"), "hg status\n? a.txt");
    EXPECT_EQ(compact_hg_diff_for_ai("hg diff\ndiff -r 1 a.c\n"), "hg diff\nDIFF://a.c (1)");
    EXPECT_EQ(compact_hg_log_for_ai("hg log --style x\n3 a (b, c)\n"), "hg log --style x\nOW:b DT:c\n3 a");
    EXPECT_EQ(compact_hg_heads_for_ai("hg heads\nchangeset: 1:a\n"), "hg heads\nCH:1:a");
    EXPECT_EQ(compact_hg_outgoing_for_ai("hg outgoing\nchangeset: 1:a\n"), "hg outgoing\nCH:1:a");
    EXPECT_EQ(compact_hg_incoming_for_ai("hg incoming\nchangeset: 1:a\n"), "hg incoming\nCH:1:a");
    EXPECT_EQ(compact_hg_parents_for_ai("hg parents\nchangeset: 1:a\n"), "hg parents\nCH:1:a");
}

// ---- Graft, histedit and shelve --------------------------------------------------------------

TEST(HgGraftHisteditShelve, Graft) {
    // The count is the number of "grafting" lines after the first line, indented ones included. It
    // counts attempts, so a graft that stopped at the third changeset still reports 3, and the
    // warning and abort lines below carry the outcome. The hint in parentheses on the last line
    // holds no failure word and is dropped.
    const std::string stopped = joined({"hg graft -r 1 -r 2 -r 3", "grafting 1:aaa \"one\"", "merging a.c",
                                        "  grafting 2:bbb \"two\"", "grafting 3:ccc \"three\"", "merging b.c",
                                        "warning: conflicts while merging b.c! (edit, then use 'hg resolve --mark')",
                                        "abort: unresolved conflicts, can't continue",
                                        "(use 'hg resolve' and 'hg graft --continue')"});
    // The failure lines stay, so a graft stopped by a conflict does not read as done.
    EXPECT_EQ(compress_graft(stopped),
              "hg graft -r 1 -r 2 -r 3\n[GRAFT] 3 changesets grafted\n1:aaa \"one\"\n2:bbb \"two\"\n3:ccc \"three\"\n"
              "warning: conflicts while merging b.c! (edit, then use 'hg resolve --mark')\n"
              "abort: unresolved conflicts, can't continue");
    // The word "conflict" belongs to a commit message here. A "grafting" line is taken as a
    // changeset before the failure test, so it is listed once and not repeated as a failure.
    EXPECT_EQ(compress_graft("hg graft 1\ngrafting 1:aaa \"fix a conflict\"\nmerging a.c\n"),
              "hg graft 1\n[GRAFT] 1 changesets grafted\n1:aaa \"fix a conflict\"");
    // The first line is taken for the command and passed through whatever it is, so of two
    // "grafting" lines one is counted.
    EXPECT_EQ(compress_graft("grafting 1:a\ngrafting 2:b\n"), "grafting 1:a\n[GRAFT] 1 changesets grafted\n2:b");
    // Without a counted line there is nothing to sum up and the input is returned, even when it
    // holds an abort. The match is exact in case, so "Grafting" is not counted.
    for (const std::string_view text : {"hg graft 1\nGrafting 1:a\n", "hg graft 1\nabort: x\n", "", "grafting 1:a"}) {
        EXPECT_EQ(compress_graft(text), text);
    }
    EXPECT_EQ(compact_hg_graft_enhanced(stopped), compress_graft(stopped));
    // Longer than the input: the input.
    EXPECT_EQ(compact_hg_graft_enhanced("hg graft 1\ngrafting 1:a\n"), "hg graft 1\ngrafting 1:a\n");
}

TEST(HgGraftHisteditShelve, Histedit) {
    // The plan lines are those that begin with an action, long or short, and they keep their
    // indentation. "#  p, pick = use commit" explains an action but is a comment, so it is not
    // counted and the result is 2.
    const std::string plan = joined({"hg histedit 3", "pick aaa 3 one", "  p bbb 4 two", "", "# Edit history between aaa and bbb",
                                     "#", "# Commands:", "#  p, pick = use commit", "#  d, drop = remove commit from history"});
    EXPECT_EQ(compress_histedit(plan),
              "hg histedit 3\n[HISTEDIT] 2 changesets (interactive mode, help suppressed)\npick aaa 3 one\n  p bbb 4 two");
    EXPECT_EQ(compact_hg_histedit_enhanced(plan), compress_histedit(plan));
    // Without the "# Edit history between" line there is no summary, but comments and blank lines
    // still go. In the next case that line is present and no action follows, so a count of zero is
    // not announced either.
    EXPECT_EQ(compress_histedit("hg histedit\npick a 1 x\n# c\n\nother\n"), "hg histedit\npick a 1 x\nother");
    EXPECT_EQ(compress_histedit("h\nfoo\n# Edit history between a and b\n"), "h\nfoo");
    EXPECT_EQ(compress_histedit(""), "");
    // A short plan whose summary would make it longer stays as it is.
    EXPECT_EQ(compact_hg_histedit_enhanced("h\npick a\n# Edit history between a and a\n"),
              "h\npick a\n# Edit history between a and a\n");
}

// The command line comes first because the compactors pass over it. Each entry contains "2 files,"
// and so is recognised as a shelve line, and it is long enough that leaving out one of six saves
// more than the summary line costs.
std::string shelve_listing(std::string_view command, int shelves) {
    std::string text(command);
    text += '\n';
    for (int i = 1; i <= shelves; ++i) {
        text += "wip" + std::to_string(i) + "  (1h ago)  changes to: 2 files, fix the parser of module " + std::to_string(i) + "\n";
    }
    return text;
}

TEST(HgGraftHisteditShelve, ShelveList) {
    // Five entries are the most that are shown, so a list of five has nothing to leave out and
    // comes back whole, with its final newline.
    const std::string five = shelve_listing("hg shelve --list", 5);
    EXPECT_EQ(compress_shelve_list(five), five);
    const std::string six = shelve_listing("hg shelve --list", 6);
    // The expected text is built from the list of five: its entries after the command line are the
    // same as the first five of the list of six. The omitted count is 6 - 5 = 1.
    const std::string summary =
        "hg shelve --list\n[SHELVE] 6 shelves (first 5 shown, 1 omitted)\n" + five.substr(five.find('\n') + 1);
    // The last character is the newline of the fifth entry, which a shortened result does not
    // have.
    EXPECT_EQ(compress_shelve_list(six), summary.substr(0, summary.size() - 1));
    // Shelve lines go out as they stand; other lines and a trimmed "1 file," are no shelve lines.
    EXPECT_EQ(compress_shelve_list("x\na 1 file, b\nnote\n1 file, \nc 1 file, d\n e 2 files, f\ng 2 files, h\ni 2 files, j\nk 1 file, l\n"),
              "x\n[SHELVE] 6 shelves (first 5 shown, 1 omitted)\na 1 file, b\nc 1 file, d\n e 2 files, f\ng 2 files, h\n"
              "i 2 files, j");
    // The list option anywhere in the first line; a plain shelve goes to its parser.
    EXPECT_EQ(compact_hg_shelve_enhanced(six), compress_shelve_list(six));
    // The short option in capitals selects the list form as well, so case does not matter in the
    // command line.
    EXPECT_EQ(compact_hg_shelve_enhanced(shelve_listing("HG SHELVE -L", 6)), compress_shelve_list(shelve_listing("HG SHELVE -L", 6)));
    EXPECT_EQ(compact_hg_shelve_enhanced("hg shelve -n wip-low\nshelved as wip-low\n"), "hg shelve -n wip-low\nshelved as wip-low\n");
    EXPECT_EQ(compact_hg_shelve_enhanced("hg shelve\nshelved as default\n1 files updated, 0 files merged, 0 files removed, 0 files unresolved\n"),
              "hg shelve\nshelved: default\n1 files updated, 0 files merged, 0 files removed, 0 files unresolved");
    // A listing of six short lines whose summary is longer: the input.
    const std::string short_six = "hg shelve -l\n" + repeated("a 1 file, b\n", 6);
    // Shows first that the summary does differ from the input; otherwise the next check would pass
    // even without a length test. The input has 13 + 6 * 12 = 85 characters and the summary 118,
    // so the wrapper returns the input.
    EXPECT_NE(compress_shelve_list(short_six), short_six);
    EXPECT_EQ(compact_hg_shelve_enhanced(short_six), short_six);
}

// ---- The router's table ----------------------------------------------------------------------

TEST(HgEntryOperations, FilledSlot) {
    // The other tests call the functions by name. This one goes through the table that the router
    // uses, so a member left unset or filled with the wrong function shows up here.
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_hg_status_block("hg status"));
    EXPECT_TRUE(ops.is_hg_log_block("changeset: 1:a"));
    EXPECT_TRUE(ops.is_hg_heads_block("hg heads"));
    EXPECT_TRUE(ops.is_hg_parents_block("hg parents"));
    EXPECT_TRUE(ops.is_hg_incoming_block("hg incoming"));
    EXPECT_TRUE(ops.is_hg_outgoing_block("hg outgoing"));
    EXPECT_EQ(ops.compact_hg_status_for_ai("hg status\nM  a.c\n"), "hg status\nM a.c");
    EXPECT_EQ(ops.compact_hg_shelve_enhanced("hg shelve\nshelved as x\n"), "hg shelve\nshelved: x");
    using Runner = std::pair<VcsTextOperation, std::string_view>;
    // Each text is one its own parser changes. A member that pointed to a parser without a rule
    // for it would return the text as it is or lose the command line.
    const Runner runners[] = {
        {ops.hg_clone_parser, "hg clone a\nupdating to branch default\n"},
        {ops.hg_update_parser, "hg update\nworking directory now at 6:d\n"},
        {ops.hg_merge_parser, "hg merge\nmerging with 5:abc\n"},
        {ops.hg_rollback_parser, "hg rollback\nrollback completed\n"},
        {ops.hg_backout_parser, "hg backout\nbacked out changeset 3\n"},
        {ops.hg_shelve_parser, "hg shelve\nshelved as x\n"},
        {ops.hg_phase_parser, "hg phase\n1:a (draft)\n"},
        {ops.hg_bookmarks_parser, "hg bookmarks\nno bookmarks set\n"},
        {ops.hg_tag_parser, "hg tag\ntag 'x'\n"},
        {ops.hg_pull_parser, "hg pull\nno changes found\n"},
        {ops.hg_push_parser, "hg push\npushing to /r\n"},
        {ops.hg_commit_parser, "hg commit\ncommitted changeset 1:a\n"},
        {ops.hg_branches_parser, "hg branches\nx  1:a (inactive)\n"},
        {ops.hg_copy_parser, "hg copy\ncopying a to b\n"},
        {ops.hg_move_parser, "hg move\nmoving a to b\n"},
        {ops.hg_purge_parser, "hg purge\nremoved: a.o\n"},
        {ops.hg_archive_parser, "hg archive\nsize:  1  K\n"},
        {ops.hg_verify_parser, "hg verify\nverified 1 changesets\n"},
        {ops.hg_identify_parser, "hg identify\nabc tip\n"},
        {ops.hg_paths_parser, "hg paths\na = b\n"},
        {ops.hg_config_parser, "hg config\na = b\n"},
        {ops.hg_summarize_parser, "hg summarize\nBranch: x\n"},
        {ops.hg_transplant_parser, "hg transplant\ntransplanting a: b\n"},
    };
    for (const auto& [runner, text] : runners) {
        const std::string out = runner(text);
        // Two loose checks are enough, since the exact results are tested above: the text must
        // have changed, and the first line must have been put back. Both substr() calls take the
        // whole string when there is no newline.
        EXPECT_NE(out, text) << text;
        EXPECT_EQ(out.substr(0, out.find('\n')), text.substr(0, text.find('\n'))) << text;
    }
}

// ---- Real transcripts ------------------------------------------------------------------------

TEST(HgTranscripts, MatchTheReviewedResults) {
    const VcsToolOperations& ops = vcs_tool_operations();
    // Each name stands for two fixture files, the transcript and its expected result. The log-like
    // ones go through the dispatcher and not their own compactors, so the choice of the step is
    // tested together with the parser.
    const std::pair<std::string_view, VcsTextOperation> cases[] = {
        {"status", compact_hg_status_for_ai},        {"diff", compact_hg_diff_for_ai},
        {"diff_git", compact_hg_diff_for_ai},        {"diff_stat", compact_hg_diff_for_ai},
        {"log", compact_hg_log_family_for_ai},       {"log_verbose", compact_hg_log_family_for_ai},
        {"log_patch", compact_hg_log_family_for_ai}, {"log_style", compact_hg_log_family_for_ai},
        {"heads", compact_hg_log_family_for_ai},     {"parents", compact_hg_log_family_for_ai},
        {"incoming", compact_hg_log_family_for_ai}, {"outgoing", compact_hg_log_family_for_ai},
        {"clone", ops.hg_clone_parser},              {"pull", ops.hg_pull_parser},
        {"pull_none", ops.hg_pull_parser},           {"push", ops.hg_push_parser},
        {"merge", ops.hg_merge_parser},              {"backout", ops.hg_backout_parser},
        {"update", ops.hg_update_parser},            {"update_tip", ops.hg_update_parser},
        {"tag", ops.hg_tag_parser},                  {"copy", compact_hg_other_for_ai},
        {"move", compact_hg_other_for_ai},           {"summary", ops.hg_summarize_parser},
        {"archive", compact_hg_other_for_ai},        {"verify", compact_hg_other_for_ai},
        {"identify", compact_hg_other_for_ai},       {"paths", compact_hg_other_for_ai},
        {"config", compact_hg_other_for_ai},         {"bookmarks", ops.hg_bookmarks_parser},
        {"branches", ops.hg_branches_parser},        {"phase", ops.hg_phase_parser},
        {"graft", compact_hg_graft_enhanced},        {"shelve", compact_hg_shelve_enhanced},
        {"shelve_list", compact_hg_shelve_enhanced}, {"purge", ops.hg_purge_parser},
        {"histedit", compact_hg_histedit_enhanced},  {"transplant", compact_hg_other_for_ai},
        {"rollback", ops.hg_rollback_parser},
    };
    for (const auto& [name, entry] : cases) {
        const std::string text = read_fixture("vcs/hg/" + std::string(name) + ".txt");
        // The comparison is byte for byte, final newline included, so an editor that adds one to
        // an expected file breaks the case.
        EXPECT_EQ(entry(text), read_fixture("vcs/hg/" + std::string(name) + ".expected")) << name;
    }
}

// The transcripts' families as the router and the log-family dispatcher ask them.
TEST(HgTranscripts, BlockTests) {
    // Several families may claim one transcript. Both "incoming" and "outgoing" carry the notices
    // of the other, so the order in which the dispatcher asks decides, and it asks for outgoing
    // first. A patch log is log and diff at once. An empty string means that no block test
    // recognises the output.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"status", "status"},       {"diff", "diff"},           {"diff_git", "diff"},
        {"diff_stat", "diff"},      {"log", "log"},             {"log_patch", "log diff"},
        {"log_style", "log"},       {"heads", "log heads"},     {"parents", "log parents"},
        {"incoming", "log incoming outgoing"}, {"outgoing", "log incoming outgoing"},
        {"pull", "outgoing"},       {"push", "outgoing"},       {"merge", ""},
        {"update", "status"},       {"summary", "status"},      {"copy", "other"},
        {"verify", "other"},        {"bookmarks", "bookmarks"}, {"branches", ""},
        {"phase", ""},              {"graft", ""},              {"shelve", "shelve"},
        {"histedit", ""},           {"rollback", ""},
    };
    for (const auto& [name, families] : cases) {
        EXPECT_EQ(blocks(read_fixture("vcs/hg/" + std::string(name) + ".txt")), families) << name;
    }
}

// ---- Bad input -------------------------------------------------------------------------------

const std::initializer_list<VcsTextOperation> kEntries = {
    compact_hg_status_for_ai,   compact_hg_diff_for_ai,     compact_hg_log_for_ai,      compact_hg_heads_for_ai,
    compact_hg_outgoing_for_ai, compact_hg_incoming_for_ai, compact_hg_parents_for_ai,  compact_hg_other_for_ai,
    compact_hg_log_family_for_ai, compact_hg_graft_enhanced, compact_hg_histedit_enhanced, compact_hg_shelve_enhanced};

TEST(HgBadInput, LinearOnLargeInputs) {
    // The headers all sit on one line, so each needs a break inserted. This is the input on which
    // a search that starts over after each insertion would grow with the square of n.
    const auto glued = [](std::size_t n) { return "hg log\n" + repeated("changeset: 1:abc ", n); };
    // A single line without a break, for code that looks again and again for the end of a line.
    const auto huge_line = [](std::size_t n) { return "hg diff\n" + std::string(n, 'x') + "\n"; };
    const auto shelves = [](std::size_t n) { return shelve_listing("hg shelve -l", static_cast<int>(n)); };
    const auto bookmarks = [](std::size_t n) { return "hg bookmarks\n" + repeated(" * feature      5:1c2d\n", n); };
    const auto every_entry = [](const std::string& text) {
        // An entry may return a little more than it got, since a command line or label can be
        // added, but not an amount that grows with the input; 16 characters is the margin allowed.
        for (const VcsTextOperation entry : kEntries) EXPECT_LE(entry(text).size(), text.size() + 16);
        // The casts choose the string_view overload, which a plain name in the list would leave
        // open. The answers are discarded because only the time matters here.
        for (const BlockTest test : {static_cast<BlockTest>(is_hg_bookmarks_like_block),
                                     static_cast<BlockTest>(is_hg_log_block)}) {
            test(text);
        }
    };
    const auto bookmark_lines = [](const std::string& text) { return vcs_hg_plugin::process_parser(HgBookmarksParser{}, text); };
    // Each header becomes "CH:1:abc" and a newline, 9 characters, so 100000 of them make 900000.
    // The last newline is cut off.
    EXPECT_EQ(compact_hg_log_family_for_ai(glued(100000)), "hg log\n" + repeated("CH:1:abc\n", 100000).substr(0, 900000 - 1));
    EXPECT_NE(compact_hg_shelve_enhanced(shelves(100000)).find("[SHELVE] 100000 shelves (first 5 shown, 99995 omitted)"),
              std::string::npos);
    // " * feature      5:1c2d" becomes "*feature 5:1c2d", 15 characters and a newline, hence 16
    // for each line. The 1 taken off is the missing newline at the end.
    EXPECT_EQ(bookmark_lines(bookmarks(100000)).size(), std::string("hg bookmarks\n").size() + 100000 * 16 - 1);
    EXPECT_TRUE(grows_linearly(25000, glued, compact_hg_log_family_for_ai));
    // The size is a hundred times that of the other runs because n counts single characters here
    // and whole lines or headers there.
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, every_entry));
    EXPECT_TRUE(grows_linearly(25000, shelves, compact_hg_shelve_enhanced));
    EXPECT_TRUE(grows_linearly(25000, bookmarks, bookmark_lines));
}

TEST(HgBadInput, OddBytes) {
    // Counts too large for 64 bits, impossible dates, unclosed brackets, cut-off UTF-8 sequences
    // and headers that stop at the end of the text, where reading ahead would leave the buffer.
    // The literal before "a.c" is broken off because "a" is a hexadecimal digit and would extend
    // the escape.
    const std::string_view texts[] = {
        "hg log\nchangeset: 9999999999999999999999:\xC3\xA9\nuser: <\xC3\xA9@\nDate: Mon Jan 99 99:99:99 9999\n",
        "hg log --style x\n5 msg (alice, today))\n7[ (\n8] (\n9[a] ( , )\n",
        "hg diff\ndiff -r\ndiff --git \ndiff --git a/\n@@\n\xFF\xFE\n\\\n",
        "hg status\n\xC3\xA9 a/b\n\xE2\x80\xA8\xE2\x80\xA8 x\nM\xC2\xA0\xC2\xA0" "a.c\n",
        "hg bookmarks\n*\n* \xE3\x80\x80\xE3\x80\x80\n\xC2\xA0\xC2\xA0x\n",
        "hg update\n99999999999999999999999 files updated\n",
        "grafting \xC3\nhistedit\n# Edit history between \n\xC3\xA9 1 file, x\n",
        "x changeset: 1\nx changeset: 1:\nx changeset:",
    };
    const std::initializer_list<VcsTextOperation> parsers = {
        vcs_tool_operations().hg_clone_parser,    vcs_tool_operations().hg_update_parser,
        vcs_tool_operations().hg_merge_parser,    vcs_tool_operations().hg_rollback_parser,
        vcs_tool_operations().hg_backout_parser,  vcs_tool_operations().hg_phase_parser,
        vcs_tool_operations().hg_bookmarks_parser, vcs_tool_operations().hg_tag_parser,
        vcs_tool_operations().hg_pull_parser,     vcs_tool_operations().hg_push_parser,
        vcs_tool_operations().hg_commit_parser,   vcs_tool_operations().hg_branches_parser,
        vcs_tool_operations().hg_purge_parser,    vcs_tool_operations().hg_archive_parser,
        vcs_tool_operations().hg_verify_parser,   vcs_tool_operations().hg_summarize_parser,
        vcs_tool_operations().hg_transplant_parser};
    // The results are not compared. The test is that each call returns on each text, including
    // texts that belong to another command, so parsers meet lines they were not written for.
    for (const std::string_view text : texts) {
        for (const VcsTextOperation entry : kEntries) entry(text);
        for (const VcsTextOperation parser : parsers) parser(text);
        blocks(text);
    }
    // The one checked value: a count that overflows makes the line unreadable as a summary, so no
    // wrapped or capped number can appear in the output.
    EXPECT_EQ(compact_hg_update_summary_line("99999999999999999999999 files updated"), std::nullopt);
}

}  // namespace
}  // namespace brevora

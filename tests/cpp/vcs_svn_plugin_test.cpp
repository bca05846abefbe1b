// The Subversion module: its line readers, block tests, parser objects, summaries and entry
// operations, on tables of cases and on real transcripts (tests/data/vcs/svn).

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_line_grammar/vcs_line.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_blame.hpp"
#include "plugins/vcs_svn_plugin/svn_commands.hpp"
#include "plugins/vcs_svn_plugin/svn_commit_merge.hpp"
#include "plugins/vcs_svn_plugin/svn_diff_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_entry_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"
#include "plugins/vcs_svn_plugin/svn_info_xml_records.hpp"
#include "plugins/vcs_svn_plugin/svn_list_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_log_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_maintenance_parsers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_prop_parser.hpp"
#include "plugins/vcs_svn_plugin/svn_status_parsers.hpp"
#include "route_test_support.hpp"

namespace brevora {
namespace {

using testing_support::read_fixture;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using vcs_svn_plugin::process_parser;

// What process_parser makes of the lines, joined by "\n" (the way the cases are written).
std::string run(const VcsCommandParser& parser, std::initializer_list<std::string_view> lines) {
    // Every line, the last one included, gets a line feed. When a parser leaves nothing,
    // process_parser hands back its input, so such cases expect a result that ends in a line feed,
    // for example "svn cleanup\n".
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return process_parser(parser, text);
}

// Input lines and the expected result (an aggregate, so that the lines live as long as the case).
struct LinesCase {
    std::initializer_list<std::string_view> lines;
    std::string_view expected;
};

// Unlike run, this puts the line feed between lines only, so the text has none at its end. An
// empty line at the start adds nothing at all: {"", "a"} gives "a", because the separator is
// written only once the text holds something.
std::string joined(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// ---- Line readers ------------------------------------------------------------------------

TEST(SvnParserHelpers, StatusLine) {
    struct Case {
        std::string_view line;
        char code;
        std::string_view path;  // empty: no status line
    };
    // The code token ends at the first white space. R and C may carry digits behind the letter
    // (R12, C7), but X12, 1R and RM1 are refused, as is a line that starts with a blank or has no
    // path. Blanks before the path are skipped, while those after it stay part of it: "M  a.c  "
    // gives "a.c  ". A second column is accepted but not returned, so "MM a.c" yields the single
    // code M.
    const Case cases[] = {
        {"M  src/a.c", 'M', "src/a.c"}, {"?       new.txt", '?', "new.txt"}, {"MM a.c", 'M', "a.c"},
        {"A~ x", 'A', "x"},             {"R12 a.c", 'R', "a.c"},          {"C7 b", 'C', "b"},
        {"R1 a", 'R', "a"},             {"M  a.c  ", 'M', "a.c  "},       {"!\tgone.c", '!', "gone.c"},
        {"X  ext", 0, ""},              {"AX a", 0, ""},                  {"1R a", 0, ""},
        {"RM1 a", 0, ""},               {"X12 a", 0, ""},                 {"M", 0, ""},
        {"M   ", 0, ""},                {" M a.c", 0, ""},                {"", 0, ""},
        {"\xC3\xA9 a", 0, ""},  // a two-byte token that is not two codes
    };
    for (const Case& c : cases) {
        const std::optional<SvnStatusLine> status = parse_svn_status_line(c.line);
        // ASSERT ends the whole test at the first mismatch, not just this case. Code 0 in the
        // table stands for "no status line expected", and the next line then skips the reads of an
        // empty optional.
        ASSERT_EQ(status.has_value(), c.code != 0) << c.line;
        if (!status) continue;
        EXPECT_EQ(status->code, c.code) << c.line;
        EXPECT_EQ(status->path, c.path) << c.line;
    }
}

TEST(SvnParserHelpers, QuotedAndPrefixedPaths) {
    // A quoted span has to look like a path. In the second check the result is empty although a
    // real path follows in another pair of quotes, so callers cannot count on a later pair being
    // tried. Blanks inside the quotes are trimmed.
    EXPECT_EQ(parse_svn_first_quoted_path("Resolved conflicted state of 'src/a.c'"), "src/a.c");
    EXPECT_EQ(parse_svn_first_quoted_path("Locked 'x' in 'src/a.c'"), std::nullopt);
    EXPECT_EQ(parse_svn_first_quoted_path("one ' quote"), std::nullopt);
    EXPECT_EQ(parse_svn_first_quoted_path("''"), std::nullopt);
    EXPECT_EQ(parse_svn_first_quoted_path("' a.c '"), "a.c");

    // The prefix is compared with its case, so "updating" does not match "Updating ". Either kind
    // of quote is removed. The rest must then look like a path: 'trunk' has neither dot nor slash
    // and gives nothing, which is why the update parser leaves such a line as it stands.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
        {"Updating 'src/a.c':", "Updating ", "src/a.c"},
        {"Reverted 'b.txt'", "Reverted ", "b.txt"},
        {"Updating 'trunk':", "Updating ", std::nullopt},
        {"updating 'a.c':", "Updating ", std::nullopt},
        {"Updating \"src/a.c\":", "Updating ", "src/a.c"},
        {"Exporting a.c.:", "Exporting ", "a.c."},  // dots go before colons
        {"Exporting   src/app.c", "Exporting ", "src/app.c"},
        {"Updating ", "Updating ", std::nullopt},
    };
    for (const auto& [line, prefix, expected] : cases) {
        EXPECT_EQ(parse_svn_path_after_prefix(line, prefix), expected) << line;
    }
    EXPECT_EQ(parse_svn_update_path("Updating 'src/lib':"), "src/lib");
}

TEST(SvnParserHelpers, RevisionLine) {
    // The revision is checked digit by digit and stays text, so a number of 23 digits passes
    // without overflow. A lower-case r in the input is not doubled: both "42" and "r7" come out
    // with exactly one r. One letter among the digits, as in 7a, refuses the line.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
        {"Updated to revision 42.", "Updated to revision ", "r42"},
        {"Updated to revision 42", "Updated to revision ", "r42"},
        {"Updated to revision  42 .", "Updated to revision ", "r42"},
        {"Updated to revision", "Updated to revision ", std::nullopt},
        {"At revision r7.", "At revision ", "r7"},
        {"At revision r.", "At revision ", "r"},
        {"At revision R7.", "At revision ", std::nullopt},
        {"At revision 7a.", "At revision ", std::nullopt},
        {"At revision ...", "At revision ", std::nullopt},
        {"At revision 99999999999999999999999.", "At revision ", "r99999999999999999999999"},
    };
    for (const auto& [line, prefix, expected] : cases) EXPECT_EQ(parse_svn_revision_line(line, prefix), expected) << line;
}

TEST(SvnParserHelpers, CommandTarget) {
    // The target is the last word of the first line that is not blank: for "svn switch
    // ^/branches/b1 wc" it is wc, not the URL. Case and surrounding blanks do not matter, but a
    // later line is not searched, so a switch below "svn update" finds nothing. The command is
    // matched as a plain prefix, which is why "svn switchboard x" passes too.
    EXPECT_EQ(extract_svn_cmd_target("svn switch ^/branches/b1 wc\nU a", "svn switch"), "wc");
    EXPECT_EQ(extract_svn_cmd_target("\n\n  SVN Switch ^/branches/b1  \n", "svn switch"), "^/branches/b1");
    EXPECT_EQ(extract_svn_cmd_target("svn switchboard x", "svn switch"), "x");
    EXPECT_EQ(extract_svn_cmd_target("svn switch", "svn switch"), std::nullopt);
    EXPECT_EQ(extract_svn_cmd_target("svn relocate \n", "svn relocate"), std::nullopt);
    EXPECT_EQ(extract_svn_cmd_target("svn update\nsvn switch x", "svn switch"), std::nullopt);
    EXPECT_EQ(extract_svn_cmd_target("", "svn switch"), std::nullopt);
}

TEST(SvnParserHelpers, LooksLikeVcsPath) {
    // Many parsers hang on this test, since a quoted word that fails it leaves its line unread.
    // README and trunk fail for want of a dot or slash, while URLs and tokens with @, = or
    // parentheses fail although they have one. Quotes around the token are ignored, and a blank is
    // accepted in "my file.rs" but not in "my file.txt". Widening the rule changes the lock,
    // revert, resolve, update and property results as well.
    const std::pair<std::string_view, bool> cases[] = {
        {"src/a.c", true},   {"a.c", true},       {".svn", true},      {".5", true},           {"deps.lock", true},
        {"my file.rs", true}, {"\"docs/x\"", true}, {"a.b.c", true},     {"x.io", true},         {"example.com", true},
        {"dir\\f", true},    {". x", true},       {".txt", true},      {"README", false},      {"trunk", false},
        {"1.2", false},      {"my file.txt", false}, {"f(x)", false},  {"a=b", false},         {"u@h/a.c", false},
        {"https://x/a.c", false}, {".io", false}, {".COM", false},     {"", false},            {"\"\"", false},
    };
    for (const auto& [token, expected] : cases) EXPECT_EQ(vcs_svn_plugin::looks_like_vcs_path(token), expected) << token;
}

// ---- Sub-command and block tests -------------------------------------------------------------

using BlockTest = bool (*)(std::string_view);

// The six answers are independent of each other. One text may belong to several families, as a
// verbose list row does to list and blame, or to none.
struct BlockCase {
    std::string_view text;
    bool status, log, info, list, prop, blame;
};

// The number printed on failure is the position in this array: 0 status, 1 log, 2 info, 3 list, 4
// prop, 5 blame. The order has to follow the fields of BlockCase only for that reading, since each
// test is paired with its own field.
void expect_blocks(const BlockCase& c) {
    const std::pair<BlockTest, bool> tests[] = {{is_svn_status_block, c.status}, {is_svn_log_block, c.log},
                                                {is_svn_info_block, c.info},     {is_svn_list_block, c.list},
                                                {is_svn_prop_block, c.prop},     {is_svn_blame_block, c.blame}};
    for (std::size_t i = 0; i < std::size(tests); ++i) {
        EXPECT_EQ(tests[i].first(c.text), tests[i].second) << c.text << " (test " << i << ")";
    }
}

// Cases decided by the line rules alone, the same with any route table.
constexpr BlockCase kShapeCases[] = {
    {"", false, false, false, false, false, false},
    {"M  a.c\n? b.c", false, false, false, false, false, false},
    {"r12 | alice | 2024-01-05 10:00:00 +0000 (Fri, 05 Jan 2024) | 1 line", false, true, false, false, false, false},
    {"R12 | alice | d | 1 line", false, false, false, false, false, false},
    {"  1234 alice  512 Jan 05 10:00 file.txt", false, false, false, true, false, true},
    {"docs/", false, false, false, true, false, false},
    {"  1234    alice   int x;", false, false, false, false, false, true},
    {"     -          -   int y;", false, false, false, false, false, true},
    {"1234", false, false, false, false, false, false},
    {"  Path: .\nURL: file:///r", false, false, true, false, false, false},
    {"Repository Root: x", false, false, true, false, false, false},
    {"Properties on 'a.c':\n  owner", false, false, false, false, true, false},
};

TEST(SvnBlockTests, ShippedRouteTable) {
    // None of these texts starts with an svn command, so the route table cannot change the
    // answers. Status lines alone, such as "M  a.c", do not make a status block; that family is
    // recognised through its command.
    for (const BlockCase& c : kShapeCases) expect_blocks(c);
    // The sub-command decides here, whatever its case and options: "svn LOG -v" is log and "svn st
    // -q" is status. Switch belongs to two families, status and log, while commit and relocate
    // count as log. "svn ls" names no family and has no lines to judge, so every test answers
    // false.
    const BlockCase by_command[] = {
        {"svn status", true, false, false, false, false, false},
        {"svn st -q", true, false, false, false, false, false},
        {"svn switch ^/b\nU a.c", true, true, false, false, false, false},
        {"svn LOG -v", false, true, false, false, false, false},
        {"svn commit -m x", false, true, false, false, false, false},
        {"svn relocate a b", false, true, false, false, false, false},
        {"svn info", false, false, true, false, false, false},
        {"svn list", false, false, false, true, false, false},
        {"svn propget x", false, false, false, false, true, false},
        {"svn proplist", false, false, false, false, true, false},
        {"svn blame a.c", false, false, false, false, false, true},
        {"svn annotate a.c", false, false, false, false, false, false},  // no word: the lines decide
        {"svn ls", false, false, false, false, false, false},
        {"git status", false, false, false, false, false, false},
    };
    for (const BlockCase& c : by_command) expect_blocks(c);
    // The sub-command comes from the first line that is not blank and is returned in lower case.
    // Another tool's command, or a line of output, gives nothing.
    EXPECT_EQ(svn_subcommand("\n  svn LOG -v\nr1"), "log");
    EXPECT_EQ(svn_subcommand("hg log"), std::nullopt);
    EXPECT_EQ(svn_subcommand("r1 | a | b"), std::nullopt);
}

// Without a route that lists svn no sub-command resolves: only the line rules answer.
TEST(SvnBlockTests, EmptyRouteTable) {
    // This object must have a name, so that it lives until the end of the test; an unnamed
    // temporary would be gone at the semicolon. While it exists, "svn info" is no longer an info
    // block, although the same text is one with the shipped table.
    const ScopedRouteTable table;
    for (const BlockCase& c : kShapeCases) expect_blocks(c);
    expect_blocks({"svn status\nM  a.c", false, false, false, false, false, false});
    expect_blocks({"svn info", false, false, false, false, false, false});
    EXPECT_EQ(svn_subcommand("svn log"), std::nullopt);
}

// ---- The runner ------------------------------------------------------------------------------

TEST(SvnProcessParser, KeepsTheTextWhenNothingIsLeft) {
    // Where the parser has only the echoed command and blank lines to work on, the input comes
    // back byte for byte, with its blank lines and its carriage return. An empty input stays
    // empty. Callers therefore never lose text to a parser that found nothing.
    for (const std::string_view text : {"", "svn status\n\n", "svn status  \r\n"}) {
        EXPECT_EQ(process_parser(SvnStatusParser{}, text), text);
    }
    // As soon as one line is left, the result is built from the parsed lines instead: the blank
    // lines around it go and the run of blanks in the row shrinks to one.
    EXPECT_EQ(process_parser(SvnStatusParser{}, "\n\nM  a.c\n\n"), "M a.c");
}

// ---- Status family ---------------------------------------------------------------------------

struct ParserCase {
    // The inner lists are temporaries of the call to expect_parser. They last until that call is
    // over, so nothing may keep a ParserCase beyond it.
    std::initializer_list<std::string_view> lines;
    std::string_view expected;
};

void expect_parser(const VcsCommandParser& parser, std::initializer_list<ParserCase> cases) {
    for (const ParserCase& c : cases) {
        EXPECT_EQ(run(parser, c.lines), c.expected) << joined(c.lines);
    }
}

TEST(SvnStatusParsers, Status) {
    // Only the bare command is dropped as an echo, in any case; "svn status -u" has an option and
    // stays. Progress lines such as "Checked out revision 7." vanish, while warnings are kept,
    // since they may be the only result. The blank first column of " M      a.c" is not shown.
    // Lines that are no status rows keep their inner blanks, as "X       ext" does.
    expect_parser(SvnStatusParser{}, {
        {{"svn status", "M       src/a.c", "?       new.txt", " M      a.c"}, "M src/a.c\n? new.txt\nM a.c"},
        {{"svn status -u", "Status against revision:  42"}, "svn status -u\nStatus against revision:  42"},
        {{"X       ext"}, "X       ext"},
        {{"Checked out revision 7.", "Transmitting file data .", "Merged revisions 1-3", "Cleanup completed.",
          "Updating '.':", "M a.c"},
         "M a.c"},
        {{"src/b.c"}, "src/b.c"},
        {{"SVN STATUS", "svn: warning: W155010: The node 'x' was not found."},
         "svn: warning: W155010: The node 'x' was not found."},
    });
    const std::string long_path = std::string(196, 'd') + "/a.c";  // 200 bytes: kept as Text, printed the same
    EXPECT_EQ(run(SvnStatusParser{}, {long_path}), long_path);
}

TEST(SvnStatusParsers, Update) {
    // Change letters are translated when the path has a slash: U and G become M, C becomes "!",
    // and A and D stay. So "U    lib/w.c" gives "M lib/w.c", whereas "U    a.c" only loses its
    // extra blanks. "Updating 'src/lib':" counts as a change of that path, but the one for '.' is
    // dropped. The closing revision line becomes r1234.
    expect_parser(SvnUpdateParser{}, {
        {{"svn update", "Updating '.':", "A    src/new.c", "C    src/x.c", "G    src/y.c", "D    old/z.c",
          "U    lib/w.c", "Updated to revision 1234."},
         "A src/new.c\n! src/x.c\nM src/y.c\nD old/z.c\nM lib/w.c\nr1234"},
        {{"U    a.c"}, "U a.c"},  // a dot without a slash: no change letter, no status code
        {{"Updating 'src/lib':"}, "M src/lib"},
        {{"Updating 'trunk':"}, "Updating 'trunk':"},
        {{"Updating \".\":", "At revision 12."}, "r12"},
        {{"Updated 3 files."}, "3 files"},
        {{"Updated 3 dirs."}, "Updated 3 dirs."},
        {{"Summary of conflicts:", "  Text conflicts:   1"}, "Summary of conflicts:\nText conflicts: 1"},
        // A letter not followed by white space is a word, not a change letter.
        {{"Conflict discovered in file 'src/a.c'."}, "Conflict discovered in file 'src/a.c'."},
        {{"Deleted  'src/a.c'"}, "Deleted 'src/a.c'"},
        {{"A  src/x y"}, "A src/x y"},
    });
}

TEST(SvnStatusParsers, SwitchAndRelocate) {
    // The first two cases belong together. With the command line present, the new URL that it
    // already names comes out as "switched", and a URL that differs is written in full. Without
    // the command the very same line gives "switch-url: ^/branches/b1". Unlike the update parser,
    // this one keeps "Updating '.':" as "M ." and leaves two-letter codes such as UU whole.
    expect_parser(SvnSwitchParser{}, {
        {{"svn switch ^/branches/b1", "Switched to new URL: ^/branches/b1", "Switched to new URL: ^/trunk"},
         "switched\nswitch-url: ^/trunk"},
        {{"Switched to new URL: ^/branches/b1"}, "switch-url: ^/branches/b1"},
        {{"Updating '.':", "A    docs/g.txt", "UU   src/a.c", "Updated to revision 8."},
         "M .\nA docs/g.txt\nUU src/a.c\nr8"},
    });
    // The command line matters here too: when it names the new URL, only the old one is printed.
    // Without it both sides appear, and the new URL keeps the quotes it had. A line without "to
    // new URL" is just squeezed to single blanks.
    expect_parser(SvnRelocateParser{}, {
        {{"svn relocate A B", "Relocated 'A' to new URL B"}, "relocated: A"},
        {{"Relocated 'A' to new URL 'B'"}, "relocate: A -> 'B'"},
        {{"Relocated 'A'  elsewhere"}, "Relocated 'A' elsewhere"},
    });
}

TEST(SvnStatusParsers, LockUnlockRevert) {
    // The user goes into the brackets when there is one; an empty name and a missing one both give
    // plain "[lock]". The quoted name has to look like a path, so the line for 'trunk' is kept as
    // text instead of being turned into a lock entry.
    expect_parser(SvnLockParser{}, {
        {{"svn lock", "'a.c' locked by user 'alice'."}, "[lock(alice)] a.c"},
        {{"'a.c' locked by user ''."}, "[lock] a.c"},
        {{"'a.c' locked."}, "[lock] a.c"},
        {{"'trunk' locked by user 'bob'."}, "'trunk' locked by user 'bob'."},
        // A failed lock is no lock.
        {{"svn: warning: W160035: Path '/a.c' is already locked by user 'bob' in filesystem 'f'",
          "svn: E200009: One or more locks could not be obtained"},
         "svn: warning: W160035: Path '/a.c' is already locked by user 'bob' in filesystem 'f'\n"
         "svn: E200009: One or more locks could not be obtained"},
    });
    // The warning also holds the word "locked" and a quoted path. It must come through unchanged,
    // or a failed unlock would read like a successful one.
    expect_parser(SvnUnlockParser{}, {
        {{"svn unlock", "'a.c' unlocked."}, "[unlock] a.c"},
        {{"svn: warning: W170007: '/a.c' is not locked in the repository"},
         "svn: warning: W170007: '/a.c' is not locked in the repository"},
    });
    // 'Makefile' has neither dot nor slash, so its line stays as it is instead of becoming "R
    // Makefile". The bare "svn revert" is dropped, but the same command with arguments is kept.
    expect_parser(SvnRevertParser{}, {
        {{"svn revert", "Reverted 'src/a.c'", "Reverted 'Makefile'", "svn revert -R .", "lib/b.c"},
         "R src/a.c\nReverted 'Makefile'\nsvn revert -R .\nlib/b.c"},
    });
}

TEST(SvnMaintenanceParsers, CleanupResolveExport) {
    // The different completion messages, in any case, fold into a single marker: three such lines
    // still print one ST:[CLEANED]. Other lines only have their runs of blanks shortened.
    expect_parser(SvnCleanupParser{}, {
        {{"svn cleanup", "Cleanup completed."}, "ST:[CLEANED]"},
        {{"Cleaned up.", "Cleanup completed.", "CLEANED UP."}, "ST:[CLEANED]"},
        {{"Removed   lock  on a.c"}, "Removed lock on a.c"},
    });
    // The echo is dropped and nothing else is there, so the whole input returns, along with the
    // line feed that run added.
    EXPECT_EQ(run(SvnCleanupParser{}, {"svn cleanup"}), "svn cleanup\n");
    // Three wordings of the client lead to the same "[resolved]" entry, with the path quoted or
    // bare. 'docs' does not look like a path, so that line is left alone.
    expect_parser(SvnResolveParser{}, {
        {{"svn resolve", "Resolved conflicted state of 'src/main.c'"}, "[resolved] src/main.c"},
        {{"Resolved conflict at 'a.c'", "Resolved: b.c"}, "[resolved] a.c\n[resolved] b.c"},
        {{"Resolved: 'docs'"}, "Resolved: 'docs'"},
    });
    // An exported file is reduced to its bare path, without a letter in front. The two completion
    // lines differ only in case and yield one marker. A revision that is not all digits, such as
    // 12a, leaves its line untouched.
    expect_parser(SvnExportParser{}, {
        {{"svn export", "Exporting   src/app.c", "Exported revision 1234.", "Export complete.", "export complete."},
         "src/app.c\nr1234\nST:[EXPORTED]"},
        {{"Exported revision r1234."}, "r1234"},
        {{"Exported revision 12a."}, "Exported revision 12a."},
    });
}

// ---- Diff ------------------------------------------------------------------------------------

TEST(SvnDiffParser, IndexHeadersAndHunks) {
    // An Index line becomes the file header and makes the rule, "---" and "+++" lines below it
    // redundant. Without an Index line those two stay and lose only what follows the tab.
    // "Index:x" lacks the blank and is no header; "==" and "--" are too short to be rules. A
    // carriage return goes, but blanks before it are content. A diffstat summary is shortened when
    // it starts the line, yet kept whole with a leading blank.
    expect_parser(SvnDiffParser{}, {
        {{"Index: src/a.c", std::string_view("=======================================================") ,
          "--- src/a.c\t(revision 5)", "+++ src/a.c\t(working copy)", "@@ -1,2 +1,2 @@", " keep", "-old", "+new"},
         "DIFF:src/a.c\n@@ -1,2 +1,2 @@\n keep\n-old\n+new"},
        {{"--- a/x.c\t(revision 5)", "+++ b/x.c"}, "--- a/x.c\n+++ b/x.c"},
        {{"Index: a", "@@ -1 +1 @@", "Property changes on: a", "--- x"}, "DIFF:a\n@@ -1 +1 @@\nProperty changes on: a\n--- x"},
        {{"==", "--"}, "==\n--"},
        {{"Index:x", "diff --git a/x b/x", "index 3f2a..9b1c", "Binary files a/x and b/x differ"},
         "Index:x\ndiff --git a/x b/x\nindex 3f2a..9b1c\nBinary files a/x and b/x differ"},
        {{"+ value   \r", "src/a.c"}, "+ value   \nsrc/a.c"},
        {{"x.c", " 3 files changed, 1 insertion(+)"}, "x.c\n 3 files changed, 1 insertion(+)"},
        {{"3 files changed, 1 insertion(+)", "src/a.c | 12 +++---"}, "3 files changed +1 -0\nsrc/a.c:12"},
    });
    // Both lines are rules and are dropped, which leaves nothing, so the input returns with its
    // final line feed.
    EXPECT_EQ(run(SvnDiffParser{}, {"=====", "-----"}), "=====\n-----\n");
}

// Hunk content is kept whole, whatever it looks like, until a line that cannot be content.
TEST(SvnDiffParser, HunkContentIsNeverRead) {
    // The first character decides whether a line belongs to the hunk: blank, plus, minus or
    // backslash. The counts in the header play no part, as five old and three new lines follow a
    // header that announces four and four. Thus "----" is a removed line and not a rule, "-Index:
    // b" opens no file, and a line of one blank is kept. The truly empty line cannot be content
    // and ends the hunk, so the next Index line is read as a header again.
    expect_parser(SvnDiffParser{}, {
        {{"Index: a.txt", "===", "--- a.txt", "+++ a.txt", "@@ -1,4 +1,4 @@", "----", " A  note", "+--- x",
          "-Index: b", " ", "\\ No newline at end of file", "-M  a.c", "", "Index: b.txt", "--- b.txt"},
         "DIFF:a.txt\n@@ -1,4 +1,4 @@\n----\n A  note\n+--- x\n-Index: b\n \n\\ No newline at end of file\n-M  a.c\n"
         "DIFF:b.txt"},
        // After the hunk, a status line reads as a change again.
        {{"@@ -1 +1 @@", "+x", "Status:", " M a.c"}, "@@ -1 +1 @@\n+x\nStatus:\nM a.c"},
    });
}

TEST(SvnDiffParser, DiffStatLines) {
    // This test is broad: a bar followed by a number, or the words of a summary line, is enough.
    // The counted words need a number or name in front, which is why "files changed: +x" fails.
    EXPECT_TRUE(is_diff_stat_line("a | 1"));
    EXPECT_TRUE(is_diff_stat_line("2 files changed"));
    EXPECT_TRUE(is_diff_stat_line("x deletion(-)"));
    EXPECT_FALSE(is_diff_stat_line("files changed: +x"));
    // A part that is missing or has no readable count is printed as 0, so one insertion alone
    // gives "+1 -0". The file count must be readable, though: 18446744073709551616 is one more
    // than 64 bits can hold, and that line returns unchanged. A file row keeps its name and number
    // and drops the plus and minus graph, while a binary row has no number behind the bar and
    // stays whole.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"3 files changed, 10 insertions(+), 2 deletions(-)", "3 files changed +10 -2"},
        {"1 file changed, 1 insertion(+)", "1 file changed +1 -0"},
        {"2 Files Changed, 5 deletions(-)", "2 files changed +0 -5"},
        {"src/b.png | Bin 0 -> 12 bytes", "src/b.png | Bin 0 -> 12 bytes"},
        {"src/a.c  |   12 +++---", "src/a.c:12"},
        {" | 3", "| 3"},
        {"files changed: +x", "files changed: +x"},
        {"18446744073709551616 files changed", "18446744073709551616 files changed"},
        {"1 file changed, x insertions(+)", "1 file changed +0 -0"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(compact_diff_stat_line(line), expected) << line;
    // The number taken is the one directly in front of the suffix, here 5 and not the 2 of the
    // files. With no digits before the suffix there is no count at all, which differs from a count
    // of zero.
    EXPECT_EQ(parse_diff_stat_count("2 files changed, 5 insertions(+)", "2 files changed, 5 insertions(+)",
                                    " insertions(+)"),
              5u);
    EXPECT_EQ(parse_diff_stat_count(" insertions(+)", " insertions(+)", " insertions(+)"), std::nullopt);
}

// ---- Info ------------------------------------------------------------------------------------

std::string render(const VcsLines& lines) {
    // Writes the lines as one string, so that a whole result can be compared at once. A status
    // line holds its key in text and its value in text2 and is shown as "[Path] ."; for other
    // kinds only text is shown.
    std::string out;
    for (const VcsLine& line : lines) {
        if (!out.empty()) out += '\n';
        out += line.kind == VcsLineKind::Status ? "[" + line.text + "] " + line.text2 : line.text;
    }
    return out;
}

TEST(SvnInfoRecords, TextModeExample) {
    // Fourteen lines shrink to five. The full URL is left out because the relative one and the
    // repository root together carry it, and the UUID and the normal schedule are dropped. A key
    // that the reader does not know, such as Name, is kept at the end of the record.
    const std::string text = joined({
        "svn info", "Path: .", "Working Copy Root Path: /home/u/wc", "URL: file:///srv/repo/trunk",
        "Relative URL: ^/trunk", "Repository Root: file:///srv/repo",
        "Repository UUID: 0b5f0a4e-7c3d-4e1a-9f2b-1c2d3e4f5a6b", "Revision: 42", "Node Kind: directory",
        "Schedule: normal", "Last Changed Author: alice", "Last Changed Rev: 40",
        "Last Changed Date: 2024-01-15 10:30:45 +0100 (Mon, 15 Jan 2024)", "Name: notes.txt",
    });
    const VcsLines lines = compact_svn_info_records(text);
    // The size has to be asserted, not merely expected, because the checks below index five
    // elements.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], VcsLine::status("Path", "."));
    EXPECT_EQ(lines[1], VcsLine::status("WCRoot", "/home/u/wc"));
    EXPECT_EQ(lines[2], VcsLine::text_line("RelURL: ^/trunk | Repo: file:///srv/repo"));
    EXPECT_EQ(lines[3], VcsLine::text_line("Rev: 42 | Kind: dir | Author: alice | LastRev: 40 | Date: 2024-01-15 10:30:45"));
    EXPECT_EQ(lines[4], VcsLine::text_line("Name: notes.txt"));
}

TEST(SvnInfoRecords, TextModeLines) {
    // A repeated key takes its last value, and the defaults, kind file and schedule normal, are
    // not printed: dir followed by file, and add followed by Normal, leave nothing at all. Sizes
    // are shortened only when they are plain byte counts, so "1,234 bytes" and "12 KB" stay. The
    // key decides about dates: "Lock Date" loses its zone, "Text Last Updated" does not. The URL
    // is printed here because no relative URL replaces it.
    const LinesCase cases[] = {
        // Each target is a record of its own, in input order.
        {{"Path: a", "Node Kind: directory", "Extra: 1", "Path: b", "Node Kind: file", "Extra: 2"},
         "[Path] a\nKind: dir\nExtra: 1\n[Path] b\nExtra: 2"},
        {{"Node Kind: Directory", "Schedule: ADD"}, "Kind: dir | Sched: ADD"},
        {{"Node Kind: none", "Node Kind: symlink"}, "Kind: link"},
        {{"Node Kind: dir", "Node Kind: file", "Schedule: add", "Schedule: Normal"}, ""},
        {{"URL: file:///r/trunk", "Repository Root: file:///r"}, "URL: file:///r/trunk | Repo: file:///r"},
        {{"url: x", "URL:", "no colon", ": x", "https://host/repo", "svn+ssh://srv/repo"},
         "url: x | URL: | no colon | : x | https://host/repo | svn+ssh: //srv/repo"},
        {{"Text Last Updated: 2024-01-15 10:30:45 +0100", "Lock Date: 2024/01/15 10:30:45 +0100",
          "Commit_timestamp: 2024-01-15T10:30:45Z", "Size: 2048 bytes", "Size: 512 bytes", "File Size: 4096B",
          "Size: 1,234 bytes", "Size: 12 KB", "Content Bytes: 1536"},
         "Text Last Updated: 2024-01-15 10:30:45 +0100 | Lock Date: 2024/01/15 10:30:45 | "
         "Commit_timestamp: 2024-01-15T10:30:45Z | Size: 2K | Size: 512 | File Size: 4K | Size: 1,234 bytes | "
         "Size: 12 KB | Content Bytes: 1.5K"},
        {{"svn info build.xml", "Path: a"}, "Path: a"},  // "xml" on the command line: XML mode
        {{"SVN INFO", "Path: a", "svn info b"}, "[Path] a"},
    };
    for (const auto& [lines, expected] : cases) {
        EXPECT_EQ(render(compact_svn_info_records(joined(lines))), expected) << joined(lines);
    }
    // Nothing left is reported as an empty optional and not as an empty string. That tells the
    // caller to fall back to the original text.
    EXPECT_EQ(SvnInfoParser{}.parse("svn info\n\n  \n"), std::nullopt);
    EXPECT_EQ(SvnInfoParser{}.parse(""), std::nullopt);
}

TEST(SvnInfoRecords, ValueHelpers) {
    // Below 1024 the text is returned as written, with its sign and leading zeros. From there on
    // one decimal is shown, unless the value is whole or nearly so: 1075 / 1024 is 1.0498 and
    // gives "1K", while 2047 gives "2.0K". Exact halves go to the even digit: 1280 is 1.25K and
    // prints 1.2K, 1792 is 1.75K and prints 1.8K. T is the largest unit, so two to the power of 50
    // is "1024T". A number beyond 64 bits is refused.
    const std::pair<std::string_view, std::optional<std::string_view>> sizes[] = {
        {"", std::nullopt},       {"+", std::nullopt},          {"-", std::nullopt},      {"-5", std::nullopt},
        {"+512", "+512"},         {"1023", "1023"},             {"0001", "0001"},         {"1024", "1K"},
        {"1075", "1K"},           {"1100", "1.1K"},             {"1280", "1.2K"},         {"1536", "1.5K"},
        {"1792", "1.8K"},         {"2047", "2.0K"},             {"2048", "2K"},           {"1048575", "1024.0K"},
        {"1048576", "1M"},        {"1073741824", "1G"},         {"1125899906842624", "1024T"},
        {"18446744073709551615", "16777216T"}, {"18446744073709551616", std::nullopt},
        {"123456789012345678901", std::nullopt}, {"1 024", std::nullopt},
    };
    for (const auto& [text, expected] : sizes) EXPECT_EQ(compact_svn_size(text), expected) << text;

    // The zone and the bracketed weekday are cut after the seconds, and outer blanks are trimmed.
    // The form with T and Z has no separate zone word and stays whole.
    EXPECT_EQ(compact_info_timestamp("2024-01-15 10:30:45 +0100 (Mon, 15 Jan 2024)"), "2024-01-15 10:30:45");
    EXPECT_EQ(compact_info_timestamp("2024/01-15 10:30:45"), "2024/01-15 10:30:45");
    EXPECT_EQ(compact_info_timestamp("  2024-01-15T10:30:45Z "), "2024-01-15T10:30:45Z");
    EXPECT_EQ(compact_info_timestamp(" 2024-01-15 "), "2024-01-15");
    // A normal schedule says nothing worth printing, so it gives no value, just like a blank one.
    // Other values are only trimmed.
    EXPECT_EQ(compact_svn_schedule(" NORMAL "), std::nullopt);
    EXPECT_EQ(compact_svn_schedule("  "), std::nullopt);
    EXPECT_EQ(compact_svn_schedule(" add "), "add");

    // Blank parts are left out, and if all are blank no line is added, so a record without such
    // fields leaves no empty row. The parts that remain are not trimmed: " b " keeps its blanks
    // behind the separator.
    VcsLines lines;
    push_joined_info_line(lines, {" ", ""});
    EXPECT_TRUE(lines.empty());
    push_joined_info_line(lines, {"a", " ", " b "});
    EXPECT_EQ(lines, VcsLines{VcsLine::text_line("a |  b ")});
}

TEST(SvnInfoXmlRecords, Example) {
    // The "--xml" on the first line selects the XML reader. The output has a fixed order whatever
    // the order of the elements, with unknown elements last. The revision of the entry becomes Rev
    // and that of the commit CommitRev, so 42 and 40 are not mixed up. The UUID is cut to its
    // first eight characters, whereas text mode drops it.
    const std::string text = joined({
        "svn info --xml", R"(<?xml version="1.0" encoding="UTF-8"?>)", "<info>",
        R"(<entry kind="dir" path="." revision="42">)", "<url>file:///srv/repo/trunk</url>",
        "<relative-url>^/trunk</relative-url>", "<repository>", "<root>file:///srv/repo</root>",
        "<uuid>0b5f0a4e-7c3d-4e1a-9f2b-1c2d3e4f5a6b</uuid>", "</repository>", "<depth>infinity</depth>",
        R"(<commit revision="40">)", "<author>alice</author>", "<date>2024-01-15T09:30:45.123456Z</date>",
        "</commit>", "</entry>", "</info>",
    });
    EXPECT_EQ(render(compact_svn_info_records(text)),
              "[Path] .\nURL: file:///srv/repo/trunk | Repo: file:///srv/repo\n"
              "Rev: 42 | Kind: dir | Depth: infinity | UUID: 0b5f0a4e\n"
              "CommitRev: 40 | Author: alice | Date: 2024-01-15T09:30:45.123456Z\n"
              "<relative-url>^/trunk</relative-url>");
    // Without the echoed command the same document is read in text mode.
    const std::string no_command = text.substr(text.find('\n') + 1);
    EXPECT_NE(render(compact_svn_info_records(no_command)).find("<?xml"), std::string::npos);
}

TEST(SvnInfoXmlRecords, Lines) {
    // These cases call the XML reader directly, so they need no command line. It differs from text
    // mode in places: kind file is printed, and a normal schedule element stays as it stands. Only
    // one element is read per line, so in "<url>u</url><root>r</root>" the root is lost, as is a
    // url behind an entry tag. Element names are matched with their case. A UUID of fewer than
    // eight bytes is not printed.
    const LinesCase cases[] = {
        // Each "<entry" starts a record of its own.
        {{R"(<entry kind="dir" path="a">)", R"(<entry kind="file" path="b" wcroot="/w">)"},
         "[Path] a\nKind: dir\n[Path] b\n[WCRoot] /w\nKind: file"},
        // Attributes on lines of their own are kept as they stand, the closing one too.
        {{"<entry", R"(   path=".")", R"(   kind="dir">)", R"(<commit)", R"(   revision="7">)"},
         R"(path="." | kind="dir"> | revision="7">)"},
        {{"<schedule>normal</schedule>", "<wcroot-abspath>/home/u/wc</wcroot-abspath>", "<wcroot>/w</wcroot>"},
         "[WCRoot] /w\n<schedule>normal</schedule> | <wcroot-abspath>/home/u/wc</wcroot-abspath>"},
        {{"<author></author>"}, "Author: "},
        {{"<url>file:///srv/repo", "<URL>x</URL>"}, "<url>file:///srv/repo | <URL>x</URL>"},
        {{"<url>u</url><root>r</root>"}, "URL: u"},
        {{"<uuid>0b5f0a4</uuid>"}, ""},
        {{"<uuid>0b5f0a4\xC3\xA9</uuid>"}, ""},  // the ninth byte continues a character
        {{"<uuid>0b5f0a4e</uuid>"}, "UUID: 0b5f0a4e"},
        {{R"(<entry kind='dir' path="x">)", "<entry>", R"(<commit revision="5" x=y>)", R"(<entry path="p"><url>u</url>)"},
         "CommitRev: 5\n[Path] p"},
        {{R"(<entry kind="dir">)", R"(<entry kind="file">)"}, "Kind: dir\nKind: file"},
    };
    for (const auto& [lines, expected] : cases) {
        EXPECT_EQ(render(compact_svn_info_xml_records(joined(lines))), expected) << joined(lines);
    }
}

TEST(SvnInfoXmlRecords, Scanners) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Blanks around the equals sign are allowed and blanks inside the quotes belong to the value.
    // A value without a name is skipped and the scan goes on to revision.
    EXPECT_EQ(parse_xml_tag_attributes(R"(<entry kind="dir" path=" a " =" x"  revision = "4">)"),
              (Pairs{{"kind", "dir"}, {"path", " a "}, {"revision", "4"}}));
    // A value in single quotes ends the scan: a is kept, b is refused and c is never reached,
    // although it is well formed.
    EXPECT_EQ(parse_xml_tag_attributes(R"(<<  entry a="1" b='2' c="3">)"), (Pairs{{"a", "1"}}));
    EXPECT_EQ(parse_xml_tag_attributes("<entry>"), Pairs{});
    EXPECT_EQ(parse_xml_tag_attributes(R"(<entry a="unclosed)"), Pairs{});
    EXPECT_EQ(parse_xml_tag_attributes(""), Pairs{});
    // The closing tag is looked for only behind the opening one, so the reversed pair below finds
    // nothing. The text between them is trimmed.
    EXPECT_EQ(extract_xml_element_text("x <url> u </url>", "<url>", "</url>"), "u");
    EXPECT_EQ(extract_xml_element_text("</url><url>", "<url>", "</url>"), std::nullopt);
    // Tags that are cut by a line break shape these results. A lone ">" is taken as the end of a
    // tag begun earlier, so everything before it goes: "a>b" gives "b". A lone "<" is simply
    // removed, and "x<y" gives "xy".
    const std::pair<std::string_view, std::string_view> strips[] = {
        {"<url>x</url>", "x"}, {"a<b>c", "ac"}, {"x<y", "xy"}, {"a>b", "b"},
        {"<name>trunk</name>", "trunk"}, {R"(<entry kind="dir">)", ""}, {"a > b", " b"}, {"plain", "plain"},
        {"<", ""}, {"><>", ""},
    };
    for (const auto& [text, expected] : strips) EXPECT_EQ(strip_markup_tags(text), expected) << text;
    // Blank lines count as markup, so they are dropped along with pure tags. The tail of a broken
    // tag, such as kind="dir">, does not count, and that keeps attributes on lines of their own in
    // the output.
    EXPECT_TRUE(is_markup_only_xml_line("  "));
    EXPECT_TRUE(is_markup_only_xml_line("<?xml?>"));
    EXPECT_TRUE(is_markup_only_xml_line(" </entry> <info> "));
    EXPECT_FALSE(is_markup_only_xml_line("<a>x</a>"));
    EXPECT_FALSE(is_markup_only_xml_line(R"(kind="dir">)"));
}

// ---- List and properties ---------------------------------------------------------------------

TEST(SvnListParser, Entries) {
    // In a verbose row the size column is shortened and the blanks are squeezed; a directory row
    // without a size keeps its inner blanks. Here the echo of "svn list" is dropped even with
    // arguments, but "svn ls" is not recognised and stays. Only one number per row is taken as the
    // size: in "2024-01-15 a 2048 b 4096" the 4096 is untouched. A size too large for 64 bits is
    // printed as it came.
    expect_parser(SvnListParser{}, {
        {{"svn list -v ^/trunk", "SVN LIST", "    16 alice          4096 Jan 15 10:30 src/a.c", "src/",
          "  README", "    16 alice               Jan 15 10:30 docs/"},
         "16 alice 4K Jan 15 10:30 src/a.c\nsrc/\nREADME\n16 alice               Jan 15 10:30 docs/"},
        {{"svn ls"}, "svn ls"},
        {{"12 bob +1024 Feb 03 09:15 a.bin"}, "12 bob 1K Feb 03 09:15 a.bin"},
        {{"12 bob 1,024 Feb 03 09:15 a.bin"}, "a.bin"},
        {{"- 10:30 x 2048 f"}, "- 10:30 x 2K f"},
        {{"- x"}, "- x"},
        {{"-   x   y"}, "- x y"},
        {{"2024-01-15 10:30 2048 f"}, "2024-01-15 10:30 2K f"},
        {{"2024-01-15 a 2048 b 4096"}, "2024-01-15 a 2K b 4096"},
        {{"12 bob 99999999999999999999 Feb 03 09:15 f"}, "12 bob 99999999999999999999 Feb 03 09:15 f"},
        {{"- 10:30   x   99999999999999999999  f"}, "- 10:30 x 99999999999999999999 f"},
        {{"      7 bob               461 Jan 20  2024 a.c"}, "a.c"},
    });
    // Only the shape is checked: five characters, digits around a colon in the third place. There
    // is no range check, so 99:99 passes, while a single-digit hour does not.
    EXPECT_TRUE(looks_like_hh_mm("12:05"));
    EXPECT_TRUE(looks_like_hh_mm("99:99"));
    EXPECT_FALSE(looks_like_hh_mm("1:05"));
    EXPECT_FALSE(looks_like_hh_mm("12:05:00"));
    EXPECT_FALSE(looks_like_hh_mm("12h05"));
}

TEST(SvnPropParser, Properties) {
    // A header opens a record, and the indentation tells names from values: a line deeper than the
    // name is a value, and several values are joined by blanks. The first name sets the level, so
    // in the last case a line at two blanks after one at four is a new name. 'trunk' does not look
    // like a path and opens no record; the properties around it gather until 'a.c' appears.
    // Without any header the input is returned.
    expect_parser(SvnPropParser{}, {
        {{"Properties on 'src/a.c':", "  svn:ignore", "    *.o", "  owner: alice"},
         "PROPS:src/a.c | svn:ignore=*.o; owner=alice"},
        {{"svn proplist -v .", "Properties on '.':", "  svn:ignore", "    *.o", "    *.tmp", "Properties on 'b.c':",
          "  owner", "    bob"},
         "PROPS:. | svn:ignore=*.o *.tmp\nPROPS:b.c | owner=bob"},
        {{"  early: 1", "Properties on 'trunk':", "  late: 2", "Properties on 'a.c':"}, "PROPS:a.c | early=1; late=2"},
        {{"  orphan: 1"}, "  orphan: 1\n"},
        {{"svn propdel x"}, "svn propdel x"},
        {{"property 'svn:ignore' set on 'src'", "property 'p' set on 'a.c''", "property 'p' on 'a.c'"},
         "[set svn:ignore] src\n[set p] a.c\nproperty 'p' on 'a.c'"},
        {{"Properties on 'a.c':", "  :x", "  y: ", "      deep"}, "PROPS:a.c | :x; y:=deep"},
        {{"Properties on 'a.c':", "    name: v", "  shallower"}, "PROPS:a.c | name=v; shallower"},
    });
    // The propget echo is dropped and nothing remains, so both line feeds return with the text.
    // The propdel line above is not treated as an echo and comes out as an ordinary line, without
    // a line feed at its end.
    EXPECT_EQ(run(SvnPropParser{}, {"svn propget x", ""}), "svn propget x\n\n");
}

// ---- Log -------------------------------------------------------------------------------------

TEST(SvnLogParser, VerboseEntry) {
    // The message becomes part of the header line, but the changed paths stand before it in the
    // input. An entry can therefore be written only once it is complete: header with message
    // first, then the paths. Message lines are joined by single blanks, and the rules and the line
    // count are dropped.
    expect_parser(SvnLogParser{}, {
        {{"------------------------------------------------------------------------",
          "r123 | alice | 2024-01-15 10:30:00 +0100 (Mon, 15 Jan 2024) | 2 lines", "Changed paths:",
          "M /trunk/src/app.c", "A /trunk/src/new.c", "", "Fix the parser", "Add a test",
          "------------------------------------------------------------------------"},
         "r123 | alice | 2024-01-15 10:30 | CM:Fix the parser Add a test\nM /trunk/src/app.c\nA /trunk/src/new.c"},
    });
}

TEST(SvnLogParser, Lines) {
    // A header needs a lower-case r with digits and a date that is not empty; R123, rev and the
    // blank date of r5 fail and stay as text. A changed path must begin with a slash, so "M
    // trunk/a.c" ends the path list and starts the message. Rules are lines of dashes alone, and
    // "---" is too short to be one. Lines before the first header are kept, the "Changed paths:"
    // label is not, and an entry without a message gets no CM part.
    expect_parser(SvnLogParser{}, {
        {{"------------", "r2 | bob | 2024-01-16 09:00:00 +0000 | 1 line", "", "Second", "------------",
          "r1 | ann | 2024-01-15 09:00:00 +0000 | 1 line", "", "First", "------------"},
         "r2 | bob | 2024-01-16 09:00 | CM:Second\nr1 | ann | 2024-01-15 09:00"
         " | CM:First"},
        {{"r3 | a | d | 0 lines", "-----"}, "r3 | a | d"},
        // Message lines beginning with "r" stay message text.
        {{"r4 | a | d", "refactor the loop", "rename a | b | c", "r9 | x"}, "r4 | a | d | CM:refactor the loop rename a | b | c r9 | x"},
        {{"r5 | a |  | 1 line", "rev | a | d"}, "r5 | a |  | 1 line\nrev | a | d"},
        {{"R123 | a | d"}, "R123 | a | d"},
        {{"svn log -v", "src/a.c", "r6 | a | d", "Changed paths:", "   M /trunk/a.c (from /trunk/b.c:12)", "(from x)",
          "M trunk/a.c", "msg"},
         "svn log -v\nsrc/a.c\nr6 | a | d | CM:M trunk/a.c msg\nM /trunk/a.c (from /trunk/b.c:12)"},
        {{"CHANGED PATHS:", "M /x", "r7 | a | d", "---- end ----"}, "M /x\nr7 | a | d\n---- end ----"},
        {{"---", "r8 | a | d"}, "---\nr8 | a | d"},
    });
    // Rules and blank lines alone leave no entry, which is reported as an empty optional.
    EXPECT_EQ(SvnLogParser{}.parse("\n-----\n\n----------\n"), std::nullopt);
    EXPECT_EQ(SvnLogParser{}.parse(""), std::nullopt);
}

TEST(SvnLogParser, Dates) {
    // The bracketed weekday goes first, then the zone, then the seconds with their fraction. Each
    // step needs a full match: without a time the zone stays, as in "2024-01-15 -0800". The form
    // that starts with a weekday is rewritten with the year in front and keeps its seconds.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2024-01-15 10:30:00 +0100 (Mon, 15 Jan 2024)", "2024-01-15 10:30"},
        {"2024-01-15 10:30:00 -0800", "2024-01-15 10:30"},
        {"2024-01-15T10:30:00.123456Z", "2024-01-15T10:30"},
        {"2024-01-15 10:30:00.5 +0100", "2024-01-15 10:30"},
        {"Mon Jan 15 10:30:00 2024 +0100", "2024-01-15 10:30:00"},
        {"2024-01-15 10:30", "2024-01-15 10:30"},
        {"(no date)", "(no date)"},
        {"2024-01-15 -0800", "2024-01-15 -0800"},
        {"10:30:0x", "10:30:0x"},
        {":00", ":00"},
    };
    for (const auto& [date, expected] : cases) EXPECT_EQ(compact_log_date_value(date), expected) << date;
    // Only two digits behind a second colon count as seconds. 10:30 has one colon, so its minutes
    // are safe from being cut.
    EXPECT_EQ(strip_log_time_seconds("10:30:00"), "10:30");
    EXPECT_EQ(strip_log_time_seconds("10:30"), "10:30");
    EXPECT_EQ(strip_log_time_seconds("a:b:5"), "a:b:5");
}

// ---- Commit, merge and blame -----------------------------------------------------------------

TEST(SvnCommitMerge, Commit) {
    // The command line is kept and the verbs become letters: Sending gives M, Adding gives A. Text
    // between verb and path, such as "(bin)", stays in place. The revision line needs both a
    // number and the closing dot, so of the three in the second case only 7 survives. Verbs are
    // matched with their case and need a path behind them; if nothing could be shortened, the
    // input returns unchanged.
    const LinesCase cases[] = {
        {{"svn commit -m fix", "Sending        src/a.c", "Adding  (bin)  img/logo.png", "Transmitting file data ..done",
          "Committed revision 42."},
         "svn commit -m fix\nM src/a.c\nA (bin)  img/logo.png\nr42"},
        {{"svn commit", "Committed revision 42", "Committed revision .", "Committed revision  7 ."}, "svn commit\nr7"},
        {{"svn commit", "sending a.c", "Sending"}, "svn commit\nsending a.c\nSending\n"},
        // A failed commit shows why.
        {{"svn commit -m x", "Sending        src/a.c", "Transmitting file data .done",
          "svn: E155011: Commit failed (details follow):", "svn: E160028: File '/trunk/src/a.c' is out of date"},
         "svn commit -m x\nM src/a.c\nsvn: E155011: Commit failed (details follow):\n"
         "svn: E160028: File '/trunk/src/a.c' is out of date"},
    };
    for (const auto& [lines, expected] : cases) {
        std::string text = joined(lines);
        // The joined text has no line feed at its end. An expected result that ends in one marks a
        // case where the input must come back as it was, so the input needs the same ending.
        if (expected.ends_with('\n')) text += '\n';
        EXPECT_EQ(compact_svn_commit_for_ai(text), expected) << text;
    }
}

TEST(SvnCommitMerge, Merge) {
    // The first case counts U, U and G as three updates and C as one conflict, and shows only the
    // conflict row again. The range is printed when the header names two revisions and a target;
    // otherwise the word "merge" stands in for it. With several headers the last range wins. If
    // there is neither a header nor a changed row, no summary is written, so an error is not
    // hidden behind zero counts.
    const LinesCase cases[] = {
        {{"svn merge ^/trunk", "--- Merging r10 through r15 into '.':", "U    src/a.c", "U    src/b.c",
          "C    src/c.c", "G    src/d.c"},
         "svn merge ^/trunk\n[MERGE] r10-r15: 3 updated, 1 conflicts\nC    src/c.c"},
        {{"svn merge x", "--- Merging r5 into '.':", "U    a.c"}, "svn merge x\n[MERGE] merge: 1 updated, 0 conflicts"},
        {{"svn merge x", "--- Merging r5 through r7", "U    a.c"}, "svn merge x\n[MERGE] merge: 1 updated, 0 conflicts"},
        {{"svn merge x", "--- Merging r1 through r2 into 'a':", "--- Merging r3 through r4 into 'b':"},
         "svn merge x\n[MERGE] r3-r4: 0 updated, 0 conflicts"},
        {{"svn merge x", " U   .", "A    n.c", "D    o.c", "E    e.c", "R    r.c", "UU   p.c", "Summary of conflicts:"},
         "svn merge x\n[MERGE] merge: 6 updated, 0 conflicts"},
        // Conflicts in any status column, and the client's errors, are kept.
        {{"svn merge x", "CU   src/a.c", " C   src/b.c", "   C docs", "svn: E195016: Merge tracking not allowed"},
         "svn merge x\n[MERGE] merge: 0 updated, 3 conflicts\nCU   src/a.c\n C   src/b.c\n   C docs\n"
         "svn: E195016: Merge tracking not allowed"},
        {{"svn merge x", "svn: E155010: The node 'y' was not found."}, "svn merge x\nsvn: E155010: The node 'y' was not found."},
        {{"  svn merge x  ", "Summary of conflicts:"}, "svn merge x"},
        {{""}, ""},
    };
    for (const auto& [lines, expected] : cases) EXPECT_EQ(compress_merge(joined(lines)), expected) << joined(lines);
    // The summary is used only when it is not longer than the text.
    const std::string short_merge = "svn merge x\nU a";
    EXPECT_EQ(compact_svn_merge_enhanced(short_merge), short_merge);
}

// Each group repeats one key, a revision and an author, as often as asked. The line number runs on
// across groups, so lines of the same group still differ in their content. The text starts with
// the command line and ends with a line feed.
std::string blame_text(std::initializer_list<std::pair<std::string_view, int>> groups) {
    std::string text = "svn blame src/a.c\n";
    int line = 0;
    for (const auto& [key, count] : groups) {
        for (int i = 0; i < count; ++i) text += "  " + std::string(key) + " line " + std::to_string(++line) + "\n";
    }
    return text;
}

TEST(SvnBlame, Summary) {
    // Groups are formed by revision and author together, while contributors are counted by author.
    // Alice has two revisions, so three groups make two contributors, and 10 + 8 + 7 gives 25
    // lines. Groups are listed by falling line count.
    EXPECT_EQ(compress_annotate(blame_text({{"101 alice", 10}, {"102 bob", 8}, {"103 alice", 7}})),
              "svn blame src/a.c\n[ANNOTATE] 25 lines (2 contributors: alice, bob)\nr101 @alice (10 lines)\n"
              "r102 @bob (8 lines)\nr103 @alice (7 lines)");
    // Twenty blame lines are still returned as they are, and 21 are the first to be summarised.
    // The blank line and the single word are no blame rows; if they counted, this text would pass
    // the limit.
    const std::string twenty = blame_text({{"1 a", 20}}) + "\n   \nword\n";
    EXPECT_EQ(compress_annotate(twenty), twenty);
    EXPECT_EQ(compress_annotate(blame_text({{"1 a", 21}})), "svn blame src/a.c\n[ANNOTATE] 21 lines (1 contributors: a)\nr1 @a (21 lines)");
    // Lines without a revision carry "-" in both columns. They form a group like any other and are
    // not dropped from the count.
    EXPECT_EQ(compress_annotate(blame_text({{"- -", 21}})), "svn blame src/a.c\n[ANNOTATE] 21 lines (1 contributors: -)\nr- @- (21 lines)");
    // Ties in key byte order; six names, five listed; an address listed by its local part.
    EXPECT_EQ(compress_annotate(blame_text({{"9 alice", 4}, {"12 bob", 4}, {"3 Zed", 3}, {"4 carol", 3}, {"5 dan", 3},
                                            {"6 eve@example.org", 5}})),
              "svn blame src/a.c\n[ANNOTATE] 22 lines (6 contributors: Zed, alice, bob, carol, dan)\n"
              "r6 @eve@example.org (5 lines)\nr12 @bob (4 lines)\nr9 @alice (4 lines)\nr3 @Zed (3 lines)\n"
              "r4 @carol (3 lines)\nr5 @dan (3 lines)");
    // Twelve revisions of one author give twelve groups of two lines. Ten groups are listed, so "2
    // more" counts the groups left out, although there is just one contributor.
    std::string twelve = "svn blame a\n";
    for (int i = 1; i <= 12; ++i) twelve += std::to_string(i) + " u x\n" + std::to_string(i) + " u y\n";
    const std::string summary = compress_annotate(twelve);
    EXPECT_TRUE(summary.ends_with("\n... and 2 more contributors")) << summary;
    EXPECT_NE(summary.find("[ANNOTATE] 24 lines (1 contributors: u)"), std::string::npos);
    EXPECT_EQ(compact_svn_blame_for_ai("svn blame a\n1 a x\n"), "svn blame a\n1 a x\n");
}

// ---- Entry operations ------------------------------------------------------------------------

TEST(SvnEntryOperations, HeaderRuleAndDispatch) {
    // A text whose command has no family of its own, and whose lines have no known shape, passes
    // through unchanged.
    EXPECT_EQ(compact_svn_other_for_ai(""), "");
    EXPECT_EQ(compact_svn_other_for_ai("svn cat a.c\nhello"), "svn cat a.c\nhello");
    // Blame-shaped lines under another sub-command reach the blame summary.
    const std::string blame = blame_text({{"1 a", 21}});
    // The command line "svn cat x\n" is ten characters long, so position 10 proves that the
    // summary follows straight after the kept header. The header written by blame_text is cut off
    // first, as the text may have just one command line.
    EXPECT_EQ(compact_svn_other_for_ai("svn cat x\n" + blame.substr(blame.find('\n') + 1)).find("[ANNOTATE] 21 lines"), 10u);
    // A text both list-shaped and blame-shaped goes to the list parser.
    EXPECT_EQ(compact_svn_other_for_ai("svn cat x\n  12 bob 4096 Jan 15 10:30 a.c"), "svn cat x\n12 bob 4K Jan 15 10:30 a.c");
    // The info parser drops the command line, and the entry operation puts it back in front of the
    // result.
    EXPECT_EQ(compact_svn_other_for_ai("svn info\nPath: a"), "svn info\n[Path] a");
    EXPECT_EQ(compact_svn_other_for_ai("svn propget p a.c\nvalue"), "svn propget p a.c\nvalue");
    // The parser's body already holds the header; a body that is the text is returned as it is.
    EXPECT_EQ(compact_svn_list_for_ai("svn list\n"), "svn list\n");
    // The diff body still contains the command, so adding the header again would print it twice.
    // The outer blanks and the empty line are gone.
    EXPECT_EQ(compact_svn_diff_for_ai("  svn diff\n\n"), "svn diff");
    // Merge output counts as log, so the log operation also has to handle it: a merge command
    // leads to the merge summary and not to the log parser.
    EXPECT_EQ(compact_svn_log_for_ai("svn log\n\nr1 | a | d\n\nmsg\n"), "svn log\nr1 | a | d | CM:msg");
    EXPECT_EQ(compact_svn_log_for_ai("svn merge ^/trunk\n--- Merging r1 through r2 into '.':\nU    a.c\nU    b.c\n"),
              "svn merge ^/trunk\n[MERGE] r1-r2: 2 updated, 0 conflicts");
    // Here the text is already shorter than a summary would be, so it returns complete with its
    // final line feed.
    EXPECT_EQ(compact_svn_log_for_ai("svn merge x\nU a\n"), "svn merge x\nU a\n");
}

// The router's table holds the module's operations.
TEST(SvnEntryOperations, FilledSlot) {
    // The slots come in two kinds. The parser slots return the parsed lines without the command,
    // as the update one shows with "r5", while the compact slots keep the command line in front.
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_svn_status_block("svn status"));
    EXPECT_EQ(ops.svn_update_parser("svn update\nUpdated to revision 5.\n"), "r5");
    EXPECT_EQ(ops.svn_status_parser("M  a.c\n"), "M a.c");
    EXPECT_EQ(ops.svn_export_parser("Export complete.\n"), "ST:[EXPORTED]");
    EXPECT_EQ(ops.compact_svn_commit_for_ai("svn commit\nSending a.c\n"), "svn commit\nM a.c");
}

// ---- Real transcripts ------------------------------------------------------------------------

TEST(SvnTranscripts, MatchTheReviewedResults) {
    using Entry = std::function<std::string(std::string_view)>;
    // The inner lambda holds a reference to the parser and no copy, so the parser must live longer
    // than the returned function. That is why the parsers below are named static objects; a
    // temporary passed here would leave the reference dangling.
    const auto parser = [](const VcsCommandParser& p) {
        return [&p](std::string_view text) { return process_parser(p, text); };
    };
    static const SvnStatusParser status;
    static const SvnUpdateParser update;
    static const SvnSwitchParser switch_parser;
    static const SvnRelocateParser relocate;
    static const SvnLockParser lock;
    static const SvnUnlockParser unlock;
    static const SvnRevertParser revert;
    static const SvnCleanupParser cleanup;
    static const SvnResolveParser resolve;
    static const SvnExportParser export_parser;
    // Entry can hold both the parser lambdas and the plain functions, so both kinds share one
    // table. Each name needs two fixtures, the transcript and its expected result, and the two are
    // compared as whole strings.
    const std::pair<std::string_view, Entry> cases[] = {
        {"status", parser(status)},
        {"update_conflict", parser(update)},
        {"switch", parser(switch_parser)},
        {"relocate", parser(relocate)},
        {"lock", parser(lock)},
        {"lock_held", parser(lock)},
        {"unlock", parser(unlock)},
        {"revert", parser(revert)},
        {"cleanup", parser(cleanup)},
        {"resolve", parser(resolve)},
        {"export", parser(export_parser)},
        {"commit", compact_svn_commit_for_ai},
        {"merge_conflict", compact_svn_merge_enhanced},
        {"blame", compact_svn_blame_for_ai},
        {"info", compact_svn_info_for_ai},
        {"info_xml", compact_svn_info_for_ai},
        {"list", compact_svn_list_for_ai},
        {"proplist", compact_svn_prop_for_ai},
        {"diff_props", compact_svn_diff_for_ai},
        {"log", compact_svn_log_for_ai},
    };
    for (const auto& [name, entry] : cases) {
        const std::string text = read_fixture("vcs/svn/" + std::string(name) + ".txt");
        EXPECT_EQ(entry(text), read_fixture("vcs/svn/" + std::string(name) + ".expected")) << name;
    }
}

// The transcripts' families as the router asks them.
TEST(SvnTranscripts, BlockTests) {
    // The families must be written in the order of the tests array below, so "status log" matches
    // and "log status" would not. An empty string means that no test claims the text, which is so
    // for the diff. The blame and list transcripts each satisfy both tests.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"status", "status"}, {"update_conflict", "status"}, {"switch", "status log"}, {"relocate", "log"},
        {"lock", "status"},   {"lock_held", "status"}, {"unlock", "status"},          {"revert", "status"},     {"cleanup", "status"},
        {"resolve", "status"}, {"export", "status"},          {"commit", "log"},        {"merge_conflict", "log"},
        {"blame", "list blame"},   {"info", "info"},              {"info_xml", "info"},     {"list", "list blame"},
        {"proplist", "prop"}, {"diff_props", ""},             {"log", "log"},
    };
    for (const auto& [name, families] : cases) {
        const std::string text = read_fixture("vcs/svn/" + std::string(name) + ".txt");
        std::string found;
        const std::pair<std::string_view, BlockTest> tests[] = {
            {"status", is_svn_status_block}, {"log", is_svn_log_block},   {"info", is_svn_info_block},
            {"list", is_svn_list_block},     {"prop", is_svn_prop_block}, {"blame", is_svn_blame_block}};
        for (const auto& [family, test] : tests) {
            if (!test(text)) continue;
            if (!found.empty()) found += ' ';
            found += family;
        }
        EXPECT_EQ(found, families) << name;
    }
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(SvnBadInput, LinearOnLargeInputs) {
    // Each builder repeats one kind of record n times, so the size of the input grows in step with
    // n.
    const auto headers = [](std::size_t n) {
        return "svn log\n" + repeated("r1 | alice | 2024-01-15 10:30:00 +0000 | 1 line\nmsg\n", n);
    };
    const auto huge_line = [](std::size_t n) { return "svn diff\n" + std::string(n, 'x') + "\n"; };
    // Every line has a revision of its own, so there are as many groups as lines, while the
    // remainder limits the authors to 977. This loads the grouping and the sorting at the same
    // time.
    const auto blame = [](std::size_t n) {
        std::string text = "svn blame a\n";
        for (std::size_t i = 0; i < n; ++i) text += std::to_string(i) + " u" + std::to_string(i % 977) + " x\n";
        return text;
    };
    const auto props = [](std::size_t n) { return "Properties on 'a.c':\n" + repeated("  p: v\n", n); };
    // This makes one tag with n attributes, followed by n entries that each start a new record, so
    // both a long scan within a tag and a long list of records are covered.
    const auto attributes = [](std::size_t n) {
        return "svn info --xml\n<entry" + repeated(R"( a="1")", n) + ">\n" + repeated(R"(<entry kind="dir">)" "\n", n);
    };
    // The exact size shows that no entry was lost or doubled: 8 characters for "svn log\n", one
    // shortened row per entry, and one less because the last row has no line feed.
    EXPECT_EQ(compact_svn_log_for_ai(headers(100000)).size(), 8 + 100000 * std::string("r1 | alice | 2024-01-15 10:30 | CM:msg\n").size() - 1);
    EXPECT_NE(compact_svn_blame_for_ai(blame(100000)).find("[ANNOTATE] 100000 lines (977 contributors"), std::string::npos);
    // Each property takes five characters, "p=v; ", and the last one has no "; " behind it, hence
    // the 2 that is subtracted. The header line of the input is kept above the result.
    EXPECT_EQ(compact_svn_prop_for_ai(props(100000)).size(), std::string("Properties on 'a.c':\nPROPS:a.c | ").size() + 100000 * 5 - 2);
    EXPECT_TRUE(grows_linearly(25000, headers, compact_svn_log_for_ai));
    // One single huge line must cost time in step with its length and come back whole, less its
    // final line feed.
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [](const std::string& text) {
        EXPECT_EQ(compact_svn_diff_for_ai(text), text.substr(0, text.size() - 1));
        // The first nine characters are "svn diff\n"; they are exchanged for a list command so
        // that the same huge line also runs through the list parser.
        const std::string listing = "svn list\n" + text.substr(9);
        EXPECT_EQ(compact_svn_list_for_ai(listing), listing.substr(0, listing.size() - 1));
        for (const BlockTest test : {is_svn_status_block, is_svn_log_block, is_svn_info_block, is_svn_list_block,
                                     is_svn_prop_block, is_svn_blame_block}) {
            // The answer does not matter here. The call is made so that the time of each block
            // test counts in the measurement.
            test(text);
        }
    }));
    EXPECT_TRUE(grows_linearly(25000, blame, compact_svn_blame_for_ai));
    EXPECT_TRUE(grows_linearly(25000, props, compact_svn_prop_for_ai));
    EXPECT_TRUE(grows_linearly(25000, attributes, [](const std::string& text) {
        // The first 25 characters are the command line with 15 and "Kind: dir\n" with 10. The tag
        // with the many attributes has none that is printed, so the first row already comes from
        // the entry after it.
        EXPECT_EQ(compact_svn_info_for_ai(text).substr(0, 25), "svn info --xml\nKind: dir\n");
    }));
}

TEST(SvnBadInput, OddBytes) {
    // These texts hold multi-byte characters, bytes that are not valid UTF-8, broken tags, numbers
    // beyond 64 bits and headers that stop midway. When adding one, mind that a hex escape
    // swallows every hex digit behind it, so a letter from a to f must not follow directly.
    const std::string_view texts[] = {
        "svn log\nr1 | \xC3\xA9 | Mon Jan 99 99:99:99 9999 | 1\n",
        "svn info --xml\n<entry <<<=\"\n<commit =\"\"\">\n<uuid>\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC</uuid>\n",
        "svn info\nSize: 99999999999999999999999 bytes\nDate: \xE2\x80\xA8\n",
        "Properties on '\xC3\xA9.c':\n\t\xC2\xA0 x\n",
        "svn merge\n--- Merging r through r\n--- Merging r1 through r\n",
        "svn list\n- \n2024-01-15\n",
        "svn update\n\xC3\xA9  a/b\nU\n",
        "svn status\n\xFF\xFE\n",
    };
    const SvnStatusParser status;
    const SvnUpdateParser update;
    const SvnSwitchParser switch_parser;
    const SvnRelocateParser relocate;
    const SvnLockParser lock;
    const SvnUnlockParser unlock;
    const SvnRevertParser revert;
    const SvnCleanupParser cleanup;
    const SvnResolveParser resolve;
    const SvnExportParser export_parser;
    // Pointers to the common base let parsers of different types share one array, and they must
    // not outlive the objects above.
    const VcsCommandParser* const parsers[] = {&status, &update, &switch_parser, &relocate, &lock,
                                               &unlock, &revert, &cleanup, &resolve, &export_parser};
    for (const std::string_view text : texts) {
        // The list is deduced from its elements, so every function in it must have exactly the
        // same signature. Each text goes to all of them, whatever its command says, so every
        // reader also meets the formats of the others. The results are ignored; the point is that
        // the calls return.
        for (const auto& entry : {compact_svn_log_for_ai, compact_svn_info_for_ai, compact_svn_prop_for_ai,
                                  compact_svn_merge_enhanced, compact_svn_list_for_ai, compact_svn_diff_for_ai,
                                  compact_svn_other_for_ai, compact_svn_commit_for_ai, compact_svn_blame_for_ai}) {
            entry(text);
        }
        for (const VcsCommandParser* parser : parsers) process_parser(*parser, text);
    }
    // The index depends on the order of the table: this is the XML text. Its UUID consists of
    // three characters of three bytes each, so a cut after eight bytes would split the third one,
    // and the field is left out instead.
    EXPECT_EQ(compact_svn_info_for_ai(texts[1]).find("UUID"), std::string::npos);
}

}  // namespace
}  // namespace brevora

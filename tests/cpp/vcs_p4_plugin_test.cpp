// The Perforce module: its block tests, line rules, compactors, parser objects and dispatchers,
// on tables of cases and on hand-written transcripts (tests/data/vcs/p4).

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_changes.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_dispatchers.hpp"
#include "plugins/vcs_p4_plugin/p4_file_actions.hpp"
#include "plugins/vcs_p4_plugin/p4_fstat.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"
#include "plugins/vcs_p4_plugin/p4_listings.hpp"
#include "plugins/vcs_p4_plugin/p4_parser_compactors.hpp"
#include "plugins/vcs_p4_plugin/p4_parser_helpers.hpp"
#include "plugins/vcs_p4_plugin/p4_parsers.hpp"
#include "plugins/vcs_p4_plugin/p4_tags_branches.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

using testing_support::joined;
using testing_support::read_fixture;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using Entry = std::string (*)(std::string_view);

// The lines as command output: each followed by "\n".
std::string output(std::initializer_list<std::string_view> lines) {
    // The last line gets its newline too. Expected results built with joined() carry no such final
    // newline, so cases that expect the input back unchanged either compare with output() or write
    // the last "\n" into the expected line by hand.
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Input lines and the expected result (an aggregate, so that the lines live as long as the case).
struct LinesCase {
    // Both lists only refer to arrays they do not own. Cases written inside an expect_entry call
    // keep those arrays alive until the call ends, so a case must not be stored and read later.
    std::initializer_list<std::string_view> lines;
    std::initializer_list<std::string_view> expected;
};

// Runs one compactor over a table of cases: output() ends each input line with a newline and
// joined() builds the expected text. The check is an EXPECT, so one failing case does not hide the
// ones after it, and the whole input is printed on a mismatch.
void expect_entry(Entry entry, std::initializer_list<LinesCase> cases) {
    for (const LinesCase& c : cases) {
        const std::string text = output(c.lines);
        EXPECT_EQ(entry(text), joined(c.expected)) << text;
    }
}

// ---- Block tests -----------------------------------------------------------------------------

using BlockTest = bool (*)(std::string_view);

// The row order is part of the expected values, because accepted_by lists the names in table
// order. An add line that two tests accept is expected as "add files", not "files add", and a
// delete line as "files delete" because the files row stands before the delete row. Moving a row
// means rewriting those strings. A new row is tried on each shape and command below, so it can
// also change expectations that look unrelated to it.
constexpr std::pair<std::string_view, BlockTest> kBlockTests[] = {
    {"add", is_p4_add_block},         {"tag", is_p4_tag_block},           {"copy", is_p4_copy_block},
    {"edit", is_p4_edit_block},       {"info", is_p4_info_block},         {"move", is_p4_move_block},
    {"sync", is_p4_sync_block},       {"files", is_p4_files_block},       {"fstat", is_p4_fstat_block},
    {"delete", is_p4_delete_block},   {"labels", is_p4_labels_block},     {"opened", is_p4_opened_block},
    {"revert", is_p4_revert_block},   {"shelve", is_p4_shelve_block},     {"changes", is_p4_changes_block},
    {"filelog", is_p4_filelog_block}, {"resolve", is_p4_resolve_block},   {"unshelve", is_p4_unshelve_block},
    {"context", is_p4_context_diff_block},
};

// The names of the tests that accept the text, in table order.
std::string accepted_by(std::string_view text) { return testing_support::accepted_by(kBlockTests, text); }

// Shapes that decide by content alone, the same with any route table.
constexpr std::pair<std::string_view, std::string_view> kShapeCases[] = {
    {"", ""},
    {"//depot/a.c#3 - opened for edit", "edit files"},  // " edit " needs a blank after it
    {"//depot/a.c#3 - added for add", "add files"},
    {"//depot/a.c#3 - deleted for delete", "files delete"},
    {"//depot/a.c#3 - deleted", "sync files"},
    {"//depot/a.c#3 - reverted", "files revert"},
    {"Tag rel1 marked on //depot/a.c#3.", "tag"},
    {"//depot/a.c#3 -> //depot/b.c#1", "copy"},
    {"  User name: dev1", "info"},
    {"Server address: ssl:p4:1666", "info"},
    {"//depot/b.c#1 - MOVED FROM //depot/a.c#3", "move files"},
    {"x\nSync Completed.", "sync"},
    {"... depotFile //depot/a.c", "fstat"},
    {"Label rel1 2024/03/01 'Created by dev1. '", "labels"},
    {"... //depot/a.c#3 - edit default change (text)", "opened"},
    {"//depot/a.c#3 - delete change 12 (text)", "files opened"},
    {"Shelve change 12 created.", "shelve"},
    {"Unshelved change 12.", "unshelve"},
    {"x unshelve of change 12", "unshelve"},
    {"Change 12 on 2024/01/02 by dev@ws 'Fix'", "changes"},
    {"Change 12 by dev@ws", ""},
    {"... #3 change 12 edit on 2024/01/02 by dev@ws (text) 'Fix'", "filelog"},
    {"//depot/a.c - resolved using theirs", "resolve"},
    {"/ws/a.c - resolved using theirs", ""},
    {"*****", "context"},
    {"****\nx", ""},
    {"p4 diff -du", ""},
    {"p4 diff -dc a.c", "context"},
    {"Change 12 on 2024/01/02 by dev@ws 'x'\np4 opened", "changes"},  // only the first line names it
};

// Runs without a ScopedRouteTable, so echoed commands resolve here as well as shapes. The test
// below repeats the shapes with an empty table and expects the same names, which shows that they
// do not depend on routes.
TEST(P4BlockTests, ShippedRouteTable) {
    for (const auto& [text, names] : kShapeCases) EXPECT_EQ(accepted_by(text), names) << text;
    // The command name is found after options and their values ("p4 -c ws1 -u dev Opened" gives
    // "opened"), without regard to case, with or without ".EXE", and after a leading blank line.
    // It must match as a whole word: "p4 label rel1" is not taken for labels. Commands without a
    // block test of their own, and "p4" with nothing after it, are accepted by none.
    const std::pair<std::string_view, std::string_view> by_command[] = {
        {"p4 add a.c", "add"},           {"p4 tag -l rel1 //depot/...", "tag"}, {"p4 copy a b", "copy"},
        {"p4 edit a.c", "edit"},         {"p4 info", "info"},                   {"p4 move a b", "move"},
        {"P4.EXE Sync", "sync"},         {"p4 files //depot/...", "files"},     {"p4 fstat a.c", "fstat"},
        {"p4 delete a.c", "delete"},     {"p4 labels", "labels"},               {"p4 -c ws1 -u dev Opened", "opened"},
        {"p4 revert a.c", "revert"},     {"p4 shelve", "shelve"},               {"\n  p4 changes -m 5", "changes"},
        {"p4 filelog a.c", "filelog"},   {"p4 resolve -am", "resolve"},         {"p4 unshelve -s 12", "unshelve"},
        {"p4 label rel1", ""},           {"p4 integrate a b", ""},              {"p4 depots", ""},
        {"svn status", ""},              {"p4", ""},
    };
    for (const auto& [text, names] : by_command) EXPECT_EQ(accepted_by(text), names) << text;
    // A directory in front of the program name and an option with a value that itself contains
    // "p4" are both passed over before the subcommand is read.
    EXPECT_TRUE(is_p4_subcommand("/usr/bin/p4 -p ssl:p4:1666 where //depot/a.c", "where"));
    EXPECT_TRUE(is_p4_subcommand("p4.exe DIRS //depot/*", "dirs"));
    // The subcommand is compared as a whole, so "depots" does not count as "depot". The dispatcher
    // test relies on this when it sends "p4 depots" to the last rule.
    EXPECT_FALSE(is_p4_subcommand("p4 depots", "depot"));
    // The echo counts only when it opens the text; the same words on a later line are ordinary
    // output.
    EXPECT_FALSE(is_p4_subcommand("output\np4 where", "where"));
}

// Without a route that lists p4 no echoed command resolves: only the shapes answer.
TEST(P4BlockTests, EmptyRouteTable) {
    const ScopedRouteTable table;
    for (const auto& [text, names] : kShapeCases) EXPECT_EQ(accepted_by(text), names) << text;
    EXPECT_EQ(accepted_by("P4.EXE Sync"), "");
    // With the echo unresolved, the second line decides by its shape, and both files and opened
    // accept it. In the shape table the same entry behind "... " is accepted by opened alone.
    EXPECT_EQ(accepted_by("p4 opened\n//depot/a.c#3 - edit default change (text)"), "files opened");
    EXPECT_FALSE(is_p4_subcommand("p4 where", "where"));
}

// ---- Line rules ------------------------------------------------------------------------------

TEST(P4LineRules, SummaryLines) {
    // A summary line carries nothing that the file lines do not already say, and compactors drop
    // it. A line that adds a count or an open task must therefore be refused: "Change 12 created."
    // is a summary, but "Change 12 created with 2 open file(s)." is not. File entries that contain
    // "default change" must be refused too, or opened files would vanish from the result together
    // with "File(s) opened in default change.".
    const std::pair<std::string_view, bool> cases[] = {
        {"Change 12 created.", true},
        {"Change 12 submitted.", true},
        {"change 12 SUBMITTED.", true},
        {"Change 12 created with 2 open file(s).", false},
        {"Change 12 files shelved.", false},
        {"Shelve change 12 created.", true},
        {"Unshelved change 12 into change 13.", true},
        {"Sync completed.", true},
        {"SYNC COMPLETED.", true},
        {"Sync completed. 3 files", false},
        {"Affected files ...", true},
        {"Differences ...", true},
        {"Shelved files ...", true},
        {"Updated files", true},
        {"3 files restored.", true},
        {"3 files updated.", true},
        {"3 files would be updated.", true},
        {"2 files reverted.", true},
        {"3 files resolved", true},
        {"3 files resolved, 1 conflict remaining.", false},  // work left to do is no summary
        {"... 1 conflict remaining", false},
        {"File(s) opened in default change.", true},
        {"//depot/a.c#3 - edit default change (text)", false},
        {"... //depot/a.c#3 - edit default change", false},
        {"\u2026 //depot/a.c#3 - edit default change (text)", false},
        {"//depot/a.c#3 - edit", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(is_p4_change_state_line(line), expected) << line;
}

TEST(P4LineRules, DiffHeaders) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"==== //depot/a.c#3 - /ws/a.c ====", "DIFF://depot/a.c"},
        {"  ==== //depot/a.c#3 (text) ====  ", "DIFF://depot/a.c"},
        {"==== //depot/my file.c - /ws/my file.c ====", "DIFF://depot/my file.c"},
        {"==== /ws/a.c - //depot/a.c ====", std::nullopt},
        {"==== notes ====", std::nullopt},
        {"==== ====", std::nullopt},
        {"====  ====", std::nullopt},
        {"==== //depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content",
         "DIFF2://depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content"},
        {"==== //depot/a.c#1 - <none> ===", "DIFF2://depot/a.c#1"},
        {"==== //depot/a.c#1", std::nullopt},
        {"==== a - //depot/b.c", std::nullopt},
        {"=== //depot/a.c ===", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(format_p4_diff_line(line), expected) << line;
}

TEST(P4LineRules, ActionLetters) {
    // The action is read after the path, so "//depot/add/x - edit" gives M and not A. Case is
    // ignored, and the part after "move/" decides: add gives A, delete gives D, rename gives R. M
    // is also the fallback, for integrate and for a line with no action. "plain add" shows that a
    // line without a path or separator is still read.
    const std::pair<std::string_view, char> letters[] = {
        {"//depot/address/a.c#3 - edit default change (text)", 'M'},  // the path's words do not count
        {"//depot/a.c#3 - add change 12", 'A'},
        {"//depot/a.c#3 - DELETE", 'D'},
        {"//depot/a.c#3 - move/add", 'A'},
        {"//depot/a.c#3 - move/delete", 'D'},
        {"//depot/moves/a.c#3 - move/rename", 'R'},
        {"//depot/add/x - edit", 'M'},
        {"... //depot/deleted/a.c#1 integrate", 'M'},
        {"//depot/a.c#3", 'M'},
        {"plain add", 'A'},
    };
    for (const auto& [line, letter] : letters) EXPECT_EQ(p4_action_letter(line), letter) << line;

    const std::pair<std::string_view, std::string_view> entries[] = {
        {"//depot/a.c#3 - edit", "M://depot/a.c"},
        {"//depot/a.c#3 - move/add", "//depot/a.c"},
        {"//depot/a.c#3 - integrate", "I://depot/a.c"},
        {"//depot/a.c#3 - move/rename", "R://depot/a.c"},
        {"//depot/a.c - rename", "R://depot/a.c -"},
        {"//depot/a.c#3 - Edit", "//depot/a.c"},
        {"edit", "edit"},
    };
    for (const auto& [text, expected] : entries) EXPECT_EQ(format_p4_opened_entry(text), expected) << text;
}

// ---- File actions ----------------------------------------------------------------------------

TEST(P4FileActions, GenericLines) {
    // Command lines stay, even repeated, while summaries go and a leading "... " is stripped; a
    // bare "..." has nothing behind it and stays. Outside a hunk "--- a" and "+++ b" are dropped
    // as file headers. When only summaries were given the result is empty: unlike the copy and
    // move compactors, this one does not fall back to the input.
    expect_entry(compact_p4_generic_lines, {
        {{"p4 submit", "p4 submit", "Change 12 submitted."}, {"p4 submit", "p4 submit"}},
        {{"p4 diff", "... //depot/a.c", "--- a", "+++ b", "..."}, {"p4 diff", "//depot/a.c", "..."}},
        {{"Change 12 submitted.", "Sync completed."}, {}},
        {{"p4 sync", "2 files updated.", "... 1 conflict remaining"}, {"p4 sync", "1 conflict remaining"}},
        {{""}, {}},
        // Hunk lines that begin like file headers are content, up to the next file's header.
        {{"p4 diff -du", "==== //depot/a.c#3 - /ws/a.c ====", "--- //depot/a.c", "+++ /ws/a.c", "@@ -1,2 +1,2 @@",
          "--- x", "+++ y", "==== //depot/b.c#1 - /ws/b.c ====", "--- //depot/b.c", "+++ /ws/b.c"},
         {"p4 diff -du", "DIFF://depot/a.c", "@@ -1,2 +1,2 @@", "--- x", "+++ y", "DIFF://depot/b.c"}},
    });
}

TEST(P4FileActions, CopyEditSubmit) {
    expect_entry(compact_p4_copy_cmd, {
        {{"p4 copy //depot/main/... //depot/rel/...", "//depot/main/a.c#3 -> //depot/rel/a.c#1",
          "//a -> //b -> //c", "x -> y", "Change 5 created."},
         {"C://depot/main/a.c -> //depot/rel/a.c", "//a -> //b -> //c", "x -> y"}},
    });
    // An echo and a summary leave nothing to print, and the input comes back whole, final newline
    // included.
    const std::string noise = output({"p4 copy a b", "Change 5 created."});
    EXPECT_EQ(compact_p4_copy_cmd(noise), noise);
    // The revision stays here, unlike in the sync and files results. "opened for edit", "added for
    // add" and "deleted for delete" are matched without regard to case, but "opened for add" is
    // not one of the phrases, so that line passes through. The command line is dropped.
    expect_entry(compact_p4_edit_lines, {
        {{"p4 edit a.c", "//depot/a.c#3 - opened for edit", "//depot/b.c#1 - opened for add",
          "//depot/c.c#1 - Added For Add", "//depot/d.c#2 - deleted for delete", "x - y"},
         {"M://depot/a.c#3", "//depot/b.c#1 - opened for add", "A://depot/c.c#1", "D://depot/d.c#2", "x - y"}},
    });
    // The compactor drops the command line, so the expected text is compared after
    // prepend_command_line has restored it. Progress and file lines stay as they are, and only the
    // final "Change 12 submitted." is shortened, to "SUB:12".
    const std::string submit = output({"p4 submit -d x", "Submitting change 12.", "Locking 1 files ...",
                                       "edit //depot/a.c#4", "Change 12 submitted."});
    EXPECT_EQ(prepend_command_line(submit, compact_p4_submit_lines(submit)),
              joined({"p4 submit -d x", "Submitting change 12.", "Locking 1 files ...", "edit //depot/a.c#4", "SUB:12"}));
    // With nothing but the echo and a summary the result is empty, not the input as in
    // compact_p4_copy_cmd. A caller can therefore tell that no line was kept.
    EXPECT_EQ(compact_p4_submit_lines(output({"p4 submit", "Sync completed."})), "");
    // A change the server renumbered is reported under its new number.
    EXPECT_EQ(compact_p4_submit_lines("Change 12 renamed change 13 and submitted.\nchange 14   submitted."),
              "SUB:13\nSUB:14");
}

TEST(P4FileActions, MoveSyncFiles) {
    expect_entry(compact_p4_move_cmd, {
        {{"p4 move //depot/a.c //depot/b.c", "//depot/b.c#1 - moved from //depot/a.c#3",
          "//depot/x - file(s) not opened on this client.", "//depot/c.c#2 - opened for edit"},
         {"p4 move //depot/a.c //depot/b.c", "R://depot/b.c <- //depot/a.c#3",
          "//depot/x - file(s) not opened on this client.", "//depot/c.c#2 - opened for edit"}},
        {{"p4 move a b", "Change 5 created."}, {"p4 move a b", "Change 5 created.\n"}},
    });
    // Updating gives M, added as gives A and deleted as gives D, with revision and local path
    // removed. A verb without a letter, such as refreshing, keeps its whole line so that nothing
    // is lost, and so does an entry behind "... ". When the completion message is the only output,
    // the command line goes as well and the result is empty.
    expect_entry(compact_p4_sync, {
        {{"p4 sync", "//depot/a.c#3 - updating /ws/a.c", "//depot/b.c#1 - added as /ws/b.c",
          "//depot/c.c#2 - deleted as /ws/c.c", "//depot/d.c#4 - refreshing /ws/d.c", "//depot/e.c#1 - Updated",
          "... //depot/f.c#1 - adding /ws/f.c", "Sync completed."},
         {"p4 sync", "M://depot/a.c", "A://depot/b.c", "D://depot/c.c", "//depot/d.c#4 - refreshing /ws/d.c",
          "M://depot/e.c", "... //depot/f.c#1 - adding /ws/f.c"}},
        {{"p4 sync", "Sync completed."}, {}},
    });
    expect_entry(compact_p4_files, {
        {{"p4 files //depot/...", "//depot/a.c#3 - edit change 12 (text)", "//depot/b.c#1 - move/delete",
          "//depot/c.c#2 - Branch", "//depot/d.c#1 - move/add"},
         {"p4 files //depot/...", "//depot/a.c#3 - edit change 12 (text)", "D://depot/b.c", "B://depot/c.c",
          "A://depot/d.c"}},
    });
}

TEST(P4FileActions, Opened) {
    expect_entry(compact_p4_opened, {
        {{"p4 opened", "//depot/main/a.c#3 - edit default change (text)",
          "... //depot/main/b.c#1 - add change 12 (text)", "\xE2\x80\xA6 //depot/address/c.c#2 - edit change 12 (text)",
          "//depot/main/d.c#1 - move/add default change (text)", "...", "//depot/main/e.c#4 - delete on 2024/01/02",
          "notes", "File(s) opened in default change."},
         {"p4 opened", "M://depot/main/a.c", "A://depot/main/b.c#1", "M://depot/address/c.c#2", "//depot/main/d.c",
          "", "D://depot/main/e.c", "notes"}},
        // A default-change entry behind the ellipsis is a file, not the summary of the change.
        {{"p4 opened", "\u2026 //d/a.c#1 - edit default change (text)", "... //d/b.c#2 - add default change (text)"},
         {"p4 opened", "M://d/a.c", "A://d/b.c"}},
        {{"p4 opened", "Change 3 created."}, {"p4 opened", "Change 3 created.\n"}},
    });
}

// ---- Changes, file histories, descriptions ---------------------------------------------------

TEST(P4Changes, FieldReaders) {
    using Pair = std::pair<std::string, std::string>;
    // The result is the date without slashes, then the text with the field cut out. A time after
    // the date is dropped, with or without seconds. The word after "on" is taken as the date
    // whatever it looks like, so "on 1:2:3" gives "1:2:3", and an "on" with nothing behind it is
    // ordinary text. Cutting the field from the middle joins its neighbours without a blank: "by
    // dev@ws*pending*".
    const std::pair<std::string_view, Pair> on_cases[] = {
        {"by dev@ws", {"", "by dev@ws"}},
        {" on 2024/01/02 10:20:30 by dev@ws", {"20240102", "by dev@ws"}},
        {"on 2024/01/02 10:20 x", {"20240102", "x"}},
        {"by dev@ws on 2024/01/02 10:20:30 *pending*", {"20240102", "by dev@ws*pending*"}},
        {"on 2024/01/02", {"20240102", ""}},
        {"x on", {"", "x on"}},
        {"on 1:2:3", {"1:2:3", ""}},
    };
    for (const auto& [text, expected] : on_cases) EXPECT_EQ(extract_change_field_on(text), expected) << text;
    // The user name ends at a quote, a star, "@" or a blank. The star matters because
    // extract_change_field_on can hand over "by dev@ws*pending*", which must still split into
    // "dev" and "*pending*". The workspace after "@" is dropped, and a name that is empty before
    // "@" gives an empty user rather than a failure.
    const std::pair<std::string_view, Pair> by_cases[] = {
        {"on 2024", {"", "on 2024"}},
        {"by dev'desc'", {"dev", "'desc'"}},
        {"by dev@ws*pending*", {"dev", "*pending*"}},
        {"x by dev@ws 'Fix'", {"dev", "x 'Fix'"}},
        {"by @ws", {"", ""}},
        {"by dev", {"dev", ""}},
    };
    for (const auto& [text, expected] : by_cases) EXPECT_EQ(split_p4_by_user(text), expected) << text;
}

TEST(P4Changes, Listings) {
    // The state comes from the word between stars, before or after the description, and is
    // "submitted" when there is none. A quote that never closes takes the rest of the line. In the
    // long listing the indented lines below a change are joined by blanks into its description.
    // "Change 4" alone still yields a record with empty fields, while an error line passes through
    // as it is.
    expect_entry(compact_p4_changes, {
        {{"p4 changes -m 3", "Change 12 on 2024/01/02 by dev@ws *pending* 'Fix the parser '",
          "Change 11 on 2024/01/01 by ann@ws2 'Add tests'", "Change 10 on 2024/01/01 by dev@ws 'Unclosed desc",
          "Change 9 on 2024/01/01 by dev@ws 'Desc' *shelved*"},
         {"p4 changes -m 3", "CH:12 CR:20240102 OW:@dev ST:pending CM:Fix the parser",
          "CH:11 CR:20240101 OW:@ann ST:submitted CM:Add tests",
          "CH:10 CR:20240101 OW:@dev ST:submitted CM:Unclosed desc",
          "CH:9 CR:20240101 OW:@dev ST:shelved CM:Desc"}},
        {{"p4 changes -l", "Change 12 on 2024/01/02 by dev@ws", "", "\tFix the parser", "\tand add a test",
          "Change 13 created."},
         {"p4 changes -l", "CH:12 CR:20240102 OW:@dev ST:submitted CM:Fix the parser and add a test"}},
        {{"p4 changes", "no such file(s).", "Change 4"}, {"p4 changes", "no such file(s).", "CH:4 CR: OW:@ ST:submitted CM:"}},
    });
    // A summary is not a change record, so nothing was converted and the input returns with its
    // final newline.
    EXPECT_EQ(compact_p4_changes(output({"p4 changes", "Change 3 created."})), output({"p4 changes", "Change 3 created."}));
}

TEST(P4Changes, FileHistories) {
    // A revision line is converted only when the date follows the action directly and "by" names
    // the user. For example, "... #3 change 12 edit 2024/01/02 by dev" becomes
    // "#3|CH:12|M|2024-01-02|@dev". With "on" before the date, or without "by", the line stays
    // whole. An action without a letter, such as archive, is printed as a word, and here the user
    // keeps the workspace, unlike in the changes listing.
    expect_entry(compact_p4_filelog, {
        {{"p4 filelog //depot/a.c", "//depot/a.c", "... #3 change 12 edit 2024/01/02 by dev (text) 'Fix'",
          "... #2 change 11 Edit 2024/01/01 by ann@ws", "... #1 change 10 archive 2024/01/01 by ann",
          "... #4 change 13 edit on 2024/01/03 by dev@ws (text) 'x'", "... ... branch into //depot/rel/a.c#1",
          "... #5", "... #6 change 14 edit 2024/01/04 x dev"},
         {"p4 filelog //depot/a.c", "//depot/a.c", "#3|CH:12|M|2024-01-02|@dev", "#2|CH:11|M|2024-01-01|@ann@ws",
          "#1|CH:10|archive|2024-01-01|@ann", "... #4 change 13 edit on 2024/01/03 by dev@ws (text) 'x'",
          "... ... branch into //depot/rel/a.c#1", "... #5", "... #6 change 14 edit 2024/01/04 x dev"}},
    });
}

TEST(P4Changes, DescriptionsWithDiffs) {
    // The meaning of a line depends on where it stands. Indented lines after the change become the
    // CM text, and file lines become letter and path. After a "====" header the "---" and "+++"
    // file lines are dropped until "@@" starts a hunk, where "--- old" is a removed line and must
    // stay. The next header ends the hunk. A bare "---" is not a file header. In the last case no
    // command is echoed, so the first line is printed as the heading and then parsed as well.
    expect_entry(compact_p4_diff_for_ai, {
        {{"p4 describe -du 12", "Change 12 by dev@ws on 2024/01/02 10:20:30", "", "\tFix the parser", "",
          "Affected files ...", "", "... //depot/main/a.c#3 edit", "... //depot/main/new.c#1 add", "", "Differences ...",
          "", "==== //depot/main/a.c#3 (text) ====", "", "--- //depot/main/a.c\t2024-01-01",
          "+++ //depot/main/a.c\t2024-01-02", "@@ -1,3 +1,3 @@", " int a;", "--- old", "+int b;",
          "==== //depot/main/new.c#1 (text) ====", "---", "--- removed header"},
         {"p4 describe -du 12", "CH:12 CR:20240102 OW:@dev CM: Fix the parser", "M://depot/main/a.c",
          "A://depot/main/new.c", "DIFF://depot/main/a.c", "@@ -1,3 +1,3 @@", "int a;", "--- old", "+int b;",
          "DIFF://depot/main/new.c", "---"}},
        // A header that names a local path is dropped; the lines after it stay out of diff mode.
        {{"p4 diff", "==== /ws/a.c ====", "--- a"}, {"p4 diff", "--- a"}},
        // Two-file headers are never converted here.
        {{"p4 diff2 a b", "==== //depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content", "< x"},
         {"p4 diff2 a b", "==== //depot/a.c#1 (text) - //depot/b.c#2 (text) ==== content", "< x"}},
        {{"Change 5 by dev@ws on 2024/01/02 *pending*", "", "\tWIP", "//depot/a.c#1 delete"},
         {"Change 5 by dev@ws on 2024/01/02 *pending*", "CH:5 CR:20240102 OW:@dev CM:*pending* WIP", "D://depot/a.c"}},
    });
}

TEST(P4Changes, ContextDiffs) {
    EXPECT_TRUE(is_p4_context_diff_block("p4 diff -DC a.c"));
    // A plain diff does not name the context format, and four stars are one short of the separator
    // that "*****" satisfies in the shape table.
    EXPECT_FALSE(is_p4_context_diff_block("p4 diff\n****\n x"));
    // Only lines made of stars alone are separators. "*** 1,3 ****" holds a line range and stays,
    // and content lines lose their leading blanks.
    expect_entry(compact_p4_context_diff, {
        {{"p4 diff -dc", "***************", "*** 1,3 ****", "--- 1,3 ----", "  a"},
         {"p4 diff -dc", "*** 1,3 ****", "--- 1,3 ----", "a"}},
    });
    // Dropping both separators would leave nothing below the command, so the input is returned
    // instead.
    const std::string separators = output({"p4 diff -dc", "*****", "*********"});
    EXPECT_EQ(compact_p4_context_diff(separators), separators);
}

// ---- Parser helpers and parser objects -------------------------------------------------------

TEST(P4ParserHelpers, Readers) {
    using Pair = std::pair<std::string_view, std::string_view>;
    // The blanks around the token are consumed but the rest keeps its own trailing blank. A text
    // of blanks has no token, which is nullopt and not an empty one.
    EXPECT_EQ(split_first_token("  a  b c "), (Pair{"a", "b c "}));
    EXPECT_EQ(split_first_token("word"), (Pair{"word", ""}));
    EXPECT_EQ(split_first_token(" \t "), std::nullopt);
    // The path ends at the first blank. This reader cannot return a depot path that contains
    // blanks, unlike format_p4_diff_line, which has the closing signs to go by.
    EXPECT_EQ(extract_depot_path("x //depot/a b"), "//depot/a");
    EXPECT_EQ(extract_depot_path("/ws/a.c"), std::nullopt);
    // A depot path inside the action takes the place of the local path before the separator, and
    // the action itself is still returned whole. Without a depot path the text before " - " is the
    // path, and it must not be empty.
    EXPECT_EQ(parse_path_and_action(" /ws/a.c - merging //depot/a.c#3 "), (Pair{"//depot/a.c#3", "merging //depot/a.c#3"}));
    EXPECT_EQ(parse_path_and_action("/ws/a.c - resolved"), (Pair{"/ws/a.c", "resolved"}));
    EXPECT_EQ(parse_path_and_action(" - x"), std::nullopt);
    EXPECT_EQ(parse_path_and_action("no separator"), std::nullopt);
    // Only the first whole word "change" is tried, so "change x change 5" gives nullopt although a
    // number follows later. Closing punctuation is cut off: "1234:" gives "1234". "change ." is
    // left with an empty number, which is a result and not nullopt; compact_p4_unshelve prints it
    // as "commit " with nothing after it.
    const std::pair<std::string_view, std::optional<std::string_view>> numbers[] = {
        {"Unshelved change 1234:", "1234"}, {"change .", ""}, {"CHANGE 7.", "7"}, {"change", std::nullopt},
        {"change 12a", std::nullopt},       {"x changes 4", std::nullopt},     {"change x change 5", std::nullopt},
    };
    for (const auto& [line, expected] : numbers) EXPECT_EQ(parse_change_number(line), expected) << line;
    // The caller's word is matched without regard to case and printed in the caller's spelling.
    // The line must begin with a number, otherwise there is no count to report.
    EXPECT_EQ(compact_p4_file_count_line("3 files restored.", "restored"), "3 restored");
    EXPECT_EQ(compact_p4_file_count_line("12 FILES REVERTED", "reverted"), "12 reverted");
    EXPECT_EQ(compact_p4_file_count_line("some files restored.", "restored"), std::nullopt);
    EXPECT_EQ(compact_p4_file_count_line("files restored.", "restored"), std::nullopt);
}

TEST(P4ParserHelpers, SizesAndDates) {
    // Sizes are divided by 1024 and shown with at most one decimal. 1050 is 1.025 and prints as
    // "1K", while 2040 is 1.992 and prints as "2.0K", so a value rounded up to a whole number
    // keeps its ".0". The exact ties 1.25 and 1.75 go to the even digit, "1.2K" and "1.8K". The
    // key must speak of a size or of bytes. A value with a sign, another unit, no digits or too
    // many digits for the integer gives nullopt.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> sizes[] = {
        {"fileSize", "2048", "2K"},         {"fileSize", "1536", "1.5K"},      {"fileSize", "1050", "1K"},
        {"fileSize", "1100", "1.1K"},       {"fileSize", "2040", "2.0K"},      {"fileSize", "1280", "1.2K"},
        {"fileSize", "1792", "1.8K"},       {"fileSize", "4096 bytes", "4K"},  {"fileSize", " 512 bytes ", "512"},
        {"fileSize", "1 byte", "1"},        {"fileSize", "4096B", "4K"},       {"fileSize", "12 KB", std::nullopt},
        {"Total BYTES", "3145728", "3M"},   {"name", "2048", std::nullopt},    {"fileSize", "+5", std::nullopt},
        {"fileSize", "b", std::nullopt},    {"fileSize", "", std::nullopt},
        {"fileSize", "99999999999999999999999", std::nullopt},
    };
    for (const auto& [key, value, expected] : sizes) EXPECT_EQ(compact_size_value(key, value), expected) << value;
    // Date and time take 19 characters, and the zone after them is dropped. A text that does not
    // have this form is only trimmed.
    EXPECT_EQ(compact_info_timestamp("2024/01/02 03:04:05 -0800 PST"), "2024/01/02 03:04:05");
    EXPECT_EQ(compact_info_timestamp(" Jan 2 2024 "), "Jan 2 2024");
    // The digits fill 18 bytes and the last character takes two, so a cut after 19 bytes would
    // leave half a character. The form has to be checked, not only the length.
    EXPECT_EQ(compact_info_timestamp("2024/01/02 03:04:0\xC3\xA9"), "2024/01/02 03:04:0\xC3\xA9");  // not a date
}

TEST(P4Parsers, Info) {
    // The input repeats a field to show that the later value wins (dev1, not dev0). It also mixes
    // known fields with ones that are left out of the result, such as uptime and license, and with
    // lines that have no value or no colon.
    const std::string info = output({"p4 info", "User name: dev0", "User name: dev1", "Client name: ws1",
                                     "Client host: host1", "Client root: /home/dev1/ws1",
                                     "Current directory: /home/dev1/ws1/main", "Peer address: 10.0.0.5:51234",
                                     "Client address: 10.0.0.5", "Server address: ssl:p4.example.com:1666",
                                     "Server root: /p4/root", "Server date: 2024/01/02 03:04:05 -0800 PST",
                                     "Server uptime: 100:00:00", "Server version: P4D/LINUX26X86_64/2023.2",
                                     "Server license: none", "Case Handling: sensitive", "Client unknown.",
                                     "Client unknown: x", "fileSize: 4096 bytes", "Last update date: 2024-01-05 10:00:00 UTC",
                                     "empty:"});
    // Known fields are printed in a fixed grouping, whatever their order in the input, and fields
    // without a short name follow at the end under their own names. Those still have their values
    // shortened: 4096 bytes becomes 4K, and the update date loses its zone.
    EXPECT_EQ(compact_p4_info(info),
              joined({"p4 info", "User: dev1 | Client: ws1 | Host: host1", "Root: /home/dev1/ws1",
                      "Cwd: /home/dev1/ws1/main", "Server: ssl:p4.example.com:1666 | SRoot: /p4/root",
                      "SDate: 2024/01/02 03:04:05 | Ver: P4D/LINUX26X86_64/2023.2 | Case: sensitive",
                      "Peer address: 10.0.0.5:51234 | Client unknown. | fileSize: 4K | "
                      "Last update date: 2024-01-05 10:00:00 | empty:"}));
    // Without an echoed command the first line is printed as the heading and also parsed, so its
    // date appears twice.
    EXPECT_EQ(compact_p4_info(output({"Server date: Jan 2 2024", "Unicode enabled: yes"})),
              joined({"Server date: Jan 2 2024", "SDate: Jan 2 2024 | Unicode: yes"}));
    // An echo alone, an empty text and a text with nothing but a left-out field all give no result
    // lines. process_parser then hands back the input, final newline included.
    for (const std::string_view text : {"P4 INFO\n", "", "p4 info\nServer uptime: 1\n"}) {
        EXPECT_EQ(vcs_p4_plugin::process_parser(P4InfoParser{}, text), text);
    }
}

TEST(P4Parsers, WhereAndDirs) {
    // The first two columns end at a blank and the local path takes the rest, so "/home/dev/ws
    // 1/main/a.c" stays in one piece. A line that starts with "-" or has only two columns is not
    // split, because labelling its parts would misstate the mapping.
    expect_entry(compact_p4_where, {
        {{"p4 where //depot/...", "//depot/main/a.c //ws1/main/a.c /home/dev/ws 1/main/a.c",
          "-//depot/x/... //ws1/x/... /home/dev/ws1/x/...", "//depot/a //ws/a"},
         {"p4 where //depot/...", "depot: //depot/main/a.c", "client: //ws1/main/a.c", "local: /home/dev/ws 1/main/a.c",
          "-//depot/x/... //ws1/x/... /home/dev/ws1/x/...", "//depot/a //ws/a"}},
    });
    struct DirsCase {
        std::initializer_list<std::string_view> lines;
        std::string_view expected;  // ends with the factored text's "\n"
    };
    // The root form is expected where it is shorter. Three directories under //depot/ shrink from
    // 36 characters to 28, while "//depot/a" and "//depot/b" take 19 either way and stay. The root
    // ends at a slash, so "a" and "ab" share "project/" and not "project/a". A directory that is
    // the root itself is written as "." with an empty line after it, and lines that are no paths
    // follow the names.
    const DirsCase dirs[] = {
        {{"p4 dirs //depot/*", "//depot/main", "//depot/rel", "//depot/dev"},
         "p4 dirs //depot/*\nroot: //depot/\nmain\nrel\ndev\n"},
        {{"p4 dirs", "//depot/main"}, "p4 dirs\n//depot/main"},
        {{"p4 dirs", "//a/x", "//b/y"}, "p4 dirs\n//a/x\n//b/y"},
        {{"p4 dirs", "//depot/a", "//depot/b"}, "p4 dirs\n//depot/a\n//depot/b"},
        {{"p4 dirs", "//depot/project/a", "//depot/project/ab", "no such file"},
         "p4 dirs\nroot: //depot/project/\na\nab\nno such file\n"},
        {{"p4 dirs", "//depot/long/path/", "//depot/long/path/a", "//depot/long/path/b"},
         "p4 dirs\nroot: //depot/long/path/\n.\n\na\nb\n"},
        {{"p4 dirs", "//depot/my dir", "//depot/my dir2"}, "p4 dirs\n//depot/my dir\n//depot/my dir2"},
    };
    for (const auto& [lines, expected] : dirs) EXPECT_EQ(compact_p4_dirs(output(lines)), expected) << output(lines);
}

TEST(P4Parsers, Labels) {
    // Paired quotes and the word "by" before a user are removed, while the lone apostrophe in
    // "it's" stays. Seconds are cut only on lines that do not start with "Label". The last line
    // has a word of eight bytes like "10:20:30" that is no time, and cutting it to five would
    // split a character. Its literal is in two pieces because the letters "ab" would otherwise be
    // read as part of the hex escape.
    expect_entry(compact_p4_labels, {
        {{"p4 labels", "Label rel1 2024/03/01 10:20:30 'First cut'", "Label rel2 2024/03/02 by dev1",
          "Label rel3 2024/03/03 'Created by dev1. '", "Label rel4 it's", "Label x", "rel9 2024/03/09 10:20:30 note",
          "x 2024/01/01 1:2:\xC3\xA9" "ab y"},
         {"p4 labels", "Label rel1 2024/03/01 10:20:30 First cut", "Label rel2 2024/03/02 dev1",
          "Label rel3 2024/03/03 Created by dev1.", "Label rel4 it's", "Label x", "rel9 2024/03/09 10:20 note",
          "x 2024/01/01 1:2:\xC3\xA9" "ab y\n"}},
    });
    // Nothing gained: the whole input, its line end included.
    for (const std::string_view text : {"Label rel1 2024/03/01", "Label rel1 2024/03/01\n", "\np4 labels\n"}) {
        EXPECT_EQ(compact_p4_labels(text), text);
    }
}

TEST(P4Parsers, UnshelveRevertResolve) {
    // A change number is dropped only when it repeats the one printed just before it. "change 12
    // again" disappears after "commit 12", but once "commit 13" has been printed, "change 12" is
    // printed again. File lines keep path and revision without the action, counts lose the word
    // "files", and other text has its runs of blanks reduced to one.
    expect_entry(compact_p4_unshelve, {
        {{"p4 unshelve -s 12", "Unshelved change 12:", "change 12 again", "//depot/main/a.c#3 - unshelved, opened for edit",
          "Change 13 x", "change 12", "3 files restored.", "change .", "some   text  here"},
         {"p4 unshelve -s 12", "commit 12", "//depot/main/a.c#3", "commit 13", "commit 12", "3 restored", "commit ",
          "some text here"}},
    });
    // "reverted" must be the whole action. "was edit, reverted" also tells what the file was
    // opened for, so that line is kept.
    expect_entry(compact_p4_revert, {
        {{"p4 revert //depot/...", "//depot/a.c#3 - REVERTED", "//depot/b.c#1 - was edit, reverted", "2 files reverted"},
         {"p4 revert //depot/...", "R //depot/a.c#3", "//depot/b.c#1 - was edit, reverted", "2 reverted"}},
    });
    // The chosen side is printed before the path, without its quotes; empty quotes give the plain
    // word "resolve". "Resolved" with a capital is not the recognised phrase, so the whole action
    // is printed before the path instead. A merging line is no outcome yet and stays as it is. The
    // count line keeps its conflicts, because they are work still to be done.
    expect_entry(compact_p4_resolve, {
        {{"p4 resolve", "/ws/a.c - merging //depot/a.c#3", "/ws/a.c - resolved using \"theirs\"",
          "//depot/b.c - Resolved using theirs", "//depot/c.c - skipped", "//depot/d.c - resolved using 'yours'",
          "//depot/e.c - resolved using \"\"", "3 files resolved, 1 conflict remaining.",
          "Diff chunks:   4 yours + 2 theirs"},
         {"p4 resolve", "/ws/a.c - merging //depot/a.c#3", "theirs: /ws/a.c", "Resolved using theirs: //depot/b.c",
          "skip: //depot/c.c", "yours: //depot/d.c", "resolve: //depot/e.c", "3 resolved, 1 conflict",
          "Diff chunks: 4 yours + 2 theirs"}},
    });
    // Only the command line and blank lines: nothing parsed, the text unchanged.
    const std::string_view echo_only = "\np4 resolve\n\n";
    EXPECT_EQ(compact_p4_resolve(echo_only), echo_only);
}

// ---- fstat -----------------------------------------------------------------------------------

TEST(P4Fstat, Records) {
    // A depotFile field starts a record, and the fields up to the next one are gathered on its
    // line under short names. A name without a short form, such as headModTime, is kept, and
    // clientFile is dropped. In the single-line layout the path is printed first although it comes
    // late, and the last name, which has no value, is left out. A record with a path and no other
    // field is printed as the bare path. A loose field outside a record is written with a blank,
    // as "REV: 3".
    expect_entry(compact_p4_fstat, {
        {{"p4 fstat //depot/main/a.c", "... depotFile //depot/main/a.c", "... clientFile /ws/main/a.c",
          "... headAction edit", "... headType text", "... headTime 170000", "... headRev 3", "... headChange 120",
          "... haveRev 3", "... headModTime 170000", "... action edit"},
         {"p4 fstat //depot/main/a.c",
          "DF://depot/main/a.c ACT:edit TYPE:text TIME:170000 REV:3 CHANGE:120 HAVE:3 headModTime:170000"}},
        {{"p4 fstat", "... depotFile //depot/a.c", "... headRev 1", "", "... depotFile //depot/b.c",
          "\xE2\x80\xA6 headRev 2", "... depotFile //depot/x", "... ... otherAction0 edit"},
         {"p4 fstat", "DF://depot/a.c REV:1", "DF://depot/b.c REV:2", "DF://depot/x ...:otherAction0 edit"}},
        {{"p4 fstat", "//depot/a.c ... headRev 3 headType text depotFile //depot/a.c action", "... depotFile //depot/y"},
         {"p4 fstat", "DF://depot/a.c REV:3 TYPE:text", "//depot/y"}},
        // Loose lines come after the record before them; a depot path stays whole, blanks or not.
        {{"p4 fstat", "... depotFile //depot/a.c", "... headRev 2", "headRev 3", "clientFile x", "//depot/my file.c",
          "... depotFile //depot/b.c", "oddline", "//depot/dir/file.c"},
         {"p4 fstat", "DF://depot/a.c REV:2", "REV: 3", "//depot/my file.c", "//depot/b.c", "oddline",
          "//depot/dir/file.c"}},
        // Fields that no depot path claims are kept together.
        {{"p4 fstat -Oa", "... headRev 3", "... headType text"}, {"p4 fstat -Oa", "REV:3 TYPE:text"}},
        {{"p4 fstat //depot/...", "Change 42 submitted.", "... depotFile //depot/a.c", "... headRev 1"},
         {"p4 fstat //depot/...", "DF://depot/a.c REV:1"}},
        {{"... depotFile //depot/a.c", "... headRev 1"}, {"... depotFile //depot/a.c", "DF://depot/a.c REV:1"}},
    });
    // The action field is never printed, since ACT comes from headAction. A text with nothing else
    // has no result and returns unchanged.
    const std::string_view only_echo = "p4 fstat a\n... action edit\n";
    EXPECT_EQ(compact_p4_fstat(only_echo), only_echo);
    // The name is compared with its case, so "HeadRev" is unknown and returned as it is. The
    // nullopt for clientFile in the next line means something else: that field is to be left out.
    EXPECT_EQ(abbreviate_fstat_field("HeadRev"), "HeadRev");
    EXPECT_EQ(abbreviate_fstat_field("clientFile"), std::nullopt);
}

// ---- Listings --------------------------------------------------------------------------------

TEST(P4Listings, UsersWorkspacesDepot) {
    // Runs of blanks are reduced first, and then the text from "@" to the next blank is cut,
    // closing bracket included. That order shows in "ann @host x": the blanks on both sides of the
    // cut remain, giving "ann  x". A line that is all address becomes an empty line. A second echo
    // of the command is dropped.
    expect_entry(compact_p4_users, {
        {{"p4 users", "dev1 <dev1@example.com> (Dev One) accessed 2024/01/02", "ann @host x", "p4 users -a",
          "u  <x@y>\t(X)", "@only"},
         {"p4 users", "dev1 <dev1 (Dev One) accessed 2024/01/02", "ann  x", "u <x (X)", ""}},
    });
    // Only the blanks change here, and the quoted description stays as it is. In the second case
    // there is no echo, so the first line is printed untouched as the heading and then once more
    // with its blanks reduced.
    expect_entry(compact_p4_workspaces, {
        {{"p4 workspaces", "Client ws1 2024/01/02 root /ws 'Created by u. '", "  Client\tws2   2024/01/03  root /ws2 'x'  "},
         {"p4 workspaces", "Client ws1 2024/01/02 root /ws 'Created by u. '", "Client ws2 2024/01/03 root /ws2 'x'"}},
        {{"Client  ws1 x"}, {"Client  ws1 x", "Client ws1 x"}},
    });
    // "depottype" is split into two words, because the heading runs its two columns together.
    expect_entry(compact_p4_depot, {
        {{"p4 depot -o depot", "Depot   depottype description", "Depot depot type description", "Depot:\tdepot"},
         {"p4 depot -o depot", "Depot depot type description", "Depot: depot"}},
    });
    EXPECT_EQ(compact_p4_users(""), "");
    // Later echoes are dropped, which would leave only the first, so the input returns whole with
    // both.
    const std::string_view echo_only = "p4 users\np4 users -a\n";
    EXPECT_EQ(compact_p4_users(echo_only), echo_only);
}

// ---- Tags, labels, branches ------------------------------------------------------------------

TEST(P4TagsBranches, Lines) {
    // The rewrite needs both a tag name and a path, and the full stop after the path is cut. With
    // either one absent the line stays as it was, double blank included. In the second case the
    // only line serves as heading and as content.
    expect_entry(compact_p4_tag_for_ai, {
        {{"p4 tag -l rel1 //depot/...", "Tag rel1 marked on //depot/a.c#3.", "Tag rel1 marked on", "Tag  marked on //a",
          "Tag x"},
         {"p4 tag -l rel1 //depot/...", "TAG:rel1 N://depot/a.c#3", "Tag rel1 marked on", "Tag  marked on //a", "Tag x"}},
        {{"Tag rel2 marked on //depot/b.c#1."}, {"Tag rel2 marked on //depot/b.c#1.", "TAG:rel2 N://depot/b.c#1"}},
    });
    // Only the command line: the text unchanged, the command line not printed twice.
    EXPECT_EQ(compact_p4_tag_for_ai("\np4 tag -l x\n"), "\np4 tag -l x\n");
    // Unlike compact_p4_labels, this rule writes the date without slashes and keeps the quotes.
    // "Branch" needs a name to become "BR:", while "View:" is shortened with or without paths
    // behind it, and the mapping after it is not touched.
    expect_entry(compact_p4_branch_label_for_ai, {
        {{"p4 labels", "Label rel1 2024/03/01 'First cut'", "Branch b1", "Branch  ", "View:",
          "View: //depot/main/src/... //ws/main/src/... //depot/main/src/a.c", "Owner: dev"},
         {"p4 labels", "LB:rel1 20240301 'First cut'", "BR:b1", "Branch", "V:",
          "V://depot/main/src/... //ws/main/src/... //depot/main/src/a.c", "Owner: dev"}},
    });
    // The heading is passed separately from the lines and is printed first without being parsed.
    EXPECT_EQ(compact_p4_branch_label_lines("p4 branch -o b1", "Branch b1 2024/01/01 x"), "p4 branch -o b1\nBR:b1 20240101 x");
}

// ---- Dispatchers -----------------------------------------------------------------------------

TEST(P4Dispatchers, Orders) {
    // "p4 depots" is not "p4 depot": no rule but the last.
    const std::string depots = output({"p4 depots", "Depot  depot 2024/01/01 local depot/... 'Default'"});
    EXPECT_EQ(compact_p4_other_for_ai(depots), compact_p4_generic_lines(depots));
    // Guards the check above. If both rules gave the same text for this input, the equality would
    // hold whichever rule had run. The inequalities further down do the same work for their
    // orders.
    EXPECT_NE(compact_p4_other_for_ai(depots), compact_p4_depot(depots));
    const std::string depot = output({"p4 depot -o x", "Depot:  x"});
    EXPECT_EQ(compact_p4_other_for_ai(depot), "p4 depot -o x\nDepot: x");

    // A resolve text whose lines read as file lines goes to the files rule first.
    const std::string resolve = output({"p4 resolve", "//depot/a.c#3 - resolved using theirs"});
    EXPECT_EQ(compact_p4_other_for_ai(resolve), compact_p4_files(resolve));
    EXPECT_NE(compact_p4_other_for_ai(resolve), compact_p4_resolve(resolve));

    // integrate takes the copy compactor in both dispatchers.
    const std::string integrate = output({"p4 integrate a b", "... //depot/rel/x - all revision(s) already integrated."});
    // The copy compactor leaves the command line out, so the expected text is put together from
    // both parts.
    const std::string copied = prepend_command_line(integrate, compact_p4_copy_cmd(integrate));
    EXPECT_EQ(compact_p4_status_for_ai(integrate), copied);
    EXPECT_EQ(compact_p4_other_for_ai(integrate), copied);
    // The input line starts with "... " because the generic rule strips that prefix, which keeps
    // the two results apart.
    EXPECT_NE(copied, compact_p4_generic_lines(integrate));

    // Without a command line, an edit line takes the edit rule (its first line is the header).
    EXPECT_EQ(compact_p4_status_for_ai("//depot/a.c#3 - opened for edit"), "//depot/a.c#3 - opened for edit\nM://depot/a.c#3");

    // Labels come before shelve.
    const std::string labels = output({"p4 labels", "Label rel1 2024/03/01 by dev1", "Shelve change 5 created."});
    EXPECT_EQ(compact_p4_log_family_for_ai(labels), "p4 labels\nLabel rel1 2024/03/01 dev1\nShelve change 5 created.\n");

    // An empty text has no first line to use as a heading, and no dispatcher may add one.
    for (const Entry dispatcher : {compact_p4_status_for_ai, compact_p4_log_family_for_ai, compact_p4_other_for_ai}) {
        EXPECT_EQ(dispatcher(""), "");
    }

    // Each history rule.
    const std::pair<std::string, std::string> history[] = {
        {output({"p4 shelve", "Shelving files for change 12.", "edit //depot/a.c#4", "Change 12 files shelved."}),
         "p4 shelve\nShelving files for change 12.\nedit //depot/a.c#4\nChange 12 files shelved."},
        {output({"p4 unshelve -s 12", "//depot/a.c#4 - unshelved, opened for edit"}), "p4 unshelve -s 12\n//depot/a.c#4"},
        {output({"p4 filelog a.c", "... #1 change 3 add 2024/01/01 by dev"}), "p4 filelog a.c\n#1|CH:3|A|2024-01-01|@dev"},
        {output({"p4 submit", "Submitting change 3.", "Change 3 submitted."}), "p4 submit\nSubmitting change 3.\nSUB:3"},
        {output({"p4 changes", "Change 3 on 2024/01/01 by dev@ws 'x'"}), "p4 changes\nCH:3 CR:20240101 OW:@dev ST:submitted CM:x"},
    };
    for (const auto& [text, expected] : history) EXPECT_EQ(compact_p4_log_family_for_ai(text), expected) << text;

    // Each rule of the others that the orders above leave.
    const std::pair<std::string, std::string> others[] = {
        {output({"p4 users", "dev <dev@x> (Dev)"}), "p4 users\ndev <dev (Dev)"},
        {output({"p4 workspaces", "Client  ws1"}), "p4 workspaces\nClient ws1"},
        {output({"p4 where a.c", "//depot/a.c //ws/a.c /ws/a.c"}), "p4 where a.c\ndepot: //depot/a.c\nclient: //ws/a.c\nlocal: /ws/a.c"},
        {output({"p4 info", "User name: dev"}), "p4 info\nUser: dev"},
        {output({"p4 revert a.c", "/ws/a.c - reverted"}), "p4 revert a.c\nR /ws/a.c"},
        {output({"p4 resolve -am", "/ws/a.c - resolved using theirs"}), "p4 resolve -am\ntheirs: /ws/a.c"},
        {output({"p4 label rel1", "Label rel1 saved."}), "p4 label rel1\nLB:rel1 saved."},
        {output({"p4 tag -l rel1 a", "Tag rel1 marked on //depot/a.c#1."}), "p4 tag -l rel1 a\nTAG:rel1 N://depot/a.c#1"},
        {output({"p4 print a", "... x"}), "p4 print a\nx"},
    };
    for (const auto& [text, expected] : others) EXPECT_EQ(compact_p4_other_for_ai(text), expected) << text;
}

// Calls the Perforce functions through the table that the router uses. Members with the same
// signature could be swapped without a compile error, so each is called with a text that its own
// function should answer.
TEST(P4Dispatchers, InTheRoutersTable) {
    const VcsToolOperations& ops = vcs_tool_operations();
    const std::string opened = output({"p4 opened", "//depot/a.c#3 - edit default change (text)"});
    EXPECT_TRUE(ops.is_p4_opened_block(opened));
    EXPECT_TRUE(ops.is_p4_subcommand("p4 where", "where"));
    EXPECT_TRUE(ops.is_p4_changes_block("Change 1 on 2024/01/01 by u"));
    EXPECT_TRUE(ops.is_p4_labels_block("Label a 2024/01/01 by u"));
    EXPECT_TRUE(ops.is_p4_fstat_block("... depotFile //a"));
    EXPECT_TRUE(ops.is_p4_info_block("Client name: ws"));
    EXPECT_EQ(ops.compact_p4_status_for_ai(opened), "p4 opened\nM://depot/a.c");
    EXPECT_EQ(ops.compact_p4_diff_for_ai("p4 diff\n==== //a.c#1 - /w/a.c ====\n"), "p4 diff\nDIFF://a.c");
    EXPECT_EQ(ops.compact_p4_log_family_for_ai("p4 submit\nChange 3 submitted.\n"), "p4 submit\nSUB:3");
    EXPECT_EQ(ops.compact_p4_other_for_ai("p4 fstat\n... depotFile //a\n"), "p4 fstat\n//a");
}

// ---- Transcripts -----------------------------------------------------------------------------

TEST(P4Transcripts, CompactedAsReviewed) {
    // Each transcript goes through a dispatcher or the diff entry point, not through the single
    // compactor, so a wrong order of rules fails here too. The name is the base name of the
    // fixture.
    const std::pair<std::string_view, Entry> cases[] = {
        {"opened", compact_p4_status_for_ai},   {"sync", compact_p4_status_for_ai},
        {"move", compact_p4_status_for_ai},     {"integrate", compact_p4_status_for_ai},
        {"edit", compact_p4_status_for_ai},     {"files", compact_p4_other_for_ai},
        {"submit", compact_p4_log_family_for_ai}, {"changes", compact_p4_log_family_for_ai},
        {"filelog", compact_p4_log_family_for_ai}, {"describe", compact_p4_diff_for_ai},
        {"diff_du", compact_p4_diff_for_ai},    {"info", compact_p4_other_for_ai},
        {"where", compact_p4_other_for_ai},     {"dirs", compact_p4_other_for_ai},
        {"labels", compact_p4_log_family_for_ai}, {"fstat", compact_p4_other_for_ai},
        {"users", compact_p4_other_for_ai},     {"resolve", compact_p4_other_for_ai},
        {"revert", compact_p4_other_for_ai},    {"unshelve", compact_p4_log_family_for_ai},
        {"branch_form", compact_p4_other_for_ai}, {"label_form", compact_p4_other_for_ai},
    };
    for (const auto& [name, entry] : cases) {
        // A case is a pair of files, the command output in .txt and the complete result in
        // .expected. A new transcript needs both files and a row in the table.
        const std::string text = read_fixture("vcs/p4/" + std::string(name) + ".txt");
        EXPECT_EQ(entry(text), read_fixture("vcs/p4/" + std::string(name) + ".expected")) << name;
    }
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(P4BadInput, LinearOnLargeInputs) {
    // Fields without a depot path are kept together, so n of them build one result line of growing
    // length.
    const auto fields = [](std::size_t n) { return "p4 fstat\n" + repeated("... headRev 3\n", n); };
    const auto dirs = [](std::size_t n) {
        std::string text = "p4 dirs\n";
        for (std::size_t i = 0; i < n; ++i) text += "//depot/long/common/prefix/dir" + std::to_string(i) + "\n";
        return text;
    };
    // One line with n arrows. The copy rule accepts exactly one, so it has to look at the arrows
    // and then return the line unchanged.
    const auto arrows = [](std::size_t n) { return "//depot/a.c#1" + repeated(" -> //depot/b.c#1", n) + "\n"; };
    const auto huge_line = [](std::size_t n) { return "p4 describe 1\n" + std::string(n, 'x') + "\n"; };
    // None of these headers has closing signs. A search for them that ran past the end of its own
    // line would scan the rest of the text for each header and make the time quadratic.
    const auto headers = [](std::size_t n) { return "p4 describe 1\n" + repeated("==== //depot/a.c#1\n", n); };
    const auto without_last_byte = [](const std::string& text) { return text.substr(0, text.size() - 1); };
    // Each field becomes "REV:3" and a separator, 6 characters, and the last one has no separator.
    // With the 9 characters of the command line that is 9 + 600000 - 1 = 600008.
    EXPECT_EQ(compact_p4_other_for_ai(fields(100000)).size(), std::string("p4 fstat\n").size() + 100000 * 6 - 1);
    EXPECT_TRUE(grows_linearly(25000, fields, compact_p4_other_for_ai));
    // The start of the result is checked as well, so that the time measured is that of real
    // factoring and not of an early return of the input.
    EXPECT_TRUE(grows_linearly(25000, dirs, [](const std::string& text) {
        const std::string factored = compact_p4_other_for_ai(text);
        EXPECT_TRUE(factored.starts_with("p4 dirs\nroot: //depot/long/common/prefix/\ndir0\n")) << factored.substr(0, 80);
    }));
    // The status result is compared with the input less its final newline. The loop after it runs
    // the three dispatchers only for their time, so their results are not looked at.
    EXPECT_TRUE(grows_linearly(25000, arrows, [&](const std::string& text) {
        EXPECT_EQ(compact_p4_status_for_ai(text), without_last_byte(text));
        for (const Entry entry : {compact_p4_status_for_ai, compact_p4_log_family_for_ai, compact_p4_other_for_ai}) entry(text);
    }));
    // Here n counts the bytes of one unbroken line, not the number of lines, hence the much larger
    // start value.
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [&](const std::string& text) {
        EXPECT_EQ(compact_p4_diff_for_ai(text), without_last_byte(text));
        for (const Entry entry : {compact_p4_status_for_ai, compact_p4_log_family_for_ai, compact_p4_other_for_ai}) entry(text);
    }));
    EXPECT_TRUE(grows_linearly(25000, headers, [&](const std::string& text) {
        EXPECT_EQ(compact_p4_diff_for_ai(text), without_last_byte(text));
    }));
}

TEST(P4BadInput, OddBytes) {
    // Each text breaks a form that some reader expects: separators without a path or an action,
    // quotes that do not close, fields cut off after their name, multi-byte characters where
    // digits belong, and bytes that are not valid UTF-8.
    const std::string_view texts[] = {
        "Change \xE2\x80\xA6 on by",
        "\xE2\x80\xA6",
        "...",
        "p4 info\nServer date: 2024/01/02 03:04:0\xC3\xA9\nx:\n:y\n",
        "p4 labels\nLabel ' \nLabel a ' b\nLabel a b 1:2:\xC3\xA9xyz c\nx a/b 1:2:\xC3\xA9xyz c\n",
        "p4 describe\n==== \n==== //a\n==== //a - \n====  - //b ====\n",
        "p4 fstat\n... \n\xE2\x80\xA6\n... depotFile\n//a ... \n//a ... x\n",
        "p4 changes\nChange \nChange 1\nChange 1 on\nChange 1 by\nChange 1 on 2024 by u@\n",
        "p4 filelog\n... #\n... #1 change\n... # change 1 2 3 by\n",
        "p4 resolve\n - \n// - resolved using \n",
        "p4 dirs\n//\n//\n",
        "p4 opened\n... //\n//a on //b\n\xFF\xFE //x#1 - add\n",
        "\r\n\r\n",
    };
    for (const std::string_view text : texts) {
        // Each text goes to each entry, not just to the one its command names, because a
        // dispatcher can hand a rule text that does not have its form.
        for (const Entry entry :
             {compact_p4_status_for_ai, compact_p4_log_family_for_ai, compact_p4_other_for_ai, compact_p4_diff_for_ai,
              compact_p4_generic_lines, compact_p4_copy_cmd, compact_p4_edit_lines, compact_p4_submit_lines,
              compact_p4_move_cmd, compact_p4_sync, compact_p4_files, compact_p4_opened, compact_p4_changes,
              compact_p4_filelog, compact_p4_context_diff, compact_p4_info, compact_p4_where, compact_p4_unshelve,
              compact_p4_resolve, compact_p4_revert, compact_p4_dirs, compact_p4_labels, compact_p4_fstat,
              compact_p4_users, compact_p4_workspaces, compact_p4_depot, compact_p4_tag_for_ai,
              compact_p4_branch_label_for_ai}) {
            // The result is not compared; the call fails the test by throwing or crashing.
            entry(text);
        }
        // These two return a pair and so do not fit the Entry type of the list above.
        extract_change_field_on(text);
        split_p4_by_user(text);
    }
    // The value resembles a date up to its last digit, where a two-byte character stands. It must
    // come through whole, with the text behind it, and not be cut at the length of a date and
    // time.
    EXPECT_EQ(compact_p4_info("p4 info\nServer date: 2024/01/02 03:04:0\xC3\xA9 x\n"),
              "p4 info\nSDate: 2024/01/02 03:04:0\xC3\xA9 x");
}

}  // namespace
}  // namespace brevora

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/utf8.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"
#include "plugins/vcs_git_plugin/methods/git_grep_help.hpp"
#include "plugins/vcs_git_plugin/methods/git_list_compactors.hpp"
#include "plugins/vcs_git_plugin/methods/git_log_head_passes.hpp"
#include "plugins/vcs_git_plugin/methods/git_subcommand_dispatch.hpp"
#include "plugins/vcs_git_plugin/methods/git_todo_filters.hpp"
#include "fixtures.hpp"
#include "route_test_support.hpp"

namespace brevora::vcs_git_plugin {
namespace {

using Compactor = std::string (*)(std::string_view);

// One table row. The input is owned by the row, so the view handed to the function stays valid for
// the whole call. The name serves only as the failure message.
struct CompactCase {
    const char* name;
    // A plain function pointer, so library functions, instances of the run template below and null
    // (in the dispatch table) all fit the same tables.
    Compactor compact;
    std::string input;
    std::string expected;
};

// EXPECT_EQ does not stop at a failure, so one run reports all the failing rows of a table, each
// under its name.
void check(const std::vector<CompactCase>& cases) {
    for (const CompactCase& c : cases) EXPECT_EQ(c.compact(c.input), c.expected) << c.name;
}

// `count` lines made by `line(i)`, each followed by "\n".
std::string numbered_lines(int count, const std::function<std::string(int)>& line) {
    // Each line ends in a line feed, the last included, so calls can be joined with + and further
    // text appended directly. A count of 0 gives an empty string.
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i) + "\n";
    return text;
}

// The text must not be empty, since pop_back on an empty string is undefined. It drops exactly one
// character without looking at it, which is right for the output of numbered_lines with a count of
// at least 1.
std::string without_last_line_feed(std::string text) {
    text.pop_back();
    return text;
}

// ---- Runner -----------------------------------------------------------------------------------

TEST(GitCommandRunner, FirstNonEmptyLine) {
    // The line found keeps its leading white space (the tab in the first row) but loses a carriage
    // return at its end. A no-break space, bytes C2 A0, counts as white space, so a line holding
    // only that is skipped as empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\n\tgit rm x\nnext\n", "\tgit rm x"},
        {"", ""},
        {"  \n \n", ""},
        {"git log\r\nx\n", "git log"},
        {"\xC2\xA0\nlast", "last"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(first_non_empty_line(text), want) << text;
}

TEST(GitCommandRunner, ProcessParser) {
    // Declined: the input byte for byte.
    for (const std::string text : {"git stash\r\nNo local changes to save\r\n\r\n", "", " \n\t\n"}) {
        // A declined text must not even be trimmed: carriage returns, trailing blank lines and
        // white-space-only input all have to survive.
        EXPECT_EQ(process_parser(GitStashParser{}, text), text);
    }
    const auto rm = [](std::string_view text) { return process_parser(GitRmParser{}, text); };
    // In the last row the only line is both header and entry: it is kept as the first line and
    // also parsed to "D a", so 6 bytes become 10. The runner therefore does not compare sizes, and
    // a caller that must not grow its input has to do so itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // The header loses its leading white space with the whole output; its trailing stays.
        {"\n   git rm src/a.c   \nrm 'src/a.c'\n", "git rm src/a.c   \nD src/a.c"},
        // Line feeds only, no carriage return on the header.
        {"git rm a/b.c\r\nrm 'a/b.c'\r\nrm 'a/c.c'\r\n", "git rm a/b.c\nD a/b.c\nD a/c.c"},
        // A result longer than the input is returned as it is.
        {"rm 'a'", "rm 'a'\nD a"},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(rm(text), want) << text;
}

template <class Parser>
std::string run(std::string_view text) {
    // Fixing the parser as a template argument gives each instance the Compactor signature, so its
    // address can stand beside the public function in the table below.
    return process_parser(Parser{}, text);
}

TEST(GitCommandRunner, EachCompactorIsTheRunnerWithItsParser) {
    // The order matters: entry i is matched with transcript i of the name list further down, so a
    // new pair needs its file name at the same position there.
    const std::vector<std::pair<Compactor, Compactor>> pairs = {
        {compact_git_rm_for_ai, run<GitRmParser>},
        {compact_git_tag_for_ai, run<GitTagParser>},
        {compact_git_remote_for_ai, run<GitRemoteParser>},
        {compact_git_rebase_for_ai, run<GitRebaseParser>},
        {compact_git_fetch_for_ai, run<GitFetchParser>},
        {compact_git_push_for_ai, run<GitPushParser>},
        {compact_git_pull_for_ai, run<GitPullParser>},
        {compact_git_bisect_for_ai, run<GitBisectParser>},
        {compact_git_submodule_for_ai, run<GitSubmoduleParser>},
        {compact_git_cherry_pick_for_ai, run<GitCherryPickParser>},
        {compact_git_revert_for_ai, run<GitRevertParser>},
        {compact_git_branch_for_ai, run<GitBranchParser>},
        {compact_git_checkout_for_ai, run<GitCheckoutParser>},
        {compact_git_show_for_ai, run<GitShowParser>},
        {compact_git_blame_for_ai, run<GitBlameParser>},
    };
    const std::filesystem::path git = testing_support::test_data_dir() / "vcs" / "git";
    std::vector<std::string> texts;
    for (const char* name : {"rm", "tag_l", "remote_v", "rebase", "fetch", "push", "pull", "bisect", "submodule_update",
                             "cherry_pick", "revert", "branch_vv", "checkout_branch", "show", "blame"}) {
        // Read as raw bytes, so line endings reach the compactors as they are on disk.
        texts.push_back(testing_support::read_file_bytes(git / (std::string(name) + ".txt")));
    }
    // The index runs over pairs and also reads texts, so the two lists must have the same length;
    // both hold 15 entries now.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Each on its own transcript (which it changes) and on all the others.
        EXPECT_NE(pairs[i].first(texts[i]), texts[i]) << i;
        // The foreign transcripts matter as much as the own one: they show that function and
        // runner also agree on text meant for another parser.
        for (const std::string& text : texts) EXPECT_EQ(pairs[i].first(text), pairs[i].second(text)) << i;
    }
}

// ---- Dispatch ---------------------------------------------------------------------------------

TEST(GitSubcommandDispatch, SendsEachCommandLineToItsCompactor) {
    // The body of the first row only; together with its command line it makes the same text that
    // the route table test below expects back unchanged.
    const std::string rm_body = "rm 'src/a.c'\n";
    struct Row {
        std::string text;
        Compactor expected;  // null: the text comes back unchanged
    };
    // The sub-command is read in any letter case, as the PUSH row shows. Help is chosen when the
    // line is "git" alone, or when the word after it begins with "help" ("helpful" passes) or is a
    // lone help option. "git -h x" has a further word, so it falls through to normal resolving and
    // comes back unchanged.
    const std::vector<Row> rows = {
        {"git rm src/a.c\n" + rm_body, compact_git_rm_for_ai},
        {"git tag -l\nv1.0\nv2.0\n", compact_git_tag_for_ai},
        {"GIT PUSH ORIGIN\nTo ../remote.git\n   1a2b3c4..5d6e7f8  main -> main\n", compact_git_push_for_ai},
        {"git pull\nUpdating a1b2..c3d4\nFast-forward\n", compact_git_pull_for_ai},
        {"git grep x\n\na.c:x\n", compact_git_grep_for_ai},
        {"git blame a.c\nabcdef12 (A 2024-01-15 10:00:00 +0100 1) x\n", compact_git_blame_for_ai},
        {"git stash list\nstash@{0}: WIP on main: x\n", compact_git_stash_for_ai},
        {"git fetch\nFrom ../remote\n   1a2b3c4..5d6e7f8  main -> origin/main\n", compact_git_fetch_for_ai},
        {"git revert HEAD\n[main 1a2b3c4] Revert \"x\"\n 1 file changed, 1 deletion(-)\n", compact_git_revert_for_ai},
        {"git branch -vv\n* main 1a2b3c4 [origin/main] x\n", compact_git_branch_for_ai},
        {"git remote -v\norigin ../r.git (fetch)\norigin ../r.git (push)\n", compact_git_remote_for_ai},
        {"git bisect start\nBisecting: 675 revisions left to test after this (roughly 10 steps)\n",
         compact_git_bisect_for_ai},
        {"git rebase main\nSuccessfully rebased and updated refs/heads/topic.\n", compact_git_rebase_for_ai},
        {"git worktree list\n/srv/work/application  1a2b3c4 [main]\n/srv/work/application-x  1a2b3c4 [x]\n"
         "/srv/work/application-y  1a2b3c4 [y]\n",
         compact_git_worktree_for_ai},
        {"git submodule update\nSubmodule path 'lib': checked out '1a2b3c4d5e6f'\n", compact_git_submodule_for_ai},
        {"git cherry-pick 1a2b3c4\n[main 5d6e7f8] Fix x\n", compact_git_cherry_pick_for_ai},
        {"git -- --help\nusage: git x\n   [a]\n", compact_git_help_for_ai},
        // Help forms of the command line itself, in any letter case.
        {"  GIT  \nusage: git\n", compact_git_help_for_ai},
        {"git -h\nusage: git\n", compact_git_help_for_ai},
        {"Git --Help\nusage: git\n", compact_git_help_for_ai},
        {"git helpful\nusage: git\n", compact_git_help_for_ai},
        // Not a help form: resolved, and "--version" leaves no sub-command.
        {"git -h x\nusage: git\n", nullptr},
        {"git --version\ngit version 2.39.2\n", nullptr},
        // Other sub-commands, other programs, no command line at all.
        {"git status\nOn branch main\n", nullptr},
        {"svn rm a.c\nD a.c\n", nullptr},
        {"make rm\nrm 'x'\n", nullptr},
        {"\n\n", nullptr},
    };
    for (const Row& row : rows) {
        const std::string got = compact_git_other_for_ai(row.text);
        // This has to come before the call through row.expected below, since calling a null
        // function pointer is undefined.
        if (row.expected == nullptr) {
            EXPECT_EQ(got, row.text) << row.text;
            continue;
        }
        EXPECT_EQ(got, row.expected(row.text)) << row.text;
        // Without this a row would also pass if dispatcher and compactor both handed the text
        // back, which would say nothing about the choice made. A new row therefore needs a body
        // that its compactor really changes.
        EXPECT_NE(got, row.text) << row.text;
    }
}

// The sub-command comes from the route table: without a "vcs" route nothing resolves, and only
// the help forms, read from the line itself, still compact.
TEST(GitSubcommandDispatch, FollowsTheRouteTable) {
    // It must be a named local: a temporary would be destroyed at the end of this statement,
    // before the calls below that depend on it.
    const testing_support::ScopedRouteTable none;
    const std::string rm = "git rm src/a.c\nrm 'src/a.c'\n";
    // The first row of the dispatch table above has this same text and does get compacted, so the
    // difference comes from the route table alone.
    EXPECT_EQ(compact_git_other_for_ai(rm), rm);
    EXPECT_EQ(compact_git_other_for_ai("git --help\nusage: git\n   [a]\n"), "git --help\nusage: git [a]");
}

TEST(GitSubcommandDispatch, LogRebaseDiffStatusStash) {
    // One entry more than the 20 that are shown, but with short lines. Leaving out the last saves
    // 31 bytes with its line feed, while the count line costs 48, so the cut form would be longer
    // than the text.
    const std::string reflog21 =
        "git reflog\n" + numbered_lines(21, [](int i) { return fmt::format("{:07x} HEAD@{{{}}}: commit: c{}", i + 1, i, i); });
    // The same shape with a longer message: the entry left out now takes 73 bytes with its line
    // feed, more than the 48 of the count line, so the cut form is kept.
    const auto long_reflog_entry = [](int i) {
        return fmt::format("{:07x} HEAD@{{{}}}: commit: a commit message long enough to leave out c{}", i + 1, i, i);
    };
    // The first line names both kinds of log, so the expected value built below from
    // compress_log_graph holds only if the graph pass is taken.
    const std::string graph_and_reflog =
        "git log --graph --walk-reflogs\n" +
        numbered_lines(20, [](int i) { return fmt::format("* c{} a commit message long enough to leave out", i); });
    // Rows whose expected value is itself a call pin which passes run and in what order, not the
    // text they give. The passes are picked from the text up to the first line feed: with a blank
    // line in front, the reflog pass is skipped although the command follows. In the last row the
    // list command is found in mid-text, is moved to the front in lower case, and its own line is
    // dropped.
    check({
        {"log: the log parser, then the filters", compact_git_log_enhanced,
         "git log --oneline\na1b2c3d Fix parser\n# a comment\n", "git log --oneline\na1b2c3d Fix parser"},
        {"log the parser keeps: no filter", compact_git_log_for_ai, "# note\ngit tag\n", "# note\ngit tag\n"},
        {"graph wins over reflog on the first line", compact_git_log_enhanced, graph_and_reflog,
         compact_git_log_for_ai(compress_log_graph(graph_and_reflog))},
        {"reflog pass from the word on the first line, its count line kept", compact_git_log_enhanced,
         "git reflog\n" + numbered_lines(21, long_reflog_entry),
         "git reflog\n[REFLOG] 21 entries (first 20 shown, 1 omitted)\n" +
             without_trailing_line_feeds(numbered_lines(20, long_reflog_entry))},
        {"a cut reflog with its count line no shorter than the text: the text", compact_git_log_enhanced, reflog21,
         reflog21},
        {"blank first line: no first pass", compact_git_log_enhanced, "\n" + reflog21,
         guard_no_inflation("\n" + reflog21, compact_git_log_for_ai("\n" + reflog21))},
        {"rebase todo through both passes", compact_git_rebase_enhanced,
         "git rebase -i HEAD~2\npick 1a2b3c4 one\n\n# Rebase 1..2 onto 3 (2 commands)\n# These lines can be re-ordered\n"
         "# If you remove a line here THAT COMMIT WILL BE LOST.\n",
         "git rebase -i HEAD~2\n[REBASE] 2 commits (interactive mode, help suppressed)\npick 1a2b3c4 one"},
        {"name-only diff with three paths stays a list", compact_git_diff_for_ai,
         "git diff --name-only\nsrc/a.c\nsrc/b.c\nsrc/c.c\n", process_parser(GitDiffParser{}, "git diff --name-only\nsrc/a.c\nsrc/b.c\nsrc/c.c\n")},
        {"stash show goes to the stash parser", compact_git_stash_for_ai,
         "git stash show\n src/main.c | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n",
         "git stash show\nsrc/main.c | 2 +-\n1 file, 1 ins, 1 del"},
        {"a stash list line anywhere selects the list", compact_git_stash_for_ai,
         "on the way\n  GIT STASH LIST \nstash@{0}: WIP on main: x\n", "git stash list\non the way\nWIP on main: x"},
    });
    // Four paths under one directory fold into a tree; a name-only diff does too.
    const std::string status = "git status --short\n M src/lib/a.c\n M src/lib/b.c\n M src/lib/c.c\n M src/lib/d.c\n";
    // The parser alone gives the flat list, so a difference from it shows that the folding step
    // ran. The three-path row in the table above covers the other side of the limit.
    EXPECT_NE(compact_git_status_for_ai(status), process_parser(GitStatusParser{}, status));
    const std::string names = "git diff --name-only\nsrc/a.c\nsrc/b.c\nsrc/c.c\nsrc/d.c\n";
    EXPECT_NE(compact_git_diff_for_ai(names), process_parser(GitDiffParser{}, names));
    // The substr drops the command line and keeps the four paths. Under a plain "git diff" the
    // result is the parser's own, so folding depends on the --name-only option and not on lines
    // that look like paths.
    EXPECT_EQ(compact_git_diff_for_ai("git diff\n" + names.substr(names.find('\n') + 1)),
              process_parser(GitDiffParser{}, "git diff\n" + names.substr(names.find('\n') + 1)));
}

// ---- Reflog and graph -------------------------------------------------------------------------

TEST(GitLogHeadPasses, Reflog) {
    // Two leading spaces check that an indented line still counts as an entry.
    const auto entry = [](int i) { return fmt::format("  {:07x} HEAD@{{{}}}: commit: c{}", i + 1, i, i); };
    // Exactly at the limit of 20 the text comes back untouched, with its blank line and the line
    // that is no entry. The HEAD@{0} in the command line must not be counted, or the total would
    // be 21.
    const std::string twenty = "git reflog HEAD@{0}\n" + numbered_lines(20, entry) + "\nnot an entry\n";
    EXPECT_EQ(compress_reflog(twenty), twenty);
    // Above the limit the pass rebuilds the text: first line, count line, first 20 entries, and
    // "other" is dropped. The result here is 8 bytes longer than the input, so the pass has no
    // size check of its own; compact_git_log_enhanced returns the original text in such a case, as
    // the test above shows.
    const std::string twenty_one = "git reflog\n" + numbered_lines(21, entry) + "other\n";
    // The entries keep their indentation; only the ends of the whole are trimmed.
    EXPECT_EQ(compress_reflog(twenty_one),
              "git reflog\n[REFLOG] 21 entries (first 20 shown, 1 omitted)\n" + without_last_line_feed(numbered_lines(20, entry)));
    EXPECT_EQ(compress_reflog(""), "");
}

TEST(GitLogHeadPasses, Graph) {
    // The same commit with and without its graph column. The hash is i + 1 in seven hexadecimal
    // digits, so commit 10 is "000000b".
    const auto commit = [](int i) { return fmt::format("* {:07x} commit {}", i + 1, i); };
    const auto plain = [](int i) { return fmt::format("{:07x} commit {}", i + 1, i); };
    const std::string ten = "git log --graph\n" + numbered_lines(10, commit);
    const std::string eleven = "git log --graph\n" + numbered_lines(11, commit);
    // One commit in the long form takes two lines. Eleven of them must be reported as 11 commits
    // and cut after the tenth whole record, not after ten lines.
    const auto header = [](int i) { return fmt::format("* commit {:07x}\n|     word", i + 1); };
    const auto record = [](int i) { return fmt::format("commit {:07x}\nword", i + 1); };
    // Ten commits are shown and the rest only counted, so 11 gives a count line and "1 more". A
    // one-line commit needs a hash followed by text: "* abc" is dropped and "* def ghi" stays. If
    // no commit is found the input comes back as it was, connectors included. Once there is one,
    // lines without a graph column go too, as "plain line dropped" shows, except inside a commit
    // with a full header.
    check({
        {"ten commit lines in full", compress_log_graph, ten,
         "git log --graph\n" + without_last_line_feed(numbered_lines(10, plain))},
        {"eleven under a count", compress_log_graph, eleven,
         "git log --graph\n[GRAPH] 11 commits (use --no-graph for details)\n" + numbered_lines(10, plain) +
             "... (1 more commits omitted)"},
        {"connectors only", compress_log_graph, "git log --graph\n|\\\n| |\n|/\n", "git log --graph\n|\\\n| |\n|/\n"},
        // Full headers: commits are counted by their "commit " lines, and every line of a commit
        // is kept, the lines of the last one without a graph column too.
        {"full headers", compress_log_graph,
         "git log --graph\n* commit a1b2c3d\n| Author: A <a@x>\n| \n|     fix\n| \n* commit b2c3d4e\n  Author: B <b@x>\n"
         "  \n      init\n",
         "git log --graph\ncommit a1b2c3d\nAuthor: A <a@x>\nfix\ncommit b2c3d4e\nAuthor: B <b@x>\ninit"},
        {"eleven full headers under a count", compress_log_graph, "git log --graph\n" + numbered_lines(11, header),
         "git log --graph\n[GRAPH] 11 commits (use --no-graph for details)\n" + numbered_lines(10, record) +
             "... (1 more commits omitted)"},
        {"no graph line", compress_log_graph, "git log\nabc msg\n", "git log\nabc msg\n"},
        {"a bare hash is no commit line", compress_log_graph, "git log --graph\n* abc\n| * def ghi\n",
         "git log --graph\ndef ghi"},
        // The graph columns go; slashes and stars inside the commit text stay.
        {"commit text keeps its characters", compress_log_graph,
         "git log --graph --oneline\n*   b5db88e (tag: v1, origin/main) Merge 'a/b'\n|\\  \n| * d12 Fix a\\b *x* | y\n"
         "   * e34 indented line\nplain line dropped\n",
         "git log --graph --oneline\nb5db88e (tag: v1, origin/main) Merge 'a/b'\nd12 Fix a\\b *x* | y\ne34 indented line"},
    });
}

// ---- Rebase todo and tag filters --------------------------------------------------------------

TEST(GitTodoFilters, RebaseInteractive) {
    // The count is read from the "(N commands)" comment and not from the pick lines: the third row
    // has one pick and gets no count line, the fifth has none and still reports 3. A later comment
    // with a word after its last parenthesis overrides an earlier count, even down to 0. "+2"
    // reads as 2, and 18446744073709551616 is one more than 64 unsigned bits can hold, so it gives
    // 0. The count line goes under whatever line is first, even a pick.
    check({
        {"count line under the first line", compress_rebase_interactive,
         "git rebase -i HEAD~2\npick 1a2b3c4 one\npick 5d6e7f8 two\n\n# Rebase 1a..5d onto 9f (2 commands)\n#\n"
         "# Commands:\n# p, pick <commit> = use commit\n",
         "git rebase -i HEAD~2\n[REBASE] 2 commits (interactive mode, help suppressed)\npick 1a2b3c4 one\npick 5d6e7f8 two"},
        {"no command line: a pick line is the first", compress_rebase_interactive,
         "pick 1 one\npick 2 two\n# Rebase a..b onto c (+2 commands)\n",
         "pick 1 one\n[REBASE] 2 commits (interactive mode, help suppressed)\npick 2 two"},
        {"singular, zero and non-numbers give no count line", compress_rebase_interactive,
         "x\n# Rebase a onto b (1 command)\npick 1\n  # indented comment\n# Rebase a (0 commands)\n",
         "x\npick 1"},
        {"a later word that is no number sets the count to 0", compress_rebase_interactive,
         "x\n# Rebase a (3 commands)\n# Rebase b (many commands)\npick 1\n", "x\npick 1"},
        {"a comment without a word after ( keeps the count", compress_rebase_interactive,
         "x\n# Rebase a (3 commands)\n# Rebase b, no count commands)\n# Rebase c (  ( commands)\n",
         "x\n[REBASE] 3 commits (interactive mode, help suppressed)"},
        {"the first line stays even as a comment", compress_rebase_interactive, "# first\n\n# second\nkeep\r\n",
         "# first\nkeep"},
        {"too large a count is 0", compress_rebase_interactive, "x\n# Rebase a (18446744073709551616 commands)\n", "x"},
    });
}

TEST(GitTodoFilters, CommentAndTagFilters) {
    // Both filters return the input unchanged when nothing would be left, so a text made only of
    // comments or bare tag commands is not lost. A # starts a comment only as the first character
    // after white space. Line ends become plain line feeds, and the last one is kept, unlike in
    // the rebase pass above.
    check({
        {"comments go, blank lines stay", compact_git_rebase_todo_for_ai, "a\n  # c\n\nb # not a comment\r\n",
         "a\n\nb # not a comment\n"},
        {"only comments: unchanged", compact_git_rebase_todo_for_ai, "# a\n# b", "# a\n# b"},
        {"bare tag commands go", compact_redundant_git_tag_commands_for_ai, "GIT TAG\n  git tag  \ngit tag v1\ngit tag -l\n",
         "git tag v1\ngit tag -l\n"},
        {"only tag commands: unchanged", compact_redundant_git_tag_commands_for_ai, "git tag\n", "git tag\n"},
    });
}

// ---- Worktree and stash lists -----------------------------------------------------------------

TEST(GitListCompactors, Worktree) {
    // The shared path is written once as $P0: in the first row that gives 92 bytes instead of 97.
    // With a single worktree the same form would take 62 bytes against 48, so the input is
    // returned. The shortcut also needs a prefix of at least 8 bytes (/w/a has 4). The two
    // accented names share the lead byte C3 and part at the second byte, so a cut there would
    // split a character.
    check({
        {"a hyphen after the shared path", compact_git_worktree_for_ai,
         "git worktree list\n/srv/work/app          1a2b3c4 [main]\n/srv/work/app-feature  1a2b3c4 [feature]\n",
         "git worktree list\n[paths] $P0=/srv/work/app\n$P0 1a2b3c4 [main]\n$P0-feature 1a2b3c4 [feature]"},
        {"siblings part after a slash with a letter", compact_git_worktree_for_ai,
         "git worktree list\n/srv/work/alpha   1a2b3c4 [main]\n/srv/work/beta    1a2b3c4 [b]\n",
         "git worktree list\n/srv/work/alpha 1a2b3c4 [main]\n/srv/work/beta 1a2b3c4 [b]"},
        {"a prefix under 8 bytes", compact_git_worktree_for_ai,
         "git worktree list\n/w/a           1 [m]\n/w/a-b         1 [x]\n/w/a/c         1 [y]\n",
         "git worktree list\n/w/a 1 [m]\n/w/a-b 1 [x]\n/w/a/c 1 [y]"},
        {"paths parting inside a character", compact_git_worktree_for_ai,
         "git worktree list\n/srv/work/\xC3\xA9t\xC3\xA9          1 [m]\n/srv/work/\xC3\xA8re          1 [x]\n",
         "git worktree list\n/srv/work/\xC3\xA9t\xC3\xA9 1 [m]\n/srv/work/\xC3\xA8re 1 [x]"},
        // "_" would read as part of the reference "$P0_..."; such paths keep the plain form.
        {"an underscore after the prefix", compact_git_worktree_for_ai,
         "git worktree list\n/srv/work/app          1 [m]\n/srv/work/app_b        1 [b]\n/srv/work/app_c        1 [c]\n",
         "git worktree list\n/srv/work/app 1 [m]\n/srv/work/app_b 1 [b]\n/srv/work/app_c 1 [c]"},
        {"a single worktree: longer, so unchanged", compact_git_worktree_for_ai,
         "git worktree list\n/srv/work/app  1a2b3c4 [main]\n", "git worktree list\n/srv/work/app  1a2b3c4 [main]\n"},
        {"no worktree line: trimmed", compact_git_worktree_for_ai, "  GIT WORKTREE LIST  \n\n", "GIT WORKTREE LIST"},
    });
}

TEST(GitListCompactors, StashList) {
    // The message is what follows the closing brace and its colons, two in the third entry, and an
    // entry without a message vanishes. The lower-case command line is put first even if the input
    // has none: in the last row 27 bytes become 41, so there is no size check here. The match on
    // "stash@{" is case-sensitive and needs the closing brace; other lines are only trimmed.
    check({
        {"messages only", compact_git_stash_list_for_ai,
         "git stash list\nstash@{0}: WIP on main: 1a2b3c4 Fix\nstash@{1}:\n  stash@{2}:: On main: x\n",
         "git stash list\nWIP on main: 1a2b3c4 Fix\nOn main: x"},
        {"no entries", compact_git_stash_list_for_ai, "GIT STASH LIST\n\n", "git stash list"},
        {"other case and unclosed entries stay trimmed", compact_git_stash_list_for_ai,
         "Stash@{0}: x\nstash@{0 open\n", "git stash list\nStash@{0}: x\nstash@{0 open"},
    });
}

// ---- Grep and help ----------------------------------------------------------------------------

TEST(GitGrepHelp, Grep) {
    // Only the first line is trimmed. In a match, the spaces at either end belong to the searched
    // file's own text, so they stay, and so does the indentation of a later line that repeats the
    // command.
    check({
        {"blank lines go, match lines stay as they are", compact_git_grep_for_ai,
         "  git grep -n x  \n\nsrc/a.c:1:  x = 1;  \n\n\nsrc/b.c:2:x\n  git grep -n x\n\n",
         "git grep -n x\nsrc/a.c:1:  x = 1;  \nsrc/b.c:2:x\n  git grep -n x"},
        {"only blank lines: unchanged", compact_git_grep_for_ai, "\n  \n", "\n  \n"},
    });
}

TEST(GitGrepHelp, Help) {
    // Joining starts only at a lower-case "usage:" and takes in the indented lines up to the next
    // blank line. Blank lines at the start shrink to one empty line, while those at the end go
    // entirely. Blank-only input gives an empty string, where the grep compactor above hands it
    // back.
    check({
        {"the usage block on one line", compact_git_help_for_ai,
         "usage: git [-v | --version]\n           [--exec-path[=<path>]]\n           <command> [<args>]\n\n"
         "These are common Git commands:\n",
         "usage: git [-v | --version] [--exec-path[=<path>]] <command> [<args>]\n\nThese are common Git commands:"},
        {"a capital Usage is an ordinary line", compact_git_help_for_ai, "Usage: x   \n   [a]\n", "Usage: x\n[a]"},
        {"space-indented lists squeezed, tab-indented kept", compact_git_help_for_ai,
         "   clone     Clone a   repository\n\tadd\t  Add\n", "clone Clone a repository\n\tadd\t  Add"},
        {"blank runs become one empty line", compact_git_help_for_ai, "\n\n\na\n\n\n\nb\n\n\n", "\na\n\nb"},
        {"blank only", compact_git_help_for_ai, "\n \n\t\n", ""},
        {"empty", compact_git_help_for_ai, "", ""},
    });
}

// ---- Transcripts and bad input ----------------------------------------------------------------

// Each transcript against the compacted text reviewed and checked in beside it.
TEST(GitCompactors, RealTranscriptsGiveTheirReviewedResults) {
    // A name stands for two files: the transcript name.txt and expected/name.compacted, and a new
    // row needs both. Rows that go through compact_git_other_for_ai also test that the
    // transcript's own command line is resolved to the right compactor.
    const std::vector<std::pair<const char*, Compactor>> cases = {
        {"show", compact_git_show_for_ai},
        {"show_stat", compact_git_show_for_ai},
        {"blame", compact_git_other_for_ai},
        {"stash_list", compact_git_other_for_ai},
        {"stash_pop", compact_git_other_for_ai},
        {"stash_save", compact_git_other_for_ai},
        {"rebase_todo", compact_git_rebase_enhanced},
        {"worktree_list", compact_git_other_for_ai},
        {"grep", compact_git_other_for_ai},
        {"help", compact_git_other_for_ai},
        {"reflog_long", compact_git_log_enhanced},
        {"log_graph_long", compact_git_log_enhanced},
        {"log_graph_full_long", compact_git_log_enhanced},
        {"status_long", compact_git_status_for_ai},
        {"status_tree", compact_git_status_for_ai},
        {"diff_name_only", compact_git_diff_for_ai},
    };
    const std::filesystem::path git = testing_support::test_data_dir() / "vcs" / "git";
    for (const auto& [name, compact] : cases) {
        const std::string want = testing_support::read_file_bytes(git / "expected" / (std::string(name) + ".compacted"));
        // The stored file holds the result plus one line feed, which is added here before
        // comparing.
        EXPECT_EQ(compact(testing_support::read_file_bytes(git / (std::string(name) + ".txt"))) + "\n", want) << name;
    }
}

// The functions that the two tests below run over all of their texts. The list is kept by hand, so
// a new compactor gets the time and UTF-8 checks only once it is added here.
const std::vector<Compactor> kAllCompactors = {
    compact_git_other_for_ai,    compact_git_log_enhanced,      compact_git_rebase_enhanced,
    compact_git_diff_for_ai,     compact_git_status_for_ai,     compact_git_stash_for_ai,
    compact_git_show_for_ai,     compact_git_blame_for_ai,      compact_git_worktree_for_ai,
    compact_git_stash_list_for_ai, compact_git_grep_for_ai,     compact_git_help_for_ai,
    compress_reflog,             compress_log_graph,            compress_rebase_interactive,
};

TEST(GitCompactors, HundredThousandLineInputsStayLinear) {
    // A builder and not a finished text, so that the same mixture can be made in different sizes
    // through scale.
    const auto texts = [](testing_support::Scale scale) {
        std::string body;
        // Each round adds eight lines of different kinds, so 14286 rounds make 114288 lines.
        // Whatever pass a first line selects, it meets lines of its own kind in bulk and foreign
        // lines between them. The doubled braces in the format print as single ones.
        for (std::size_t i = 0; i < scale(14286); ++i) {
            body += fmt::format(
                "{:08x} HEAD@{{{}}}: commit: c\n| * {:07x} m\npick {:07x} m\n# c\nstash@{{{}}}: WIP x\n/srv/w/app-{} 1 [b]\n"
                "{:08x} (A 2024-01-15 10:00:00 +0100 {}) x\n   usage: [a]\n",
                i, i, i, i, i, i, i, i);
        }
        std::vector<testing_support::NamedText> rows;
        // The body is the same for all heads; only the first line differs, which decides the path
        // taken in the functions that read it.
        for (const char* head : {"git reflog\n", "git log --graph\n", "git rebase -i x\n", "git stash list\n",
                                 "git worktree list\n", "git blame a.c\n", "git help\n"}) {
            rows.emplace_back(head, head + body);
        }
        return rows;
    };
    testing_support::expect_each_text_handled_in_linear_time(texts, kAllCompactors);
}

TEST(GitCompactors, OutputIsValidUtf8ForAnyValidInput) {
    // The texts put multi-byte characters where the compactors cut: right after a shared worktree
    // path, around the graph column, inside a stash reference and at the start of a usage line.
    // The no-break space is white space of two bytes, so trimming a single byte would leave half a
    // character behind.
    const std::vector<std::string> texts = {
        "git worktree list\n/srv/\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC/a 1\n/srv/\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC/\xE2\x82\xAD 1\n",
        "git log --graph\n* \xC3\xA9\xC3\xA9 \xC3\xA9\n|\xC2\xA0* a b\n",
        "git stash list\nstash@{\xC3\xA9}:\xC2\xA0\xC3\xA9\n",
        "usage: \xC3\xA9\n\xC2\xA0[\xC3\xA9]\n \xC3\xA9  \xC3\xA9\n",
    };
    for (const std::string& text : texts) {
        // Only validity is checked, since most of these functions are not meant for the text they
        // get here. The inputs must themselves be valid UTF-8, because text that is handed back
        // unchanged would otherwise fail.
        for (const Compactor compact : kAllCompactors) EXPECT_TRUE(is_valid_utf8(compact(text))) << text;
    }
}

}  // namespace
}  // namespace brevora::vcs_git_plugin

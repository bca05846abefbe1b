// The code-hosting CLI modules: the first-line detectors, URL abbreviation, failure marking,
// and the compactors of gh, az, glab, bitbucket, gerrit and repo with their renderers, on the
// shipped route table and on an empty one, on their transcripts and on hostile input.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_hosting_plugin/az_output.hpp"
#include "plugins/vcs_hosting_plugin/bitbucket_output.hpp"
#include "plugins/vcs_hosting_plugin/gerrit_output.hpp"
#include "plugins/vcs_hosting_plugin/gh_output.hpp"
#include "plugins/vcs_hosting_plugin/gh_renderers.hpp"
#include "plugins/vcs_hosting_plugin/glab_output.hpp"
#include "plugins/vcs_hosting_plugin/hosting_detection.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"
#include "plugins/vcs_hosting_plugin/repo_output.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "core/utils/utf8.hpp"
#include "route_test_support.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::allocation_count;
using testing_support::fixture_files;
using testing_support::read_file_bytes;
using testing_support::run_on_threads;
using testing_support::ScopedRouteTable;
using Optional = std::optional<std::string>;

// The lines joined with "\n", without a final one.
std::string text_of(std::initializer_list<std::string_view> lines) {
    return join_texts(lines, "\n");
}

// Reserves the final size first, so building the long inputs of the growth and hostile tests costs
// one allocation for the text. Zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// ---- Detectors ---------------------------------------------------------------------------

using Detector = bool (*)(std::string_view) noexcept;
// The position in this array is the number that DetectorCase::detector refers to: 0 gh, 1 glab, 2
// az, 3 bitbucket, 4 repo, 5 gerrit. Moving an entry means renumbering kDetectorCases and the
// order table in DetectedByTheirCommandLine, because kModules lists gerrit before repo.
constexpr std::array<Detector, 6> kDetectors = {is_gh_log_block,        is_glab_log_block, is_az_log_block,
                                                is_bitbucket_log_block, is_repo_log_block, is_gerrit_log_block};

// One input with the single detector that must accept it. The other five must refuse the same
// text, so a row also tests that the programs are not mistaken for each other.
struct DetectorCase {
    std::string_view text;
    int detector;  // the one that answers true, or -1 for none
};

// The rows fix the rule: blank lines and leading white space are skipped, U+00A0, U+2028 and
// U+3000 included, then the lower-case program word must be followed by a space. Hence "gh \n" is
// accepted although no argument follows, while "gh", "gh\tpr list" and "ghx pr list" are refused.
// A byte order mark is not white space, and a command on the second line does not count when
// another text stands on the first.
constexpr DetectorCase kDetectorCases[] = {
    {"", -1},
    {"\n  \n\t\r\n", -1},
    {"gh pr list\n#12 a/b [OPEN] x alice", 0},
    {"\n\n   gh pr list", 0},
    {"\tgh pr list", 0},
    {"GH pr list", -1},
    {"Az repos list", -1},
    {"gh", -1},
    {"glab\n", -1},
    {"az\r\nrepos", -1},
    {"ghx pr list", -1},
    {"gh\tpr list", -1},
    {"gh \n", 0},
    {"git status\ngh pr list", -1},
    {"$ gh pr list", -1},
    {"\xEF\xBB\xBFgh pr list", -1},
    {"\u00A0gh pr list", 0},
    {"\u3000gh pr list", 0},
    {"\r\n \u2028\r\ngerrit query status:open", 5},
    {"glab mr list", 1},
    {"az repos list", 2},
    {"bitbucket pr list", 3},
    {"bitbucketx", -1},
    {"bitbucket", -1},
    {"repo sync -j 4", 4},
    {"gerrit push", 5},
    {"repository", -1},
};

TEST(HostingDetection, FirstNonBlankLineBeginsWithTheProgramWord) {
    for (const DetectorCase& c : kDetectorCases) {
        for (int i = 0; i < static_cast<int>(kDetectors.size()); ++i) {
            // Comparing with i == c.detector tests both directions at once: true for the named
            // detector, false for the rest. With -1 no index can be equal, so all six have to
            // answer false.
            EXPECT_EQ(kDetectors[static_cast<std::size_t>(i)](c.text), i == c.detector) << i << " on " << c.text;
        }
    }
}

TEST(HostingDetection, AllocatesNothing) {
    // Built before the counter is read, since this string itself allocates. At 65539 bytes it is
    // far too long for a small-string buffer, so a detector that copied the first line would show
    // up in the count.
    const std::string long_first_line = "gh " + std::string(1 << 16, 'x');
    const std::size_t before = allocation_count();
    // The hits are added up and tested after the loop, which keeps the test macros, which may
    // allocate, out of the measured stretch.
    int hits = 0;
    for (const DetectorCase& c : kDetectorCases) {
        for (const Detector detector : kDetectors) hits += detector(c.text) ? 1 : 0;
    }
    hits += is_gh_log_block(long_first_line) ? 1 : 0;
    EXPECT_EQ(allocation_count(), before);
    // Twelve rows of kDetectorCases name a detector, and the long line adds one more: 12 + 1 = 13.
    // A new row with a detector other than -1 raises this number.
    EXPECT_EQ(hits, 13);
}

// The router finds the detectors and the entries in its operations table.
TEST(HostingDetection, FillsTheRoutersOperations) {
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_gh_log_block("gh pr list"));
    EXPECT_TRUE(ops.is_glab_log_block("glab mr list"));
    EXPECT_TRUE(ops.is_az_log_block("az repos list"));
    EXPECT_TRUE(ops.is_bitbucket_log_block("bitbucket pr list"));
    EXPECT_TRUE(ops.is_repo_log_block("repo status"));
    EXPECT_TRUE(ops.is_gerrit_log_block("gerrit query x"));
    const std::string push = text_of({"gerrit push", "To ssh://review.example.com:29418/app", " * [new branch]      HEAD -> refs/for/main"});
    EXPECT_EQ(ops.compact_gerrit_log_for_ai(push), "gerrit push\n* [new branch]      HEAD->refs/for/main");
    EXPECT_EQ(ops.compact_gerrit_other_for_ai(push), ops.compact_gerrit_log_for_ai(push));
    const std::string sync = text_of({"repo sync", "project a/: HEAD is now at 1234567 x", "Syncing done."});
    // A sync transcript is passed to the entry named for status on purpose: the command echoed in
    // the text selects the renderer, not the entry that was called, so both entries give the same
    // record.
    EXPECT_EQ(ops.compact_repo_status_for_ai(sync), "repo sync\nPRJ:a @1234567 x");
    EXPECT_EQ(ops.compact_repo_other_for_ai(sync), "repo sync\nPRJ:a @1234567 x");
    for (const VcsTextOperation entry : {ops.compact_gh_log_for_ai, ops.compact_gh_other_for_ai, ops.compact_glab_log_for_ai,
                                         ops.compact_glab_other_for_ai, ops.compact_az_log_for_ai, ops.compact_az_other_for_ai,
                                         ops.compact_bitbucket_log_for_ai, ops.compact_bitbucket_other_for_ai}) {
        // The echo belongs to none of the tools, so each entry falls back to its generic filter.
        // The three blank lines matter: the "!" adds one byte and dropping the blank lines saves
        // three, so the result is shorter than the input. Without them the gh and glab entries,
        // which return the input when the result is longer, would hand back the text unmarked.
        EXPECT_EQ(entry(text_of({"some tool --with a long command line", "", "", "", "build failed on main"})),
                  "some tool --with a long command line\n!build failed on main");
    }
}

// ---- URL abbreviation ----------------------------------------------------------------------

TEST(HostingUrls, GhAndAzTables) {
    // The expected results of the two abbreviators stand side by side, because the gh one shortens
    // API and gist addresses that the az one leaves alone.
    struct Case {
        std::string_view text;
        std::string_view gh;
        std::string_view az;
    };
    const Case cases[] = {
        {"", "", ""},
        {"no address here", "no address here", "no address here"},
        {"Cloning https://github.com/owner/repo.git", "Cloning gh:owner/repo.git", "Cloning gh:owner/repo.git"},
        {"https://dev.azure.com/org/project/_git/repo", "az:org/project/_git/repo", "az:org/project/_git/repo"},
        {"https://api.github.com/repos/owner/repo/pulls/7", "api:owner/repo/pulls/7",
         "https://api.github.com/repos/owner/repo/pulls/7"},
        {"https://gist.github.com/octo/abc", "gist:octo/abc", "https://gist.github.com/octo/abc"},
        {"https://github.com/a and https://github.com/b", "gh:a and gh:b", "gh:a and gh:b"},
        {"(https://gitlab.com/g/p) x=https://bitbucket.org/t/r", "(gl:g/p) x=bb:t/r", "(gl:g/p) x=bb:t/r"},
        {"http://github.com/a HTTPS://GITHUB.COM/b https://github.com https://www.github.com/c",
         "http://github.com/a HTTPS://GITHUB.COM/b https://github.com https://www.github.com/c",
         "http://github.com/a HTTPS://GITHUB.COM/b https://github.com https://www.github.com/c"},
        {"https://api.github.com/users/octo", "https://api.github.com/users/octo", "https://api.github.com/users/octo"},
        {"https://github.com/o/r?tab=1#top", "gh:o/r?tab=1#top", "gh:o/r?tab=1#top"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(abbreviate_gh_url(c.text), c.gh) << c.text;
        EXPECT_EQ(abbreviate_az_url(c.text), c.az) << c.text;
    }
}

TEST(HostingUrls, GlabAndGerritTables) {
    // The glab table covers four hosts but not gists, so the last address comes through unchanged.
    EXPECT_EQ(abbreviate_glab_url("https://gitlab.com/g/p https://github.com/o/r https://dev.azure.com/a "
                                  "https://bitbucket.org/t https://gist.github.com/x"),
              "gl:g/p gh:o/r az:a bb:t https://gist.github.com/x");
    // The ssh address loses its host together with port 29418; the same host without the port is
    // left as it is.
    EXPECT_EQ(abbreviate_gerrit_url("https://gerrit.example.com/c/app/+/1 ssh://review.example.com:29418/app "
                                    "ssh://review.example.com/app https://bitbucket.org/t"),
              "gr:c/app/+/1 ssh:gr:app ssh://review.example.com/app bb:t");
}

// ---- Failure marking and shared line helpers -----------------------------------------------

TEST(HostingLines, FailureMarks) {
    // Both functions return the marked line, or nullopt when the line is no failure for them and
    // the caller has to decide what to do with it. In these rows keep_failure_line accepts all
    // that mark_failure_line accepts and some lines more.
    struct Case {
        std::string_view line;
        Optional marked;  // mark_failure_line
        Optional kept;    // keep_failure_line
    };
    // mark_failure_line takes "Error:" and "conflict" here but passes over "fatal:", "error"
    // without a colon, "Uncaught", "panic" and "exception", which keep_failure_line catches
    // whatever their case. Leading spaces go before the mark is set, and a line that already
    // begins with "!" does not get a second one.
    const Case cases[] = {
        {"Error: push rejected", "!Error: push rejected", "!Error: push rejected"},
        {"  merge CONFLICT in a", "!merge CONFLICT in a", "!merge CONFLICT in a"},
        {"!already failed", "!already failed", "!already failed"},
        {"fatal: Could not read from remote repository.", std::nullopt,
         "!fatal: Could not read from remote repository."},
        {"error without a colon", std::nullopt, "!error without a colon"},
        {"Uncaught TypeError", std::nullopt, "!Uncaught TypeError"},
        {"kernel PANIC", std::nullopt, "!kernel PANIC"},
        {"an Exception was thrown", std::nullopt, "!an Exception was thrown"},
        {"all fine", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mark_failure_line(c.line), c.marked) << c.line;
        EXPECT_EQ(keep_failure_line(c.line), c.kept) << c.line;
    }
}

TEST(HostingLines, CheckMarksAreRemovedOnlyWhole) {
    // The run of marks at the start is removed and the rest trimmed. A space ends the run, so in
    // the next check the second mark survives.
    EXPECT_EQ(strip_check_marks("\u2713\u2713 Done "), "Done");
    EXPECT_EQ(strip_check_marks("\u2713 \u2713 Done"), "\u2713 Done");
    // U+2713 is the bytes E2 9C 93, and U+2717 begins with the same two. Stripping by single bytes
    // rather than by whole marks would cut other characters apart and leave invalid UTF-8.
    EXPECT_EQ(strip_check_marks("\xE2\x9C Done"), "\xE2\x9C Done");  // the first two bytes of a check mark
    EXPECT_EQ(strip_check_marks("\u2713"), "");
}

TEST(HostingLines, ReviewerListsAndArrows) {
    // Each item between commas is cut at its "(" and trimmed, so votes disappear. Empty items keep
    // their comma, as "a,, b (" giving "a,,b" shows.
    EXPECT_EQ(compact_reviewer_list("dev1 (approved), dev2"), "dev1,dev2");
    EXPECT_EQ(compact_reviewer_list("a,, b ("), "a,,b");
    EXPECT_EQ(compact_reviewer_list(""), "");
    // Unlike compact_reviewer_list, join_trimmed_list keeps the text in parentheses, since there
    // it carries the votes. A final comma stays too, because the empty item behind it is joined
    // like the others.
    EXPECT_EQ(join_trimmed_list("alice (Code-Review+2), bob (Verified-1)"), "alice (Code-Review+2),bob (Verified-1)");
    EXPECT_EQ(join_trimmed_list(" a , b,"), "a,b,");
    EXPECT_EQ(join_branch_arrows("feat -> main -> x"), "feat->main->x");
}

// ---- gh ------------------------------------------------------------------------------------

TEST(GhOutput, LengthGate) {
    // "gh repo view\n\n" is 14 bytes, and 35 more make 49. Below 50 bytes the text is returned
    // untouched, blank line included; one byte more and the filter runs, which the missing blank
    // line in the second result proves.
    const std::string at_49 = "gh repo view\n\n" + std::string(35, 'x');
    ASSERT_EQ(at_49.size(), 49u);
    EXPECT_EQ(compact_gh_output(at_49), at_49);
    const std::string at_50 = at_49 + "x";
    EXPECT_EQ(compact_gh_output(at_50), "gh repo view\n" + std::string(36, 'x'));
}

// Pairs of near neighbours fix the limits of the filter. Three header words drop a line but "ID
// TITLE" stays; ten dashes are a rule but nine are text. A "key: value" line is read as a field
// before failure words are looked for, so "Error: merge conflict in README" becomes "error:merge
// conflict in README" without a "!", while "merge failed for branch x", which has no colon, is
// marked. The two lines with the same address leave a single URL entry.
TEST(GhOutput, GenericFilter) {
    const std::string text = text_of({
        "gh repo view octo/hello",
        "NAME  DESCRIPTION  UPDATED",
        "title author status",
        "ID TITLE",
        "----------",
        "---------",
        "Error: merge conflict in README",
        "merge failed for branch x",
        "URL: https://github.com/octo/hello",
        "html_url: https://github.com/octo/hello",
        "- Status: done",
        "Created issue: fatal error",
        "Created issue #5",
        "\u2713\u2717\u25CB",
        "\u2713 Logged in   as\tocto",
        "gh repo view again",
        "a\t\tb  c",
        "State: OPEN",
        "Title: Fix typo",
        "   ",
    });
    EXPECT_EQ(compact_gh_output(text), text_of({
                                           "gh repo view octo/hello",
                                           "ID TITLE",
                                           "---------",
                                           "error:merge conflict in README",
                                           "!merge failed for branch x",
                                           "URL:gh:octo/hello",
                                           "ST:done",
                                           "created issue:fatal error",
                                           "",
                                           "gh repo view again",
                                           "a b c",
                                           "ST:OPEN",
                                           "title:Fix typo",
                                       }));
}

TEST(GhOutput, FieldLines) {
    // Known keys get a short label, an unknown key is lower-cased, and a leading "- " is dropped.
    // Addresses in the value are shortened as well. A key without a value and a line without a
    // colon give nullopt, but an empty key with a value is still a field.
    const std::pair<std::string_view, Optional> cases[] = {
        {"State: OPEN", "ST:OPEN"},
        {"- Status: done", "ST:done"},
        {"Title: Fix typo", "title:Fix typo"},
        {"Merge Commit: abc", "MC:abc"},
        {"Web URL: https://gitlab.com/g/p", "URL:gl:g/p"},
        {"url: https://api.github.com/repos/o/r", "URL:api:o/r"},
        {"Current account: octo", "ACC:octo"},
        {"Assignees: a, b", "AS:a, b"},
        {"Name:", std::nullopt},
        {"no colon", std::nullopt},
        {": value", ":value"},
    };
    for (const auto& [line, field] : cases) EXPECT_EQ(compact_gh_field_line(line), field) << line;
}

// The first two arguments of the echoed command choose the renderer; with an empty route
// table nothing resolves and every text takes the generic filter.
TEST(GhOutput, Dispatch) {
    // One body for all commands, with a line that each kind of renderer treats in its own way: the
    // label line matters to create, the "#12" row to the lists, the state line to auth and the
    // generic filter. The output therefore shows which renderer ran.
    const std::string_view body = "Labeled as ui\n#12 a/b [OPEN] Fix typo alice\nState: OPEN\n";
    // What the generic filter leaves of the body. It begins with a newline so that it can be put
    // straight behind the command.
    const std::string generic_rest = "\n#12 a/b [OPEN] Fix typo alice\nST:OPEN";
    // "GH PR LIST" still selects the list renderer, but the line is not recognised as an echo and
    // is lost from the output. "gh api" resolves without a second argument, whereas "gh pr" does
    // not and falls back to the generic filter.
    const std::pair<std::string_view, std::string> cases[] = {
        {"gh pr list", "gh pr list\n#12 ST:OPEN OW:@alice Fix typo"},
        {"GH PR LIST", "#12 ST:OPEN OW:@alice Fix typo"},
        {"gh issue list --limit 3", "gh issue list --limit 3\n#12 ST:OPEN OW:@alice Fix typo"},
        {"gh pr create --fill", "gh pr create --fill\nLB:ui"},
        {"gh api repos/x", "gh api repos/x"},
        {"gh api", "gh api"},
        {"gh auth status", "gh auth status\nST:OPEN"},
        {"gh pr", "gh pr" + generic_rest},
        {"gh repo list", "gh repo list" + generic_rest},
        {"gh --help", "gh --help" + generic_rest},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(compact_gh_output(std::string(command) + "\n" + std::string(body)), expected) << command;
    }
    // The route table is empty from here to the end of the scope, so the loop that expects
    // renderers has to stand above this line.
    const ScopedRouteTable empty;
    for (const auto& [command, expected] : cases) {
        if (command == "GH PR LIST") continue;  // three capital words: a table header
        EXPECT_EQ(compact_gh_output(std::string(command) + "\n" + std::string(body)), std::string(command) + generic_rest)
            << command;
    }
    // The capital command is dropped as a header, so the newline that joined it to generic_rest
    // has to go as well.
    EXPECT_EQ(compact_gh_output("GH PR LIST\n" + std::string(body)), generic_rest.substr(1));
}

TEST(GhOutput, GuardKeepsTheInputWhenTheResultIsLonger) {
    // The input is 13 + 10 * 9 = 103 bytes. Each of the ten lines gains a "!", and without the
    // final newline the result is 112 bytes, more than the input. compact_gh_output returns it all
    // the same; the two entries compare the lengths and give back the input byte for byte.
    const std::string text = "gh repo view\n" + repeated("a failed\n", 10);
    EXPECT_GT(compact_gh_output(text).size(), text.size() - 1);
    EXPECT_EQ(compact_gh_log_for_ai(text), text);
    EXPECT_EQ(compact_gh_other_for_ai(text), text);
}

TEST(GhRenderers, ListRows) {
    // A row is read from both ends: the number first, then at the end an optional date and before
    // it the owner; a word with a slash after the number is the repository and is dropped. What is
    // left is the title, which may be empty and then leaves a trailing space. In "#12 Fix [OPEN]
    // typo alice" the state is taken from the middle and the title keeps its brackets. No brackets
    // give "ST:?", empty ones "ST:". Without "#", or with three words, there is no row.
    const std::pair<std::string_view, Optional> cases[] = {
        {"#12 owner/repo [OPEN] Fix typo alice 2024-05-01", "#12 ST:OPEN OW:@alice CR:2024-05-01 Fix typo"},
        {"#12 Fix typo alice", "#12 ST:? OW:@alice Fix typo"},
        {"#12 Fix [OPEN] typo alice", "#12 ST:OPEN OW:@alice Fix [OPEN] typo"},
        {"#7 a/b [OPEN] bob", "#7 ST:OPEN OW:@bob "},
        {"#7 a/b c 2024-01-01", "#7 ST:? OW:@c CR:2024-01-01 "},
        {"#7 a/b [] c d", "#7 ST: OW:@d c"},
        {"#12 Fix alice", std::nullopt},
        {"12 Fix typo alice", std::nullopt},
    };
    for (const auto& [line, row] : cases) EXPECT_EQ(parse_gh_list_row(line), row) << line;
}

TEST(GhRenderers, TableLayoutRowsStayAsTheyAre) {
    // A table row has cells split by a tab or by at least two spaces, and its first cell is a
    // number with or without "#". A single cell, "#" without digits and "1a" all fail, and so does
    // the "Showing 3 of 3" line, whose first cell is no number.
    const std::pair<std::string_view, bool> rows[] = {
        {"12\tFix typo\tfix-typo\tOPEN\t2024-05-01T10:00:00Z", true},  // gh writing to a pipe
        {"#12  Fix typo   alice:fix-typo  about 2 days ago", true},      // gh writing to a terminal
        {"7\tOPEN\tCrash\tbug\t2024-05-01T10:00:00Z", true},
        {"#12 owner/repo [OPEN] Fix typo alice 2024-05-01", false},    // read by parse_gh_list_row
        {"Showing 3 of 3  open pull requests", false},
        {"12", false},
        {"#\tx", false},
        {"1a\tb", false},
    };
    for (const auto& [line, row] : rows) EXPECT_EQ(is_gh_table_row(line), row) << line;
    // Kept whole: no owner is read from the last words of a column row.
    EXPECT_EQ(compact_gh_pr_list(text_of({"gh pr list", "#12  Fix typo   alice:fix-typo  about 2 days ago",
                                          "12\tFix typo\tfix-typo\tOPEN\t2024-05-01T10:00:00Z",
                                          "#16 Fix the build carol"})),
              text_of({"gh pr list", "#12  Fix typo   alice:fix-typo  about 2 days ago",
                       "12\tFix typo\tfix-typo\tOPEN\t2024-05-01T10:00:00Z", "#16 ST:? OW:@carol Fix the build"}));
}

TEST(GhRenderers, FailedCallsNeverLookLikeEmptyResults) {
    // Several of these messages hold none of the usual failure words, so the general helpers would
    // let them drop and a failed call would read like an empty list. A status counts as a failure
    // only when it has exactly three digits in these rows: 401, 404 and 502 are kept, while "HTTP
    // 200", "HTTP 4040" and "HTTP 40" are not.
    const std::pair<std::string_view, Optional> lines[] = {
        {"To get started with GitHub CLI, please run:  gh auth login",
         "!To get started with GitHub CLI, please run:  gh auth login"},
        {"You are not logged into any GitHub hosts. Run gh auth login to authenticate.",
         "!You are not logged into any GitHub hosts. Run gh auth login to authenticate."},
        {"Post \"https://x/api/graphql\": dial tcp 127.0.0.1:9: connect: connection refused",
         "!Post \"https://x/api/graphql\": dial tcp 127.0.0.1:9: connect: connection refused"},
        {"Could not resolve host: github.com", "!Could not resolve host: github.com"},
        {"HTTP 404: Not Found (https://api.github.com/repos/o/r)", "!HTTP 404: Not Found (https://api.github.com/repos/o/r)"},
        {"gh: Bad gateway (HTTP 502)", "!gh: Bad gateway (HTTP 502)"},
        {"error connecting to api.github.com", "!error connecting to api.github.com"},
        {"HTTP 200 OK", std::nullopt},
        {"HTTP 4040 x", std::nullopt},
        {"HTTP 40", std::nullopt},
        {"Showing 3 of 3 open pull requests", std::nullopt},
    };
    for (const auto& [line, kept] : lines) EXPECT_EQ(keep_gh_failure_line(line), kept) << line;
    // Every renderer keeps such a line after the echoed command.
    for (std::string_view command : {"gh pr list", "gh issue list", "gh pr create", "gh issue create", "gh pr merge 4",
                                     "gh run list", "gh run view 7", "gh api user", "gh auth status"}) {
        // The search begins with "\n!", so the mark must open a line of its own below the echo. A
        // renderer that joined the message to another line would fail here.
        const std::string out = compact_gh_output(std::string(command) + "\nHTTP 401: Bad credentials (https://api.github.com)\n");
        EXPECT_NE(out.find("\n!HTTP 401: Bad credentials"), std::string::npos) << command << ": " << out;
    }
}

TEST(GhRenderers, ListsKeepFailuresInPlace) {
    const std::string text = text_of({"gh pr list", "Showing 2 of 2", "#1 a/b [OPEN] One x", "error: page 2 failed to load",
                                      "#2 a/b [OPEN] Two y", "Done"});
    // The failure stays between the two rows it came between, so a reader can tell which page of
    // the listing is missing. The "Showing" and "Done" lines go.
    EXPECT_EQ(compact_gh_pr_list(text),
              "gh pr list\n#1 ST:OPEN OW:@x One\n!error: page 2 failed to load\n#2 ST:OPEN OW:@y Two");
}

TEST(GhRenderers, Merge) {
    const std::string text = text_of({
        "gh pr merge 42",
        "\u2713 Merged pull request #42 (Fix typo)",
        "Merged pull request https://github.com/o/r/pull/42/",
        "\u2713 Deleted branch fix-typo",
        "X Pull request #43 is not mergeable: merge conflict",
        "GraphQL: Head branch was modified (mergePullRequest) failed",
        "Anything else",
    });
    // A merged line is reduced by extract_gh_reference, so a number with its title and a bare
    // address both give "MRG:#42". Deleted branches become "D:". Lines that report neither a
    // result nor a failure are dropped.
    EXPECT_EQ(compact_gh_pr_merge(text), text_of({
                                             "gh pr merge 42",
                                             "MRG:#42 (Fix typo)",
                                             "MRG:#42",
                                             "D:fix-typo",
                                             "!X Pull request #43 is not mergeable: merge conflict",
                                             "!GraphQL: Head branch was modified (mergePullRequest) failed",
                                         }));
    // gh's failure mark keeps a report that names no failure word; its hints go.
    const std::string blocked = text_of({
        "gh pr merge 12 --squash",
        "X Pull request #12 is not mergeable: the base branch policy prohibits the merge.",
        "To have the pull request merged after all the requirements have been met, add the `--auto` flag.",
        "Xavier approved it",
    });
    // The failure mark is "X" followed by a space. "Xavier approved it" begins with the same
    // letter and is dropped like other prose.
    EXPECT_EQ(compact_gh_output(blocked),
              "gh pr merge 12 --squash\n!X Pull request #12 is not mergeable: the base branch policy prohibits the merge.");
}

TEST(GhRenderers, References) {
    // The text from the last "#" on is the reference, so of "o/r#1 and o/r#2" the second wins and
    // words behind the number stay. Without "#", an address gives its last path segment, with
    // trailing slashes ignored. A text with neither comes back whole.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Merged pull request #42 (Fix)", "#42 (Fix)"},
        {"Merged pull request o/r#1 and o/r#2", "#2"},
        {"see https://github.com/o/r/pull/42///", "#42"},
        {"http", "#http"},
        {"plain text", "plain text"},
    };
    for (const auto& [text, reference] : cases) EXPECT_EQ(extract_gh_reference(text), reference) << text;
}

TEST(GhRenderers, Create) {
    // Labels are collected while the lines are read and written once at the end, trimmed and
    // joined by commas, so "LB:ui,docs" follows a failure line that came after both. The warning
    // is not a failure and goes.
    EXPECT_EQ(compact_gh_pr_create(text_of({"gh pr create", "Labeled as ui", "\u2713 Created pull request #9",
                                            "Labeled as  docs ", "Warning: 1 uncommitted change", "pull request create failed"})),
              "gh pr create\nA:#9\n!pull request create failed\nLB:ui,docs");
    EXPECT_EQ(compact_gh_pr_create("gh pr create\nCreated pull request https://github.com/o/r/pull/9"), "gh pr create\nA:#9");
    EXPECT_EQ(compact_gh_issue_create("gh issue create\nCreated issue o/r#7\nLabeled as bug"), "gh issue create\nA:#7\nLB:bug");
}

TEST(GhRenderers, RunList) {
    const std::string text = text_of({
        "gh run list",
        "status: completed",
        "jobs: 3",
        "commit: abc123",
        "duration: 1m2s",
        "run failed to start",
        "no colon here",
        "event:",
        "",
        "Status: queued",
        "Workflow: CI",
    });
    // Fields gather into one line joined by spaces until something closes the record. Here the
    // failure line does: the first four fields are written before it, and the two after it start a
    // new record. A key without a value and a line without a colon leave nothing.
    EXPECT_EQ(compact_gh_run_list(text), text_of({
                                             "gh run list",
                                             "ST:completed jobs:3 CM:abc123 DUR:1m2s",
                                             "!run failed to start",
                                             "ST:queued WF:CI",
                                         }));
}

// The rows of gh's run table stay in both of its layouts, its header goes; a row is never read
// as a "key: value" field, whatever colons its title or time stamp hold.
TEST(GhRenderers, RunListTables) {
    // The header holds no data and is dropped, but the rows below it keep their column spacing,
    // because their cells can no longer be told apart once the spaces are collapsed.
    const std::string_view header = "STATUS  TITLE                     WORKFLOW  BRANCH  EVENT  ID          ELAPSED  AGE";
    const std::string_view terminal_rows[] = {
        "\u2713       fix: handle empty input   CI        main    push   7012345678  1m2s     about 2 hours ago",
        "X       Retry uploads             CI        retry   push   7012345600  48s      about 3 hours ago",
    };
    // The first row has "fix: handle empty input" as its title and colons in its time stamp; the
    // second has an empty cell after "in_progress". Both must come out unchanged, tabs included,
    // so the table test has to run before the field test.
    const std::string_view piped_rows[] = {
        "completed\tfailure\tfix: handle empty input\tCI\tmain\tpush\t7012345678\t1m2s\t2024-05-01T08:02:11Z",
        "in_progress\t\tBump\tRelease\tmain\tpush\t7012345699\t12s\t2024-05-01T09:59:03Z",
    };
    const std::string_view failure = "HTTP 502: Bad gateway (https://api.github.com/graphql)";
    EXPECT_EQ(compact_gh_output(text_of({"gh run list", header, terminal_rows[0], terminal_rows[1]})),
              text_of({"gh run list", terminal_rows[0], terminal_rows[1]}));
    EXPECT_EQ(compact_gh_output(text_of({"gh run list", piped_rows[0], piped_rows[1], failure})),
              text_of({"gh run list", piped_rows[0], piped_rows[1], "!HTTP 502: Bad gateway (https://api.github.com/graphql)"}));
    // Fewer than five cells is no row: "key: value" lines with a wide value stay fields.
    EXPECT_EQ(compact_gh_run_list(text_of({"gh run list", "workflow: CI  nightly", "a\tb: c"})),
              "gh run list\nWF:CI  nightly a\tb:c");
}

TEST(GhRenderers, RunView) {
    const std::string text = text_of({
        "gh run view 7",
        "status: completed",
        "\tbuild failed in 2s",
        "  \u2713 lint in 20s",
        "commit: abc",
        "duration: 1m",
        "",
        "jobs: 2",
        "  gh run view 7 --log",
        "X 2 tests failed",
    });
    // The output has a fixed order whatever the order of the input: command lines, then one line
    // with all fields, then the failures. That is why "gh run view 7 --log" moves above the
    // fields. The labels are not those of compact_gh_run_list: here jobs becomes "JB:" and commit
    // keeps its name, there it is the other way round.
    EXPECT_EQ(compact_gh_run_view(text), text_of({
                                             "gh run view 7",
                                             "gh run view 7 --log",
                                             "ST:completed commit:abc duration:1m JB:2",
                                             "!build failed in 2s",
                                             "!X 2 tests failed",
                                         }));
    // gh's failure mark keeps a failed job, step or annotation that names no failure word; a
    // line behind the mark is no field, colon or not.
    const std::string marked = text_of({
        "gh run view 7012",
        "X main CI \u00b7 7012",
        "JOBS",
        "\u2713 lint in 20s (ID 31)",
        "X test in 45s (ID 32)",
        "  \u2713 Set up job",
        "  X Run pytest",
        "ANNOTATIONS",
        "X Process completed with exit code 1.",
        "X test: .github#32",
        "Xavier: reviewer",
    });
    // "X test: .github#32" holds a colon, so the mark must be tested before the line is tried as a
    // field. "Xavier: reviewer" has no space behind the X and stays a field, with its key in lower
    // case. Passed steps and the section titles go.
    EXPECT_EQ(compact_gh_run_view(marked), text_of({
                                               "gh run view 7012",
                                               "xavier:reviewer",
                                               "!X main CI \u00b7 7012",
                                               "!X test in 45s (ID 32)",
                                               "!X Run pytest",
                                               "!X Process completed with exit code 1.",
                                               "!X test: .github#32",
                                           }));
}

TEST(GhRenderers, Api) {
    // The first line is always kept as the echo, even when it is empty as here, so the result
    // begins with a newline. Of the body the known keys are picked line by line; an empty
    // description still shows as "DESC:".
    EXPECT_EQ(compact_gh_api(text_of({"", "{", "\"name\": \"hello\",", "\"full_name\": \"octo/hello\",",
                                      "\"description\": \"\",", "\"html_url\": \"https://github.com/octo/hello\"", "}"})),
              "\nNM:hello FN:octo/hello DESC: URL:gh:octo/hello");
    // "login" is not among the keys that are picked, so nothing but the command is left. In the
    // next check the JSON on one line leaves nothing either, but the error line below it survives.
    EXPECT_EQ(compact_gh_api("gh api user\n{\n\"login\": \"octo\"\n}"), "gh api user");
    EXPECT_EQ(compact_gh_api("gh api x\n{\"message\": \"Not Found\", \"status\": \"404\"}\nerror: HTTP 404"),
              "gh api x\n!error: HTTP 404");
}

TEST(GhRenderers, JsonFields) {
    struct Case {
        std::string_view body;
        std::string_view key;
        std::optional<std::string_view> value;
    };
    // The key is looked up with its quotes, so "name" is not found inside "full_name". Numbers and
    // booleans are returned as written, without quotes, and extra colons are skipped. An empty
    // string is a value, different from nullopt, which stands for a key that is absent, has
    // nothing behind its colon, or whose string never closes. The enclosing braces are not needed.
    const Case cases[] = {
        {R"({"full_name": "o/r", "name": "r"})", "name", "r"},
        {R"({"full_name": "o/r"})", "name", std::nullopt},
        {R"({"id": 42, "x": 1})", "id", "42"},
        {R"({"id":: 42})", "id", "42"},
        {R"({"private": false})", "private", "false"},
        {R"({"id": })", "id", std::nullopt},
        {R"({"id": ,})", "id", std::nullopt},
        {R"({"description": ""})", "description", ""},
        {R"({"name": "unclosed)", "name", std::nullopt},
        {R"({"name": "a\"b"})", "name", "a\\"},
        {R"({"name")", "name", std::nullopt},
        {R"("id": 7)", "id", "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(extract_gh_json_field(c.body, c.key), c.value) << c.body;
    EXPECT_EQ(extract_az_json_field(R"({"id": 7})", "id"), "7");
}

TEST(GhRenderers, Auth) {
    const std::string text = text_of({
        "gh auth status",
        "github.com",
        "  \u2713 Logged in to the host as octo (keyring)",
        "  \u2713 Logged in to github.com account @octo)",
        "  - Current account: octo",
        "  - Current account:",
        "  X Failed to log in to ghe.io",
        "gh auth: extra",
    });
    // The two login lines leave a single owner entry, without "@" doubled and without the closing
    // parenthesis. Here an account line with no value still gives "ACC:", although
    // compact_gh_field_line returns nullopt for a key such as "Name:" with nothing behind it.
    EXPECT_EQ(compact_gh_auth(text), text_of({
                                         "gh auth status",
                                         "OW:@octo",
                                         "ACC:octo",
                                         "ACC:",
                                         "!X Failed to log in to ghe.io",
                                         "gh auth:extra",
                                     }));
}

// ---- az ------------------------------------------------------------------------------------

TEST(AzOutput, GateAfterEscapeRemoval) {
    // The text is 60 bytes long with its three colour codes and 45 without them. The codes are
    // removed wherever they stand, at the start, in the middle and at the end, and the rest comes
    // back as it was.
    const std::string text = "\x1b[31maz repos list\x1b[32m " + std::string(31, 'x') + "\x1b[33m";
    ASSERT_EQ(text.size(), 60u);
    EXPECT_EQ(compact_az_output(text), "az repos list " + std::string(31, 'x'));
    EXPECT_EQ(compact_az_output(""), "");
}

TEST(AzOutput, GenericFilter) {
    const std::string text = text_of({
        "az pipelines list --output yaml",
        "[",
        "{",
        "Error: push rejected",
        "defaultBranch: main",
        "webUrl: https://github.com/o/r",
        "RemoteUrl: https://dev.azure.com/org/p/_git/r",
        "Name: CI",
        "  \"name\": \"x\",",
        "\u2713\u2713",
        "\u2713 Repository created: x",
        "REPOSITORY DELETED",
        "key:",
        "az second",
        "plain",
        "}",
    });
    // Here a line with "Error:" is marked before it can be read as a field, the reverse of the gh
    // filter. Known keys are matched whatever their case and give "BR:", "URL:" or "REPO:". A
    // quoted JSON key is not one of them: that line only loses the space behind its colon. Lines
    // of a lone bracket and the created and deleted reports are dropped.
    EXPECT_EQ(compact_az_output(text), text_of({
                                           "az pipelines list --output yaml",
                                           "!Error: push rejected",
                                           "BR:main",
                                           "URL:gh:o/r",
                                           "URL:az:org/p/_git/r",
                                           "REPO:CI",
                                           "\"name\":\"x\",",
                                           "",
                                           "key:",
                                           "az second",
                                           "plain",
                                       }));
}

TEST(AzOutput, Dispatch) {
    const std::string_view body = "\n\u2713 Repository deleted: 1234\nRepository created: myrepo\n";
    // Each renderer rewrites its own report, "D:" for delete and "A:" for create, and leaves the
    // other's line without its check mark. So one body tells the two apart. "az repos" and "az
    // pipelines delete" resolve to no renderer, and the generic filter drops both reports.
    const std::pair<std::string_view, std::string> cases[] = {
        {"az repos delete --id 1234", "az repos delete --id 1234\nD:1234\nRepository created: myrepo"},
        {"az repos create --name x", "az repos create --name x\nRepository deleted: 1234\nA:myrepo"},
        {"az repos", "az repos"},
        {"az pipelines delete", "az pipelines delete"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(compact_az_output(std::string(command) + std::string(body)), expected) << command;
    }
    // With no routes even a full delete command takes the generic filter, which leaves the echo
    // alone.
    const ScopedRouteTable empty;
    EXPECT_EQ(compact_az_output("az repos delete --id 1234" + std::string(body)), "az repos delete --id 1234");
}

TEST(AzOutput, Create) {
    const std::string text = text_of({
        "az repos create --name myrepo",
        "\u2713 Repository created: https://dev.azure.com/org/proj/_git/myrepo",
        "Repository created: https://example.com/x",
        "Repository created: see http://h/_git/a/_git/b",
        "Repository created: myrepo",
        "\u2713",
        "ERROR: name taken",
    });
    EXPECT_EQ(compact_az_repos_create(text), text_of({
                                                 "az repos create --name myrepo",
                                                 "A:myrepo URL:az:org/proj/_git/myrepo",
                                                 "A:https://example.com/x URL:https://example.com/x",
                                                 "A:b URL:http://h/_git/a/_git/b",
                                                 "A:myrepo",
                                                 "",
                                                 "ERROR: name taken",
                                             }));
}

TEST(AzOutput, Delete) {
    // The identifier is trimmed, other lines lose their check mark, and the lone mark at the end
    // leaves an empty line, hence the final newline in the result.
    EXPECT_EQ(compact_az_repos_delete("az repos delete --id 1\n\u2713 Repository deleted: 1234 \n\u2713 Done\n\u2713"),
              "az repos delete --id 1\nD:1234\nDone\n");
}

TEST(AzOutput, ListSummarisesTheFirstRepository) {
    const std::string text = text_of({
        "az repos list",
        "[",
        "  {",
        "    \"defaultBranch\": \"refs/heads/main\",",
        "    \"id\": \"r1\",",
        "    \"name\": \"hello\",",
        "    \"project\": {",
        "      \"links\": {\"name\": \"inner\"},",
        "      \"name\": \"proj\"",
        "    }",
        "  },",
        "  {\"id\": \"r2\", \"name\": \"world\", \"project\": {\"name\": \"other\"}}",
        "]",
        "WARNING: request failed for page 2",
    });
    // One record is written for the first repository; the second object in the array adds nothing.
    // The project name is the first "name" inside the project object, which here lies in the
    // nested links, and the repository name is the first one outside that object. The warning goes
    // on a line of its own because it names a failure.
    EXPECT_EQ(compact_az_repos_list(text),
              "az repos list\nPRJ:inner REPO:hello ID:r1 BR:refs/heads/main\n!WARNING: request failed for page 2");
    // The empty first line takes the place of the echo, so the real command on the second line is
    // dropped. "project" is a plain string here, not an object, and gives no "PRJ:".
    EXPECT_EQ(compact_az_repos_list("\naz repos list\n{\"project\": \"p\", \"name\": \"n\"}"), "\nREPO:n");
    EXPECT_EQ(compact_az_repos_list("az repos list\n[\n]"), "az repos list");
}

TEST(AzOutput, ProjectObjectEndsAtItsOwnBrace) {
    // The braces are counted, so the inner "}" does not end the project. If it did, the rest of
    // the object would be searched for the repository's name.
    EXPECT_EQ(compact_az_repos_list("x\n{\"project\": {\"x\": {\"a\": 1}}, \"name\": \"repo\"}"), "x\nREPO:repo");
    // The only "name" lies inside the project. The repository has none of its own to show, so the
    // same value appears in both places.
    EXPECT_EQ(compact_az_repos_list("x\n{\"project\"::  {\"name\": \"p\"}}"), "x\nPRJ:p REPO:p");
    // Never closed: only the "{" is the object.
    EXPECT_EQ(compact_az_repos_list("x\n\"project\": {\"name\": \"p\""), "x\nREPO:p");
}

TEST(AzOutput, ShowKeyValue) {
    const std::string text = text_of({
        "az repos show --repository hello",
        "defaultBranch: refs/heads/main",
        "name: hello",
        "remoteUrl: https://dev.azure.com/org/proj/_git/hello",
        "syncStatus:",
        "hello-project",
        "ERROR: rate limit, retry failed",
    });
    // Failures come first and all fields follow on one line, in input order. An empty value keeps
    // its label, as "SS:" shows, and "hello-project", which has no colon, is taken as the project.
    EXPECT_EQ(compact_az_repos_show(text), text_of({
                                               "az repos show --repository hello",
                                               "!ERROR: rate limit, retry failed",
                                               "BR:refs/heads/main URL:az:org/proj/_git/hello SS: PRJ:hello-project",
                                           }));
}

// JSON, az's default output, gives the listing's record and the remote URL.
TEST(AzOutput, ShowJson) {
    const std::string text = text_of({
        "az repos show --repository hello",
        "",
        "{",
        "  \"defaultBranch\": \"refs/heads/main\",",
        "  \"id\": \"r1\",",
        "  \"name\": \"hello\",",
        "  \"project\": {\"id\": \"p1\", \"name\": \"proj\"},",
        "  \"remoteUrl\": \"https://dev.azure.com/org/proj/_git/hello\"",
        "},",
    });
    // The fields follow the order of the record, not of the input: the project stands first
    // although it comes after the branch in the JSON. The comma behind the closing brace must not
    // matter.
    EXPECT_EQ(compact_az_repos_show(text),
              "az repos show --repository hello\nPRJ:proj REPO:hello ID:r1 BR:refs/heads/main URL:az:org/proj/_git/hello");
    EXPECT_EQ(compact_az_repos_show("az repos show\n{\"remoteUrl\": \"https://gitlab.com/g/p\"}"),
              "az repos show\nURL:gl:g/p");
    EXPECT_EQ(compact_az_repos_show("az repos show\n{}"), "az repos show");
}

TEST(AzOutput, ManyUnclosedBracesStayLinear) {
    // One project object is opened and then nothing but open braces follow. Starting a new search
    // for the closing brace at each of them would take time that grows with the square of their
    // number.
    const auto text = [](std::size_t braces) {
        return "az repos list\n{\"project\": " + std::string(braces, '{') + "\n\"name\": \"n\"";
    };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, text, [](const std::string& unclosed) {
        // The result is checked inside the timed call as well, so a fast but wrong answer cannot
        // pass. The object never closes, so there is no project, and the name on the next line is
        // the repository's.
        EXPECT_EQ(compact_az_output(unclosed), "az repos list\nREPO:n");
    }));
}

// ---- glab ----------------------------------------------------------------------------------

TEST(GlabOutput, GateAndGuard) {
    // As in the gh test, 14 + 35 = 49 bytes pass through untouched, and the fiftieth byte turns
    // the filter on, which removes the blank line.
    const std::string at_49 = "glab ci view\n\n" + std::string(35, 'x');
    ASSERT_EQ(at_49.size(), 49u);
    EXPECT_EQ(compact_glab_output(at_49), at_49);
    EXPECT_EQ(compact_glab_output(at_49 + "x"), "glab ci view\n" + std::string(36, 'x'));
    EXPECT_EQ(compact_glab_output(""), "");
    EXPECT_EQ(compact_glab_log_for_ai(std::string(60, '\n')), "");
    // The only change is the "!", so the result is one byte longer than the input.
    // compact_glab_output returns it, while the entry prefers the shorter text and gives back the
    // original without a mark.
    const std::string marked = "glab ci status --live --branch main\nthe build failed on main";
    EXPECT_EQ(compact_glab_output(marked), "glab ci status --live --branch main\n!the build failed on main");
    EXPECT_EQ(compact_glab_other_for_ai(marked), marked);
}

TEST(GlabOutput, GenericFilter) {
    const std::string text = text_of({
        "glab ci status",
        "Error: push rejected",
        "!already marked failed",
        "fatal: x",
        "Labels: backend",
        "Labels: build error",
        "http://gitlab.example/x",
        "URL: https://gitlab.com/g",
        "\u2713\u2713",
        "\u2713 Created merge request !4",
        "ID TITLE STATE",
        "=====-----",
        "glab ci status again",
    });
    // "Labels:" is metadata and goes, but "Labels: build error" names a failure and stays, though
    // unmarked. Only the line with "Error:" gets a new "!"; "fatal: x" is kept without one. Lines
    // with an address, the header, the rule and the created report are dropped.
    EXPECT_EQ(compact_glab_output(text), text_of({
                                             "glab ci status",
                                             "!Error: push rejected",
                                             "!already marked failed",
                                             "fatal: x",
                                             "Labels: build error",
                                             "",
                                             "glab ci status again",
                                         }));
}

// A command in capitals still selects the listing renderer, whose own echo test then fails:
// the line, three capital words, is dropped as a table header.
TEST(GlabOutput, DispatchFollowsTheResolvedWords) {
    const std::string body = "\n!42 Fix build [opened] dev1\nother line here";
    EXPECT_EQ(compact_glab_output("GLAB MR LIST" + body), "!42 ST:opened OW:@dev1 Fix build\nother line here");
    EXPECT_EQ(compact_glab_output("glab mr list" + body), "glab mr list\n!42 ST:opened OW:@dev1 Fix build\nother line here");
    // Without a third word no renderer is found, so the row is left as it was. The table with no
    // routes below gives the same for the full command.
    EXPECT_EQ(compact_glab_output("glab mr" + body), "glab mr\n!42 Fix build [opened] dev1\nother line here");
    const ScopedRouteTable empty;
    EXPECT_EQ(compact_glab_output("glab mr list" + body), "glab mr list\n!42 Fix build [opened] dev1\nother line here");
}

TEST(GlabOutput, MergeRequestRows) {
    // The state is the text in the first pair of brackets, or "?" without one. The title ends
    // where the brackets begin, so "[ci]" is lost, unless nothing stands before them: then the
    // bracketed words themselves serve as the title. The owner is the last word, or the one before
    // a date, and the date moves to the end. "!42 two" has too few words and a row without "!" is
    // none; both stay unchanged.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"!42 Fix build [opened] dev1", "!42 ST:opened OW:@dev1 Fix build"},
        {"!42 Fix build dev1", "!42 ST:? OW:@dev1 Fix build"},
        {"!42 Fix build [opened] [ci] dev1 2024-01-31", "!42 ST:opened OW:@dev1 Fix build 2024-01-31"},
        {"!42 [opened] [ci] dev1", "!42 ST:opened OW:@dev1 [opened] [ci]"},
        {"!1 alice 2024-01-31", "!1 ST:? OW:@alice  2024-01-31"},
        {"! [] x", "! ST: OW:@x []"},
        {"!42 two", "!42 two"},
        {"42 Fix build dev1", "42 Fix build dev1"},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(compact_glab_mr_list("glab mr list\n" + std::string(row)), "glab mr list\n" + std::string(expected)) << row;
    }
}

TEST(GlabOutput, IssueRows) {
    // The columns are read from the right: state, author, assignee, label, and what remains behind
    // the number is the title. In the first row that gives open, dev1, dev2, bug and "Crash on
    // start". An assignee equal to the author is left out, and "-" stands for an empty column. The
    // number must fit 32 bits: 4294967295 is accepted and 4294967296 leaves the row as it was.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"7 Crash on start bug dev2 dev1 open", "#7 ST:open OW:@dev1 Crash on start LB:bug AS:@dev2"},
        {"7 bug dev1 dev1 open", "#7 ST:open OW:@dev1  LB:bug"},
        {"+7 - - dev3 open", "#+7 ST:open OW:@dev3 "},
        {"4294967295 t - - a s", "#4294967295 ST:s OW:@a t"},
        {"4294967296 t - - a s", "4294967296 t - - a s"},
        {"7 a b c", "7 a b c"},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(compact_glab_issue_list("glab issue list\n" + std::string(row)), "glab issue list\n" + std::string(expected))
            << row;
    }
}

TEST(GlabOutput, Views) {
    const std::string mr = text_of({
        "glab mr view 42",
        "!42 Fix build",
        "!wip",
        "status: opened",
        "author: build bot <bot>",
        "reviewers: dev1 (approved), dev2",
        "labels: ci",
        "Pipeline error on main",
        "Description:",
        "First line.",
        "status: inside",
        "Steps to reproduce:",
        "hidden step",
        "Expected: it crashes with an error",
        "web url: https://gitlab.com/g/p/-/merge_requests/42",
        "-----------",
    });
    // The description runs from its heading to the next one, so "status: inside" is prose there
    // and does not overwrite the state, and "hidden step" is dropped. Lines with a failure word go
    // into the description wherever they stand, even "Expected:", which is otherwise a heading.
    // The address is read after the description has ended. "!wip" has no number and cannot replace
    // "!42".
    EXPECT_EQ(compact_glab_mr_view(mr),
              text_of({"glab mr view 42", "!42 ST:opened OW:@build bot RV:dev1,dev2 URL:gl:g/p/-/merge_requests/42",
                       "DESC: Pipeline error on main First line. status: inside Expected: it crashes with an error"}));
    const std::string issue = text_of({"glab issue view 7", "!42 linked", "assignee: dev2", "source: a -> b", "title: x"});
    EXPECT_EQ(compact_glab_issue_view(issue), "glab issue view 7\n!42 AS:@dev2 BR:a->b");
    // A reference counts only at the start of a line. Here "!9" is the value of a field and stays
    // in it.
    EXPECT_EQ(compact_glab_issue_view("glab issue view 7\nstatus: !9"), "glab issue view 7\nST:!9");
}

TEST(GlabOutput, Create) {
    // Both wordings of the created report, with and without a colon, come down to "A:" and the
    // reference with its title. Address lines go, the lone check mark leaves an empty line, and
    // other text is kept.
    EXPECT_EQ(compact_glab_mr_create(text_of({"glab mr create", "Creating merge request for a into b", "\u2713",
                                              "\u2713 Merge request created: !42 Fix", "Created merge request !43",
                                              "URL: x", "https://gitlab.com/g/p", "other"})),
              "glab mr create\n\nA:!42 Fix\nA:!43\nother");
    EXPECT_EQ(compact_glab_issue_create(text_of({"glab issue create", "Created issue: #12 Title", "Created issue #13",
                                                 "http://x", "\u2713"})),
              "glab issue create\nA:#12 Title\nA:#13\n");
}

TEST(GlabOutput, LineTests) {
    EXPECT_TRUE(is_glab_failure_word_line("an Exception here"));
    EXPECT_FALSE(is_glab_failure_word_line("all good"));
    EXPECT_TRUE(is_glab_metadata_line("Milestone: v1"));
    // A failure word overrides the other tests: such a line is neither metadata nor, as "Expected:
    // no panic" shows below, a heading, and so is not dropped as one.
    EXPECT_FALSE(is_glab_metadata_line("Labels: build error"));
    // Assignee is refused here because it is a field with a label of its own, "AS:"; as metadata
    // it would be thrown away.
    EXPECT_FALSE(is_glab_metadata_line("Assignee: x"));
    EXPECT_TRUE(is_glab_section_heading("Steps to reproduce:"));
    EXPECT_TRUE(is_glab_section_heading("ACTUAL: x"));
    EXPECT_FALSE(is_glab_section_heading("Changes: more"));
    EXPECT_FALSE(is_glab_section_heading("Expected: no panic"));
    EXPECT_TRUE(is_glab_table_header_line("ID TITLE STATE"));
    EXPECT_TRUE(is_glab_table_header_line("Title Author Status"));
    EXPECT_TRUE(is_glab_table_header_line("title title title"));
    EXPECT_FALSE(is_glab_table_header_line("ID Title Author State"));
    EXPECT_FALSE(is_glab_table_header_line("TITLE AUTHOR"));
    EXPECT_EQ(parse_glab_mr_reference("!42 Fix"), "!42");
    // The digits are checked as a 32-bit number, but the reference is returned as written, so the
    // sign and the zeros stay. "!" alone, letters and 4294967296 give nullopt.
    EXPECT_EQ(parse_glab_mr_reference("!+007"), "!+007");
    EXPECT_EQ(parse_glab_mr_reference("!wip"), std::nullopt);
    EXPECT_EQ(parse_glab_mr_reference("!"), std::nullopt);
    EXPECT_EQ(parse_glab_mr_reference("!4294967296"), std::nullopt);
    EXPECT_EQ(parse_glab_mr_reference(""), std::nullopt);
}

TEST(GlabOutput, FieldLines) {
    // Authors and assignees get an "@", and the part in angle brackets behind an author is cut
    // off. Reviewers lose their votes and branches the spaces around the arrow. An unknown key, a
    // key without a value and a line without a colon give nullopt.
    const std::pair<std::string_view, Optional> cases[] = {
        {"status: opened", "ST:opened"},
        {"Author: build bot <bot>", "OW:@build bot"},
        {"source: feat -> main", "BR:feat->main"},
        {"Web URL: https://github.com/o/r", "URL:gh:o/r"},
        {"assignee: dev", "AS:@dev"},
        {"reviewers: dev1 (approved), dev2", "RV:dev1,dev2"},
        {"title: x", std::nullopt},
        {"status:", std::nullopt},
        {"status", std::nullopt},
    };
    for (const auto& [line, field] : cases) EXPECT_EQ(compact_glab_field_line(line), field) << line;
}

// ---- Bitbucket -----------------------------------------------------------------------------

TEST(BitbucketOutput, GateAfterEscapeRemovalAndNoGuard) {
    // Without its escape codes this text is 17 + 1 + 20 = 38 bytes, too short to be compacted, yet
    // the codes still have to go, the erase code at the end as well as the bold ones.
    const std::string short_text = "\x1b[1mbitbucket pr list\x1b[0m\n" + std::string(20, 'x') + "\x1b[2K";
    EXPECT_EQ(compact_bitbucket_output(short_text), "bitbucket pr list\n" + std::string(20, 'x'));
    EXPECT_EQ(compact_bitbucket_output(""), "");
    const std::string text = "bitbucket repo list --workspace team\nbuild failed on main";
    // The text must reach the length at which the filter starts; otherwise the checks below would
    // compare an untouched input.
    ASSERT_GE(text.size(), 50u);
    EXPECT_EQ(compact_bitbucket_log_for_ai(text), "bitbucket repo list --workspace team\n!build failed on main");
    // The mark makes the result one byte longer than the input and it is returned all the same.
    // This differs from the gh and glab entries, which would give back the original.
    EXPECT_EQ(compact_bitbucket_other_for_ai(text).size(), text.size() + 1);
}

TEST(BitbucketOutput, GenericFilter) {
    const std::string text = text_of({
        "bitbucket pipeline view 99",
        "Pull Request #12 merged",
        "Error: merge rejected",
        "fatal: x",
        "ID TITLE AUTHOR STATE",
        "ID Title Author State",
        "----------",
        "Description: x",
        "URL: https://bitbucket.org/t",
        "https://bitbucket.org/t",
        "!conflict here",
        "bitbucket pipeline view 99",
    });
    // The header is dropped only in capitals; the same words in mixed case stay. An existing "!"
    // is not doubled, "fatal: x" stays unmarked, and the repeated command line is kept.
    EXPECT_EQ(compact_bitbucket_output(text), text_of({
                                                  "bitbucket pipeline view 99",
                                                  "!Error: merge rejected",
                                                  "fatal: x",
                                                  "ID Title Author State",
                                                  "!conflict here",
                                                  "bitbucket pipeline view 99",
                                              }));
    const ScopedRouteTable empty;
    EXPECT_EQ(compact_bitbucket_output("bitbucket pr list\n| 12 Fix login dev1 OPEN\n----------"),
              "bitbucket pr list\n| 12 Fix login dev1 OPEN");
}

TEST(BitbucketOutput, PullRequestRows) {
    // The last state word of the row counts, in any case, and is written in capitals: in "Fix open
    // bug dev1 Merged" that is "Merged", and "open" remains part of the title. The word before the
    // state is the author, and what follows the state is dropped. Without a number in the second
    // place, a known state or enough words before it, the row is left alone.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"| 12 Fix login dev1 OPEN", "#12 ST:OPEN OW:@dev1 Fix login"},
        {"| 12 Fix login dev1 open", "#12 ST:OPEN OW:@dev1 Fix login"},
        {"| 12 Fix open bug dev1 Merged 2024-01-31", "#12 ST:MERGED OW:@dev1 Fix open bug"},
        {"x 12 dev1 OPEN later", "x 12 dev1 OPEN later"},
        {"x 12 OPEN dev1 later", "x 12 OPEN dev1 later"},
        {"x twelve Fix dev1 OPEN", "x twelve Fix dev1 OPEN"},
        {"x 12 Fix dev1 done", "x 12 Fix dev1 done"},
    };
    for (const auto& [row, expected] : cases) {
        EXPECT_EQ(compact_bitbucket_pr_list("bitbucket pr list\n" + std::string(row) + "\nbitbucket pr list"),
                  "bitbucket pr list\n" + std::string(expected) + "\nbitbucket pr list")
            << row;
    }
}

TEST(BitbucketOutput, IssueRows) {
    const std::string text = text_of({
        "bitbucket issue list",
        "ID TITLE STATE ASSIGNEE PRIORITY",
        "7 Crash on start OPEN dev2 major",
        "8 resolved dev3 minor",
        "9 Slow done dev3 minor",
        "bitbucket issue list --page 2",
    });
    // The word behind the state is the assignee and the last one the priority. The second row has
    // no title, which leaves two spaces before "PRI:". "done" is not a known state, so that row
    // stays as it was. A repeated command line is dropped here, although compact_bitbucket_pr_list
    // keeps it.
    EXPECT_EQ(compact_bitbucket_issue_list(text), text_of({
                                                      "bitbucket issue list",
                                                      "#7 ST:OPEN OW:@dev2 Crash on start PRI:major",
                                                      "#8 ST:RESOLVED OW:@dev3  PRI:minor",
                                                      "9 Slow done dev3 minor",
                                                  }));
}

TEST(BitbucketOutput, PullRequestView) {
    const std::string text = text_of({
        "bitbucket pr view 12",
        "Pull request #12: Fix login",
        "State: open",
        "Reviewers: dev2 (approved), dev3",
        "Participants: a",
        "Description:",
        "First.",
        "",
        "Reviewers: inside (x)",
        "Created: now",
        "reviewers:",
        "after the description",
        "Merge failed: conflict",
        "Source: a -> b",
        "bitbucket pr view 12 --web",
    });
    // The parts have a fixed order: command lines, fields, description, failures. The blank line
    // inside the description adds an empty piece, hence the two spaces after "First.", and
    // "Reviewers: inside (x)" keeps its parentheses because it is prose there. "Created:" ends the
    // description, so the text after it is dropped while the source branch further down is still
    // read as a field.
    EXPECT_EQ(compact_bitbucket_pr_view(text), text_of({
                                                   "bitbucket pr view 12",
                                                   "bitbucket pr view 12 --web",
                                                   "ST:OPEN RV:dev2,dev3 BR:a->b",
                                                   "DESC: First.  Reviewers: inside (x)",
                                                   "!Merge failed: conflict",
                                               }));
}

TEST(BitbucketOutput, PullRequestCreate) {
    const std::string text = text_of({
        "bitbucket pr create",
        "Source: feat -> main",
        "\u2713 Created PR #5",
        "URL: https://bitbucket.org/t/r/pull-requests/5",
        "Pushing the branch...",
        "error: could not add reviewers",
        "bitbucket pr create --draft",
    });
    // The branch pair is labelled "SRC:" here, not "BR:" as in the view. The address and the
    // progress line go, and the error is marked in the place where it stood.
    EXPECT_EQ(compact_bitbucket_pr_create(text), text_of({
                                                     "bitbucket pr create",
                                                     "SRC:feat->main",
                                                     "Created PR #5",
                                                     "!error: could not add reviewers",
                                                     "bitbucket pr create --draft",
                                                 }));
}

// ---- Gerrit --------------------------------------------------------------------------------

TEST(GerritOutput, GateAfterEscapeRemoval) {
    // Too short to be compacted, so "remote: x" stays although such lines are progress noise in
    // longer texts. The colour codes are removed nevertheless.
    const std::string text = "\x1b[32mgerrit push\x1b[0m\nremote: x";
    EXPECT_EQ(compact_gerrit_log_for_ai(text), "gerrit push\nremote: x");
    EXPECT_EQ(compact_gerrit_other_for_ai(""), "");
}

TEST(GerritOutput, GenericPass) {
    const std::string text = text_of({
        "gerrit version --verbose",
        "gerrit ls-projects",
        "remote: Processing changes: refs: 1, done",
        "remote: error: you are not allowed to upload merges",
        "COUNTING OBJECTS: 3, done.",
        std::string(36, 'w') + "...",
        std::string(37, 'w') + "...",
        "https://github.com/octo/hello failed",
        "URL: https://gerrit.example.com/c/1",
        "!already rejected",
        "ERROR: x",
        "error without colon",
        "fatal: not marked",
        "git push origin HEAD",
    });
    // Further "gerrit" and "git" lines behind the first are dropped. A line ending in "..." is
    // progress when it is short: 36 + 3 = 39 bytes go, 37 + 3 = 40 stay. A line with a web address
    // gets "URL:" and no failure mark, even when it holds "failed". "remote:" lines are noise
    // unless they name a failure.
    EXPECT_EQ(compact_gerrit_log_for_ai(text), text_of({
                                                   "gerrit version --verbose",
                                                   "!remote: error: you are not allowed to upload merges",
                                                   std::string(37, 'w') + "...",
                                                   "URL:gh:octo/hello failed",
                                                   "URL:URL: gr:c/1",
                                                   "!already rejected",
                                                   "!ERROR: x",
                                                   "error without colon",
                                                   "fatal: not marked",
                                               }));
}

TEST(GerritOutput, NoiseLines) {
    // A failure word beats the progress prefix, so "remote: hook FAILED" and "remote:fatal" are no
    // noise while "remote: Resolving deltas" is. The prefixes are exact enough to tell "diff:"
    // from "diff" and "Transmitting" from "transmitted".
    const std::pair<std::string_view, bool> cases[] = {
        {"remote: Resolving deltas", true},
        {"remote: hook FAILED", false},
        {"remote: conflict in a", false},
        {"remote:fatal", false},
        {"Remote: rejected", false},
        {"Writing objects: 100%", true},
        {"Labels are now set", true},
        {"diff:", true},
        {"diff", false},
        {"Transmitting", true},
        {"transmitted", false},
    };
    for (const auto& [line, noise] : cases) EXPECT_EQ(is_gerrit_noise_line(line), noise) << line;
}

TEST(GerritOutput, Dispatch) {
    // Each line of the body belongs to one renderer: the first to checkout, the vote to review,
    // the change with its owner to query, the arrow and the count to push. What is left over shows
    // which one ran.
    const std::string_view body = "\nSwitched to branch 'x'\nCode-Review (+2)\nchange 12\nowner: a\n a -> b\nPushed 1";
    // "git push" takes the push renderer too. "gerrit QUERY x" finds its renderer but loses its
    // echo, since that test minds the case. Review and checkout write their result behind the
    // command on the same line, the others below it.
    const std::pair<std::string_view, std::string> cases[] = {
        {"gerrit push", "gerrit push\na->b\nPushed 1"},
        {"git push", "git push\na->b\nPushed 1"},
        {"gerrit query x", "gerrit query x\nCHG @12 OW:a"},
        {"gerrit QUERY x", "CHG @12 OW:a"},
        {"gerrit review 1,2", "gerrit review 1,2: CR@+2"},
        {"gerrit checkout x", "gerrit checkout x: *x"},
        {"gerrit ls", "gerrit ls\nSwitched to branch 'x'\nCode-Review (+2)\nchange 12\nowner: a\na -> b\nPushed 1"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(compact_gerrit_log_for_ai(std::string(command) + std::string(body)), expected) << command;
    }
    const ScopedRouteTable empty;
    EXPECT_EQ(compact_gerrit_log_for_ai("gerrit checkout x" + std::string(body)),
              "gerrit checkout x\nSwitched to branch 'x'\nCode-Review (+2)\nchange 12\nowner: a\na -> b\nPushed 1");
}

TEST(GerritOutput, Push) {
    const std::string text = text_of({
        "gerrit push",
        "Push to ssh://review.example.com:29418/app",
        "remote: Processing changes: done",
        "https://gerrit.example.com/c/app/+/1 Fix",
        " refs/heads/main -> refs/heads/main",
        " refs/changes/12/1212/3 -> refs/changes/12/1212/3",
        " HEAD -> refs/for/main",
        " a -> b -> c",
        "Pushed 1 change",
        "To ssh://review.example.com:29418/app",
        "Pushed 2 changes",
        "git push origin HEAD",
        "fatal: Could not read from remote repository.",
    });
    // Refs are gathered into one line. Equal sides shrink to the short name, so "refs/heads/main
    // -> refs/heads/main" gives "main" and the change ref "@12/1212/3"; different sides keep the
    // arrow. A line with two arrows is no ref pair and is dropped. Of the "Pushed" lines the last
    // one wins, and failures come at the end.
    EXPECT_EQ(compact_gerrit_push(text), text_of({
                                             "gerrit push",
                                             "git push origin HEAD",
                                             "main, @12/1212/3, HEAD->refs/for/main",
                                             "Pushed 2 changes",
                                             "!fatal: Could not read from remote repository.",
                                         }));
}

TEST(GerritOutput, ManyArrowsOnOneLine) {
    // One line holds all the arrows. Looking through the rest of the line again for each arrow
    // would make the time grow with the square of their number. With more than one arrow there is
    // no ref pair, so the echo is all that remains.
    const auto text = [](std::size_t arrows) { return "gerrit push\n" + repeated("a -> ", arrows) + "b"; };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, text, [](const std::string& line) {
        EXPECT_EQ(compact_gerrit_log_for_ai(line), "gerrit push");
    }));
}

TEST(GerritOutput, Changes) {
    const std::string text = text_of({
        "gerrit query status:open",
        "project: early",
        "change I1",
        "  id: I1",
        "  Owner: Ada",
        "  reviewers: a , b,",
        "  RV: x, y",
        "  rv: x, y",
        "  Subject: Fix: the build",
        "  owner:",
        "  : nothing",
        "connection failed",
        "change I2",
        "  topic: t",
        "gerrit query again",
        "rowCount: 2",
    });
    // Fields collect behind their "CHG" until the next change or a failure closes the record; a
    // field before the first change gets a line of its own. The value starts behind the first
    // colon, so "Fix: the build" stays whole. "reviewers" and "RV" are joined as lists, but "rv"
    // is an unknown key and keeps its spaces. Empty keys and empty values are skipped. The row
    // count ends up in the last record because nothing closes it before.
    EXPECT_EQ(compact_gerrit_changes(text), text_of({
                                                "gerrit query status:open",
                                                "PRJ:early",
                                                "CHG @I1 ID:I1 OW:Ada RV:a,b, RV:x,y rv:x, y SJ:Fix: the build",
                                                "!connection failed",
                                                "CHG @I2 TP:t rowCount:2",
                                            }));
}

// Code-Review is shortened to CR and Verified to V; other names stay. The vote runs from the first
// "(" to the last ")", so "(ok) (done)" gives "ok) (done".
TEST(GerritOutput, Labels) {
    EXPECT_EQ(compact_gerrit_labels("gerrit review 1\nCode-Review (+2)\nVerified (-1)\nQA (ok) (done)"),
              "gerrit review 1: CR@+2, V@-1, QA@ok) (done");
    EXPECT_EQ(compact_gerrit_labels("x\nCode-Review-Extra (+1)\nreversed ) then ("), "CR-Extra@+1, reversed ) then@");
    // The later command line replaces the earlier one, and with no labels it stands without a
    // colon.
    EXPECT_EQ(compact_gerrit_labels("gerrit review 1\ngerrit review 2"), "gerrit review 2");
    EXPECT_EQ(compact_gerrit_labels("nothing here"), "");
    EXPECT_EQ(compact_gerrit_labels("fatal: change not found"), "!fatal: change not found");
    // The failure goes on its own line behind the labels, although it came before them in the
    // input.
    EXPECT_EQ(compact_gerrit_labels("gerrit review 1\nerror: not permitted\nVerified(+1)"),
              "gerrit review 1: V@+1\n!error: not permitted");
}

TEST(GerritOutput, AheadBehind) {
    // The status is added only to a known branch: without a "Switched to branch" line just the
    // echo is left, and without an echo nothing. A later line that quotes no name does not clear
    // the branch already found, as the row with 'g' shows. "diverged" matches none of the three
    // states. A failure is reported even without a command line.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"gerrit checkout f\nSwitched to branch 'f'\nYour branch is up to date with 'origin/f'.", "gerrit checkout f: *f (up-to-date)"},
        {"gerrit checkout f\nSwitched to branch \"f\"\nYour branch is ahead of 'origin/f' by 1 commit.", "gerrit checkout f: *f (ahead)"},
        {"gerrit checkout f\nSwitched to branch '[f]'\nYour branch is behind 'origin/f'", "gerrit checkout f: *[f] (behind)"},
        {"gerrit checkout f\nYour branch is ahead", "gerrit checkout f"},
        {"gerrit checkout f\nSwitched to branch\nSwitched to branch 'g'\nSwitched to branch", "gerrit checkout f: *g"},
        {"Switched to branch 'f'\nYour branch is up to date", ""},
        {"gerrit checkout f\nYour branch is diverged", "gerrit checkout f"},
        {"error: pathspec 'f' did not match", "!error: pathspec 'f' did not match"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(compact_gerrit_ahead_behind(text), expected) << text;
}

TEST(GerritOutput, ExtractQuoted) {
    // The text between the first and the last quote is taken, so "'a' and 'b'" gives "a' and 'b".
    // An empty pair of quotes is passed over and the search goes on behind it. Brackets around the
    // whole name are accepted, a "]" in its middle is not, and an unclosed quote gives nullopt.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"'a' and 'b'", "a' and 'b"},
        {"Switched to branch \"feature\"", "feature"},
        {"Switched to branch '[x]'", "[x]"},
        {"'a]b'", std::nullopt},
        {"\"\" then 'x'", "x"},
        {"no quotes", std::nullopt},
        {"'unclosed", std::nullopt},
    };
    for (const auto& [line, quoted] : cases) EXPECT_EQ(extract_quoted(line), quoted) << line;
}

// The first use of the branch pattern from eight threads at once builds it once.
TEST(GerritConcurrency, FirstUseOfTheBranchPatternFromEightThreads) {
    // One slot for each thread, so the threads write without a lock. Each uses a branch name of
    // its own, which would expose a result mixed up between threads.
    std::array<std::string, 8> results;
    run_on_threads(8, [&](int t) {
        const std::string branch = "b" + std::to_string(t);
        results[static_cast<std::size_t>(t)] =
            compact_gerrit_ahead_behind("gerrit checkout " + branch + "\nSwitched to branch '" + branch + "'");
    });
    for (std::size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], "gerrit checkout b" + std::to_string(t) + ": *b" + std::to_string(t));
    }
}

// ---- repo ----------------------------------------------------------------------------------

TEST(RepoOutput, GateKeepsEscapes) {
    // The escape codes stay in a short repo text, unlike in the az, bitbucket and gerrit modules,
    // which remove them first.
    const std::string text = "repo diff\n\x1b[1mdiff --git a/x b/x\x1b[m";
    ASSERT_LT(text.size(), 50u);
    EXPECT_EQ(compact_repo_output(text), text);
}

TEST(RepoOutput, GenericPass) {
    const std::string text = text_of({
        "repo forall -c git log",
        "Downloading 3 projects",
        "Syncing done.",
        "SYNCING DONE.",
        "syncing done. twice",
        "Listing projects ...",
        "repo: warning: old version",
        "https://android.example.com/x",
        "diff --git a/src/x.c b/src/x.c",
        "diff --git a/only",
        "index 1..2",
        "--- a/src/x.c",
        "+++ b/src/x.c",
        "@@ -1,2 +1,3 @@ int main()",
        "+",
        "+ added  ",
        "-removed",
        " context",
        "build failed",
        "+++ outside a hunk",
        "+added error: not marked",
        "@@ @@",
        "@@nohunk",
        "repo forall again",
    });
    // The completion line goes in any case of letters, but not with text behind it. A diff header
    // needs both paths to become "D:". In the hunk the sign is pulled up to its text and trailing
    // spaces go. "build failed" has no diff sign, so it is read as ordinary output and marked, and
    // "+++" behind it is again a file header to drop. An added line with "error:" is content, not
    // a failure, and gets no mark.
    EXPECT_EQ(compact_repo_output(text), text_of({
                                             "repo forall -c git log",
                                             "syncing done. twice",
                                             "D:src/x.c",
                                             "diff --git a/only",
                                             "@@-1,2->+1,3@@",
                                             "+",
                                             "+added",
                                             "-removed",
                                             "context",
                                             "!build failed",
                                             "+added error: not marked",
                                             "@@ @@",
                                             "@@nohunk",
                                             "repo forall again",
                                         }));
}

// Inside a hunk nothing is dropped: removed and added lines that begin with "--" or "++" keep
// their sign, and context lines stay context.
TEST(RepoOutput, HunkContentIsKept) {
    const std::string text = text_of({
        "repo diff",
        "project db/",
        "diff --git a/s.sql b/s.sql",
        "@@ -1,3 +1,3 @@",
        " -- accounts",
        "--- keep in step",
        "+++ counter",
        "-index 1..2",
        "+https://example.com",
        " Downloading data",
        "\\ No newline at end of file",
        "",
        " - item",
        "project tools/",
        "index 3..4",
        "--- a/t",
    });
    // The same kinds of lines are treated in two ways. Inside the hunk "--- keep in step", "-index
    // 1..2" and " Downloading data" are file content and stay; after "project tools/" has ended
    // the hunk, "index 3..4" and "--- a/t" are headers and go. Context lines lose their leading
    // space, and the blank line is left out.
    EXPECT_EQ(compact_repo_output(text), text_of({
                                             "repo diff",
                                             "project db/",
                                             "D:s.sql",
                                             "@@-1,3->+1,3@@",
                                             "-- accounts",
                                             "--- keep in step",
                                             "+++ counter",
                                             "-index 1..2",
                                             "+https://example.com",
                                             "Downloading data",
                                             "\\ No newline at end of file",
                                             "- item",
                                             "project tools/",
                                         }));
}

TEST(RepoOutput, HunkHeaders) {
    // The words between the first and the last "@@" are joined by "->", and what follows the last
    // "@@" is dropped. A missing closing mark is added. "@@ @@" with a single space has no room
    // for ranges between the marks and stays as it is.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"@@ -1 +1 @@ tail", "@@-1->+1@@"},
        {"@@ -1 +1", "@@-1->+1@@"},
        {"@@  @@", "@@@@"},
        {"@@ @@", "@@ @@"},
        {"@@ -1 @@ x @@", "@@-1->@@->x@@"},
    };
    for (const auto& [line, expected] : cases) {
        // The long command is there for the length gate: with its newline it takes 49 bytes, so
        // even the shortest header, at 5 bytes, gives a text of 54 that is really compacted.
        EXPECT_EQ(compact_repo_output("repo diff --project-with-a-much-longer-name-here\n" + std::string(line)),
                  "repo diff --project-with-a-much-longer-name-here\n" + std::string(expected))
            << line;
    }
}

TEST(RepoOutput, Sync) {
    const std::string text = text_of({
        "repo sync -j 4",
        "Downloading objects",
        "Syncing: 100%",
        "Syncing done.",
        "project a//: HEAD is now at 1a2b3c4 First",
        "project b: HEAD is now at  5d6e7f8 ",
        "project c moved",
        "build error: x",
        "repo sync again",
        "REPO SYNC",
    });
    // The slashes behind the path go and the commit is trimmed before the "@". Lines with no other
    // rule are kept, the one with "error:" without a mark. A repeated "repo sync" is dropped, but
    // in capitals it is not recognised as an echo and stays.
    EXPECT_EQ(compact_repo_output(text), text_of({
                                             "repo sync -j 4",
                                             "PRJ:a @1a2b3c4 First",
                                             "PRJ:b @5d6e7f8",
                                             "project c moved",
                                             "build error: x",
                                             "REPO SYNC",
                                         }));
    // A command in capitals still selects the sync renderer and also stays in the output, unlike
    // with gh, where such a line is lost.
    EXPECT_EQ(compact_repo_output("REPO SYNC\nproject a/: HEAD is now at 1 x\nanother line here"),
              "REPO SYNC\nPRJ:a @1 x\nanother line here");
    // With no routes the project line is left as it was, and just the progress line is filtered
    // out.
    const ScopedRouteTable empty;
    EXPECT_EQ(compact_repo_output("repo sync\nproject a/: HEAD is now at 1 x\nSyncing: 2 of 2 projects"),
              "repo sync\nproject a/: HEAD is now at 1 x");
}

TEST(RepoOutput, Status) {
    const std::string text = text_of({
        "repo status",
        "project a/             branch fix (ahead 1))",
        "project b/             branch main",
        "project c/ no branch",
        "project d/             branch x (y) z",
        " - Modified: a.c",
        "- -\tAdded:   b.c",
        " - Deleted: c.c",
        " - Renamed: d.c",
        "-x kept",
        "repo status",
    });
    // The column spacing between path and branch disappears, and "no branch" lines stay whole.
    // Added, modified and deleted files get one letter whatever mix of dashes and tabs stands
    // before them; renamed ones are dropped. "-x kept" has no such word and stays. The repeated
    // command goes.
    EXPECT_EQ(compact_repo_status(text), text_of({
                                             "repo status",
                                             "PRJ:a BR:fix (ahead 1)",
                                             "PRJ:b BR:main",
                                             "project c/ no branch",
                                             "PRJ:d BR:x (y) z)",
                                             "M:a.c",
                                             "A:b.c",
                                             "D:c.c",
                                             "-x kept",
                                         }));
}

TEST(RepoOutput, Upload) {
    const std::string text = text_of({
        "repo upload",
        " * [new reference]   HEAD -> refs/for/main",
        "Upload project: /",
        "To ssh://review.example.com:29418/app",
        " * [new reference]   HEAD -> refs/for/main  ",
        "Upload project: tools//",
        "x HEAD -> refs/for/a HEAD -> refs/for/b",
        "2 projects uploaded.",
        "repo upload again",
    });
    // The ref line takes the name of the project announced last. The first one comes before any
    // project and is only trimmed; the project "/" has nothing left once its slashes are removed,
    // hence "PRJ::". Of two pushes on one line the first is reported. A second "repo upload" line
    // stays, unlike in sync and status.
    EXPECT_EQ(compact_repo_upload(text), text_of({
                                             "repo upload",
                                             "* [new reference]   HEAD -> refs/for/main",
                                             "PRJ:: HEAD -> refs/for/main",
                                             "PRJ:tools: HEAD -> refs/for/a",
                                             "repo upload again",
                                         }));
}

// ---- Every module ---------------------------------------------------------------------------

using Entry = std::string (*)(std::string_view);

// The tool name doubles as the name of its directory under vcs/ where the transcripts lie, so it
// has to match that directory exactly.
struct Module {
    std::string_view tool;
    Entry entry;
};

constexpr std::array<Module, 6> kModules = {{
    {"gh", compact_gh_other_for_ai},
    {"glab", compact_glab_other_for_ai},
    {"az", compact_az_other_for_ai},
    {"bitbucket", compact_bitbucket_other_for_ai},
    {"gerrit", compact_gerrit_other_for_ai},
    {"repo", compact_repo_other_for_ai},
}};

// Each transcript under tests/data/vcs/<tool>/ with a reviewed result beside it.
TEST(HostingTranscripts, CompactAsReviewed) {
    int checked = 0;
    for (const Module& module : kModules) {
        for (const auto& file : fixture_files("vcs/" + std::string(module.tool))) {
            if (file.extension() != ".txt") continue;
            std::filesystem::path expected = file;
            expected.replace_extension(".expected");
            // A transcript without its reviewed result ends the test with a failure rather than
            // being skipped, so a new one cannot be added unnoticed.
            ASSERT_TRUE(std::filesystem::exists(expected)) << expected;
            // Both sides are raw bytes, so line ends and a final newline count in the comparison.
            EXPECT_EQ(module.entry(read_file_bytes(file)), read_file_bytes(expected)) << file;
            ++checked;
        }
    }
    // Without this the test would pass when the directories are empty or not found, having
    // compared nothing.
    EXPECT_GT(checked, 0);
}

TEST(HostingTranscripts, DetectedByTheirCommandLine) {
    for (const Module& module : kModules) {
        // The index comes from the distance between addresses, which works because the loop binds
        // a reference to the array element. With a copy the address would lie outside kModules.
        const std::size_t index = static_cast<std::size_t>(&module - kModules.data());
        // Maps a position in kModules to one in kDetectors. The first four agree; gerrit is module
        // 4 but detector 5, and repo is module 5 but detector 4.
        const std::array<int, 6> order = {0, 1, 2, 3, 5, 4};  // detectors list repo before gerrit
        for (const auto& file : fixture_files("vcs/" + std::string(module.tool))) {
            if (file.extension() != ".txt") continue;
            EXPECT_TRUE(kDetectors[static_cast<std::size_t>(order[index])](read_file_bytes(file))) << file;
        }
    }
}

// Hostile input: never a crash, a hang or a broken character.
TEST(HostingModules, HostileInput) {
    // Ten mebibytes on a single line with the failure word and a three-byte character at the very
    // end, so a scan has to reach the end and a cut by bytes would split the mark.
    const std::string ten_mb_line = std::string(10 << 20, 'a') + " error: \u2713";
    // Each text aims at one parser: reversed and unbalanced parentheses, hunk headers made of
    // markers alone, JSON strings and braces that never close, escape codes cut off at the end, a
    // check mark missing its last byte, and reports with nothing behind the colon.
    const std::string inputs[] = {
        "gh pr list\n" + ten_mb_line,
        "gerrit review 1\nA ) B ( C\nx)(y\n" + repeated("(", 1000) + ")",
        "repo diff\n@@@@ @@\n@@\n@@ \n @@\n@@ @@ @@\n" + repeated("@@ ", 1000),
        "az repos show\n{\"name\": \"unclosed\n\"id\": \"x\n" + repeated("{", 1000),
        "gh api x\n{\"name\": \"unclosed\n\"id\":",
        "glab mr list\n" + repeated("! ", 1000) + "\nbitbucket x\n\x1b[",
        "bitbucket pr view\nDescription:\n\n\n\x1b",
        "gh pr merge 1\n\xE2\x9C Merged pull request #1\n\xE2\x9C\x93",
        "az repos create\nRepository created:\nRepository created: http://",
    };
    for (const std::string& input : inputs) {
        // Every input goes through every module, so each text also meets the generic filters of
        // the tools it was not written for.
        for (const Module& module : kModules) {
            const std::string out = module.entry(input);
            // Labels and "!" marks can make a text longer than its input, so the limit leaves half
            // as much again, plus 64 bytes for very short inputs: 100 bytes may become at most
            // 214.
            EXPECT_LE(out.size(), input.size() + input.size() / 2 + 64) << module.tool;
            // Only valid input can promise valid output. The text with the cut check mark is
            // broken from the start, so for that one just the length and a normal return are
            // tested.
            if (is_valid_utf8(input)) EXPECT_TRUE(is_valid_utf8(out)) << module.tool;
        }
    }
}

}  // namespace
}  // namespace brevora

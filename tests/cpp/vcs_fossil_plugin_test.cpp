// The Fossil module: its parser objects, block tests, sub-command rules and entries, on tables
// of cases and on real transcripts (tests/data/vcs/fossil).

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linear_growth.hpp"
#include "plugins/vcs_fossil_plugin/fossil_commands.hpp"
#include "plugins/vcs_fossil_plugin/fossil_line_rules.hpp"
#include "plugins/vcs_fossil_plugin/fossil_parsers.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"
#include "route_test_support.hpp"
#include "vcs_tool_test_support.hpp"

namespace brevora {
namespace {

using testing_support::expect_compactors_keep_failures;
using testing_support::expect_lines_cases;
using testing_support::expect_reviewed_transcripts;
using testing_support::read_transcript;
using testing_support::repeated;
using testing_support::ScopedRouteTable;
using testing_support::grows_linearly;
using testing_support::TranscriptEntries;
using testing_support::VcsEntry;
using vcs_fossil_plugin::process_parser;


// Checks the Fossil compaction code the same way at every level: parser objects, block tests, line
// rules, entries with their size gate, then recorded transcripts, large inputs and odd bytes. A
// parser is wrapped into a function from text to text so that it can share the table checkers and
// the transcript map with the free functions. The wrapper refers to its parser and does not own
// it, so each parser used must live at least as long as its wrapper. The line rules are tested
// directly as well as through the entries, because short texts do not get past the gate.
VcsEntry parsed_by(const VcsCommandParser& parser) {
    return [&parser](std::string_view text) { return process_parser(parser, text); };
}

// ---- Parser objects --------------------------------------------------------------------------

TEST(FossilParsers, CommandOutput) {
    // Rules of three or more "=" or "-" go, while "--" stays. "Author:" is replaced by the owner
    // mark, but "user:" and "committer:" keep their label behind it. Indentation is removed and
    // inner spacing is not: "    Fix  things" keeps its double space. "date:" and "timestamp:"
    // both become "Date:".
    expect_lines_cases(parsed_by(FossilTimelineParser{}), {
        {{"FOSSIL TIMELINE -n 3", "====", "---", "--", "date: 2024", "    user: ann", "Author: Ann", "committer: Bob",
          "    Fix  things", "\tmore", "src/a.c", "src/a.c:12", "fossil undo"},
         "--\nDate: 2024\nOW:@user: ann\nOW:@Ann\nOW:@committer: Bob\nFix  things\nmore\nsrc/a.c\nsrc/a.c:12\nfossil undo"},
        {{"fossil timeline"}, "fossil timeline"},
        {{"timestamp:  2024-01-15 10:00 "}, "Date: 2024-01-15 10:00"},
    });
    // A line is skipped when it starts with either label, whatever the order of the labels and
    // whatever arguments follow, so "fossil sync x" goes as well.
    const std::array<std::string_view, 2> labels = {"fossil stash", "fossil sync"};
    const std::optional<VcsLines> lines = parse_fossil_command_output("fossil sync x\nfossil stash\nPull: 3\n", labels);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, VcsLines{VcsLine::other("Pull: 3")});
    // Each parser skips its own echoed command only.
    const std::string echoes = "fossil undo\nfossil stash\nfossil merge x\nfossil sync\n";
    const FossilUndoParser undo;
    const FossilStashParser stash;
    const FossilMergeParser merge;
    const FossilSyncParser sync;
    // The parsers above are locals of this test and are declared before the wrappers, so the
    // references stay good through the loop.
    const std::pair<VcsEntry, std::string_view> parsers[] = {
        {parsed_by(undo), "fossil stash\nfossil merge x\nfossil sync"},
        {parsed_by(stash), "fossil undo\nfossil merge x\nfossil sync"},
        {parsed_by(merge), "fossil undo\nfossil stash\nfossil sync"},
        {parsed_by(sync), "fossil undo\nfossil stash\nfossil merge x"},
    };
    for (const auto& [parser, expected] : parsers) EXPECT_EQ(parser(echoes), expected);
}

TEST(FossilParsers, Changes) {
    // A known two-letter code shrinks to its first letter, "MA" to "M", while "XY" and the
    // three-letter "MAR" are left as they are. A tab after the code becomes a space. Status words
    // such as EDITED are not shortened by this parser; that is the work of the line rules.
    expect_lines_cases(parsed_by(FossilChangesParser{}), {
        {{"fossil changes", "M  src/a.c", "MA src/a.c", "EDITED     src/a.c", "modified:   src/b.c", "modified:", "? notes.txt",
          "XY a", "MAR a", "src/lib.c", "~\tgone.c"},
         "M src/a.c\nM src/a.c\nEDITED     src/a.c\nM src/b.c\nmodified:\n? notes.txt\nXY a\nMAR a\nsrc/lib.c\n~ gone.c"},
        {{"Fossil Changes --differ"}, "Fossil Changes --differ"},
    });
}

TEST(FossilParsers, Diff) {
    expect_lines_cases(parsed_by(FossilDiffParser{}), {
        {{"fossil diff", "Index: src/a.c", "=======", "--- a/x", "+++ b/x", "@@ -1,3 +1,3 @@", " keep", " =====", "---",
          "+new", "", "\\ No newline at end of file", "Index: (x)", "--", "fossil gdiff", "src/b.c", "ADDED    new.c"},
         "DIFF://src/a.c\n--- a/x\n+++ b/x\n@@ -1,3 +1,3 @@\n keep\n =====\n---\n+new\n\\ No newline at end of file\n"
         "Index: (x)\n--\nsrc/b.c\nADDED    new.c"},
        {{"fossil diff --from x", "===="}, "fossil diff --from x\n===="},
    });
}

// ---- Block tests -----------------------------------------------------------------------------

void expect_blocks(std::string_view text, bool status, bool log) {
    EXPECT_EQ(is_fossil_status_block(text), status) << text;
    EXPECT_EQ(is_fossil_log_block(text), log) << text;
}

TEST(FossilBlockTests, ShippedRouteTable) {
    // The command is matched without regard to case. Undo, stash, merge and sync count as log
    // blocks; diff is neither kind, and another tool's "status" is not accepted.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"fossil status", true, false},  {"fossil changes --differ", true, false}, {"FOSSIL timeline -n 5", false, true},
        {"fossil log", false, true},     {"fossil undo", false, true},             {"fossil stash pop", false, true},
        {"fossil merge x", false, true}, {"fossil sync", false, true},             {"fossil diff", false, false},
        {"fossil", false, false},        {"hg status", false, false},              {"", false, false},
    };
    for (const auto& [text, status, log] : cases) expect_blocks(text, status, log);
}

TEST(FossilBlockTests, EmptyRouteTable) {
    // Named so that it lives to the end of the test; an unnamed temporary would be gone before the
    // first check.
    const ScopedRouteTable table;
    for (const std::string_view text : {"fossil status", "fossil timeline", "fossil changes"}) expect_blocks(text, false, false);
    // Without a route every text takes the generic pass.
    EXPECT_EQ(compact_fossil_other_for_ai("fossil status\nrepository: /r\nM a.c\nEDITED b.c\nError: failed x\n"),
              "fossil status\nM a.c\nST:M b.c\n!Error: failed x");
}

// ---- Sub-command rules -----------------------------------------------------------------------

TEST(FossilLineRules, LineTests) {
    for (const std::string_view line : {"Undo successful", "SYNC WITH x", "Pulling from y", "stash changes: 2", "Done."}) {
        EXPECT_TRUE(is_fossil_noise_line(line)) << line;
    }
    // The full stop is part of the match: "Done." is noise and "done" is not.
    EXPECT_FALSE(is_fossil_noise_line("done"));
    for (const std::string_view line : {"repository: /r", "Local-Root: x", "checkout: abc", "tags: trunk", "comment: x"}) {
        EXPECT_TRUE(is_fossil_header_line(line)) << line;
    }
    // The parent is not treated as a header line, so the status rule below keeps it while it drops
    // the checkout.
    EXPECT_FALSE(is_fossil_header_line("parent: x"));
    // The words must be in upper case and a path must follow, with any run of spaces between.
    // MISSING is not among the words rewritten, so such a line stays in its original form.
    const std::pair<std::string_view, std::optional<std::string>> words[] = {
        {"EDITED src/a.c", "ST:M src/a.c"}, {"MODIFIED  a", "ST:M a"}, {"ADDED a", "ST:A a"},   {"DELETED a", "ST:D a"},
        {"RENAMED a", "ST:R a"},            {"CONFLICT a", "ST:! a"},  {"edited a", std::nullopt}, {"EDITED", std::nullopt},
        {"MISSING a", std::nullopt},
    };
    for (const auto& [line, expected] : words) EXPECT_EQ(compact_fossil_status_word_line(line), expected) << line;
}

TEST(FossilLineRules, Status) {
    // Letter codes give "M:path" and status words give "ST:M path". A tab after the letter is
    // accepted, as in "D\tgone.c", but a lone "A" has no path and is kept. Later echoes of either
    // command are dropped, while the first is kept with its own spelling.
    expect_lines_cases(compact_fossil_status_output, {
        {{"fossil status", "repository:   /r", "checkout: abc", "parent: def", "M src/a.c", "EDITED src/a.c", "MISSING a.c",
          " Done", "A", "D\tgone.c", "fossil status", "fossil changes", "Renamed x"},
         "fossil status\nparent: def\nM:src/a.c\nST:M src/a.c\nMISSING a.c\nDone\nA\nD:gone.c\nRenamed x"},
        {{"fossil changes", "ADDED  new.c"}, "fossil changes\nST:A new.c"},
        {{"FOSSIL STATUS", "M a"}, "FOSSIL STATUS\nM:a"},
    });
}

TEST(FossilLineRules, Timeline) {
    // A plain record needs a dashed date, a user, a hash and some comment; with slashes or no
    // comment it stays as it was. A bracketed record needs two words after the hash, so "[abc] x"
    // is unchanged. In "[abc]  a  b" the second word is empty, because two spaces follow "a",
    // hence the space at the end of "@abc a ". Empty user brackets leave out the owner, and text
    // glued to the closing bracket, as in "[u]x", is dropped. A line starting with a time is left
    // alone.
    expect_lines_cases(compact_fossil_timeline_output, {
        {{"fossil timeline", "fossil timeline", "fossil info", "user: ann", "2024-01-15 ann 4f1c09 Fix the   parser",
          "2024/01/15 ann 4f1c09 Fix", "2024-01-15 ann 4f1c09", "[4f1c09] 2024-01-15 10:00 [ann] Fix it",
          "[4f1c09] 2024-01-15 10:00", "[h] d t [u]x", "[h] d t [] y", "[abc]  a  b", "[abc] x", "=== 2024-01-15 ==="},
         "fossil timeline\n@4f1c09 2024-01-15 OW:@ann Fix the parser\n2024/01/15 ann 4f1c09 Fix\n2024-01-15 ann 4f1c09\n"
         "@4f1c09 2024-01-15 10:00 OW:@ann Fix it\n@4f1c09 2024-01-15 10:00\n@h d t OW:@u\n@h d t y\n@abc a \n[abc] x\n"
         "=== 2024-01-15 ==="},
        {{"fossil log -n 1", "12:30:00 [b171c04ad1] *CURRENT* Keep (user: ann tags: trunk)"},
         "fossil log -n 1\n12:30:00 [b171c04ad1] *CURRENT* Keep (user: ann tags: trunk)"},
    });
}

TEST(FossilLineRules, Generic) {
    // The failure test comes before the status words, so "CONFLICT b.c" becomes "!CONFLICT b.c"
    // and not "ST:! b.c". A line that already starts with "!" gets no second mark, and a later
    // echo is kept.
    expect_lines_cases(compact_fossil_generic_output, {
        {{"fossil info", "repository: /r", "Undo successful", "Error: merge failed", "!failed twice", "fossil info x",
          "EDITED a.c", "CONFLICT b.c", "project-name: x"},
         "fossil info\n!Error: merge failed\n!failed twice\nfossil info x\nST:M a.c\n!CONFLICT b.c\nproject-name: x"},
    });
}

TEST(FossilLineRules, UndoSyncMergeStash) {
    // The per-file UNDO lines are dropped and the restored version becomes REVERT with its blanks
    // trimmed. With no echo in the input and nothing worth keeping, the rule returns an empty
    // string.
    expect_lines_cases(compact_fossil_undo_output, {
        {{"fossil undo", "Restored to version  abc123 ", "UNDO a.c", "undo failed: locked", "! error: x"},
         "fossil undo\nREVERT:@abc123\n!undo failed: locked\n! error: x"},
        {{"UNDO a.c", "nothing to undo"}, ""},
    });
    // The pull and push counts are kept, while round-trips and the unknown "abc" are dropped. An
    // error still comes through, marked with "!".
    expect_lines_cases(compact_fossil_sync_output, {
        {{"fossil sync", "Sync with file:///r", "Pull: 5", "Push: 3", "abc", "Round-trips: 1", "Error: server rejected x",
          "fossil sync again"},
         "fossil sync\nPull: 5\nPush: 3\n!Error: server rejected x\nfossil sync again"},
    });
    // Merge drops the noise line and keeps the file lines, unlike undo, where the file lines are
    // dropped.
    expect_lines_cases(compact_fossil_merge_output, {
        {{"fossil merge x", "Done.", "MERGE a.c", "fossil merge y"}, "fossil merge x\nMERGE a.c\nfossil merge y"},
    });
    expect_lines_cases(compact_fossil_stash_output, {
        {{"fossil stash pop", "stash changes: 1", "UPDATE a.c"}, "fossil stash pop\nUPDATE a.c"},
    });
}

// ---- Entries ---------------------------------------------------------------------------------

TEST(FossilEntries, SizeGateAndHeader) {
    const std::string text49 = "fossil status\nM src/a.c\nrepository: /r\n123456789\n";
    ASSERT_EQ(text49.size(), 49u);
    for (const auto& entry : {compact_fossil_other_for_ai, compact_fossil_status_for_ai, compact_fossil_log_family_for_ai}) {
        // At 49 bytes none of the three entries changes anything, not even the repository line.
        EXPECT_EQ(entry(text49), text49);
    }
    // The added "x" is the 50th byte and a line of its own. Now the status rule runs: the
    // repository line goes and the path gets its colon.
    EXPECT_EQ(compact_fossil_status_for_ai(text49 + "x"), "fossil status\nM:src/a.c\n123456789\nx");
    // The rule kept no header: it comes back in front.
    EXPECT_EQ(compact_fossil_status_for_ai("fossil  status\nM src/a.c\nrepository: /r\n1234567890\nxyz"),
              "fossil  status\nM:src/a.c\n1234567890\nxyz");
    // Nothing kept: nothing comes back.
    EXPECT_EQ(compact_fossil_log_family_for_ai("fossil undo x\nUNDO a.c\nUNDO b.c\nUNDO c.c\nUNDO d.c\n"), "fossil undo x");
    // The log entry also picks its rule by sub-command: 56 bytes of sync output reach the sync
    // rule, which keeps neither count nor closing line.
    EXPECT_EQ(compact_fossil_log_for_ai("fossil sync\nRound-trips: 1 Artifacts sent: 0\nSync done x"), "fossil sync");
}

TEST(FossilEntries, Diff) {
    // Status words and no hunk: the status rule.
    EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff\nADDED    new.c\nDELETED  b.c\n"), "fossil diff\nST:A new.c\nST:D b.c");
    // A hunk: the diff parser, even when a status word stands elsewhere.
    EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff\nADDED    new.c\nIndex: a.c\n====\n@@ -1 +1 @@\n-MODIFIED x\n+ADDED y\n"),
              "fossil diff\nADDED    new.c\nDIFF://a.c\n@@ -1 +1 @@\n-MODIFIED x\n+ADDED y");
    EXPECT_EQ(compact_fossil_diff_for_ai("fossil diff\n"), "fossil diff\n");
    // The first line is put in front as the header even when it is no command, and the parser
    // handles it as well, so the file shows up twice.
    EXPECT_EQ(compact_fossil_diff_for_ai("Index: a.c\n@@ -1 +1 @@\n"), "Index: a.c\nDIFF://a.c\n@@ -1 +1 @@");
}

TEST(FossilEntries, FilledSlot) {
    // Goes through the shared operations table, with inputs whose answers differ by function.
    // Parser entries drop the echo, except when it is the whole text, as with sync below; compact
    // entries keep it.
    const VcsToolOperations& ops = vcs_tool_operations();
    EXPECT_TRUE(ops.is_fossil_status_block("fossil changes"));
    EXPECT_TRUE(ops.is_fossil_log_block("fossil timeline"));
    EXPECT_EQ(ops.fossil_changes_parser("fossil changes\nM  a.c\n"), "M a.c");
    EXPECT_EQ(ops.fossil_timeline_parser("fossil timeline\n    comment\n"), "comment");
    EXPECT_EQ(ops.fossil_undo_parser("fossil undo\nUNDO a.c\n"), "UNDO a.c");
    EXPECT_EQ(ops.fossil_stash_parser("fossil stash\nuser: x\n"), "OW:@user: x");
    EXPECT_EQ(ops.fossil_merge_parser("fossil merge\ndate: 2024\n"), "Date: 2024");
    EXPECT_EQ(ops.fossil_sync_parser("fossil sync\n"), "fossil sync\n");
    EXPECT_EQ(ops.compact_fossil_diff_for_ai("fossil diff\nEDITED a.c\n"), "fossil diff\nST:M a.c");
    // The long repository path is there for the gate: it brings the text to 58 bytes. With just
    // "/r" it would have 40 and come back unchanged.
    EXPECT_EQ(ops.compact_fossil_status_for_ai("fossil status\nrepository: /r/repository.fossil\nEDITED a.c\n"),
              "fossil status\nST:M a.c");
    EXPECT_EQ(ops.compact_fossil_log_family_for_ai("fossil timeline\nuser: ann\n2024-01-15 ann 4f1c09 Fix\n"),
              "fossil timeline\n@4f1c09 2024-01-15 OW:@ann Fix");
    EXPECT_EQ(ops.compact_fossil_other_for_ai("fossil info\nrepository: /r/repository.fossil\nError: x\n"),
              "fossil info\n!Error: x");
}

// ---- Real transcripts ------------------------------------------------------------------------

TranscriptEntries transcript_entries() {
    // The returned entries keep references to these parsers, so they must be static; ordinary
    // locals would be destroyed on return.
    static const FossilChangesParser changes;
    static const FossilTimelineParser timeline;
    static const FossilMergeParser merge;
    static const FossilUndoParser undo;
    static const FossilStashParser stash;
    static const FossilSyncParser sync;
    return {
        {"changes", parsed_by(changes)},         {"status", compact_fossil_status_for_ai},
        {"diff", compact_fossil_diff_for_ai},    {"diff_removed", compact_fossil_diff_for_ai},
        {"timeline", parsed_by(timeline)},       {"merge_conflict", parsed_by(merge)},
        {"undo", parsed_by(undo)},               {"undo_nothing", parsed_by(undo)},
        {"stash_list", parsed_by(stash)},        {"stash_pop", parsed_by(stash)},
        {"sync", parsed_by(sync)},               {"sync_failed", parsed_by(sync)},
    };
}

TEST(FossilTranscripts, MatchTheReviewedResults) {
    expect_reviewed_transcripts("fossil", transcript_entries());
}

TEST(FossilTranscripts, CompactorsKeepFailures) {
    expect_compactors_keep_failures("fossil", transcript_entries(),
                                    {compact_fossil_status_for_ai, compact_fossil_log_family_for_ai,
                                     compact_fossil_other_for_ai, compact_fossil_diff_for_ai}, false);
}

TEST(FossilTranscripts, BlockTests) {
    // The block kind follows from the command and not from its outcome, so the failed sync is
    // still a log block.
    const std::tuple<std::string_view, bool, bool> cases[] = {
        {"changes", true, false},        {"status", true, false},     {"diff", false, false},
        {"timeline", false, true},       {"merge_conflict", false, true}, {"undo", false, true},
        {"stash_pop", false, true},      {"sync", false, true},        {"sync_failed", false, true},
    };
    for (const auto& [name, status, log] : cases) expect_blocks(read_transcript("fossil", name, ".txt"), status, log);
}

// ---- Bad input -------------------------------------------------------------------------------

TEST(FossilBadInput, LinearOnLargeInputs) {
    const auto timeline = [](std::size_t n) { return "fossil timeline\n" + repeated("[4f1c09] 2024-01-15 10:00 [ann] Fix it\n", n); };
    const auto huge_line = [](std::size_t n) { return "fossil timeline\n" + std::string(n, 'x') + "\n"; };
    // A hash followed by a long run of blanks and one word. It checks that looking for the end of
    // the run does not start over at each blank, which would make the time grow with the square of
    // the length.
    const auto spaced = [](std::size_t n) { return "fossil timeline\n[h]" + std::string(n, ' ') + "a\n"; };
    // The 15 bytes are "fossil timeline". Each 39-byte input line yields 40 bytes with its line
    // feed, so this output is slightly longer than its input; the test wants every record present,
    // not a smaller text.
    EXPECT_EQ(compact_fossil_log_family_for_ai(timeline(100000)).size(),
              15 + 100000 * std::string("\n@4f1c09 2024-01-15 10:00 OW:@ann Fix it").size());
    EXPECT_TRUE(grows_linearly(25000, timeline, compact_fossil_log_family_for_ai));
    EXPECT_TRUE(grows_linearly(2'500'000, huge_line, [](const std::string& text) {
        // A line that matches no record form is kept, so nothing but the final line feed goes.
        EXPECT_EQ(compact_fossil_log_family_for_ai(text), text.substr(0, text.size() - 1));
        for (const auto& entry : {compact_fossil_status_for_ai, compact_fossil_other_for_ai, compact_fossil_diff_for_ai}) {
            entry(text);
        }
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }));
    EXPECT_TRUE(grows_linearly(250'000, spaced, [](const std::string& text) {
        // One word after the hash is too few for a record, so the line comes back with its whole
        // run of spaces.
        EXPECT_EQ(compact_fossil_log_family_for_ai(text), text.substr(0, text.size() - 1));
    }));
}

TEST(FossilBadInput, OddBytes) {
    // The samples hold unclosed and empty brackets, a date whose tenth byte begins a two-byte
    // character, a no-break space, a line separator, bytes that are not valid UTF-8 and an
    // unclosed quote on the command line.
    const std::string_view texts[] = {
        "fossil timeline\n[\n[]\n[\xC3\xA9] \xC3\xA9 [\xE2\x82\xAC\n[a] b  c ] [\n2024-01-1\xC3\xA9 a b c\n",
        "fossil status\nM\xC2\xA0x\nA\xE2\x80\xA8\n\xFF\xFE\n",
        "fossil diff\nIndex: \xC3\n@@\n\xFF\n-\n",
        "fossil \"unclosed\nEDITED a\n",
    };
    for (const std::string_view text : texts) {
        for (const auto& entry : {compact_fossil_status_for_ai, compact_fossil_log_family_for_ai, compact_fossil_other_for_ai,
                                  compact_fossil_diff_for_ai}) {
            entry(text);
        }
        // Called directly because the gate hides the rules from short texts: the status sample has
        // 27 bytes, and the gated entries return it as it is.
        for (const auto& rule : {compact_fossil_timeline_output, compact_fossil_status_output, compact_fossil_generic_output}) {
            rule(text);
        }
        for (const auto& [name, entry] : transcript_entries()) entry(text);
    }
    // The no-break space separates code and path like a blank, and the line separator after "A" is
    // trimmed away. The two invalid bytes pass through unchanged.
    EXPECT_EQ(compact_fossil_status_output(texts[1]), "fossil status\nM:x\nA\n\xFF\xFE");
}

}  // namespace
}  // namespace brevora

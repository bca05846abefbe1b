/*
 * Runs the git output parsers on literal text and on stored transcripts, and compares what they
 * return as plain text. A case goes through parse_with, which gives the parser classes one
 * function type, then through rendered, which turns the records into a string or into nullopt when
 * the parser declined. Tables of ParseCase are walked by check; the line helpers below the parsers
 * are called directly, since the rules they set (prefixes, cuts, abbreviations) show up again in
 * the parser results. The last tests put kAllParsers through large and non-ASCII input, where
 * growth in time and valid UTF-8 matter rather than exact output.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/utf8.hpp"
#include "linear_growth.hpp"
#include "plugins/vcs_git_plugin/parser/git_line.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"
#include "fixtures.hpp"

namespace brevora {
namespace {

using Parse = GitParseResult (*)(std::string_view);

// Turns a parser class into a plain function, so that one table can hold different parsers as
// values of type Parse. The class must be default-constructible and have a parse method that
// accepts a string_view.
template <class Parser>
GitParseResult parse_with(std::string_view text) {
    // A new parser object is made for the call, so modes and open records kept in its members
    // cannot leak from one case into the next.
    return Parser{}.parse(text);
}

// The records one per line, each followed by "\n"; nothing when the parser declined.
std::optional<std::string> rendered(const GitParseResult& records) {
    // Declining is kept apart from giving an empty list: the first becomes nullopt, the second "".
    // The two compare unequal, so a case that expects nullopt fails if the parser returns a list
    // with no records.
    if (!records) return std::nullopt;
    std::string out;
    // One record may span two lines: a DiffHeader renders as a "---" line and a "+++" line. The
    // number of newlines is therefore not a count of records.
    for (const GitLine& record : *records) out += render_git_line(record) + "\n";
    return out;
}

// One row of a parser table. A row is complete in itself, so rows can be added, removed or
// reordered without touching the others.
struct ParseCase {
    const char* name;
    Parse parse;
    // Owned, because many inputs are joined from constants at run time. The view handed to the
    // parser points into this string, which lives as long as the table passed to check.
    std::string input;
    std::optional<std::string> expected;  // none: the parser declines
};

void check(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        // EXPECT rather than ASSERT, so a failing row is reported by its name and the rows after
        // it still run. Parsing and rendering happen in one expression, while the input is
        // certainly alive.
        EXPECT_EQ(rendered(c.parse(c.input)), c.expected) << c.name;
    }
}


// ---- Rendering ------------------------------------------------------------------------------

TEST(GitLine, RendersEveryKind) {
    // Forty characters, so the Commit and CommitSummary rows show the cut to the first ten:
    // "0123456789". Hashes of ten characters or fewer come out whole.
    const std::string hash40 = "0123456789abcdef0123456789abcdef01234567";
    // Pairs worth noting: a Change whose marker is nullopt renders as the bare path, but an empty
    // marker still brings its separating space. An Author is reduced to the text between the angle
    // brackets up to the '@', or to the whole name when there are no brackets. A Date in git's
    // default form is reordered and loses its zone, while one already in ISO form keeps it. In a
    // CommitSummary the message is trimmed, but author and date are printed with the spaces they
    // came with.
    const std::vector<std::pair<GitLine, std::string>> cases = {
        {gitline::Section{"Staged"}, "[Staged]"},
        {gitline::Section{""}, "[]"},
        {gitline::Branch{"main"}, "BR:main"},
        {gitline::Branch{""}, "BR:"},
        {gitline::Change{"src/a.rs", "M"}, "M src/a.rs"},
        {gitline::Change{"src/a.rs", std::nullopt}, "src/a.rs"},
        {gitline::Change{"src/a.rs", ""}, " src/a.rs"},
        {gitline::Status{"modified", "x.txt"}, "[modified] x.txt"},
        {gitline::DiffHeader{"a/x", "b/x"}, "--- a/x\n+++ b/x"},
        {gitline::DiffHeader{"", ""}, "--- \n+++ "},
        {gitline::Message{""}, ""},
        {gitline::Author{"Author: Ada Lovelace <ada@example.com>"}, "OW:@ada"},
        {gitline::Author{"Author: Ada"}, "OW:@Ada"},
        {gitline::Author{"Author: x <root>"}, "OW:@root"},
        {gitline::Author{"Author: x <>"}, "OW:@"},
        {gitline::Date{"Date:   Mon Jan 15 10:30:00 2024 +0100"}, "DT:2024-01-15 10:30:00"},
        {gitline::Date{"Date: 2024-01-15 10:30:00 +0100"}, "DT:2024-01-15 10:30:00 +0100"},
        {gitline::Commit{hash40}, "CH:0123456789"},
        {gitline::Commit{"0123456789"}, "CH:0123456789"},
        {gitline::Commit{"abc"}, "CH:abc"},
        {gitline::Commit{""}, "CH:"},
        // A cut that would split a character ends before it.
        {gitline::Commit{"012345678\xC3\xA9xyz"}, "CH:012345678"},
        {gitline::DiffStat{"1 file"}, "1 file"},
        {gitline::Text{""}, ""},
        {gitline::RawLine{"x"}, "x"},
        {gitline::CommitSummary{hash40, "ada", "2024-01-15 10:30:00", "  Fix parser  "},
         "CH:0123456789 OW:@ada DT:2024-01-15 10:30:00 CM:Fix parser"},
        {gitline::CommitSummary{"abc", " ada ", " d ", ""}, "CH:abc OW:@ ada  DT: d  CM:"},
    };
    // The rows have no names, so the expected text serves as the label in a failure message.
    for (const auto& [line, expected] : cases) EXPECT_EQ(render_git_line(line), expected) << expected;
}

// ---- Helpers --------------------------------------------------------------------------------

TEST(GitLineHelpers, LineTests) {
    // Two openings mark a hint: "hint: " with its space, and the "(use " form that git prints
    // under status headings.
    EXPECT_TRUE(is_git_hint_line("hint: x"));
    EXPECT_TRUE(is_git_hint_line("(use \"git add\" to track)"));
    EXPECT_FALSE(is_git_hint_line("hint"));
    // The colon alone is not enough. A hint line with no text after it, once trimmed, is not
    // recognised by this helper.
    EXPECT_FALSE(is_git_hint_line("hint:"));
    EXPECT_FALSE(is_git_hint_line("  hint: indented lines are trimmed by the callers"));
    // Progress lines are told by how they begin; the counts after the opening words play no part
    // in the lines tried here.
    EXPECT_TRUE(is_git_transfer_noise("Total 3 (delta 1), reused 0"));
    EXPECT_TRUE(is_git_transfer_noise("remote: Compressing objects: 100% (6/6)"));
    // Not every "remote: ... objects" line is noise: the Compressing line above is, this one is
    // not. Widening the match to the bare "remote: " prefix would also lose server errors, which
    // the failed fetch case expects to see.
    EXPECT_FALSE(is_git_transfer_noise("remote: Enumerating objects: 5, done."));
    // A lower-case opening does not make a progress line.
    EXPECT_FALSE(is_git_transfer_noise("counting objects: 1"));
}

// The helpers here share one shape, text in and new text out, and hand back lines they do not
// recognise with little or no change. Error prefixes need their space: "fatal: x" style lines get
// the '!' form, "fatal:x" stays. For a content conflict what follows "Merge conflict in " is kept
// whole, so a path such as "a in b.c" is not split at its inner " in ". The reflog rewrite needs
// both ends of the move; with no " to " the line is just trimmed. collapse_spaces shortens runs of
// spaces, leaves tabs, and does not trim the ends.
TEST(GitLineHelpers, Rewrites) {
    using Rewrite = std::string (*)(std::string_view);
    // The date rows follow one rule: weekday dropped, month name turned into a number, day padded
    // to two places. "Jan 5 09:01:02 2024 -0700" gives 2024-01-05 09:01:02. A month it does not
    // know, such as lower-case "jan", is copied as it stands, and a date without a year comes back
    // unchanged. Padding counts characters, not bytes: a two-byte letter as the day still gets a
    // leading 0. Repeated "Date:" or "Author:" labels are stripped together. For authors the
    // closing bracket is looked for after the opening one, and without it the whole text is
    // returned.
    const std::vector<std::tuple<Rewrite, std::string, std::string>> cases = {
        {normalize_error_line, "fatal: not a git repository", "!fatal:not a git repository"},
        {normalize_error_line, "fatal:x", "fatal:x"},
        {normalize_error_line, "error: ", "!error:"},
        {normalize_error_line, "CONFLICT", "!CONFLICT:"},
        {normalize_error_line, "CONFLICT (content): Merge conflict in src/lib.rs", "!CONFLICT:src/lib.rs"},
        {normalize_error_line, "CONFLICT (content): Merge conflict in a in b.c", "!CONFLICT:a in b.c"},
        // The conflicting path stays in the record.
        {normalize_error_line,
         "CONFLICT (modify/delete): a.txt deleted in HEAD and modified in topic. Version topic of a.txt left in tree.",
         "!CONFLICT:(modify/delete): a.txt deleted in HEAD and modified in topic. Version topic of a.txt left in "
         "tree."},
        {normalize_error_line, "CONFLICT (rename/rename): x", "!CONFLICT:(rename/rename): x"},
        {normalize_error_line, "Conflict (content): x", "Conflict (content): x"},
        {normalize_error_line, "short", "short"},
        {shorten_diffstat_words, " 3 files changed, 10 insertions(+), 2 deletions(-)", "3 files, 10 ins, 2 del"},
        {shorten_diffstat_words, " 1 file changed, 1 deletion(-)", "1 file, 1 del"},
        {shorten_diffstat_words, "  nothing to shorten  ", "nothing to shorten"},
        {compact_reflog_checkout_line, "HEAD@{2}: checkout: moving from main to topic", "HEAD@{2}: co:main->topic"},
        {compact_reflog_checkout_line, " HEAD@{0}: checkout: moving from main ", "HEAD@{0}: checkout: moving from main"},
        {compact_reflog_checkout_line, "HEAD@{0}: commit: fix", "HEAD@{0}: commit: fix"},
        {collapse_spaces, "a\t\tb", "a\t\tb"},
        {collapse_spaces, "  a   b  ", " a b "},
        {extract_author_local, "Author: Ada <ada>", "ada"},
        {extract_author_local, "Author: Ada <@x>", ""},
        {extract_author_local, "Author: x> y <z>", "z"},
        {extract_author_local, "Author:Author: Ada", "Ada"},
        {extract_author_local, "Author: Ada <ada@example.com", "Ada <ada@example.com"},
        {normalize_git_datetime, "Date:   Mon Jan 15 10:30:00 2024 +0100", "2024-01-15 10:30:00"},
        {normalize_git_datetime, "Date: Jan 5 09:01:02 2024 -0700", "2024-01-05 09:01:02"},
        {normalize_git_datetime, "Date:   2024-01-15 10:30:00 +0100", "2024-01-15 10:30:00 +0100"},
        {normalize_git_datetime, "Date: Mon Jan 5, 10:30:00 2024", "2024-01-05 10:30:00"},
        {normalize_git_datetime, "Date: Mon jan 15 10:30:00 2024", "2024-jan-15 10:30:00"},
        {normalize_git_datetime, "Date: Mon Jan 15 10:30:00", "Mon Jan 15 10:30:00"},
        {normalize_git_datetime, "Date:Date: Tue Feb \xC3\xA9 1:2 2024", "2024-02-0\xC3\xA9 1:2"},
    };
    // The input is the label here, because several rows expect the same output and could not be
    // told apart by it.
    for (const auto& [rewrite, input, expected] : cases) EXPECT_EQ(rewrite(input), expected) << input;
}

// The collected hashes are views, compared here by content. They come in input order with repeats
// kept; removing duplicates is left to build_hash_abbreviations.
TEST(GitLineHelpers, CollectsCommitHashes) {
    using Hashes = std::vector<std::string_view>;
    EXPECT_EQ(collect_commit_hashes("abc12\n"), Hashes{});
    // A hexadecimal first word followed by a message counts as a one-line commit, while the five
    // characters with no message above and the non-hexadecimal word below do not.
    EXPECT_EQ(collect_commit_hashes("a1b2c3d4e message\n"), Hashes{"a1b2c3d4e"});
    EXPECT_EQ(collect_commit_hashes("zzzzzz message\n"), Hashes{});
    // The echoed command changes the rule: after a --oneline flag, matched without regard to case,
    // the same "zzzzzz" is accepted though it is not hexadecimal.
    EXPECT_EQ(collect_commit_hashes("git log --ONELINE\nzzzzzz message\n"), (Hashes{"zzzzzz"}));
    // "commit abc" and "zz HEAD@{1}" yield nothing, being too short, while "xyzxyz" before HEAD@{
    // is taken without being hexadecimal. The outer parentheses around the expected list keep its
    // commas from being read as separators of macro arguments.
    EXPECT_EQ(collect_commit_hashes("commit 0123456789abcdef (HEAD)\ncommit abc\n  zz HEAD@{1}: x\n"
                                    "xyzxyz HEAD@{0}: reset\ncommit 0123456789abcdef\n"),
              (Hashes{"0123456789abcdef", "xyzxyz", "0123456789abcdef"}));
}

// An abbreviation has at least ten characters, or the whole hash if that is shorter, and grows to
// one character past the longest prefix shared with a different hash. The input order and repeats
// must not influence the result.
TEST(GitLineHelpers, AbbreviatesHashesJustLongEnoughToTellThemApart) {
    const std::vector<std::string_view> hashes = {
        "0123456789ab0000000000000000000000000000",  // shares 12 characters with the next
        "0123456789ab1111111111111111111111111111",
        "fedcba9876543210fedcba9876543210fedcba98",
        "fedcba9876543210fedcba9876543210fedcba98",  // repeated: one entry
        "abc1234",                                   // short hashes stay whole
        "abc12345678",                               // begins with the one above: that one stays whole
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",  // the cut moves to a whole character
    };
    const HashAbbreviations table = build_hash_abbreviations(hashes);
    // Seven hashes go in and one of them is a repeat, which leaves six keys.
    EXPECT_EQ(table.size(), 6u);
    // Twelve characters are shared, so the thirteenth is needed: "0" here and "1" in the next
    // line.
    EXPECT_EQ(table.at(hashes[0]), "0123456789ab0");
    EXPECT_EQ(table.at(hashes[1]), "0123456789ab1");
    // The repeat of this hash must not count as a neighbour. If it did, the shared prefix would be
    // all forty characters and nothing could be cut.
    EXPECT_EQ(table.at(hashes[2]), "fedcba9876");
    EXPECT_EQ(table.at("abc1234"), "abc1234");
    // Seven characters are shared with "abc1234", so eight would tell the two apart, but the
    // minimum of ten applies: eleven characters become "abc1234567".
    EXPECT_EQ(table.at("abc12345678"), "abc1234567");
    // The length is measured in bytes: six two-byte characters are twelve bytes, and the ten that
    // remain are five whole characters.
    EXPECT_EQ(table.at(hashes[6]), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    // No hashes is ordinary input, for example text without a commit line, and gives an empty
    // table rather than an error.
    EXPECT_TRUE(build_hash_abbreviations({}).empty());
}

TEST(GitLineHelpers, AbbreviatesAHundredThousandHashesQuickly) {
    // Makes the strings that own the text. The table builder takes views, so these must outlive
    // the views made from them.
    const auto owned = [](std::size_t count) {
        std::vector<std::string> hashes;
        hashes.reserve(count);
        // Multiples of 7919 are distinct and rise steadily. The largest, 99999 * 7919 = 791892081,
        // has eight hexadecimal digits, so after padding to forty the hashes share at least 32
        // leading zeros. Long shared prefixes are the costly case for a builder that compares
        // hashes.
        for (std::size_t i = 0; i < count; ++i) hashes.push_back(fmt::format("{:040x}", static_cast<unsigned long long>(i) * 7919));
        return hashes;
    };
    // A size of 25000 is passed here; the full 100000 are built once below, where the content of
    // the table is checked rather than its speed.
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, owned, [](const std::vector<std::string>& hashes) {
        build_hash_abbreviations(std::vector<std::string_view>(hashes.begin(), hashes.end()));
    }));
    // Must stay in scope until the last lookup, since the views in the next line point into these
    // strings.
    const std::vector<std::string> all = owned(100000);
    const std::vector<std::string_view> hashes(all.begin(), all.end());
    const HashAbbreviations table = build_hash_abbreviations(hashes);
    // The hashes differ from one another, so none may be merged. The entry looked up next is 7919,
    // hexadecimal 1eef: 36 zeros and then "1eef", with the all-zero hash before it and ...3dde
    // after it.
    EXPECT_EQ(table.size(), 100000u);
    // It shares 36 characters with its neighbours, so one more tells it apart.
    EXPECT_EQ(table.at(hashes[1]), std::string(36, '0') + "1");
}

// Follows the contract of flush_git_show_commit: it works on the caller's pending fields, appends
// at most one line in each call made here, and empties the fields once the line is written.
TEST(GitLineHelpers, FlushesAShownCommitIntoOneLine) {
    GitLines out;
    std::string hash, author = "ada", date = "2024-01-15";
    std::vector<std::string> message = {"  Fix", "parser  "};
    // The hash is still empty, so no commit has begun. The call must add nothing and leave the
    // pending fields alone, which lets an author or date seen before the commit line survive until
    // that line arrives.
    flush_git_show_commit(out, hash, author, date, message, {});
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(message.size(), 2u);

    hash = "0123456789abcdef";
    // A copy, because the flush empties hash and it is assigned again afterwards; the view taken
    // from it below has to point at text that stays.
    const std::string full = hash;
    // Twelve characters, chosen longer than the default ten, so the output reveals whether the
    // table was consulted.
    HashAbbreviations table{{full, std::string_view(full).substr(0, 12)}};
    flush_git_show_commit(out, hash, author, date, message, table);
    // This hash is not in the table, so it falls back to the ten-character cut. Author, date and
    // message are not set again: if the first flush had left them, they would appear on the second
    // line too.
    hash = "fedcba9876543210";
    flush_git_show_commit(out, hash, author, date, message, table);
    // ASSERT, since the next lines index into out and would read past its end if a record were
    // missing.
    ASSERT_EQ(out.size(), 2u);
    // The message lines are trimmed and joined with one space, so "  Fix" and "parser  " become
    // "Fix parser".
    EXPECT_EQ(render_git_line(out[0]), "0123456789ab @ada 2024-01-15 Fix parser");
    EXPECT_EQ(render_git_line(out[1]), "fedcba9876");
    EXPECT_TRUE(hash.empty() && author.empty() && date.empty() && message.empty());
}

// ---- Log ------------------------------------------------------------------------------------

const std::string kHashA = "a1b2c3d4e5f60718293a4b5c6d7e8f9012345678";
// Agrees with kHashA for twelve characters, "a1b2c3d4e5f6", and differs at the thirteenth, 'f'
// against '0'. Together they force thirteen-character abbreviations; kHashA alone is cut to ten.
const std::string kHashB = "a1b2c3d4e5f6ffffffffffffffffffffffffffff";

// The log parser holds a commit open while it gathers its message, and writes it when the next
// commit or the end of the text arrives. Stat lines are written at once, which is why they precede
// their own record. Decorations are shortened: "origin/" to "o/" and "tag: " to "t:". The echoed
// first line selects modes: one-line mode relaxes what counts as a hash, and reflog mode turns on
// the checkout rewrite. Shortlog groups gather their subjects and join them with " | ".
TEST(GitLogParser, Cases) {
    const Parse log = parse_with<GitLogParser>;
    // The bullet row guards an easy mistake: "- first bullet" looks like a removed line, yet it
    // belongs to the message until "diff --git" has been seen. After that "-old" and "+new" are
    // patch text and vanish.
    check({
        {"full record with decoration and two message lines", log,
         "git log\ncommit " + kHashA + " (HEAD -> main, origin/main, tag: stable)\nAuthor: Ada <ada@example.com>\n"
         "Date:   Mon Jan 15 10:30:00 2024 +0100\n\n    Fix the parser\n    for long lines\n",
         "a1b2c3d4e5 @ada 2024-01-15 10:30:00 [HEAD -> main, o/main, t:stable] Fix the parser for long lines\n"},
        {"two hashes sharing twelve characters", log,
         "commit " + kHashA + "\n    one\ncommit " + kHashB + "\n    two\n",
         "a1b2c3d4e5f60 one\na1b2c3d4e5f6f two\n"},
        {"stat lines come before their record", log,
         "commit " + kHashA + "\n    msg\n\n src/a | 4 ++--\n 1 file changed, 2 insertions(+), 2 deletions(-)\n",
         "src/a | 4 ++--\n1 file, 2 ins, 2 del\na1b2c3d4e5 msg\n"},
        {"merge parents", log, "commit abcdef0\nMerge: 1a2b3c4 5d6e7f8\n    Merge topic\n",
         "abcdef0 merge=1a2b3c4+5d6e7f8 Merge topic\n"},
        {"a ')' before every '(' gives no decoration", log, "commit abcdef0 ) x (\n    m\n", "abcdef0 m\n"},
        {"bullets before the patch are message, the patch is not", log,
         "commit abcdef0\n    - first bullet\n    + second bullet\n\ndiff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n"
         "@@ -1,3 +1,3 @@\n context\n-old\n+new\n",
         "abcdef0 - first bullet + second bullet\n"},
        {"patch prefixes vanish everywhere", log, "commit abcdef0\n--- a/x\n@@ -1 +1 @@\nnew file mode 100644\n    m\n",
         "abcdef0 m\n"},
        {"one-line log keeps a seven-character hash whole", log, "git log --oneline\na1b2c3d Fix parser\n",
         "a1b2c3d Fix parser\n"},
        {"one-line mode takes any six-byte first word", log, "git log --oneline\nzzzzzz Fix parser\n",
         "zzzzzz Fix parser\n"},
        // Every graph column goes: the commit of the second column is read too.
        {"graph one-line", log, "git log --graph --oneline\n* a1b2c3d msg\n| * d4e5f6a side\n|/\n",
         "a1b2c3d msg\nd4e5f6a side\n"},
        {"graph-only line inside a record", log, "commit abcdef0\n| / \\ *\n    m\n", "abcdef0 m\n"},
        {"reflog mode compacts checkouts", log, "git reflog\nHEAD@{0}: checkout: moving from main to dev\n",
         "HEAD@{0}: co:main->dev\n"},
        {"without reflog mode the line stays", log, "HEAD@{0}: checkout: moving from main to dev\n",
         "HEAD@{0}: checkout: moving from main to dev\n"},
        {"a hexadecimal reflog line is a one-line commit", log, "git reflog\na1b2c3d HEAD@{0}: commit: msg\n",
         "a1b2c3d HEAD@{0}: commit: msg\n"},
        {"a short token before HEAD@{", log, "git reflog\nab HEAD@{1}: checkout: moving from a to b\n",
         "ab HEAD@{1}: co:a->b\n"},
        {"shortlog groups", log, "git shortlog\nBuild Bot (2):\n      first subject\n      second subject\n\nAda (1):\n",
         "Build Bot(2): first subject | second subject\nAda(1):\n"},
        {"shortlog -s lines", log, "git shortlog -s\n     7\tAda\n     1\tBot\n", "7\tAda\n1\tBot\n"},
        {"only the echoed command", log, "git log -3\n", std::nullopt},
        {"empty", log, "", std::nullopt},
    });
}

// ---- Diff -----------------------------------------------------------------------------------

std::string long_file_diff(const std::string& file, int changed_lines) {
    // The hunk header claims 200 new lines whatever changed_lines is, so the expected cut depends
    // on the lines really present and not on that number.
    std::string text = "diff --git a/" + file + " b/" + file + "\nindex 1..2 100644\n--- a/" + file + "\n+++ b/" + file +
                       "\n@@ -1,1 +1,200 @@\n";
    // The lines are numbered, so the output shows exactly where the cut fell and that the kept
    // ones are the first.
    for (int i = 0; i < changed_lines; ++i) text += fmt::format("+line {}\n", i);
    return text;
}

// The cap is counted per file and starts again at a diff header. After 120 added lines in a.c one
// <TRUNCATED> is written, and b.c is then shown in full. The name forms depend on a flag in the
// very first line; with a blank line before the echoed command "M\tsrc/a.rs" passes unchanged. A
// rename loses its score and gains an arrow, R087 becoming "R old.rs -> new.rs", while a copy line
// stays as it is. In name-only mode "A file.txt" is a whole path, not a status letter with a path.
TEST(GitDiffParser, Cases) {
    const Parse diff = parse_with<GitDiffParser>;
    std::string first_97;
    for (int i = 0; i < 97; ++i) first_97 += fmt::format("+line {}\n", i);
    check({
        {"file header, hunk and lines", diff,
         "git diff\ndiff --git a/src/x.c b/src/x.c\nindex 1..2 100644\n--- a/src/x.c\n+++ b/src/x.c\n"
         "@@ -1,3 +1,4 @@ int f()\n a\n-b\n+c\n",
         "DIFF://src/x.c\n@@ -1,3 +1,4 @@ int f()\na\n-b\n+c\n"},
        {"a long file is cut after 100 counted lines", diff, long_file_diff("a.c", 120),
         "DIFF://a.c\n@@ -1,1 +1,200 @@\n" + first_97 + "<TRUNCATED>\n"},
        {"one cut between two files", diff, long_file_diff("a.c", 120) + long_file_diff("b.c", 1),
         "DIFF://a.c\n@@ -1,1 +1,200 @@\n" + first_97 + "<TRUNCATED>\nDIFF://b.c\n@@ -1,1 +1,200 @@\n+line 0\n"},
        {"name status", diff, "git diff --name-status\nM\tsrc/a.rs\nR087\told.rs\tnew.rs\nC075\ta\tb\n",
         "M src/a.rs\nR old.rs -> new.rs\nC075\ta\tb\n"},
        {"name only", diff, "git diff --name-only\nsrc/a.rs\nmy file.txt\nA file.txt\n",
         "src/a.rs\nmy file.txt\nA file.txt\n"},
        {"name forms only after a first-line flag", diff, "\ngit diff --name-status\nM\tsrc/a.rs\n", "M\tsrc/a.rs\n"},
        {"stat lines", diff, "git diff --stat\n src/a.rs | 12 ++++--\n 3 files changed, 10 insertions(+), 2 deletions(-)\n",
         "src/a.rs | 12 ++++--\n3 files, 10 ins, 2 del\n"},
        {"header without b/ emits nothing but resets the cap", diff, "diff --git x y\n+a\n", "+a\n"},
        {"binary notice", diff, "diff --git a/x.png b/x.png\nBinary files a/x.png and b/x.png differ\n",
         "DIFF://x.png\nBinary files a/x.png and b/x.png differ\n"},
        {"only the echoed command", diff, "git diff\n", std::nullopt},
    });
    // Name-only entries are Changes without a marker, not plain lines.
    const GitParseResult names = GitDiffParser{}.parse("git diff --name-only\nsrc/a.rs\n");
    // Stops the test when the parser declined, because the next line dereferences the result.
    ASSERT_TRUE(names);
    // The rendered text could not show this, as a plain text record prints the same path. std::get
    // also throws if the record is of another kind, so the kind is checked along with the marker.
    EXPECT_EQ(std::get<gitline::Change>(names->front()).marker, std::nullopt);
}

// ---- rm, tag, remote, merge, rebase, fetch, push --------------------------------------------

TEST(GitRefAndReplayParsers, Cases) {
    // Several rows depend on more than one line. rm remembers the paths it has reported, so "rm
    // 'src/a.c'" and "deleted: src/a.c" give one record. remote groups by name and URL and joins
    // the uses into "(fetch/push)"; the same use twice stays one. fetch writes a "From" line once
    // something follows it, so the trailing "From /other" disappears. Errors differ by parser:
    // merge rewrites them to the '!' form, whereas fetch and push leave the wording of git. A
    // fetch that consists of progress lines is declined instead of giving an empty list.
    check({
        {"rm reports a path once", parse_with<GitRmParser>, "git rm src/a.c\nrm 'src/a.c'\ndeleted: src/a.c\nrm 'x\nrm ''\n",
         "D src/a.c\nrm 'x\nD \n"},
        {"tag listing", parse_with<GitTagParser>, "git tag -l\nv1.0\nv1.1\n", "v1.0\nv1.1\n"},
        {"empty tag listing", parse_with<GitTagParser>, "git tag -l\n", std::nullopt},
        {"remote -v", parse_with<GitRemoteParser>,
         "git remote -v\norigin\t/srv/repos/app.git (fetch)\norigin\t/srv/repos/app.git (push)\n"
         "up   https://x/y  (fetch)\nup https://x/y (fetch)\n",
         "origin /srv/repos/app.git (fetch/push)\nup https://x/y (fetch)\n"},
        {"remote lines that are no uses", parse_with<GitRemoteParser>,
         "origin\norigin (fetch)\n  Fetch URL:   x\n", "origin\norigin (fetch)\nFetch URL: x\n"},
        {"merge", parse_with<GitMergeParser>,
         "GIT MERGE dev\nAuto-merging   src/a.c\nCONFLICT (content): Merge conflict in src/a.c\nerror: x\n"
         "hint: y\nUpdating a1b2..c3d4\nFast-forward\n",
         "Auto-merging src/a.c\n!CONFLICT:src/a.c\n!error:x\nUpdating a1b2..c3d4\nFast-forward\n"},
        {"rebase", parse_with<GitRebaseParser>,
         "git rebase main\n# comment\nApplying: Fix parser\nhint: x\nSuccessfully rebased and updated refs/heads/main.\n",
         "AP:Fix parser\nOK:rebase\n"},
        {"fetch", parse_with<GitFetchParser>,
         "git fetch\nremote: Counting objects: 5\nFrom /srv/app\n   a1b2c3d..e4f5a6b  main       -> origin/main\n"
         " * [new branch]      dev        -> origin/dev\n - [deleted]         (none)     -> origin/old\nFrom /other\n",
         "From /srv/app\na1b2c3d..e4f5a6b  main       -> origin/main\n* [new branch]      dev        -> origin/dev\n"
         "- [deleted]         (none)     -> origin/old\n"},
        {"fetch of progress only", parse_with<GitFetchParser>, "Receiving objects: 100%\nTotal 3\n", std::nullopt},
        {"failed fetch", parse_with<GitFetchParser>,
         "git fetch nowhere\nfatal: 'nowhere' does not appear to be a git repository\nremote: error: denied\n",
         "fatal: 'nowhere' does not appear to be a git repository\nremote: error: denied\n"},
        {"push", parse_with<GitPushParser>,
         "git push\nTo /srv/app.git\n + a1b2c3d...e4f5a6b main -> main (forced update)\nEverything up-to-date\n",
         "To /srv/app.git\n+ a1b2c3d...e4f5a6b main -> main (forced update)\n"},
        {"rejected push", parse_with<GitPushParser>,
         "To /srv/app.git\n ! [rejected]        main -> main (fetch first)\n"
         "error: failed to push some refs to '/srv/app.git'\nhint: Updates were rejected\n",
         "To /srv/app.git\n! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to '/srv/app.git'\n"},
    });
}

// ---- status ---------------------------------------------------------------------------------

TEST(GitStatusParser, WorkedExampleKeepsTopLevelFiles) {
    // The section heading supplies the meaning: under "Untracked files:" a bare name becomes '?',
    // even with no slash to mark it as a path. In the short format below, the branch name ends at
    // "..." and the bracketed "ahead 1" is not reported. "It took 2.5 seconds" starts with two
    // letters and a space like a status line, and must still be rejected.
    EXPECT_EQ(rendered(GitStatusParser{}.parse("On branch main\nYour branch is ahead of 'origin/main' by 1 commit.\n"
                                               "Changes to be committed:\n\tmodified:   src/lib.rs\n"
                                               "Untracked files:\n\tnotes.txt\n")),
              "BR:main\nM src/lib.rs\n? notes.txt\n");
    // Short-format lines before any section: status columns take any path, prose stays out.
    EXPECT_EQ(rendered(GitStatusParser{}.parse("## main...origin/main [ahead 1]\n?? docs/a.md\nM Makefile\n"
                                               "?? setup.py\nIt took 2.5 seconds to scan\n")),
              "BR:main\n? docs/a.md\nM Makefile\n? setup.py\n");
}

// Sections are state that carries from line to line: "both modified:" gives UU under "Unmerged
// paths:", M under "Changes to be committed:", and is left as written before a heading. The counts
// must be complete numbers: "+007" reads as 7, while "-1", "2 commits" and 4294967296, one more
// than 32 unsigned bits can hold, give no record. Known prose is dropped, and a status made up of
// nothing else is declined.
TEST(GitStatusParser, Cases) {
    const Parse status = parse_with<GitStatusParser>;
    check({
        {"headers and hints only", status,
         "Changes not staged for commit:\n  (use \"git add <file>...\" to update)\n\nnothing to commit\n", std::nullopt},
        {"porcelain branch lines", status,
         "## main\n## HEAD (no branch)\n## ...origin/x\n## ahead +007\n## behind 2\n## ahead 4294967296\n"
         "## ahead -1\n## behind 2 commits\n",
         "BR:\nAHEAD:7\nBEHIND:2\n"},
        {"sections", status,
         "Unmerged paths:\n\tboth modified:   a.c\n\tdeleted by them: b.c\n\tweird line\nIgnored files:\n\tbuild/\n"
         "\tnothing here\nChanges to be committed:\n\tboth modified:   c.c\n\tmodified:\n",
         "UU a.c\nUD b.c\nweird line\nI build/\nM c.c\nM \n"},
        {"both modified before any header", status, "both modified:   a.c\n", "both modified:   a.c\n"},
        {"stash drop", status, "Dropped refs/stash@{0} (abc)\nDropped nothing\n",
         "Dropped refs/stash@{0} (abc)\nDropped nothing\n"},
        {"CRLF line ends", status, "On branch main\r\n?? a.txt\r\n", "BR:main\n? a.txt\n"},
        // A line no rule reads stays, so that the status never looks cleaner than it is.
        {"an unread warning stays", status,
         "git status\nwarning: could not open directory 'secret/': Permission denied\nOn branch main\n"
         "nothing to commit, working tree clean\n",
         "warning: could not open directory 'secret/': Permission denied\nBR:main\n"},
        {"errors and conflicts in their short form, unknown states as written", status,
         "error: unable to read index\nCONFLICT (content): Merge conflict in a.c\nHEAD detached at 1a2b3c4\n"
         "Unmerged paths:\n\tboth added:      b.c\n",
         "!error:unable to read index\n!CONFLICT:a.c\nHEAD detached at 1a2b3c4\nboth added:      b.c\n"},
        {"status prose stays out", status,
         "GIT STATUS\nYour branch and 'origin/main' have diverged,\nand have 1 and 2 different commits each, respectively.\n"
         "  (use \"git pull\" to merge the remote branch into yours)\nYou have unmerged paths.\n"
         "  (fix conflicts and run \"git commit\")\nhint: see above\nIt took 2.50 seconds to enumerate untracked files.\n",
         std::nullopt},
    });
}

TEST(GitStatusParser, ShortStatusLines) {
    using Result = std::optional<std::pair<std::string, std::string>>;
    // With known status letters the path may be anything, as in "M Makefile". With unknown ones
    // the rest must look like a path: "XY src/a.rs" passes, "XY Makefile" does not. The row with
    // the two-byte letter yields one byte as its marker; it is re-encoded as a character of its
    // own, because a lone 0xC3 would make the output invalid UTF-8.
    const std::vector<std::pair<std::string, Result>> cases = {
        {"M  src/a.rs", std::pair{"M", "src/a.rs"}},
        {" M src/a.rs", std::pair{"M", "src/a.rs"}},
        {"UU src/a.rs", std::pair{"U", "src/a.rs"}},
        {"?? notes", std::pair{"?", "notes"}},
        {"!! build", std::pair{"!", "build"}},
        {"M Makefile", std::pair{"M", "Makefile"}},
        {"XY src/a.rs", std::pair{"X", "src/a.rs"}},
        {"XY Makefile", std::nullopt},
        {"It took 2.5 seconds", std::nullopt},
        {"M ", std::nullopt},
        {"ab", std::nullopt},
        {"\xC3\xA9 a/b", std::pair{"\xC3\x83", "a/b"}},  // the byte 0xC3 read as U+00C3
        {"\xC3\xA9 Makefile", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parse_short_status_line(line), expected) << line;
    // A separator is enough to make a path, and the backslash counts as one.
    EXPECT_TRUE(looks_like_status_path("a\\b"));
    // Extensions are compared without regard to case, so a name with no directory still qualifies
    // through its ending.
    EXPECT_TRUE(looks_like_status_path("README.MD"));
    EXPECT_TRUE(looks_like_status_path("a.TXT"));
    // The ending must match a known extension in full; a beginning of one does not count.
    EXPECT_FALSE(looks_like_status_path("a.tx"));
    // A name may consist of the extension alone: no stem is required before the dot.
    EXPECT_TRUE(looks_like_status_path(".txt"));
    // The dot is required, so a word that merely equals an extension is not a path.
    EXPECT_FALSE(looks_like_status_path("rs"));
    EXPECT_FALSE(looks_like_status_path(""));
}

// ---- pull, reset, restore, switch, bisect, clean, submodule, cherry-pick --------------------

TEST(GitWorkTreeParsers, Cases) {
    // Look-alike lines mark the limits of the rules. pull drops "Updating a1b2..c3d4" for its
    // commit range but keeps "Updating the index.". clean tells a plan from a deed: "Would remove"
    // gives '?' and "Removing" gives D. bisect shortens its line when both numbers can be read, so
    // "(roughly 10 steps)" becomes (~10) and "roughly many steps" is left alone. switch marks a
    // new branch with '@', where checkout uses '*'. cherry-pick works the other way round from
    // these parsers: it drops lines it does not know, so prose alone is declined.
    check({
        {"pull", parse_with<GitPullParser>,
         "GIT PULL\nUpdating a1b2..c3d4\nUpdating the index.\nReceiving objects: 100%\nFast-forward\n",
         "Updating the index.\nFast-forward\n"},
        {"pull echo only", parse_with<GitPullParser>, "Git Pull origin\n", std::nullopt},
        {"reset", parse_with<GitResetParser>,
         "git reset HEAD~1\nUnstaged changes after reset:\nM\tsrc/a.c\nM  src/b.c\nCommit 'abc' done\nCommit '\n"
         "GIT RESET\n",
         "M\tsrc/a.c\nM src/b.c\nCH:abc\nCH:\nGIT RESET\n"},
        {"restore", parse_with<GitRestoreParser>,
         "git restore x\nRestored path:  a.c\nDiscarded changes in b.c\nGIT RESTORE\n",
         "Restored: a.c\nDiscarded: b.c\nGIT RESTORE\n"},
        {"switch", parse_with<GitSwitchParser>,
         "git switch -c x\nSwitched to a new branch 'x'\nSwitched to branch 'main\n"
         "Previous HEAD position was 1a2b3c4 Fix the build\nYour branch is up to date.\n",
         "BR:@x\nBR:main\nBR:prev@1a2b3c4\nYour branch is up to date.\n"},
        {"bisect", parse_with<GitBisectParser>,
         "git bisect start\nBisecting: 675 revisions left to test after this (roughly 10 steps)\n"
         "Bisecting: a merge base must be tested\nBisecting: 5 left\nBisecting: 5 left (roughly many steps)\n"
         "Bisecting: 18446744073709551616 left (roughly 1 step)\nWe are now on branch 'dev'\n"
         "Bisecting: branch '' x\nhint: y\n[abc] Step 4\n",
         "Bisecting: 675 left (~10)\nBisecting: a merge base must be tested\nBisecting: 5 left\n"
         "Bisecting: 5 left (roughly many steps)\nBisecting: 1 left (~1)\nBR:dev\nBisecting: branch '' x\n[abc] Step 4\n"},
        {"clean", parse_with<GitCleanParser>,
         "git clean -n\nWould remove  notes.txt\nRemoving build/\nRemoved x\nDry run complete.\n",
         "? notes.txt\nD build/\nRemoved x\n"},
        {"cherry-pick keeps what it knows", parse_with<GitCherryPickParser>,
         "git cherry-pick x\nFrom /a\nTo /b\nTo /c a1..b2 -> main\n[main 1a2b3c4] Subject\n Date: x\n"
         "Auto-merging    a.c\nerror: a..b -> c\nAfter resolving the conflicts\nOn branch main\nprose\n",
         "From /a\nTo /c a1..b2 -> main\n[main 1a2b3c4] Subject\nAuto-merging a.c\n!error:a..b -> c\n"
         "After resolving the conflicts\nOn branch main\n"},
        {"cherry-pick of prose only", parse_with<GitCherryPickParser>, "1a2b3c4\nsome prose\n", std::nullopt},
    });
}

// The cap applies to a run of commit lines under one "Submodule" line. The sixth line is replaced
// by a single <TRUNCATED>, and those after it are dropped in silence.
TEST(GitSubmoduleParser, KeepsFiveCommitLinesPerBlock) {
    // A path line without "checked out" has no commit to shorten and passes unchanged, while the
    // surplus quotes after 'abc' are stripped.
    std::string text = "git submodule summary\nSubmodule path 'lib/x': checked out 'abc'''\nSubmodule path 'y'\n"
                       "Submodule 'lib/x' (../x.git) registered for path 'lib/x'\n";
    // Seven lines are two more than the cap, so the output also shows that the marker is written
    // once and not for each dropped line.
    for (int i = 1; i <= 7; ++i) text += fmt::format("  > change {}\n", i);
    // Another "Submodule" line opens a new block and resets the count; without the reset "< back"
    // would be swallowed by the cut above.
    text += "Submodule other\n< back\n";
    EXPECT_EQ(rendered(GitSubmoduleParser{}.parse(text)),
              "lib/x @abc\nSubmodule path 'y'\nlib/x  (../x.git) registered for path 'lib/x'\n"
              "> change 1\n> change 2\n> change 3\n> change 4\n> change 5\n<TRUNCATED>\nSubmodule other\n< back\n");
}

// ---- revert, branch, checkout ---------------------------------------------------------------

TEST(GitRevertBranchCheckoutParsers, Cases) {
    // revert combines notes from separate lines. The date comes before both commits and is shown
    // on the first one, as 20240102; the parent comes after both and is shown on both. The commit
    // records can therefore not be finished when their own line is read. The line that names the
    // parent still appears itself, because it holds other text. branch does not remove duplicates:
    // the two spellings of "* main" differ in spacing, collapse to the same text, and both stay.
    check({
        {"revert notes", parse_with<GitRevertParser>,
         "git revert x\nwhich was originally committed on 2024-01-02\nReverted commit 1a2b3c4.\n"
         "Reverted commit 5e6f7a8\nThis reverts commit 1a2b3c4.\nnote with parent 9f8e7d6 and more\n",
         "Reverted commit 1a2b3c4 (was 20240102; parent 9f8e7d6)\nReverted commit 5e6f7a8 (parent 9f8e7d6)\n"
         "note with parent 9f8e7d6 and more\n"},
        {"revert lines", parse_with<GitRevertParser>,
         "Reverting commit 1a2b3c4::\nThis reverts the commit x\nAutomatic revert of commit y\n"
         " 1 file changed, 2 deletions(-)\nfatal: bad revision\n",
         "Reverting commit 1a2b3c4\n1 file, 2 del\n!fatal:bad revision\n"},
        {"revert of dropped lines only", parse_with<GitRevertParser>, "This reverts commit x.\n", std::nullopt},
        {"branch", parse_with<GitBranchParser>, "GIT BRANCH -a\n* main\n*    main\n  feature   1a2b3c4 [ahead 1] Subject\n",
         "* main\n* main\nfeature 1a2b3c4 [ahead 1] Subject\n"},
        {"checkout", parse_with<GitCheckoutParser>,
         "git checkout main\nSwitched to branch 'main'\nSwitched to branch 'main\nSwitched to a new branch 'feature'\n"
         "Previous HEAD position was 1a2b3c4 Fix the build\nHEAD is now at 1a2b3c4 Fix the build\nhint: x\n",
         "BR:main\nBR:main\nBR:*feature\nBR:prev@1a2b3c4\nHEAD is now at 1a2b3c4 Fix the build\n"},
        {"checkout echo and hints only", parse_with<GitCheckoutParser>, "git checkout main\nhint: x\n", std::nullopt},
    });
}

// ---- Real transcripts -----------------------------------------------------------------------

// ---- show, blame, stash -----------------------------------------------------------------------

TEST(GitShowParser, Cases) {
    const Parse show = parse_with<GitShowParser>;
    // Shared start of the full records. It ends with the blank line that git puts before the
    // message, so a row can append its message directly.
    const std::string header =
        "commit 1a2b3c4d5e6f7a8b\nAuthor: Jane Doe <jane@example.com>\nDate:   Mon Jan 15 10:30:00 2024 +0100\n\n";
    // The commit summary is written when the first diff line closes the header, which places it
    // before its files. With --stat there is no such line, so the stat text is taken as message
    // and keeps its long wording, unlike in the log parser. Lines beginning "--- " or "index " are
    // dropped even when a plain file is shown, as "--- rule" and "index card" demonstrate. An
    // author read before the commit line is held for that commit; if none follows, there is
    // nothing to write and the parser declines.
    check({
        {"summary, file marker, hunk and trimmed patch lines; file headers gone", show,
         "git show\n" + header +
             "    Fix parser\n\ndiff --git a/src/app.txt b/src/app.txt\nindex 1a..2b 100644\n--- a/src/app.txt\n"
             "+++ b/src/app.txt\n@@ -1,3 +1,3 @@\n-old\n+new\n   ctx\n",
         "1a2b3c4d5e @jane 2024-01-15 10:30:00 Fix parser\nDIFF://src/app.txt\n@@ -1,3 +1,3 @@\n-old\n+new\nctx\n"},
        {"stat output joins the message", show,
         "GIT SHOW --stat\n" + header + "    Fix parser\n\n src/a | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n",
         "1a2b3c4d5e @jane 2024-01-15 10:30:00 Fix parser src/a | 2 +- 1 file changed, 1 insertion(+), 1 deletion(-)\n"},
        {"two commits, each before its own files", show,
         "commit abc1234 (HEAD -> main, tag: v1)\n    one\ndiff --git a/x b/x\n+a\ncommit def5678\n    two\n"
         "diff --git a/y b/y\n+b\n",
         "abc1234 one\nDIFF://x\n+a\ndef5678 two\nDIFF://y\n+b\n"},
        {"no commit line: the lines pass trimmed", show, "git show HEAD:notes.txt\n  first note\n--- rule\nindex card\nlast\n",
         "first note\nlast\n"},
        {"a diff line without b/ closes the header and gives no line", show,
         "commit abc1234\n    msg\ndiff --git a/x\n@@ -1 +1 @@\n", "abc1234 msg\n@@ -1 +1 @@\n"},
        {"author and date stored before the commit line join it", show,
         "Author: Bo <bo@x.org>\ncommit abc1234\n    m\n", "abc1234 @bo m\n"},
        {"only dropped and stored lines", show, "git show\nAuthor: Bo <bo@x.org>\nDate: x\n--- a\nindex b\ndiff --git a/x\n",
         std::nullopt},
        {"empty", show, "", std::nullopt},
    });
}

// A line is compared with the last blame line that was understood. If hash and author agree, '^'
// and the line number replace them. Lines of another shape pass through without ending the run, so
// "^ 2 v" still refers to the head several lines above. Coming back to an earlier commit writes a
// full head again, since nothing older than the current run is remembered. A zone written +0100 is
// skipped, whereas +01:00 does not fit that shape and remains in the output.
TEST(GitBlameParser, Cases) {
    const Parse blame = parse_with<GitBlameParser>;
    check({
        {"a run of one commit and author", blame,
         "1a2b3c4d5e6f (Jane Doe 2024-01-15 10:20:30 +0100  7)     return x;\n"
         "1a2b3c4d5e6f (Jane Doe 2024-01-15 10:20:30 +0100  8) }\n",
         "1a2b3c4d5e @Jane Doe 2024-01-15 10:20:30 7 return x;\n^ 8 }\n"},
        {"empty code is marked in heads and continuations", blame,
         "abcdef12 (A 2024-01-15 10:00:00 +0100 1)\nabcdef12 (A 2024-01-15 10:00:00 +0100 2)   \n",
         "abcdef12 @A 2024-01-15 10:00:00 1 <BLANK>\n^ 2 <BLANK>\n"},
        {"a zone of another shape is not skipped", blame, "abcdef12 (A 2024-01-15 10:00:00 +01:00 1) x\n",
         "abcdef12 @A 2024-01-15 10:00:00 +01:00 1 x\n"},
        {"an e-mail author keeps the text before @", blame,
         "abcdef12 (<jane@example.com> 2024-01-15 10:00:00 +0100 1) x\n", "abcdef12 @<jane 2024-01-15 10:00:00 1 x\n"},
        {"other shapes pass trimmed and keep the run", blame,
         "GIT BLAME file.c\nabcdef12 (A 2024-01-15 10:00:00 +0100 1) x\n  abcdef12 (A B 1) y  \nabcdef12 z\n"
         "abcdef12 (A 2024 10 1 w\nabcdef12 (A 2024-01-15 10:00:00 +0100 2) v\n",
         "abcdef12 @A 2024-01-15 10:00:00 1 x\nabcdef12 (A B 1) y\nabcdef12 z\nabcdef12 (A 2024 10 1 w\n^ 2 v\n"},
        {"another author, another commit, or a return starts a run", blame,
         "abcdef12 (A 2024-01-15 10:00:00 +0100 1) a\nabcdef12 (B 2024-01-15 10:00:00 +0100 2) b\n"
         "1234567x (B 2024-01-15 10:00:00 +0100 3) c\nabcdef12 (B 2024-01-16 11:00:00 +0100 4) d\n",
         "abcdef12 @A 2024-01-15 10:00:00 1 a\nabcdef12 @B 2024-01-15 10:00:00 2 b\n"
         "1234567x @B 2024-01-15 10:00:00 3 c\nabcdef12 @B 2024-01-16 11:00:00 4 d\n"},
        {"a short hash is shown whole", blame, "^abc (A 2024-01-15 10:00:00 +0100 1) x\n",
         "^abc @A 2024-01-15 10:00:00 1 x\n"},
        {"only the echoed command", blame, "git blame x.c\n\n", std::nullopt},
    });
}

// The input is split in two: diffstat lines are written first, and the remaining lines go together
// to the status parser. The output can thus differ in order from the input, as when "On branch
// main" stands above the diffstat but BR:main comes last. A diffstat line needs more than a bar,
// so "a | b" takes the second way.
TEST(GitStashParser, Cases) {
    const Parse stash = parse_with<GitStashParser>;
    check({
        {"the confirmation alone", stash,
         "git stash\nSaved working directory and index state WIP on main: 1a2b3c4 Add parser\n",
         "Saved working directory and index state WIP on main: 1a2b3c4 Add parser\n"},
        {"diffstat lines, then what the status parser keeps", stash,
         "git stash pop\nOn branch main\n src/app.txt | 4 ++--\n logo.png | Bin 0 -> 1520 bytes\n"
         " 2 files changed, 2 insertions(+), 2 deletions(-)\n",
         "src/app.txt | 4 ++--\nlogo.png | Bin 0 -> 1520 bytes\n2 files, 2 ins, 2 del\nBR:main\n"},
        // Handed on to the status parser, it comes after the diffstat.
        {"a bar without + or - is no diffstat line", stash, "a | b\n src/x.c | 2 +-\n", "src/x.c | 2 +-\na | b\n"},
        {"Git stash is not the echoed command", stash, "Git stash | -\n", "Git stash | -\n"},
        {"nothing to save", stash, "No local changes to save\n", std::nullopt},
        {"empty", stash, "", std::nullopt},
    });
}

// Ties a stored transcript to the parser that must read it. No expected text is held here, as it
// is read from disk.
struct TranscriptCase {
    // Also the stem of two file names: name.txt for the input and expected/name.rendered for the
    // result. Renaming a case means renaming both files.
    const char* name;
    Parse parse;
};

// Each transcript against the rendered records reviewed and checked in beside it; a transcript
// without one is declined by its parser.
TEST(GitParsers, RealTranscriptsGiveTheirReviewedRecords) {
    // A name may occur twice with different parsers. "stash_pop" is read by the status parser and
    // by the stash parser, and both are held to the same rendered file, so the two must agree on
    // it.
    const std::vector<TranscriptCase> cases = {
        {"status_long", parse_with<GitStatusParser>},
        {"status_short", parse_with<GitStatusParser>},
        {"status_short_branch", parse_with<GitStatusParser>},
        {"status_porcelain_branch", parse_with<GitStatusParser>},
        {"status_conflict", parse_with<GitStatusParser>},
        {"status_unreadable", parse_with<GitStatusParser>},
        {"stash_pop", parse_with<GitStatusParser>},
        {"diff_patch", parse_with<GitDiffParser>},
        {"diff_stat", parse_with<GitDiffParser>},
        {"diff_name_only", parse_with<GitDiffParser>},
        {"diff_name_status", parse_with<GitDiffParser>},
        {"log_full", parse_with<GitLogParser>},
        {"log_stat", parse_with<GitLogParser>},
        {"log_patch", parse_with<GitLogParser>},
        {"log_oneline", parse_with<GitLogParser>},
        {"log_graph", parse_with<GitLogParser>},
        {"log_graph_full", parse_with<GitLogParser>},
        {"log_decorate", parse_with<GitLogParser>},
        {"log_merges", parse_with<GitLogParser>},
        {"reflog", parse_with<GitLogParser>},
        {"shortlog", parse_with<GitLogParser>},
        {"shortlog_s", parse_with<GitLogParser>},
        {"rm", parse_with<GitRmParser>},
        {"tag_l", parse_with<GitTagParser>},
        {"remote_v", parse_with<GitRemoteParser>},
        {"merge_conflict", parse_with<GitMergeParser>},
        {"merge_fast_forward", parse_with<GitMergeParser>},
        {"rebase", parse_with<GitRebaseParser>},
        {"rebase_conflict", parse_with<GitRebaseParser>},
        {"fetch", parse_with<GitFetchParser>},
        {"push", parse_with<GitPushParser>},
        {"push_new_branch", parse_with<GitPushParser>},
        {"push_rejected", parse_with<GitPushParser>},
        {"push_up_to_date", parse_with<GitPushParser>},
        {"pull", parse_with<GitPullParser>},
        {"reset", parse_with<GitResetParser>},
        {"reset_hard", parse_with<GitResetParser>},
        {"restore", parse_with<GitRestoreParser>},
        {"restore_missing", parse_with<GitRestoreParser>},
        {"switch_c", parse_with<GitSwitchParser>},
        {"switch_back", parse_with<GitSwitchParser>},
        {"bisect", parse_with<GitBisectParser>},
        {"bisect_done", parse_with<GitBisectParser>},
        {"clean_n", parse_with<GitCleanParser>},
        {"clean_f", parse_with<GitCleanParser>},
        {"submodule_update", parse_with<GitSubmoduleParser>},
        {"submodule_summary", parse_with<GitSubmoduleParser>},
        {"cherry_pick", parse_with<GitCherryPickParser>},
        {"cherry_pick_conflict", parse_with<GitCherryPickParser>},
        {"revert", parse_with<GitRevertParser>},
        {"branch_vv", parse_with<GitBranchParser>},
        {"checkout_detached", parse_with<GitCheckoutParser>},
        {"checkout_branch", parse_with<GitCheckoutParser>},
        {"checkout_previous", parse_with<GitCheckoutParser>},
        {"show", parse_with<GitShowParser>},
        {"show_stat", parse_with<GitShowParser>},
        {"blame", parse_with<GitBlameParser>},
        {"stash_save", parse_with<GitStashParser>},
        {"stash_show", parse_with<GitStashParser>},
        // The stash parser hands every line of a pop without a diffstat on to the status parser.
        {"stash_pop", parse_with<GitStashParser>},
        {"stash_pop_conflict", parse_with<GitStashParser>},
    };
    const std::filesystem::path git = testing_support::test_data_dir() / "vcs" / "git";
    for (const TranscriptCase& c : cases) {
        const std::filesystem::path expected = git / "expected" / (std::string(c.name) + ".rendered");
        // A missing file means that the parser must decline. If a rendered file is lost or
        // misnamed, the case fails as soon as the parser returns records, so it cannot pass
        // unnoticed. The contents are compared byte for byte, line ends included.
        const std::optional<std::string> want =
            std::filesystem::exists(expected) ? std::optional(testing_support::read_file_bytes(expected)) : std::nullopt;
        // The transcript is passed as a temporary string, which lives until the whole comparison
        // is done, so views into it stay valid during rendering.
        EXPECT_EQ(rendered(c.parse(testing_support::read_file_bytes(git / (std::string(c.name) + ".txt")))), want)
            << c.name;
    }
}

// ---- Bad input ------------------------------------------------------------------------------

const std::vector<Parse> kAllParsers = {
    parse_with<GitLogParser>,    parse_with<GitDiffParser>,       parse_with<GitRmParser>,
    parse_with<GitTagParser>,    parse_with<GitRemoteParser>,     parse_with<GitMergeParser>,
    parse_with<GitRebaseParser>, parse_with<GitFetchParser>,      parse_with<GitPushParser>,
    parse_with<GitStatusParser>, parse_with<GitPullParser>,       parse_with<GitResetParser>,
    parse_with<GitRestoreParser>, parse_with<GitSwitchParser>,    parse_with<GitBisectParser>,
    parse_with<GitCleanParser>,  parse_with<GitSubmoduleParser>,  parse_with<GitCherryPickParser>,
    parse_with<GitRevertParser>, parse_with<GitBranchParser>,     parse_with<GitCheckoutParser>,
    parse_with<GitShowParser>,   parse_with<GitBlameParser>,      parse_with<GitStashParser>,
};

// A parser takes part in this test and the next through its entry in kAllParsers; a new parser has
// to be added there to be covered by them.
TEST(GitParsers, HundredThousandLineInputsStayLinear) {
    // Distinct removed paths (the rm parser's set), remote uses (the remote parser's groups) and
    // hashes (the log parser's table), a third of the lines each.
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string text;
        // One turn appends three lines, so 33334 turns make 100002 lines when scale returns its
        // argument unchanged.
        for (std::size_t i = 0; i < scale(33334); ++i) {
            // Values that differ in each turn keep the sets and tables growing; repeated ones
            // would leave them small and hide a quadratic search. For i = 10 the lines are "rm
            // 'src/f10.c'", "origin3 /srv/10.git (fetch)" and "0000000a HEAD@{10}: commit: x".
            // Doubled braces in the format string stand for literal ones. The remote names repeat
            // after seven, but the URLs do not, so the groups remain distinct.
            text += fmt::format("rm 'src/f{}.c'\norigin{} /srv/{}.git (fetch)\n{:08x} HEAD@{{{}}}: commit: x\n", i, i % 7, i,
                                static_cast<unsigned>(i), i);
        }
        return {{"removed paths, remotes and hashes", text}};
    };
    // A pass over all lines per line would take minutes.
    testing_support::expect_each_text_handled_in_linear_time(texts, kAllParsers);
}

// Places where a parser cuts by bytes are the risk: shortened hashes, single status columns,
// padded days and trimmed blanks. Exact output does not matter here, just that no character is
// split.
TEST(GitParsers, OutputIsValidUtf8ForAnyValidInput) {
    const std::string text =
        "commit \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 (\xE2\x82\xAC)\nAuthor: \xC3\xA9 <\xC3\xA9@x>\n"
        "Date: \xE2\x82\xAC \xE2\x82\xAC \xE2\x82\xAC \xE2\x82\xAC \xE2\x82\xAC\n\xC3\xA9\xC3\xA9\xC3\xA9 msg\n"
        "\xC3\xA9 a/b\n\xC3\xA9  a/b\n\xC2\xA0M x/y\xC2\xA0\nBisecting: \xE2\x80\x83 5 (roughly 1)\n"
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 HEAD@{0}: x\n";
    for (const Parse parse : kAllParsers) {
        // The same text goes to parsers for quite different commands, so declining is a valid
        // answer and leaves nothing to check.
        if (const std::optional<std::string> out = rendered(parse(text))) {
            EXPECT_TRUE(is_valid_utf8(*out)) << *out;
        }
    }
}

}  // namespace
}  // namespace brevora

/*
 * Checks how GitDiffPlugin recognises unified diffs and shortens the runs of unchanged lines in
 * their hunks. Small cases call compact_unified_diff directly, which shows the compacted text even
 * where it is longer than the input. Other tests go through the plugin, which returns the input
 * when compacting does not pay, so the same diff can give different results on the two paths. The
 * remaining tests cover the confidence score, checked-in transcripts, growth with input size and
 * the plugin's place in the registry.
 */
#include "plugins/git_diff_plugin/git_diff_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/utils/utf8.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::TestContext;

std::string fixture(const std::string& name) { return testing_support::read_fixture("vcs/git/" + name); }

// Runs the whole plugin, including its choice between the input and the compacted text. The output
// must be a single token even for an empty input, and must carry no metadata.
std::string compress_text(const std::string& text) {
    const GitDiffPlugin plugin;
    TestContext test;
    const PluginOutput output = plugin.compress_in_arena(make_slice(text), test.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.plugin_name, kGitDiffPluginName);
    EXPECT_FALSE(output.metadata.has_value());
    return joined_text(output);
}

struct BidCase {
    const char* name;
    std::string text;
    float confidence;
    bool match;
};

TEST(GitDiffPlugin, CanHandleAddsItsSignsAndMatchesAboveFourTenths) {
    // The scores are sums: 0.6 for the diff --git line, 0.2 for the old file line, 0.2 more with
    // the new file line, and 0.5 for a hunk header with counts that opens the text. All four would
    // make 1.5, and the expected 1.0 shows the cap. In the full git diff the hunk header is not on
    // the first line, so its 1.0 comes from 0.6 + 0.2 + 0.2. The match bound is exclusive: 0.4
    // does not match, 0.5 does.
    const std::vector<BidCase> cases = {
        {"empty", "", 0.0f, false},
        {"file header alone", "diff --git a/x b/x\n", 0.6f, true},
        {"old and new file lines alone", "--- a/x\n+++ b/x\n", 0.4f, false},
        {"old file line alone", "--- a/x\n", 0.2f, false},
        {"leading hunk header", "@@ -3,6 +3,7 @@\n x\n", 0.5f, true},
        {"hunk header after the first line", "x\n@@ -3,6 +3,7 @@\n", 0.0f, false},
        {"one-line hunk header", "@@ -1 +1 @@\n", 0.0f, false},
        {"all four signs", "@@ -1,2 +1,2 @@\ndiff --git a/x b/x\n--- a/x\n+++ b/x\n", 1.0f, true},
        {"a git diff", "diff --git a/x b/x\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n", 1.0f, true},
        {"thirty-digit counts", "@@ -123456789012345678901234567890,1 +1,1 @@\n", 0.5f, true},
    };
    const GitDiffPlugin plugin;
    for (const BidCase& c : cases) {
        const auto [match, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(match, c.match) << c.name;
        // This compares floats exactly, so a change in how the signs are added up can fail here
        // through rounding alone.
        EXPECT_EQ(confidence, c.confidence) << c.name;
    }
}

TEST(GitDiffPlugin, ASubversionDiffDoesNotMatch) {
    const GitDiffPlugin plugin;
    EXPECT_FALSE(plugin.can_handle(make_slice(fixture("svn_diff.txt"))).first);
}

// The number of context lines is the K of the case names: how many unchanged lines stay next to a
// change. Cases that leave it out get 1.
struct CompactCase {
    const char* name;
    std::string input;
    std::string expected;
    std::size_t context_lines = 1;
};

TEST(GitDiffPlugin, CompactsContextRunsAroundChanges) {
    // Trace of the first case with K = 1: no change comes before a, b and c, so just the last of
    // them is kept and two are counted. After the change e is kept, f is counted, and g is kept
    // because the end of a hunk is treated as if a change followed. Kept context lines gain one
    // more leading blank, and the text after the second @@ is dropped. With two lines between
    // changes nothing is left over, so no count line appears.
    const std::vector<CompactCase> cases = {
        {"runs before, between and after changes",
         "@@ -1,7 +1,7 @@ fn main()\n a\n b\n c\n-d\n+D\n e\n f\n g\n",
         "@@ -1,7 +1,7 @@\n  ... 2 context lines suppressed ...\n  c\n-d\n+D\n  e\n"
         "  ... 1 context lines suppressed ...\n  g\n"},
        {"two context lines between changes are kept", "@@ -1,4 +1,4 @@\n-a\n x\n y\n-b\n",
         "@@ -1,4 +1,4 @@\n-a\n  x\n  y\n-b\n"},
        {"three context lines between changes", "@@ -1,5 +1,5 @@\n-a\n x\n y\n z\n-b\n",
         "@@ -1,5 +1,5 @@\n-a\n  x\n  ... 1 context lines suppressed ...\n  z\n-b\n"},
        {"no-newline marker follows the held-back line", "@@ -1,3 +1,3 @@\n-a\n+b\n x\n y\n\\ No newline at end of file\n",
         "@@ -1,3 +1,3 @@\n-a\n+b\n  x\n  y\n\\ No newline at end of file\n"},
        {"empty line inside a hunk flushes first", "@@ -1,3 +1,3 @@\n a\n b\n c\n\n-d\n",
         "@@ -1,3 +1,3 @@\n  ... 2 context lines suppressed ...\n  c\n\n-d\n"},
        {"hunk of context lines only", "@@ -1,3 +1,3 @@\n a\n b\n c\n",
         "@@ -1,3 +1,3 @@\n  ... 2 context lines suppressed ...\n  c\n"},
        {"second file ends the first hunk",
         "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,4 +1,4 @@\n-a\n b\n c\n d\n e\n"
         "diff --git a/y b/y\nindex 1..2 100644\n--- a/y\n+++ b/y\n@@ -1,1 +1,1 @@\n-y\n+Y\n",
         "diff --git a/x b/x\n--- a/x\n+++ b/x\n@@ -1,4 +1,4 @@\n-a\n  b\n  ... 2 context lines suppressed ...\n  e\n"
         "diff --git a/y b/y\nindex 1..2 100644\n--- a/y\n+++ b/y\n@@ -1,1 +1,1 @@\n-y\n+Y\n"},
        {"plain diff: next file lines are changed lines",
         "--- a\n+++ b\n@@ -1,3 +1,3 @@\n-a\n b\n c\n d\n--- c\n+++ d\n@@ -1,1 +1,1 @@\n-c\n",
         "--- a\n+++ b\n@@ -1,3 +1,3 @@\n-a\n  b\n  ... 1 context lines suppressed ...\n  d\n--- c\n+++ d\n"
         "@@ -1,1 +1,1 @@\n-c\n"},
        // Counts left out are 1: the hunk is " a", and what follows it is copied.
        {"one-line hunk header: a hunk of one line", "@@ -1 +1 @@\n a\n b\n c\n-d\n",
         "@@ -1 +1 @@\n  a\n b\n c\n-d\n"},
        {"CRLF line ends become LF", "@@ -1,3 +1,3 @@\r\n a\r\n-b\r\n+B\r\n", "@@ -1,3 +1,3 @@\n  a\n-b\n+B\n"},
        {"last line without a line feed gets one", "@@ -1,1 +1,1 @@\n-a", "@@ -1,1 +1,1 @@\n-a\n"},
        {"empty input", "", ""},
        {"no context kept with K = 0", "@@ -1,3 +1,3 @@\n a\n-b\n c\n", "@@ -1,3 +1,3 @@\n  ... 1 context lines suppressed ...\n-b\n  ... 1 context lines suppressed ...\n", 0},
        {"two lines kept each side with K = 2", "@@ -1,9 +1,9 @@\n a\n b\n c\n-d\n e\n f\n g\n h\n i\n",
         "@@ -1,9 +1,9 @@\n  ... 1 context lines suppressed ...\n  b\n  c\n-d\n  e\n  f\n"
         "  ... 1 context lines suppressed ...\n  h\n  i\n", 2},
        // The hunk holds one line; " b" follows it.
        {"thirty-digit counts stay digit strings", "@@ -123456789012345678901234567890,1 +1,1 @@ x\n a\n b\n",
         "@@ -123456789012345678901234567890,1 +1,1 @@\n  a\n b\n"},
    };
    for (const CompactCase& c : cases) {
        // The result is compared without regard to its length; several of these cases come out
        // longer than their input.
        EXPECT_EQ(compact_unified_diff(c.input, c.context_lines), c.expected) << c.name;
    }
}

// What follows a hunk whose counts are used up is no hunk content: it is copied unchanged,
// indented lines included.
TEST(GitDiffPlugin, AHunkEndsWhenItsLineCountsAreUsedUp) {
    // Three lines that start with a blank, so that a hunk running on too far would show: with K =
    // 1 it would take them for context, indent the first and replace the middle one by a count
    // line. Two lines could both be kept and would hide the folding.
    const std::string indented = "    first indented line\n    second indented line\n    third indented line\n";
    // A context line uses up one old and one new line, a minus line one old, a plus line one new,
    // and the hunk ends when both counts are used up. In the first case a, c and d count on both
    // sides, b on the old and B on the new, which makes 4 and 4, so the compiler message is
    // copied. In the case with one count left out, x and y use the 2 old lines and y alone the 1
    // new line.
    const std::vector<CompactCase> cases = {
        {"a build log after the diff",
         "@@ -1,4 +1,4 @@\n a\n-b\n+B\n c\n d\nIn file included from src/a.c:1:\n" + indented,
         "@@ -1,4 +1,4 @@\n  a\n-b\n+B\n  c\n  d\nIn file included from src/a.c:1:\n" + indented},
        {"the next commit of git log -p",
         "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n\ncommit 0123abcd\nAuthor: A <a@example.com>\n\n" + indented,
         "@@ -1,3 +1,3 @@\n  a\n-b\n+B\n  c\n\ncommit 0123abcd\nAuthor: A <a@example.com>\n\n" + indented},
        {"an added file: no old lines", "@@ -0,0 +1,2 @@\n+a\n+b\n" + indented, "@@ -0,0 +1,2 @@\n+a\n+b\n" + indented},
        {"a deleted file: no new lines", "@@ -1,2 +0,0 @@\n-a\n-b\n" + indented, "@@ -1,2 +0,0 @@\n-a\n-b\n" + indented},
        {"an empty line is a context line that lost its blank",
         "@@ -1,3 +1,3 @@\n-a\n+A\n\n b\n" + indented, "@@ -1,3 +1,3 @@\n-a\n+A\n\n  b\n" + indented},
        {"a no-newline marker counts no line",
         "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n+A\n b\n" + indented,
         "@@ -1,2 +1,2 @@\n-a\n\\ No newline at end of file\n+A\n  b\n" + indented},
        // A count left out is 1, as git writes a range of one line; the heading goes as for any hunk.
        {"counts left out", "@@ -9 +9 @@ fn tail()\n-x\n+X\n" + indented, "@@ -9 +9 @@\n-x\n+X\n" + indented},
        {"one count left out", "@@ -9,2 +9 @@\n-x\n y\n" + indented, "@@ -9,2 +9 @@\n-x\n  y\n" + indented},
        {"a header without counts ends the hunk before it",
         "@@ -1,9 +1,9 @@\n a\n b\n c\n@@ -9 +9 @@\n-x\n+X\n" + indented,
         "@@ -1,9 +1,9 @@\n  ... 2 context lines suppressed ...\n  c\n@@ -9 +9 @@\n-x\n+X\n" + indented},
        // Bad headers: the hunk never outlives the text, and nothing after it is folded.
        {"zero counts: an empty hunk", "@@ -0,0 +0,0 @@\n" + indented, "@@ -0,0 +0,0 @@\n" + indented},
        {"counts larger than the text", "@@ -1,50 +1,50 @@\n a\n b\n c\n-d\n",
         "@@ -1,50 +1,50 @@\n  ... 2 context lines suppressed ...\n  c\n-d\n"},
        {"counts beyond 64 bits run to the end of the text",
         "@@ -1,99999999999999999999 +1,18446744073709551616 @@\n a\n b\n c\n-d\n",
         "@@ -1,99999999999999999999 +1,18446744073709551616 @@\n  ... 2 context lines suppressed ...\n  c\n-d\n"},
        {"counts beyond 64 bits run to the next header",
         "@@ -1,99999999999999999999 +1,99999999999999999999 @@\n-a\n b\n@@ -7,1 +7,1 @@\n c\n" + indented,
         "@@ -1,99999999999999999999 +1,99999999999999999999 @@\n-a\n  b\n@@ -7,1 +7,1 @@\n  c\n" + indented},
        {"the largest 64-bit count", "@@ -1,18446744073709551615 +1,18446744073709551615 @@\n a\n b\n c\n",
         "@@ -1,18446744073709551615 +1,18446744073709551615 @@\n  ... 2 context lines suppressed ...\n  c\n"},
        {"CRLF line ends", "@@ -1,2 +1,2 @@\r\n-a\r\n+A\r\n b\r\n    note\r\n    more\r\n    last\r\n",
         "@@ -1,2 +1,2 @@\n-a\n+A\n  b\n    note\n    more\n    last\n"},
    };
    for (const CompactCase& c : cases) {
        // Headers with counts too large for 64 bits must still be handled as hunks:
        // 18446744073709551616 is one more than the largest such value, and a wrapped count of 0
        // would end the hunk at once and leave its lines unfolded.
        EXPECT_EQ(compact_unified_diff(c.input, c.context_lines), c.expected) << c.name;
    }
}

TEST(GitDiffPlugin, KeepsTheInputWhenCompactingWouldLengthenIt) {
    // Short context lines: the count line costs more than the lines it replaces.
    const std::string short_lines = "@@ -1,5 +1,5 @@\n a\n b\n c\n d\n-e\n";
    // With one context line kept, a, b and c would go, 9 bytes with their line feeds, and the
    // count line in their place takes 37, so the input is returned.
    EXPECT_EQ(compress_text(short_lines), short_lines);
    // Equal content, but the copy gains a final line feed.
    const std::string no_final_newline = "just text\nno diff";
    // The input has 17 bytes and the copy would have 18.
    EXPECT_EQ(compress_text(no_final_newline), no_final_newline);
    EXPECT_EQ(compress_text(""), "");
}

// The transcript is a file stem: the input is read from stem.txt, the expected text from
// expected/stem.git_diff.
struct FixtureCase {
    const char* transcript;
    bool shortened;  // the compacted text wins over the input
};

// Every transcript against the result reviewed and checked in beside it.
TEST(GitDiffPlugin, RealDiffsGiveTheirReviewedResults) {
    // All of these must come out changed. A transcript that the plugin should return as it is
    // would be listed with false.
    const std::vector<FixtureCase> cases = {
        {"diff_long_context", true}, {"diff_crlf", true},      {"diff_binary", true},
        {"diff_two_files", true},    {"diff_no_newline", true}, {"diff_plain_u", true},
        {"diff_patch", true},        {"diff_large_u10", true},  {"diff_small_u10", true},
    };
    for (const FixtureCase& c : cases) {
        const std::string input = fixture(std::string(c.transcript) + ".txt");
        const std::string result = compress_text(input);
        EXPECT_EQ(result, fixture("expected/" + std::string(c.transcript) + ".git_diff")) << c.transcript;
        // Guards the expected files too: one that was merely a copy of its input would pass the
        // comparison above and fail here.
        EXPECT_EQ(result != input, c.shortened) << c.transcript;
        EXPECT_LE(result.size(), input.size()) << c.transcript;
    }
}

TEST(GitDiffPlugin, AMillionContextLinesKeepOnlyTheLastHeldLine) {
    // The line count is written on both sides of the header, so the hunk covers exactly the
    // generated lines and does not end early.
    const auto input = [](int lines) {
        return fmt::format("@@ -1,{0} +1,{0} @@\n", lines) + testing_support::repeated(" context line\n", lines);
    };
    // No change occurs in the hunk, so the first 999999 lines are counted and the last is kept, as
    // the end of a hunk flushes the line held back.
    EXPECT_EQ(compress_text(input(1000000)),
              "@@ -1,1000000 +1,1000000 @@\n  ... 999999 context lines suppressed ...\n  context line\n");
    EXPECT_TRUE(testing_support::grows_linearly(1000000 / 4, input, [](const std::string& hunk) { compress_text(hunk); }));
}

TEST(GitDiffPlugin, OutputIsValidUtf8ForAnyValidInput) {
    // Holds characters of two, three and four bytes in UTF-8, in context lines as well as in a
    // changed one.
    const std::string input = "@@ -1,4 +1,4 @@\n \xC3\xA9t\xC3\xA9\n \xE2\x82\xAC\n \xF0\x9F\x98\x80\n-\xC3\xA9\n";
    EXPECT_TRUE(is_valid_utf8(compress_text(input)));
}

TEST(GitDiffPlugin, FillsItsRegistrySlot) {
    const PluginList plugins = default_plugins();
    const auto found = std::find_if(plugins.begin(), plugins.end(),
                                    [](const auto& plugin) { return plugin->name() == kGitDiffPluginName; });
    // Must be fatal: the checks below dereference the iterator, which would be the end of the list
    // if no plugin had the name.
    ASSERT_NE(found, plugins.end());
    // Looking up by name alone would accept another class registered under it, so the type is
    // compared as well.
    EXPECT_EQ((*found)->type_id(), std::type_index(typeid(GitDiffPlugin)));
    EXPECT_EQ((*found)->priority(), 160);
    // The count line comes back as text. Suppressed context lines are not restored, and
    // decompressing needs no dictionary entry.
    EXPECT_EQ((*found)->decompress("  ... 3 context lines suppressed ...\n", Dictionary{}),
              "  ... 3 context lines suppressed ...\n");
}

}  // namespace
}  // namespace brevora

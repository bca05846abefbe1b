/*
 * Checks how repeated directories in text such as status listings are replaced by short aliases
 * like "$P1", explained by a "paths: " legend line. The small helpers come first: replacement at
 * token boundaries, the line parser and the directory prefixes. Then comes render_path_groups,
 * which expands the legend a text already has and groups its path lines anew, and last
 * legend_path_tokens, which does the grouping for references held by a DictionaryManager. A
 * manager numbers its entries in the order they are registered, so tests that expect a fixed "$P"
 * number start from a new manager and register in a set order.
 */
#include "core/path_optimizer/path_optimizer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_optimizer/path_optimizer_options.hpp"
#include "core/path_optimizer/status_path_line.hpp"
#include "core/path_optimizer/token_boundary.hpp"
#include "linear_growth.hpp"

namespace brevora {
namespace {

// ---- token-boundary replacement ----

struct ReplaceCase {
    // The needle and the replacement are no part of a case: the loop looks for "$P1" and puts in
    // "src/core" for all rows.
    std::string text;
    std::string expected;
};

// A match counts only if the byte after it is no letter, digit, "_" or "-". In the first row "$P1"
// is replaced before "/" and at the end of the text, while "$P12" stays because "2" follows the
// match; without this rule it would turn into "src/core2".
TEST(TokenBoundary, ReplacesOnlyWhereNoTokenCharacterFollows) {
    const std::vector<ReplaceCase> cases = {
        {"$P1/a.rs $P12/b.rs $P1", "src/core/a.rs $P12/b.rs src/core"},
        {"$P1-old $P1_x $P1x $P10", "$P1-old $P1_x $P1x $P10"},
        {"$P1.rs $P1/ $P1: $P1 ", "src/core.rs src/core/ src/core: src/core "},
        {"$P1\xC3\xA9", "src/core\xC3\xA9"},  // a non-ASCII letter is no token byte
        {"x$P1 ", "xsrc/core "},              // the byte before does not matter
        {"no needle here", "no needle here"},
        {"", ""},
        {"$P1$P1", "src/coresrc/core"},  // "$" is no token byte
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(replace_at_token_boundary(c.text, "$P1", "src/core"), c.expected) << c.text;
    }
}

// The search has to go on past a hit that fails the boundary rule: in "$P12 $P1" the hit at byte 0
// is followed by "2", and the one at byte 5 decides the result.
TEST(TokenBoundary, OccursAtBoundary) {
    EXPECT_TRUE(occurs_at_token_boundary("$P12 $P1", "$P1"));
    EXPECT_FALSE(occurs_at_token_boundary("$P12 $P13", "$P1"));
    EXPECT_FALSE(occurs_at_token_boundary("", "$P1"));
    EXPECT_TRUE(occurs_at_token_boundary("$P1", "$P1"));
    EXPECT_TRUE(occurs_at_token_boundary("$P1_a $P1/", "$P1"));
    EXPECT_FALSE(occurs_at_token_boundary("$P1-a $P1b", "$P1"));
}

// An empty string is found at any position without moving a search forward, so a plain find loop
// would not end. Both functions treat it as no match, and the replacement hands back its input.
TEST(TokenBoundary, EmptyNeedleNeitherHangsNorMatches) {
    EXPECT_EQ(replace_at_token_boundary("abc $P1", "", "x"), "abc $P1");
    EXPECT_FALSE(occurs_at_token_boundary("abc", ""));
    EXPECT_FALSE(occurs_at_token_boundary("", ""));
}

// ---- status and path line parser ----

struct ParseCase {
    std::string line;
    // Empty for a line that must be rejected. Otherwise it holds exactly three strings, read by
    // index in the loop below, with "" for a part the line does not have.
    std::optional<std::vector<std::string>> expected;  // status, path, annotation
};

TEST(StatusPathLine, ParsesStatusAndBareLines) {
    using V = std::vector<std::string>;
    const std::vector<ParseCase> cases = {
        {"?? build/out.log", V{"?? ", "build/out.log", ""}},
        {"M  src/a.rs", V{"M ", "src/a.rs", ""}},
        {" M src/a.rs", V{" M ", "src/a.rs", ""}},
        {"MM src/a.rs", V{"MM ", "src/a.rs", ""}},
        {"    src/a.rs", V{"  ", "src/a.rs", ""}},
        {"src/a.rs (modified content)", std::nullopt},
        {" M src/a.rs (modified content)", V{" M ", "src/a.rs", " (modified content)"}},
        {"M  (weird) (x)", V{"M ", "(weird)", " (x)"}},
        {"M  (x)", V{"M ", "(x)", ""}},
        {"M  docs/my notes.txt", V{"M ", "docs/my notes.txt", ""}},
        {"commit 1234abc", std::nullopt},
        {"Author: x", std::nullopt},
        {"Date:   Mon", std::nullopt},
        {"@@ -1 +1 @@", std::nullopt},
        {"@@ -1,3 +1,4 @@ void src/x/run()", std::nullopt},  // a hunk marker is no status line
        {"+++ b/x", std::nullopt},
        {"--- a/x", std::nullopt},
        {"diff --git a/x b/x", std::nullopt},
        {"paths: $P1=src", std::nullopt},
        {"README", std::nullopt},
        {".gitignore", V{"", ".gitignore", ""}},
        {"a\\b\\c.txt", V{"", "a\\b\\c.txt", ""}},
        {"\tsrc/x/y.rs\t", V{"", "src/x/y.rs", ""}},  // tab-indented bare line, trimmed
        {"ab", std::nullopt},
        {"a/", V{"", "a/", ""}},
        {"", std::nullopt},
        {"M ", std::nullopt},    // a status with nothing after it
        {"?? ", std::nullopt},
        {"++", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const std::optional<StatusPathLine> parsed = parse_status_path_line(c.line);
        // Fatal, unlike the checks below, because those read c.expected, which is empty for a line
        // that should have been rejected.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << "[" << c.line << "]";
        if (!parsed) continue;
        EXPECT_EQ(parsed->status, (*c.expected)[0]) << c.line;
        EXPECT_EQ(parsed->path, (*c.expected)[1]) << c.line;
        EXPECT_EQ(parsed->annotation, (*c.expected)[2]) << c.line;
    }
}

// The directories run from the shallowest down and leave out the last piece. A leading slash is
// dropped, a trailing one adds no level ("a/b/" gives just "a"), and an empty piece between two
// slashes gets an entry of its own. A path without a directory and a rename with " -> " both give
// an empty list.
TEST(StatusPathLine, SplitRenamePath) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split_rename_path("src/core/x.rs"), (V{"src", "src/core"}));
    EXPECT_EQ(split_rename_path("/usr/lib/x.so"), (V{"usr", "usr/lib"}));
    EXPECT_EQ(split_rename_path("a/b/"), (V{"a"}));
    EXPECT_EQ(split_rename_path("a"), V{});
    EXPECT_EQ(split_rename_path("/a"), V{});
    EXPECT_EQ(split_rename_path("old/x -> new/y"), V{});
    EXPECT_EQ(split_rename_path("a//b/c"), (V{"a", "a/", "a/b"}));
}

// The prefix has to end right before a slash of the path, so "src" covers neither "srcgen/a.rs"
// nor itself. A leading slash counts here although split_rename_path drops it: that function lists
// "usr/lib" for "/usr/lib/x.so", yet "usr/lib" is no prefix of "/usr/lib/a.so".
TEST(StatusPathLine, HasPathPrefix) {
    EXPECT_TRUE(has_path_prefix("src", "src/a.rs"));
    EXPECT_FALSE(has_path_prefix("src", "src"));
    EXPECT_FALSE(has_path_prefix("src", "srcgen/a.rs"));
    EXPECT_FALSE(has_path_prefix("usr/lib", "/usr/lib/a.so"));
}

// ---- status-line path grouping ----

// Three levels of directories: "app/ui/widgets" and two subdirectories.
const std::string kWidgetLines =
    "M  app/ui/widgets/inputs_and_selectors/a.tsx\nM  app/ui/widgets/inputs_and_selectors/b.tsx\n"
    "M  app/ui/widgets/inputs_and_selectors/c.tsx\nM  app/ui/widgets/x/d.tsx\n"
    "M  app/ui/widgets/x/e.tsx\nM  app/ui/widgets/x/f.tsx\nM  app/ui/widgets/g.tsx\n"
    "M  app/ui/widgets/h.tsx\n";

struct RenderCase {
    // Printed when a case fails, since the two texts alone do not show which rule was under test.
    const char* name;
    // Each input below carries a "paths: " line, because a text without a valid legend comes back
    // untouched. Entries such as "$P1=zz" that no line uses are there only to set the grouping
    // going.
    std::string input;
    std::string expected;
};

// The old legend is expanded and dropped, the path lines are grouped, and a new legend is written
// last, so "$P7=lib" vanishes and the first group is "$P1". In the first case a 23-byte directory
// shrinks to 3 bytes on three lines, 60 bytes gained against 35 for the new legend line. Two lines
// under "src/x" gain too little and come out expanded. A text with a new legend ends in a newline;
// one that was only expanded does not.
TEST(PathOptimizer, RenderPathGroupsWithDefaults) {
    const std::vector<RenderCase> cases = {
        {"single group of three",
         "?? src/core/path_optimizer/a.rs\n?? src/core/path_optimizer/b.rs\n"
         "?? src/core/path_optimizer/c.rs\npaths: $P7=lib",
         "?? $P1/a.rs\n?? $P1/b.rs\n?? $P1/c.rs\npaths: $P1=src/core/path_optimizer\n"},
        {"nested group", kWidgetLines + "paths: $P1=unused/dir\n",
         "M $P2/a.tsx\nM $P2/b.tsx\nM $P2/c.tsx\nM $P1/x/d.tsx\nM $P1/x/e.tsx\nM $P1/x/f.tsx\n"
         "M $P1/g.tsx\nM $P1/h.tsx\npaths: $P1=app/ui/widgets; $P2=$P1/inputs_and_selectors\n"},
        {"negative saving: expanded lines, no legend, no final newline",
         "M  src/x/a.rs\nM  src/x/b.rs\npaths: $P1=zz\n", "M  src/x/a.rs\nM  src/x/b.rs"},
        {"a saving of exactly 0 qualifies",
         "?? src/core/a.rs\n?? src/core/b.rs\n?? src/core/c.rs\npaths: $P1=zz",
         "?? $P1/a.rs\n?? $P1/b.rs\n?? $P1/c.rs\npaths: $P1=src/core\n"},
        {"absolute paths never group",
         "M  /usr/lib/a.so\nM  /usr/lib/b.so\nM  /usr/lib/c.so\npaths: $P1=zz",
         "M  /usr/lib/a.so\nM  /usr/lib/b.so\nM  /usr/lib/c.so"},
        {"two sibling groups, the first line's group is $P1",
         "M  lib/vulkan_backend_shaders/one.glsl\nM  lib/vulkan_backend_shaders/two.glsl\n"
         "M  lib/opengl_backend_shaders/three.glsl\nM  lib/opengl_backend_shaders/four.glsl\n"
         "paths: $P1=zz",
         "M $P1/one.glsl\nM $P1/two.glsl\nM $P2/three.glsl\nM $P2/four.glsl\n"
         "paths: $P1=lib/vulkan_backend_shaders; $P2=lib/opengl_backend_shaders\n"},
        {"a directory's first line counts lines under it that are not its members",
         "M  lib/opengl_backend_shaders/\nM  lib/vulkan_backend_shaders/one.glsl\n"
         "M  lib/vulkan_backend_shaders/two.glsl\nM  lib/opengl_backend_shaders/three.glsl\n"
         "M  lib/opengl_backend_shaders/four.glsl\npaths: $P1=zz",
         "M  lib/opengl_backend_shaders/\nM $P2/one.glsl\nM $P2/two.glsl\nM $P1/three.glsl\n"
         "M $P1/four.glsl\npaths: $P1=lib/opengl_backend_shaders; $P2=lib/vulkan_backend_shaders\n"},
        {"a rename counts for the first line of the directory it lies under",
         "R  lib/opengl_backend_shaders/x.glsl -> lib/y.glsl\nM  lib/vulkan_backend_shaders/one.glsl\n"
         "M  lib/vulkan_backend_shaders/two.glsl\nM  lib/opengl_backend_shaders/three.glsl\n"
         "M  lib/opengl_backend_shaders/four.glsl\npaths: $P1=zz",
         "R  lib/opengl_backend_shaders/x.glsl -> lib/y.glsl\nM $P2/one.glsl\nM $P2/two.glsl\nM $P1/three.glsl\n"
         "M $P1/four.glsl\npaths: $P1=lib/opengl_backend_shaders; $P2=lib/vulkan_backend_shaders\n"},
        {"the parent wins over two short children",
         "M  src/a/b/one.glsl\nM  src/a/b/two.glsl\nM  src/a/c/three.glsl\nM  src/a/c/four.glsl\n"
         "paths: $P1=zz",
         "M $P1/b/one.glsl\nM $P1/b/two.glsl\nM $P1/c/three.glsl\nM $P1/c/four.glsl\n"
         "paths: $P1=src/a\n"},
        {"legend aliases are expanded first, longest alias first",
         "?? $P12/a.rs\n?? $P1/b.rs\n?? $P1/c.rs\nheader line\npaths: $P1=src/core/x; $P12=src/core/x",
         "?? $P1/a.rs\n?? $P1/b.rs\n?? $P1/c.rs\nheader line\npaths: $P1=src/core/x\n"},
        {"other lines keep their place and CR LF ends become LF",
         "On branch main\r\n?? src/core/path_optimizer/a.rs\r\n\r\n?? src/core/path_optimizer/b.rs\r\n"
         "paths: $P3=q\r\n",
         "On branch main\n?? $P1/a.rs\n\n?? $P1/b.rs\npaths: $P1=src/core/path_optimizer\n"},
        {"no path line: the expanded body",
         "see $P2 here\npaths: $P2=somewhere/else\n", "see somewhere/else here"},
        {"short directories before a doubled slash save nothing",
         "M  src//core/a.rs\nM  src//core/b.rs\nM  src//core/c.rs\npaths: $P1=zz",
         "M  src//core/a.rs\nM  src//core/b.rs\nM  src//core/c.rs"},
        {"a rename line is no member but keeps its place",
         "M  src/deep/er/a.rs\nR  src/deep/er/x.rs -> src/deep/er/y.rs\nM  src/deep/er/b.rs\npaths: $P1=zz",
         "M $P1/a.rs\nR  src/deep/er/x.rs -> src/deep/er/y.rs\nM $P1/b.rs\npaths: $P1=src/deep/er\n"},
        {"annotation survives the rewrite",
         " M src/core/path_optimizer/a.rs (new commits)\n M src/core/path_optimizer/b.rs\n"
         "paths: $P1=x",
         " M $P1/a.rs (new commits)\n M $P1/b.rs\npaths: $P1=src/core/path_optimizer\n"},
    };
    // Default options and no manager: aliases count up from "$P1" in the order in which their
    // directories first occur in the text, an outer directory before one nested in it.
    const PathOptimizerOptions options;
    for (const RenderCase& c : cases) {
        EXPECT_EQ(render_path_groups(c.input, options), c.expected) << c.name;
    }
}

TEST(PathOptimizer, DeepPathsGroupWithoutCopyingEveryDirectory) {
    // 40 000 directories deep: a copy of every directory would take gigabytes and seconds.
    const auto directory_of = [](std::size_t depth) {
        std::string directory = "d";
        // directory_of(3) is "d/d/d", and n levels take 2n - 1 bytes, 79 999 for 40 000. The
        // directories of all depths together take n squared bytes, which is 1.6 GB here, so they
        // cannot each be stored as a string.
        for (std::size_t i = 1; i < depth; ++i) directory += "/d";
        return directory;
    };
    const auto grouped = [](const std::string& directory) {
        // Both files lie in the deepest directory, but the alias is expected to stand for its
        // parent: for "d/d/d" the legend names "d/d", found by cutting the last two bytes, and the
        // lines keep the last "/d".
        const std::string text = "M  " + directory + "/a.c\nM  " + directory + "/b.c\npaths: $P1=zz";
        const std::string out = render_path_groups(text, PathOptimizerOptions{});
        // The two deepest directories have the same estimate: the one met first (the parent) wins.
        EXPECT_EQ(out, "M $P1/d/a.c\nM $P1/d/b.c\npaths: $P1=" + directory.substr(0, directory.size() - 2) + "\n");
    };
    EXPECT_TRUE(testing_support::grows_linearly(40000 / 4, directory_of, grouped));
    const std::string directory = directory_of(40000);

    // The same through a manager whose path entry holds the deep directory.
    DictionaryManager manager;
    const std::string compacted = compact_path_with_dictionary(manager, "/" + directory + "/a.c");
    ASSERT_EQ(compacted, "$P1/a.c");
    const std::string legend = legend_path_tokens("M  " + compacted + "\n", &manager, PathOptimizerOptions{});
    // The limit is 160 062 bytes, room for the directory written out twice plus a few short parts.
    // An output that repeated it once per level would be far beyond that.
    EXPECT_LT(legend.size(), 2 * directory.size() + 64);
}

TEST(PathOptimizer, ALongAliasUsedManyTimesIsNotExpanded) {
    // Expanded, 20 000 uses of a 20 000-byte alias would take 400 MB: the text stays as written.
    const std::string text = "paths: $P1=" + std::string(20000, 'd') + "\n" + [] {
        std::string uses;
        // The legend is the first line of this text and not the last; both places are accepted.
        for (int i = 0; i < 20000; ++i) uses += "M  $P1/x.c\n";
        return uses;
    }();
    // Unchanged includes the legend line: if it were dropped while the uses stay as aliases,
    // nothing in the text would say what "$P1" stands for.
    EXPECT_EQ(render_path_groups(text, PathOptimizerOptions{}), text);
    // Within the limit the same legend is expanded as always.
    EXPECT_EQ(render_path_groups("paths: $P1=" + std::string(20000, 'd') + "\nsee $P1 here\n", PathOptimizerOptions{}),
              "see " + std::string(20000, 'd') + " here");
}

// A legend needs at least one entry made of "$P", digits and a directory that is not empty. "X1"
// has the wrong name, "$P=" has no digits, "$P2=" has no directory, and "$P+1" has a sign, which a
// lenient number parser would let through. Such texts also keep their final newline, which an
// expanded text loses.
TEST(PathOptimizer, TextsWithoutValidLegendComeBackUnchanged) {
    const PathOptimizerOptions options;
    const std::vector<std::string> inputs = {
        "?? src/core/path_optimizer/a.rs\n?? src/core/path_optimizer/b.rs\n",
        "?? src/core/path_optimizer/a.rs\n?? src/core/path_optimizer/b.rs\npaths: nothing\n",
        "?? src/core/path_optimizer/a.rs\npaths: X1=src; $P=; $P2=\n",
        // An alias is a path reference: "$P" and digits.
        "see $Pfoo and $P1x\npaths: $Pfoo=/x; $P1x=/y; $P+1=/z\n",
        "",
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(render_path_groups(input, options), input) << input;
    }
}

// The rank depends on the alias and not on its place in the legend: "$P2" goes ahead of "$P1" in
// the first case, where it is listed second, and in the fourth, where it is listed first. The
// first case reads as if "see $P2 and $P1" became "see $P1/c and $P1" and then "see a/b/c and
// a/b". In the second case "$P2" shows up only after its turn has passed, so it stays.
TEST(PathOptimizer, ExpansionFollowsTheRanksOfTheAliases) {
    const PathOptimizerOptions options;
    const std::vector<std::pair<std::string, std::string>> cases = {
        // A nested directory comes out whole: "$P2" ranks before "$P1", which it holds.
        {"see $P2 and $P1\npaths: $P1=a/b; $P2=$P1/c\n", "see a/b/c and a/b"},
        // An alias ranked before the one whose directory holds it stays as written.
        {"see $P1\npaths: $P1=$P2/x; $P2=q\n", "see $P2/x"},
        // Only where no token byte follows: "$P12" and "$P1x" are other tokens.
        {"$P12 and $P1x and $P1, $P1\npaths: $P1=a\n", "$P12 and $P1x and a, a"},
        // A directory that ends in an alias: the text after the whole reference decides.
        {"[$P2]\npaths: $P2=x/$P1; $P1=y\n", "[x/y]"},
        {"$P2z\npaths: $P2=x/$P1; $P1=y\n", "$P2z"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(render_path_groups(input, options), expected) << input;
    // A chain of directories that doubles at every step passes the limit and stays as written.
    std::string legend = "paths: $P1=" + std::string(64, 'd');
    // Each entry holds the one before it twice: "$P2" stands for 128 bytes, and "$P40" would stand
    // for 64 * 2^39, about 35 TB, out of a legend of less than 1 KB. A short input therefore says
    // nothing about the size of its expansion.
    for (int i = 2; i <= 40; ++i) legend += fmt::format("; $P{}=$P{}$P{}", i, i - 1, i - 1);
    const std::string chain = "see $P40\n" + legend + "\n";
    EXPECT_EQ(render_path_groups(chain, options), chain);
}

// The remaining alias keeps its number after the fold, so a legend that holds only "$P2" is
// correct. Its directory is written out in full, since "$P1/k" would refer to an entry that is
// gone.
TEST(PathOptimizer, FoldsAnAliasUsedByOneOtherItemOnly) {
    PathOptimizerOptions options;
    options.nested_alias_cost = 0;
    // "abcdefghij" and "abcdefghij/k" tie at the first level; the shorter one comes first.
    // The nested "$P1/k" then takes every line, so "$P1" folds into it.
    const std::string input =
        "?? abcdefghij/k/a.rs\n?? abcdefghij/k/b.rs\n?? abcdefghij/k/c.rs\npaths: $P1=z\n";
    EXPECT_EQ(render_path_groups(input, options),
              "?? $P2/a.rs\n?? $P2/b.rs\n?? $P2/c.rs\npaths: $P2=abcdefghij/k\n");
}

TEST(PathOptimizer, OptionSwitches) {
    const std::string input = kWidgetLines + "paths: $P1=q\n";
    PathOptimizerOptions disabled;
    disabled.enabled = false;
    // Switched off, the function does not even expand the old legend, so "$P1=q" is still there.
    EXPECT_EQ(render_path_groups(input, disabled), input);
    DictionaryManager manager;
    EXPECT_EQ(legend_path_tokens("see $P1/x.rs", &manager, disabled), "see $P1/x.rs");

    PathOptimizerOptions flat;
    // Without nesting the lines all fall under the outer directory, and the legend has one entry
    // instead of the "$P2=$P1/inputs_and_selectors" that the defaults add.
    flat.nested_groups = false;
    EXPECT_EQ(render_path_groups(input, flat),
              "M $P1/inputs_and_selectors/a.tsx\nM $P1/inputs_and_selectors/b.tsx\n"
              "M $P1/inputs_and_selectors/c.tsx\nM $P1/x/d.tsx\nM $P1/x/e.tsx\nM $P1/x/f.tsx\n"
              "M $P1/g.tsx\nM $P1/h.tsx\npaths: $P1=app/ui/widgets\n");

    PathOptimizerOptions demanding;
    // The whole text is shorter than 1000 bytes, so no grouping can reach this saving. The old
    // legend is removed all the same, and the final newline goes with it, which is why the
    // expected text is cut by one byte.
    demanding.min_total_saving = 1000;
    EXPECT_EQ(render_path_groups(input, demanding), kWidgetLines.substr(0, kWidgetLines.size() - 1));
}

// With negative costs an alias can look like a gain even where it shortens nothing, so a search
// that goes on while it finds a gain needs another reason to stop. Which groups come out is left
// open.
TEST(PathOptimizer, NonPositiveMinimumsDoNotLoopForever) {
    PathOptimizerOptions loose;
    loose.min_group_size = 0;
    loose.min_nested_group_size = 0;
    loose.alias_entry_cost = -100;
    loose.nested_alias_cost = -100;
    const std::string out =
        render_path_groups("?? src/core/a.rs\n?? src/util/b.rs\npaths: $P1=z\n", loose);
    EXPECT_NE(out.find("paths: "), std::string::npos);
}

TEST(PathOptimizer, CurrentOptionsAreTheDefaults) {
    // The values are written as literals and not compared with a default-constructed object, so a
    // changed value fails here even if that object changed along with it.
    const PathOptimizerOptions current = PathOptimizerOptions::current();
    EXPECT_EQ(current.min_group_size, 2);
    EXPECT_EQ(current.min_nested_group_size, 2);
    EXPECT_EQ(current.alias_entry_cost, 0);
    EXPECT_EQ(current.min_total_saving, 0);
    EXPECT_EQ(current.nested_alias_cost, 1);
    EXPECT_EQ(current.min_reference_uses, 2);
    EXPECT_TRUE(current.enabled);
    EXPECT_TRUE(current.nested_groups);
}

// ---- legend of manager references ----

TEST(PathOptimizer, LegendPathTokensLeavesTextsWithoutKnownTokensAlone) {
    const PathOptimizerOptions options;
    // Nothing is registered yet, so "$P7" belongs to no entry. The other strings are no tokens at
    // all: a letter, "-" or "_" follows the digits, or there are no digits.
    DictionaryManager manager;
    const std::vector<std::string> inputs = {
        "no tokens at all", "$P12abc and $P12-x and $P3_y are not tokens", "$P7/a.rs is unknown",
        "$P", "$Pz",
    };
    for (const std::string& input : inputs) {
        EXPECT_EQ(legend_path_tokens(input, &manager, options), input) << input;
        // A null manager is allowed and means that no reference is known.
        EXPECT_EQ(legend_path_tokens(input, nullptr, options), input) << input;
    }
    // The directory is registered and the file name stays in the text, hence "$P1/a.rs". Even this
    // token is left alone below when no manager is passed.
    const std::string known = compact_path_with_dictionary(manager, "src/core/path_optimizer/a.rs");
    ASSERT_EQ(known, "$P1/a.rs");
    EXPECT_EQ(legend_path_tokens(known, nullptr, options), known);
}

TEST(PathOptimizer, LegendOfASelfReferringEntryStaysSmall) {
    DictionaryManager manager;
    // An entry whose text holds its own reference would grow by a factor of 8 per pass: the
    // manager refuses to make one, and the legend stays small either way.
    const std::string reference = manager.register_path("/tmp/a$P1$P1$P1$P1$P1$P1$P1$P1");
    // register_path returns the path itself when it makes no entry. As the first entry of a new
    // manager this one would have been numbered 1, which is the very reference its text holds
    // eight times.
    ASSERT_EQ(reference, "/tmp/a$P1$P1$P1$P1$P1$P1$P1$P1");
    const std::string text = "M  $P1/x.c\n";
    const std::string out = legend_path_tokens(text, &manager, PathOptimizerOptions{});
    EXPECT_LT(out.size(), 4096u);
    EXPECT_TRUE(out.starts_with("M $P1/x.c") || out.starts_with(text)) << out;
}

// Expands every reference of `text` with the manager's exported dictionary.
std::string restore(const DictionaryManager& manager, const std::string& text) {
    // The expansion uses the manager's entries and not the legend in the text, so a correct result
    // shows that the aliases in the text are known to the manager. Aliases inside the legend line
    // are expanded as well.
    return expand_text(export_dictionary(manager), text);
}

// The order of the paths gives "$P1" to inputs_and_selectors, "$P2" to x and "$P3" to widgets. The
// x lines are then grouped under "$P3", so "$P2" drops out. The aliases keep the manager's numbers
// instead of being counted anew, which is why "$P1" can be defined through the higher "$P3".
TEST(PathOptimizer, LegendAliasesAreRealDictionaryEntries) {
    DictionaryManager manager;
    // The plugin pass has already put references into the text: $P1, $P2 and $P3.
    std::string text;
    for (const char* path :
         {"app/ui/widgets/inputs_and_selectors/a.tsx", "app/ui/widgets/inputs_and_selectors/b.tsx",
          "app/ui/widgets/inputs_and_selectors/c.tsx", "app/ui/widgets/x/d.tsx",
          "app/ui/widgets/x/e.tsx", "app/ui/widgets/x/f.tsx", "app/ui/widgets/g.tsx",
          "app/ui/widgets/h.tsx"}) {
        text += "M " + compact_path_with_dictionary(manager, path) + "\n";
    }
    text += "see $P9 too\n";  // a reference nobody holds stays as it is
    const std::string out = legend_path_tokens(text, &manager, PathOptimizerOptions{});
    EXPECT_EQ(out,
              "M $P1/a.tsx\nM $P1/b.tsx\nM $P1/c.tsx\nM $P3/x/d.tsx\nM $P3/x/e.tsx\n"
              "M $P3/x/f.tsx\nM $P3/g.tsx\nM $P3/h.tsx\nsee $P9 too\n"
              "paths: $P1=$P3/inputs_and_selectors; $P3=app/ui/widgets\n");
    const std::string restored = restore(manager, out);
    // Cut before the legend, whose own aliases have been replaced by directories too.
    EXPECT_EQ(restored.substr(0, restored.find("paths: ")),
              "M app/ui/widgets/inputs_and_selectors/a.tsx\nM app/ui/widgets/inputs_and_selectors/b.tsx\n"
              "M app/ui/widgets/inputs_and_selectors/c.tsx\nM app/ui/widgets/x/d.tsx\n"
              "M app/ui/widgets/x/e.tsx\nM app/ui/widgets/x/f.tsx\nM app/ui/widgets/g.tsx\n"
              "M app/ui/widgets/h.tsx\nsee $P9 too\n");
}

TEST(PathOptimizer, LegendGroupsOnlyLinesThatNameAPathToken) {
    // Lines of build logs that read as status lines with a path of several words: a directory
    // of theirs would hold the words before the path ("Looking for sys"), and a line aliased
    // past trimmed white space would read otherwise once expanded.
    const std::vector<std::string> prose = {
        "-- Looking for sys/types.h\n-- Looking for sys/types.h - found\n-- Looking for sys/stat.h\n"
        "-- Looking for sys/stat.h - found\n-- Looking for sys/socket.h\n-- Looking for sys/socket.h - found\n",
        "  CC       lib/util/strings.lo\n  CC       lib/util/buffers.lo\n  CC       lib/util/numbers.lo\n",
        "In file included from src/include/c++/12/iostream:39,\nIn file included from src/include/c++/12/string:53,\n"
        "In file included from src/include/c++/12/vector:64,\n",
        "[ 10%] Building CXX object src/core/CMakeFiles/core.dir/parse.cpp.o\n"
        "[ 20%] Building CXX object src/core/CMakeFiles/core.dir/print.cpp.o\n",
        // A path token, but after more white space than the status takes, or indented.
        "M   src/core/path_optimizer/a.rs\nM   src/core/path_optimizer/b.rs\nM   src/core/path_optimizer/c.rs\n",
        "    src/core/path_optimizer/a.rs\n    src/core/path_optimizer/b.rs\n    src/core/path_optimizer/c.rs\n",
    };
    for (const std::string& lines : prose) {
        // A new manager for each text, so that entries made for one cannot affect the next.
        DictionaryManager manager;
        // The "see" line brings in a reference the manager knows. Without one the text would come
        // back as it is, and the test would not show that these lines are kept out of the
        // grouping.
        const std::string text = lines + "see " + compact_path_with_dictionary(manager, "/opt/toolchain/bin/cc") + "\n";
        EXPECT_EQ(legend_path_tokens(text, &manager, PathOptimizerOptions{}), lines + "see /opt/toolchain/bin/cc")
            << lines;
    }
    // Path tokens group, and each line reads as before once its alias is expanded.
    DictionaryManager manager;
    // "/opt/toolchain/bin" is registered first and takes "$P1". It is used once, below
    // min_reference_uses of 2, so it is written out, and the group gets "$P2" although the legend
    // has no "$P1".
    const std::string tokens = "src/core/path_optimizer/a.rs\n-- src/core/path_optimizer/b.rs\n"
                               "M src/core/path_optimizer/c.rs (new)\nsee " +
                               compact_path_with_dictionary(manager, "/opt/toolchain/bin/cc") + "\n";
    const std::string out = legend_path_tokens(tokens, &manager, PathOptimizerOptions{});
    EXPECT_EQ(out, "$P2/a.rs\n-- $P2/b.rs\nM $P2/c.rs (new)\nsee /opt/toolchain/bin/cc\n"
                   "paths: $P2=src/core/path_optimizer\n");
    // In the legend line the alias to the left of "=" is a reference like any other, so the
    // directory ends up on both sides.
    EXPECT_EQ(restore(manager, out), "src/core/path_optimizer/a.rs\n-- src/core/path_optimizer/b.rs\n"
                                     "M src/core/path_optimizer/c.rs (new)\nsee /opt/toolchain/bin/cc\n"
                                     "paths: src/core/path_optimizer=src/core/path_optimizer\n");
}

TEST(PathOptimizer, ManagerAliasesNeverReuseAnotherEntrysNumber) {
    DictionaryManager manager;
    // $P1 is an unrelated entry; without the manager the new group would be called $P1 too.
    ASSERT_EQ(manager.register_path("unrelated/dir/elsewhere"), "$P1");
    const std::string input =
        "?? src/core/path_optimizer/a.rs\n?? src/core/path_optimizer/b.rs\n"
        "?? src/core/path_optimizer/c.rs\nkeep $P1 here\npaths: $P7=lib\n";
    // The text's own legend names only "$P7", so "$P1" in the "keep" line stays as written. A
    // group called "$P1" would give that reference a second meaning.
    const std::string out = render_path_groups(input, PathOptimizerOptions{}, &manager);
    EXPECT_EQ(out,
              "?? $P2/a.rs\n?? $P2/b.rs\n?? $P2/c.rs\nkeep $P1 here\n"
              "paths: $P2=src/core/path_optimizer\n");
    // The first 32 bytes are the first line: 3 for the status, 23 for the directory, 5 for "/a.rs"
    // and the newline.
    EXPECT_EQ(restore(manager, out).substr(0, 32), "?? src/core/path_optimizer/a.rs\n");
}

TEST(PathOptimizer, ManagerAliasesShortDirectoriesToo) {
    DictionaryManager manager;
    // "src/a" (5 bytes) wins the grouping; it is shorter than any path register_path takes,
    // yet it gets its own entry, so the grouping is the same as without a manager.
    const std::string input =
        "M  src/a/b/one.glsl\nM  src/a/b/two.glsl\nM  src/a/c/three.glsl\nM  src/a/c/four.glsl\n"
        "paths: $P1=zz";
    const std::string out = render_path_groups(input, PathOptimizerOptions{}, &manager);
    // The two results agree in their numbers only because this manager was empty before the call.
    EXPECT_EQ(out, render_path_groups(input, PathOptimizerOptions{}));
    EXPECT_EQ(out,
              "M $P1/b/one.glsl\nM $P1/b/two.glsl\nM $P1/c/three.glsl\nM $P1/c/four.glsl\n"
              "paths: $P1=src/a\n");
    EXPECT_EQ(restore(manager, out).substr(0, 20), "M src/a/b/one.glsl\nM");
    // The short directory is an alias entry only: register_path still leaves it alone.
    EXPECT_EQ(manager.register_path("src/a"), "src/a");
    // The entry made by the grouping is found again, so the same directory does not get a second
    // number. An empty path and one that already holds a reference come back as they are.
    EXPECT_EQ(manager.register_path_alias("src/a"), "$P1");
    EXPECT_EQ(manager.register_path_alias(""), "");
    EXPECT_EQ(manager.register_path_alias("$P1/b"), "$P1/b");
}

}  // namespace
}  // namespace brevora

/*
 * Turns lists of paths into directory trees and compares the drawn text byte for byte. Most tests
 * start from git_options, change one setting and call restructure_as_tree, which gives the input
 * back unchanged when there are too few path lines or too little common directory. The PathTrie
 * tests at the end call the steps beneath it directly, in the order insert, collapse, render. Two
 * tests use paths of 300000 segments to show that depth does not cost stack.
 */
#include "core/tree_restructure/tree_restructure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/tree_restructure/render.hpp"
#include "core/tree_restructure/trie.hpp"
#include "core/utils/diagnostics.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::EventRecorder;
using testing_support::RecordedEvent;

// The settings the git status and diff compactors use.
TreeRestructureOptions git_options() {
    TreeRestructureOptions options;
    // The path is taken from the first capture group and needs at least one slash or backslash, so
    // "On branch main" is no path line. The extension is optional, which lets "a/b" count as a
    // path.
    options.path_pattern = R"(([a-zA-Z0-9_./\\-]+[/\\][a-zA-Z0-9_./\\-]+(?:\.[a-zA-Z0-9]+)?))";
    // Four path lines are the least that give a tree; with three the text comes back as it was.
    options.min_paths = 4;
    // The paths must share at least one leading directory. One path under docs among three under
    // src is enough to leave the text unchanged.
    options.min_common_depth = 1;
    options.collapse_single_child = true;
    options.sort = true;
    options.connector_style = TreeConnectorStyle::Unicode;
    return options;
}

// Meets both gates with nothing to spare: four path lines, and "src" as the one shared directory.
// Dropping a line or renaming one top directory would turn the tests that use it into tests of the
// unchanged text.
const std::string kFourLines = "M\tsrc/core/a.rs\nM\tsrc/core/b.rs\nA\tsrc/util/c.rs\nD\tsrc/util/d.rs\n";
// Three directories and four files make seven lines. The status moves from the start of the input
// line to just before the file name, and the last child of a directory leaves blanks below it
// where the others leave a bar.
const std::string kSevenLineTree =
    "└─ src\n"
    "   ├─ core\n"
    "   │  ├─ M a.rs\n"
    "   │  └─ M b.rs\n"
    "   └─ util\n"
    "      ├─ A c.rs\n"
    "      └─ D d.rs\n";

struct TreeCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(TreeRestructure, GitSettings) {
    // Collapsing joins a directory to its only child when that child is a directory too. It stops
    // before a file, so "src/a/x.rs" keeps "a" on its own line, and before a node that was listed
    // itself: "a/b" has the single child "c" but keeps its status M and its line.
    const std::vector<TreeCase> cases = {
        {"seven-line tree", kFourLines, kSevenLineTree},
        {"CR LF line ends", "M\tsrc/core/a.rs\r\nM\tsrc/core/b.rs\r\nA\tsrc/util/c.rs\r\nD\tsrc/util/d.rs\r\n",
         kSevenLineTree},
        {"no common leading directory: unchanged",
         "M\tsrc/core/a.rs\nM\tsrc/core/b.rs\nA\tsrc/util/c.rs\nD\tdocs/util/d.rs\n",
         "M\tsrc/core/a.rs\nM\tsrc/core/b.rs\nA\tsrc/util/c.rs\nD\tdocs/util/d.rs\n"},
        {"too few path lines: unchanged", "M src/a.rs\nM src/b.rs\nM src/c.rs\n",
         "M src/a.rs\nM src/b.rs\nM src/c.rs\n"},
        {"single-child chain collapses",
         "M src/a/b/c/x.rs\nM src/a/b/c/y.rs\nM src/a/b/c/z.rs\nM src/a/b/c/w.rs\n",
         "└─ src/a/b/c\n   ├─ M w.rs\n   ├─ M x.rs\n   ├─ M y.rs\n   └─ M z.rs\n"},
        {"a directory holding one file keeps its own line",
         "M src/a/x.rs\nM src/b/y.rs\nM src/b/z.rs\nM src/c.rs\n",
         "└─ src\n   ├─ a\n   │  └─ M x.rs\n   ├─ b\n   │  ├─ M y.rs\n   │  └─ M z.rs\n   └─ M c.rs\n"},
        {"a terminal directory keeps its children and status",
         "M a/b\nA a/b/c\nM a/d\nM a/e\n",
         "└─ a\n   ├─ M b\n   │  └─ A c\n   ├─ M d\n   └─ M e\n"},
        {"a path listed twice: later status, both lines count",
         "M src/x/a.rs\nA src/x/a.rs\nM src/x/b.rs\nM src/x/c.rs\n",
         "└─ src/x\n   ├─ A a.rs\n   ├─ M b.rs\n   └─ M c.rs\n"},
        {"backslash paths, merged names use slashes",
         "M src\\a\\b\\c\\x.rs\nM src\\a\\b\\c\\y.rs\nM src\\a\\b\\c\\z.rs\nM src\\a\\b\\c\\w.rs\n",
         "└─ src/a/b/c\n   ├─ M w.rs\n   ├─ M x.rs\n   ├─ M y.rs\n   └─ M z.rs\n"},
        {"diff statistics: empty status, annotation after the name",
         " src/core/a.rs | 10 +++---\n src/core/b.rs | 2 +-\n src/util/c.rs | 1 +\n src/util/d.rs | 4 --\n"
         " 4 files changed, 9 insertions(+), 8 deletions(-)\n",
         "└─ src\n   ├─ core\n   │  ├─ a.rs | 10 +++---\n   │  └─ b.rs | 2 +-\n   └─ util\n"
         "      ├─ c.rs | 1 +\n      └─ d.rs | 4 --\n"},
        {"doubled and leading separators give no empty segments",
         "M //src//core/a.rs\nM src/core//b.rs\nA /src/util/c.rs\nD src/util/d.rs\n", 
         "└─ src\n   ├─ core\n   │  ├─ M a.rs\n   │  └─ M b.rs\n   └─ util\n      ├─ A c.rs\n      └─ D d.rs\n"},
        {"lines without a path are left out",
         "On branch main\nChanges to be committed:\n" + kFourLines + "\nno changes added\n", kSevenLineTree},
    };
    const TreeRestructureOptions options = git_options();
    for (const TreeCase& c : cases) {
        EXPECT_EQ(restructure_as_tree(c.input, options), c.expected) << c.name;
    }
}

TEST(TreeRestructure, ConnectorStyles) {
    TreeRestructureOptions options = git_options();
    options.connector_style = TreeConnectorStyle::Ascii;
    EXPECT_EQ(restructure_as_tree(kFourLines, options),
              "`- src\n   |- core\n   |  |- M a.rs\n   |  `- M b.rs\n   `- util\n      |- A c.rs\n"
              "      `- D d.rs\n");
    // This style draws no connectors and indents two spaces a level, counting the first: "src"
    // gets two, "core" four and "M a.rs" six.
    options.connector_style = TreeConnectorStyle::Indent;
    EXPECT_EQ(restructure_as_tree(kFourLines, options),
              "  src\n    core\n      M a.rs\n      M b.rs\n    util\n      A c.rs\n      D d.rs\n");
}

TEST(TreeRestructure, SortPutsDirectoriesBeforeFiles) {
    TreeRestructureOptions options = git_options();
    // The files come first and out of order, so neither input order nor a plain sort by name would
    // give the expected tree: by name alone "a.rs" would stand before "m".
    const std::string input = "M src/z.rs\nM src/a.rs\nM src/m/x.rs\nM src/m/y.rs\n";
    EXPECT_EQ(restructure_as_tree(input, options),
              "└─ src\n   ├─ m\n   │  ├─ M x.rs\n   │  └─ M y.rs\n   ├─ M a.rs\n   └─ M z.rs\n");
    // Without sorting the order is free, but the lines are the same.
    options.sort = false;
    const std::string unsorted = restructure_as_tree(input, options);
    // Two directories, src and m, and four files make six lines in whatever order they come.
    EXPECT_EQ(std::count(unsorted.begin(), unsorted.end(), '\n'), 6);
    for (const char* part : {"src\n", " m\n", "M x.rs\n", "M y.rs\n", "M a.rs\n", "M z.rs\n"}) {
        EXPECT_NE(unsorted.find(part), std::string::npos) << part;
    }
}

TEST(TreeRestructure, NoGatesAndNoPathLinesGiveTheEmptyText) {
    TreeRestructureOptions options = git_options();
    // With both gates at zero nothing sends the input back unchanged, so a text without paths goes
    // through as an empty trie and draws no lines. Under the usual settings the same text would be
    // returned as it is.
    options.min_paths = 0;
    options.min_common_depth = 0;
    EXPECT_EQ(restructure_as_tree("On branch main\nnothing to commit\n", options), "");
    EXPECT_EQ(restructure_as_tree("", options), "");
}

TEST(TreeRestructure, CollapsingOff) {
    TreeRestructureOptions options = git_options();
    // "src" and "a" now take a line each, where collapsing would draw the single line "src/a".
    options.collapse_single_child = false;
    EXPECT_EQ(restructure_as_tree("M src/a/x.rs\nM src/a/y.rs\nM src/a/z.rs\nM src/a/w.rs\n", options),
              "└─ src\n   └─ a\n      ├─ M w.rs\n      ├─ M x.rs\n      ├─ M y.rs\n      └─ M z.rs\n");
}

TEST(TreeRestructure, BadPatternWarnsOnceAndFallsBackToTheDefault) {
    std::vector<RecordedEvent> warnings;
    std::string out;
    {
        // The recorder lives for this block, so its warnings are copied out and checked after the
        // block ends.
        EventRecorder recorder(DiagLevel::Warn);
        TreeRestructureOptions options = git_options();
        // The open group and the open bracket keep this pattern from compiling.
        options.path_pattern = "([unclosed";
        // The default takes paths with an extension only: the Makefile line is not a path line.
        out = restructure_as_tree(
            "M src/core/a.rs\nM src/core/b.rs\nM src/core/Makefile\nM src/util/c.rs\nM src/util/d.rs\n", options);
        for (const RecordedEvent& event : recorder.events()) {
            if (event.level == DiagLevel::Warn) warnings.push_back(event);
        }
    }
    EXPECT_EQ(out,
              "└─ src\n   ├─ core\n   │  ├─ M a.rs\n   │  └─ M b.rs\n   └─ util\n      ├─ M c.rs\n"
              "      └─ M d.rs\n");
    // One warning for five input lines: it belongs to the call and not to the line. The assertion
    // stops the test here because the checks below index the first warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].target, "brevora::core::tree_restructure");
    EXPECT_TRUE(warnings[0].message.starts_with(
        "restructure_as_tree: path_pattern 编译失败，回退默认路径匹配正则"));
    EXPECT_NE(warnings[0].message.find("path_pattern=([unclosed"), std::string::npos);
}

TEST(TreeRestructure, PatternWithoutGroupTakesNoLine) {
    TreeRestructureOptions options = git_options();
    // The pattern does match "src/core" in these lines, but it has no group to take the path from.
    // No line counts as a path line, the minimum of four is missed and the input comes back.
    options.path_pattern = R"([a-z]+/[a-z.]+)";
    EXPECT_EQ(restructure_as_tree(kFourLines, options), kFourLines);
}

// One path of 300000 segments: collapsing, rendering and freeing the trie must not recurse
// once per level.
TEST(TreeRestructure, VeryDeepPathDoesNotExhaustTheStack) {
    TreeRestructureOptions options = git_options();
    // The input is a single line, which the usual minimum of four would return unchanged before
    // any trie was built.
    options.min_paths = 1;
    std::string directory = "a";
    for (int i = 1; i < 300000; ++i) directory += "/a";
    EXPECT_EQ(restructure_as_tree("M " + directory + "/x.rs\n", options),
              "└─ " + directory + "\n   └─ M x.rs\n");
}

TEST(PathTrie, DeepTrieIsFreedWithoutRecursion) {
    const std::vector<std::string_view> segments(300000, "a");
    {
        // The root is freed at the end of this block, and that is the step under test: freeing one
        // level inside another would need 300000 nested calls.
        PathTrieNode root;
        insert_path(root, segments, "M", "");
        ASSERT_EQ(root.children.size(), 1u);
    }
    // A tree whose children were moved away can still be freed.
    PathTrieNode parent;
    insert_path(parent, {"src", "x.rs"}, "", "");
    // This moves the node's contents and not the pointer to it, so the parent's map still holds an
    // emptied "src" node that is freed along with the parent.
    PathTrieNode moved = std::move(*parent.children.at("src"));
    EXPECT_EQ(moved.children.size(), 1u);
}

TEST(PathTrie, InsertAndCollapseKeepKeys) {
    PathTrieNode root;
    insert_path(root, {"src", "a", "b", "x.rs"}, "M", "");
    insert_path(root, {"src", "a", "b", "y.rs"}, "A", "(new)");
    // Collapsing changes the name of a node but not its key in the parent's map. The merged node
    // is still found under "src", its first segment, while its name reads "src/a/b".
    collapse_single_child(root);
    ASSERT_EQ(root.children.size(), 1u);
    const PathTrieNode& src = *root.children.at("src");
    EXPECT_EQ(src.name, "src/a/b");
    // No inserted path ends at "src/a/b"; the listed paths end at the two files below it.
    EXPECT_FALSE(src.is_terminal);
    ASSERT_EQ(src.children.size(), 2u);
    EXPECT_EQ(src.children.at("y.rs")->status, "A");
    EXPECT_EQ(src.children.at("y.rs")->annotation, "(new)");
    EXPECT_EQ(render_tree(root, TreeConnectorStyle::Unicode, true),
              "└─ src/a/b\n   ├─ M x.rs\n   └─ A y.rs (new)\n");
}

}  // namespace
}  // namespace brevora

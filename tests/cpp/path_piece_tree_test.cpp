/*
 * Checks a tree that gives each distinct path one numbered node, found or created piece by piece
 * from the root, so that paths can be compared by node number.
 */
#include "core/utils/path_piece_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevora {
namespace {

// The node reached from the root through the "/"-separated pieces of `path`.
std::size_t walk(PathPieceTree& tree, std::string_view path) {
    std::size_t node = PathPieceTree::kRoot;
    std::size_t begin = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        node = tree.child(node, path.substr(begin, slash - begin));
        begin = slash + 1;
    }
    // Runs for the last piece even if it is empty, so "" ends one step below the root and "a/b/"
    // one step below "a/b".
    return tree.child(node, path.substr(begin));
}

TEST(PathPieceTree, EqualPathsShareANodeAndOthersDoNot) {
    const std::vector<std::string> paths = {"a/b/c", "a/b", "a//b", "/a/b", "a/b/", "a/bc", "ab/c", ""};
    PathPieceTree tree;
    std::vector<std::size_t> nodes;
    for (const std::string& path : paths) nodes.push_back(walk(tree, path));
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(walk(tree, std::string(paths[i])), nodes[i]) << paths[i];  // another copy of the text
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(nodes[i], nodes[j]) << paths[i] << " / " << paths[j];
    }
}

// size() counts the root, so a new tree has 1 and three new nodes make 4. Asking again for "b"
// under node 1 adds none.
TEST(PathPieceTree, NumbersNodesInOrderFromOne) {
    PathPieceTree tree;
    EXPECT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.child(PathPieceTree::kRoot, "a"), 1u);
    EXPECT_EQ(tree.child(1, "b"), 2u);
    EXPECT_EQ(tree.child(PathPieceTree::kRoot, "b"), 3u);
    EXPECT_EQ(tree.child(1, "b"), 2u);
    EXPECT_EQ(tree.size(), 4u);
}

}  // namespace
}  // namespace brevora

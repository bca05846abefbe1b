#pragma once
// The trie of path segments behind the tree restructure: inserting a listed path and merging
// chains of directories that have a single subdirectory.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

struct PathTrieNode {
    PathTrieNode() = default;
    PathTrieNode(PathTrieNode&&) noexcept = default;
    PathTrieNode& operator=(PathTrieNode&&) noexcept = default;
    // Takes the subtree apart without recursion, so a very deep path cannot exhaust the stack.
    ~PathTrieNode();

    std::string name;        // the segment, or "a/b/c" after collapsing; empty for the root
    std::string status;      // of the listed line that ends here
    std::string annotation;  // likewise
    // Keyed by the segment that created the child; the key stays when the child is renamed.
    std::map<std::string, std::unique_ptr<PathTrieNode>, std::less<>> children;
    bool is_terminal = false;  // a listed path ends here
};

// Adds a path to the trie below `root`; the node of its last segment becomes terminal and
// takes the status and annotation (a path listed twice keeps the later line's).
void insert_path(PathTrieNode& root, const std::vector<std::string_view>& segments,
                 std::string_view status, std::string_view annotation);

// Merges, below and at `node`, every directory that is not terminal and has exactly one child
// that is not terminal either, into "parent/child". The root (empty name) is never merged.
void collapse_single_child(PathTrieNode& node);

}  // namespace brevora

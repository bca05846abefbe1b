// A tree of the "/"-separated pieces of paths: equal prefixes of paths are equal piece
// sequences and reach one node, so grouping prefixes hashes each piece once however deep.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace brevora {

class PathPieceTree {
public:
    // The node of the empty piece sequence.
    static constexpr std::size_t kRoot = 0;

    // The node below `parent` for `piece` (borrowed: it must outlive the tree). Nodes are
    // numbered from 1 in the order they are made.
    std::size_t child(std::size_t parent, std::string_view piece);

    // Nodes made so far, the root included.
    std::size_t size() const noexcept { return children_.size() + 1; }

private:
    struct Key {
        std::size_t parent;
        std::string_view piece;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    std::unordered_map<Key, std::size_t, KeyHash> children_;
};

}  // namespace brevora

// A tree of the "/"-separated pieces of paths: equal prefixes of paths are equal piece
// sequences and reach one node, so grouping prefixes hashes each piece once however deep.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/utils/text_index.hpp"

namespace brevora {

class PathPieceTree {
public:
    // The node of the empty piece sequence.
    static constexpr std::size_t kRoot = 0;

    // The node below `parent` for `piece` (borrowed: it must outlive the tree). Nodes are
    // numbered from 1 in the order they are made.
    std::size_t child(std::size_t parent, std::string_view piece);

    // Nodes made so far, the root included.
    std::size_t size() const noexcept { return edges_.size() + 1; }

private:
    struct Edge {
        std::size_t parent;
        std::string_view piece;
    };
    std::vector<Edge> edges_;  // by node number - 1
    TextIndex index_;          // numbers the edges
};

}  // namespace brevora

/*
 * Interns each pair of parent and piece as one edge, which leads to one node.
 */
#include "core/utils/path_piece_tree.hpp"

namespace brevora {

std::size_t PathPieceTree::child(std::size_t parent, std::string_view piece) {
    // Mixing in the parent spreads out a piece that recurs under many parents.
    const std::uint64_t hash = TextIndex::hash_of(piece) ^ (parent * 0x9E3779B97F4A7C15ull);
    const auto [edge, added] = index_.insert_hashed(hash, [&](std::size_t n) {
        return edges_[n].parent == parent && edges_[n].piece == piece;
    });
    if (added) edges_.push_back({parent, piece});
    return edge + 1;
}

}  // namespace brevora

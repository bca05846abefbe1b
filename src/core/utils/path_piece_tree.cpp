#include "core/utils/path_piece_tree.hpp"

#include <functional>

namespace brevora {

std::size_t PathPieceTree::KeyHash::operator()(const Key& key) const noexcept {
    return std::hash<std::string_view>{}(key.piece) ^ (key.parent * 0x9E3779B97F4A7C15ull);
}

std::size_t PathPieceTree::child(std::size_t parent, std::string_view piece) {
    return children_.try_emplace(Key{parent, piece}, children_.size() + 1).first->second;
}

}  // namespace brevora

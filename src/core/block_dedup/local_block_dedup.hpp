#pragma once
// Single-threaded block de-duplication with the rules of the shared cache, handed to plugins
// that de-duplicate blocks of their own.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/block_dedup/block_reference.hpp"

namespace brevora {

class LocalBlockDedup {
public:
    explicit LocalBlockDedup(const BlockDedupConfig& config) : config_(config) {}

    // The one-token replacement of `block`, or nothing when it stays text.
    std::optional<std::vector<Token>> dedup_block(std::string_view block, DictionaryManager* manager);

private:
    BlockDedupConfig config_;
    std::unordered_map<std::uint64_t, BlockReferencePtr> blocks_;
    std::unordered_set<std::uint64_t> seen_;
};

}  // namespace brevora

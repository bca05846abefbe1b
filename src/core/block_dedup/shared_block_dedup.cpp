#include "core/block_dedup/shared_block_dedup.hpp"

#include "core/block_dedup/block_hash.hpp"

namespace brevora {

std::optional<std::vector<Token>> SharedBlockDedup::dedup_block(std::string_view block, DictionaryManager* manager,
                                                                LocalBlockCache& local) {
    if (!block_admitted(block, config_)) return std::nullopt;
    const std::uint64_t hash = block_hash(block);
    if (!local.empty()) {
        if (const BlockReference* known = local.find(hash)) return replacement_if_same(*known, block);
    }
    if (std::optional<BlockReferencePtr> entry = blocks_.find(hash)) {
        local.insert(hash, *entry);
        return replacement_if_same(**entry, block);
    }
    if (seen_count_.load(std::memory_order_relaxed) >= config_.max_seen) {
        seen_.clear();
        seen_count_.store(0, std::memory_order_relaxed);
    }
    if (seen_.insert(hash)) {
        seen_count_.fetch_add(1, std::memory_order_relaxed);
        return std::nullopt;
    }
    if (block_count_.load(std::memory_order_relaxed) >= config_.max_entries) return std::nullopt;
    BlockReferencePtr entry = make_block_reference(manager, block);
    // Two workers may get here for one block at once; both references expand to the block.
    blocks_.insert_or_assign(hash, entry);
    block_count_.fetch_add(1, std::memory_order_relaxed);
    local.insert(hash, entry);
    return replacement_if_same(*entry, block);
}

}  // namespace brevora

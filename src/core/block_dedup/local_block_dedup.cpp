/*
 * Puts a block's hash in the seen set at its first occurrence, makes the reference at the second,
 * and answers later ones from the reference map after comparing the text.
 */
#include "core/block_dedup/local_block_dedup.hpp"

#include "core/block_dedup/block_hash.hpp"

namespace brevora {

std::optional<std::vector<Token>> LocalBlockDedup::dedup_block(std::string_view block, DictionaryManager* manager) {
    if (!block_admitted(block.size(), config_)) return std::nullopt;
    const std::uint64_t hash = block_hash(block);
    if (!blocks_.empty()) {
        if (auto it = blocks_.find(hash); it != blocks_.end()) return replacement_if_same(*it->second, block);
    }
    if (seen_.size() < config_.max_seen) {
        if (seen_.contains(hash)) {
            if (blocks_.size() >= config_.max_entries) return std::nullopt;
            BlockReferencePtr entry = make_block_reference(manager, block);
            auto replacement = replacement_if_same(*entry, block);
            blocks_.emplace(hash, std::move(entry));
            return replacement;
        }
    } else {
        // With max_seen 2, blocks A, B, A end here: the set is full, so A is forgotten, inserted
        // as new and stays text.
        seen_.clear();
    }
    seen_.insert(hash);
    return std::nullopt;
}

}  // namespace brevora

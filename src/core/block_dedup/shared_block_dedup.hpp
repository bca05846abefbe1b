#pragma once
// The run-wide cache of repeated blocks, shared by all chunk workers: a block's first
// occurrence stays text, every later one becomes the same dictionary reference.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/block_dedup/block_reference.hpp"
#include "core/utils/sharded_map.hpp"

namespace brevora {

// One caller's memory of the references it has already obtained from the shared cache, so
// that repeats are answered without touching a shared lock. Confined to its owner's thread.
class LocalBlockCache {
public:
    LocalBlockCache() { entries_.reserve(16384); }

    const BlockReference* find(std::uint64_t hash) const {
        auto it = entries_.find(hash);
        return it == entries_.end() ? nullptr : it->second.get();
    }
    void insert(std::uint64_t hash, BlockReferencePtr entry) { entries_.insert_or_assign(hash, std::move(entry)); }
    bool empty() const noexcept { return entries_.empty(); }

private:
    std::unordered_map<std::uint64_t, BlockReferencePtr> entries_;
};

// Safe to call from several threads at once. The test-and-insert of a block's first
// occurrence is atomic; size checks and clearing are not (see dedup_block).
class SharedBlockDedup {
public:
    explicit SharedBlockDedup(const BlockDedupConfig& config) : config_(config) {}
    SharedBlockDedup(const SharedBlockDedup&) = delete;
    SharedBlockDedup& operator=(const SharedBlockDedup&) = delete;

    // The one-token replacement of `block`, or nothing when it stays text (too short, first
    // occurrence, reference map full, or a hash shared with a different block). The seen set
    // is cleared when it holds max_seen hashes and a block without reference arrives.
    std::optional<std::vector<Token>> dedup_block(std::string_view block, DictionaryManager* manager,
                                                  LocalBlockCache& local);

private:
    BlockDedupConfig config_;
    ShardedSet<std::uint64_t> seen_;
    ShardedMap<std::uint64_t, BlockReferencePtr> blocks_;
    // Sizes of the two maps, kept beside them so that a lookup does not lock every shard.
    std::atomic<std::uint64_t> seen_count_{0};
    std::atomic<std::uint64_t> block_count_{0};
};

}  // namespace brevora

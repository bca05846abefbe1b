#pragma once
// The run-wide cache of repeated blocks, shared by all chunk workers: a block's first
// occurrence stays text, every later one becomes the same dictionary reference.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/block_dedup/block_hash_table.hpp"
#include "core/block_dedup/block_reference.hpp"

namespace brevora {

// How many hashes a shared cache has seen since it last cleared them. Shared with the callers'
// caches, which may still have a few of their first occurrences to add when they go away.
struct alignas(64) SeenCount {
    std::atomic<std::uint64_t> value{0};
};

// One caller's memory of the references it has already obtained from the shared cache, so
// that repeats are answered without touching a shared lock. Confined to its owner's thread.
class LocalBlockCache {
public:
    LocalBlockCache() = default;
    LocalBlockCache(const LocalBlockCache&) = delete;
    LocalBlockCache& operator=(const LocalBlockCache&) = delete;
    // Adds the first occurrences it has not counted yet to the shared count.
    ~LocalBlockCache() { add_unshared_seen(); }

    const BlockReference* find(std::uint64_t hash) const {
        const std::uint32_t* index = table_.find(hash);
        return index == nullptr ? nullptr : refs_[*index].get();
    }
    void insert(std::uint64_t hash, BlockReferencePtr entry);
    bool empty() const noexcept { return refs_.empty(); }

private:
    friend class SharedBlockDedup;
    void add_unshared_seen() noexcept;

    BlockHashTable table_;  // hash to index in refs_
    std::vector<BlockReferencePtr> refs_;
    // First occurrences this caller found and has not yet added to `unshared_for_`.
    std::shared_ptr<SeenCount> unshared_for_;
    std::uint64_t unshared_seen_ = 0;
};

// Safe to call from several threads at once. The test-and-insert of a block's first
// occurrence is atomic; size checks and clearing are not (see dedup_block): with several
// callers at once, the seen set is cleared at about max_seen hashes, exactly so otherwise.
class SharedBlockDedup {
public:
    // With a privacy plugin, blocks that redaction would change never get a reference.
    explicit SharedBlockDedup(const BlockDedupConfig& config, const PrivacyPlugin* privacy = nullptr)
        : config_(config), privacy_(privacy) {}
    SharedBlockDedup(const SharedBlockDedup&) = delete;
    SharedBlockDedup& operator=(const SharedBlockDedup&) = delete;

    // The one-token replacement of `block`, or nothing when it stays text (too short, first
    // occurrence, reference map full, a hash shared with a different block, or a secret).
    // The seen set is cleared when it holds max_seen hashes and a block without reference
    // arrives.
    std::optional<std::vector<Token>> dedup_block(std::string_view block, DictionaryManager* manager,
                                                  LocalBlockCache& local);

private:
    // One shard of the cache. A hash maps to the index of its block's reference, or to
    // kSeen while the block has been seen only once, so that a block costs one lookup under
    // one lock.
    struct alignas(64) Shard {
        std::mutex mutex;
        BlockHashTable table;
        std::vector<BlockReferencePtr> refs;
    };
    static constexpr unsigned kShardBits = 8;

    Shard& shard_for(std::uint64_t hash) const noexcept;
    // Forgets every hash that has no reference yet.
    void clear_seen();
    // Stores the reference of a block seen before, unless another caller stored one first;
    // returns the stored one.
    BlockReferencePtr publish(Shard& shard, std::uint64_t hash, BlockReferencePtr entry);

    // First occurrences are added to the shared count in batches of this size, so that
    // workers do not fight over its cache line on every new block.
    static constexpr std::uint64_t kSeenBatch = 32;

    // Makes `local` count its first occurrences for this cache.
    void adopt(LocalBlockCache& local) const;
    // Counts a first occurrence found by `local`'s owner.
    void count_seen(LocalBlockCache& local);

    BlockDedupConfig config_;
    const PrivacyPlugin* privacy_;
    std::unique_ptr<Shard[]> shards_ = std::make_unique<Shard[]>(std::size_t{1} << kShardBits);
    // Hashes seen since the last clearing (those that got a reference included; each caller
    // adds its last few itself) and references stored, kept beside the shards so that no
    // check locks every shard. Each on its own cache line.
    std::shared_ptr<SeenCount> seen_count_ = std::make_shared<SeenCount>();
    alignas(64) std::atomic<std::uint64_t> block_count_{0};
};

}  // namespace brevora

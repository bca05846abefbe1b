#pragma once
// The run-wide cache of repeated blocks: a block's first occurrence stays text, every later one
// becomes the same dictionary reference. Callers on several threads share it, or one caller
// holds it for a whole run and settles its blocks in input order.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_dedup/block_hash_table.hpp"
#include "core/block_dedup/block_reference.hpp"
#include "core/utils/own_cache_line.hpp"

namespace brevora {

// How many hashes a shared cache has seen since it last cleared them. Shared with the callers'
// caches, which may still have a few of their first occurrences to add when they go away.
using SeenCount = OwnCacheLine<std::atomic<std::uint64_t>>;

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
    // The blocks that `kept` names never get a reference.
    explicit SharedBlockDedup(const BlockDedupConfig& config, SliceKeptBlocks kept = {})
        : config_(config), kept_(kept) {}
    SharedBlockDedup(const SharedBlockDedup&) = delete;
    SharedBlockDedup& operator=(const SharedBlockDedup&) = delete;
    ~SharedBlockDedup() { delete[] shards_.load(std::memory_order_acquire); }

    // The one-token replacement of `block`, or nothing when it stays text (too short, first
    // occurrence, reference map full, a hash shared with a different block, or kept in its slice).
    // The seen set is cleared when it holds max_seen hashes and a block without reference
    // arrives.
    std::optional<std::vector<Token>> dedup_block(std::string_view block, DictionaryManager* manager,
                                                  LocalBlockCache& local);

    // An outcome of Session::settle: the block stays text; any other value is the slot of the
    // reference that replaces it.
    static constexpr std::uint32_t kStaysText = 0xFFFFFFFFu;

    // The cache held by one caller until the session ends (no other caller gets in), which offers
    // its blocks in order: the rule of dedup_block applies exactly, one table lookup per block.
    class Session {
    public:
        explicit Session(SharedBlockDedup& cache);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // dedup_block for the session's holder: the text of the reference that replaces the
        // block (valid while the cache lives), or nothing.
        std::optional<std::string_view> dedup_block(std::string_view block, DictionaryManager* manager);
        // The same for a block whose block_hash the caller has made. `written`, when not empty,
        // is the block as the input wrote it (`block` being its shown_block), which tells whether
        // it stays in its slice.
        std::optional<std::string_view> dedup_block(std::string_view block, std::uint64_t hash,
                                                    DictionaryManager* manager, std::string_view written = {});

        // The outcome of the next block of an ordered sequence, given by its hash, without
        // making its reference: a block that gets a reference now takes a new slot, whose
        // reference the caller stores later (store_reference). `kept_in_slice()` is asked
        // where a reference would be made, and true keeps the block text.
        template <class KeptInSlice>
        std::uint32_t settle(std::uint64_t hash, KeptInSlice&& kept_in_slice);

        // Room for about `more` new hashes, so that a long pass does not grow the tables.
        void reserve(std::size_t more);
        // The part of that room in part `part` of the shards cut into `parts` (part < parts);
        // several threads may make the parts at once.
        void reserve_part(std::size_t more, std::size_t part, std::size_t parts);
        // Starts loading the table memory for `hash`, some blocks before it is settled.
        void prefetch(std::uint64_t hash) const noexcept { cache_.shard_for(hash).table.prefetch(hash); }

        // The blocks that stay text in their slice.
        const SliceKeptBlocks& kept() const noexcept { return cache_.kept_; }
        // References made so far (a slot settled but not yet stored counts).
        std::uint64_t reference_count() const noexcept { return references_; }
        // The reference of a slot, or null while it has not been stored.
        const BlockReferencePtr& reference(std::uint32_t slot) const noexcept;
        void store_reference(std::uint32_t slot, BlockReferencePtr reference);
        // The number of a slot that a session settled: the reference count when it was made, so
        // that the references of one pass are numbered in the order it made them. kNoNumber for
        // a slot that a caller outside a session made.
        static constexpr std::uint32_t kNoNumber = 0xFFFFFFFFu;
        std::uint32_t number(std::uint32_t slot) const noexcept;

    private:
        SharedBlockDedup& cache_;
        std::unique_lock<std::shared_mutex> hold_;
        // The cache's counts, kept here while the session holds it.
        std::uint64_t seen_;
        std::uint64_t references_;
    };

private:
    // One shard of the cache. A hash maps to the index of its block's reference, or to
    // kSeen while the block has been seen only once, so that a block costs one lookup under
    // one lock.
    struct alignas(64) Shard {
        std::mutex mutex;
        BlockHashTable table;
        std::vector<BlockReferencePtr> refs;
        std::vector<std::uint32_t> numbers;  // by index, of the references sessions made
    };
    // Every run of the pipeline holds the cache in a session, one thread settling its blocks,
    // while each shard a run touches costs it a table: a few shards serve the callers that
    // share it, and the parts of a parallel run's room.
    static constexpr unsigned kShardBits = 4;
    static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    // A slot names its shard in its top bits and the reference's index in the rest.
    static constexpr unsigned kSlotIndexBits = 32 - kShardBits;
    static constexpr std::uint32_t kMaxShardReferences = (std::uint32_t{1} << kSlotIndexBits) - 1;

    std::size_t shard_index(std::uint64_t hash) const noexcept;
    Shard& shard_for(std::uint64_t hash) const { return shards()[shard_index(hash)]; }
    // The shards, made by the first use, so that a run that never offers a block makes none; of
    // two threads making them at once, one's are kept. Asked several times for every line.
    Shard* shards() const {
        if (Shard* made = shards_.load(std::memory_order_acquire)) return made;
        return make_shards();
    }
    Shard* make_shards() const;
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
    SliceKeptBlocks kept_;
    // Taken shared by each dedup_block call (around its shard locks) and exclusively by a
    // session, which then needs no shard lock.
    std::shared_mutex access_;
    mutable std::atomic<Shard*> shards_{nullptr};
    // Hashes seen since the last clearing (those that got a reference included; each caller
    // adds its last few itself) and references stored, kept beside the shards so that no
    // check locks every shard. Each on its own cache line.
    std::shared_ptr<SeenCount> seen_count_ = std::make_shared<SeenCount>();
    OwnCacheLine<std::atomic<std::uint64_t>> block_count_;
};

template <class KeptInSlice>
std::uint32_t SharedBlockDedup::Session::settle(std::uint64_t hash, KeptInSlice&& kept_in_slice) {
    SharedBlockDedup& c = cache_;
    const std::size_t shard_index = c.shard_index(hash);
    Shard& shard = c.shards()[shard_index];
    bool first_time = false;
    std::uint32_t* index = &shard.table.find_or_insert(hash, first_time);
    if (!first_time && *index != BlockHashTable::kSeen) {
        return static_cast<std::uint32_t>(shard_index << kSlotIndexBits) | *index;
    }
    // A block without reference empties a full seen set first (the hashes with a reference
    // stay); after that this block is new.
    if (seen_ >= c.config_.max_seen) {
        for (std::size_t i = 0; i < kShards; ++i) c.shards()[i].table.drop_seen();
        seen_ = 0;
        index = &shard.table.find_or_insert(hash, first_time);
    }
    if (first_time) {
        ++seen_;
        return kStaysText;
    }
    if (references_ >= c.config_.max_entries || shard.refs.size() >= kMaxShardReferences || kept_in_slice()) {
        return kStaysText;
    }
    *index = static_cast<std::uint32_t>(shard.refs.size());
    shard.refs.emplace_back();
    shard.numbers.resize(*index, kNoNumber);
    shard.numbers.push_back(static_cast<std::uint32_t>(references_));
    ++references_;
    return static_cast<std::uint32_t>(shard_index << kSlotIndexBits) | *index;
}

}  // namespace brevora

/*
 * Replaces repeated blocks by references, for several callers at once or for one session. A
 * concurrent caller asks its own cache first, then one shard under that shard's lock, and makes a
 * new reference outside the lock before publishing it. A session holds the access lock
 * exclusively, so it works on the same shards without their locks and keeps the counts in its own
 * members until it ends.
 */
#include "core/block_dedup/shared_block_dedup.hpp"

#include "core/block_dedup/block_hash.hpp"

namespace brevora {

namespace {

// Shard locks are held for one table probe, so a worker that finds one taken waits a few
// rounds before it lets the system put it to sleep.
constexpr int kSpinsBeforeSleeping = 100;

// The successful try_lock already owns the mutex, so the returned lock adopts it rather than
// locking a second time.
std::unique_lock<std::mutex> lock_briefly_held(std::mutex& mutex) {
    for (int spin = 0; spin < kSpinsBeforeSleeping; ++spin) {
        if (mutex.try_lock()) return std::unique_lock(mutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return std::unique_lock(mutex);
}

}  // namespace

// A new hash comes back as kSeen and gets its index at once, so no kSeen value stays in this table
// and find can use the value as an index unchecked.
void LocalBlockCache::insert(std::uint64_t hash, BlockReferencePtr entry) {
    bool inserted = false;
    std::uint32_t& index = table_.find_or_insert(hash, inserted);
    if (index == BlockHashTable::kSeen) {
        index = static_cast<std::uint32_t>(refs_.size());
        refs_.push_back(std::move(entry));
    } else {
        refs_[index] = std::move(entry);
    }
}

// The counter is held by shared pointer, so a caller's cache may outlive the shared one and still
// add its remainder here.
void LocalBlockCache::add_unshared_seen() noexcept {
    if (unshared_for_ != nullptr && unshared_seen_ > 0) {
        unshared_for_->value.fetch_add(unshared_seen_, std::memory_order_relaxed);
    }
    unshared_seen_ = 0;
}

// The top four bits of the product give a shard from 0 to 15: hash 1 goes to shard 9, hash 2 to
// shard 3.
std::size_t SharedBlockDedup::shard_index(std::uint64_t hash) const noexcept {
    // The shard comes from the high bits of the mixed hash, the slot inside it from the low
    // bits of the hash itself, so the two choices stay independent.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> (64 - kShardBits));
}

// A local cache that last counted for another shared cache hands its remainder to that one before
// it switches, so no count lands in the wrong place.
void SharedBlockDedup::adopt(LocalBlockCache& local) const {
    if (local.unshared_for_ == seen_count_) return;
    local.add_unshared_seen();
    local.unshared_for_ = seen_count_;
}

void SharedBlockDedup::count_seen(LocalBlockCache& local) {
    if (++local.unshared_seen_ < kSeenBatch) return;
    local.add_unshared_seen();
}

SharedBlockDedup::Shard* SharedBlockDedup::make_shards() const {
    Shard* made = new Shard[kShards]();
    Shard* expected = nullptr;
    // On failure the exchange loads the winner's array into expected; the loser deletes its own,
    // which no other thread has seen.
    if (shards_.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    delete[] made;
    return expected;
}

// Shards are locked one after another, so other callers may insert into a shard already cleared
// before the count returns to 0. Hashes with a reference keep their index.
void SharedBlockDedup::clear_seen() {
    Shard* shards = this->shards();
    for (std::size_t i = 0; i < kShards; ++i) {
        std::lock_guard lock(shards[i].mutex);
        shards[i].table.drop_seen();
    }
    seen_count_->value.store(0, std::memory_order_relaxed);
}

BlockReferencePtr SharedBlockDedup::publish(Shard& shard, std::uint64_t hash, BlockReferencePtr entry) {
    const auto lock = lock_briefly_held(shard.mutex);
    bool inserted = false;  // the hash may have been cleared from the seen set meanwhile
    std::uint32_t& index = shard.table.find_or_insert(hash, inserted);
    if (index == BlockHashTable::kSeen) {
        index = static_cast<std::uint32_t>(shard.refs.size());
        shard.refs.push_back(std::move(entry));
        block_count_.value.fetch_add(1, std::memory_order_relaxed);
    }
    // The pointer is copied before the lock is released, since another caller's push_back may move
    // the vector. If that caller stored first, its entry is returned and this one is discarded.
    return shard.refs[index];
}

std::optional<std::vector<Token>> SharedBlockDedup::dedup_block(std::string_view block, DictionaryManager* manager,
                                                                LocalBlockCache& local) {
    if (!block_admitted(block.size(), config_)) return std::nullopt;
    const std::uint64_t hash = block_hash(block);
    if (!local.empty()) {
        if (const BlockReference* known = local.find(hash)) return replacement_if_same(*known, block);
    }
    // Held to the end of the call, so no session can start between the lookup and the publishing.
    const std::shared_lock access(access_);
    // Clearing only drops hashes without a reference, so it may come before the lookup.
    adopt(local);
    // The caller's own uncounted hashes are included: with max_seen 100, a shared count of 96 and
    // 4 of its own trigger the clearing.
    if (seen_count_->value.load(std::memory_order_relaxed) + local.unshared_seen_ >= config_.max_seen) {
        clear_seen();
        local.unshared_seen_ = 0;
    }
    Shard& shard = shard_for(hash);
    BlockReferencePtr known;
    {
        const auto lock = lock_briefly_held(shard.mutex);
        bool first_time = false;
        const std::uint32_t index = shard.table.find_or_insert(hash, first_time);
        if (index != BlockHashTable::kSeen) known = shard.refs[index];
        if (first_time) {
            count_seen(local);
            return std::nullopt;
        }
    }
    if (known != nullptr) {
        local.insert(hash, known);
        return replacement_if_same(*known, block);
    }
    // The count is read without a lock, so callers passing this check together may each still add
    // a reference.
    if (block_count_.value.load(std::memory_order_relaxed) >= config_.max_entries) return std::nullopt;
    if (block_kept_in_slice(kept_, block)) return std::nullopt;
    // The reference is made outside the lock; of two callers racing on one block, the
    // first to publish wins and both use its reference.
    BlockReferencePtr entry = publish(shard, hash, make_block_reference(manager, block));
    local.insert(hash, entry);
    return replacement_if_same(*entry, block);
}

// Waits until the concurrent calls under way have finished; the counts are read only once the lock
// is held.
SharedBlockDedup::Session::Session(SharedBlockDedup& cache) : cache_(cache), hold_(cache.access_) {
    seen_ = cache_.seen_count_->value.load(std::memory_order_relaxed);
    references_ = cache_.block_count_.value.load(std::memory_order_relaxed);
}

// The counts are written back before hold_ is destroyed, so whoever gets the lock next reads them
// up to date.
SharedBlockDedup::Session::~Session() {
    cache_.seen_count_->value.store(seen_, std::memory_order_relaxed);
    cache_.block_count_.value.store(references_, std::memory_order_relaxed);
}

std::optional<std::string_view> SharedBlockDedup::Session::dedup_block(std::string_view block,
                                                                       DictionaryManager* manager) {
    if (!block_admitted(block.size(), cache_.config_)) return std::nullopt;
    return dedup_block(block, block_hash(block), manager);
}

std::optional<std::string_view> SharedBlockDedup::Session::dedup_block(std::string_view block, std::uint64_t hash,
                                                                       DictionaryManager* manager,
                                                                       std::string_view written) {
    // Checked here too, because a caller with a ready-made hash comes straight to this overload.
    if (!block_admitted(block.size(), cache_.config_)) return std::nullopt;
    const std::uint32_t slot =
        settle(hash, [&] { return block_kept_in_slice(cache_.kept_, written.empty() ? block : written); });
    if (slot == kStaysText) return std::nullopt;
    // A slot that settle has just made is still null; a repeat finds it filled and makes nothing.
    if (!reference(slot)) store_reference(slot, make_block_reference(manager, block));
    const BlockReference& made = *reference(slot);
    if (made.text != block) return std::nullopt;  // another block with the same hash
    return std::string_view(made.reference);
}

void SharedBlockDedup::Session::reserve(std::size_t more) { reserve_part(more, 0, 1); }

void SharedBlockDedup::Session::reserve_part(std::size_t more, std::size_t part, std::size_t parts) {
    // Hashes spread evenly over the shards; a little room on top absorbs the unevenness.
    const std::size_t per_shard = more / kShards + more / (kShards * 8) + 16;
    // Neighbouring parts share a bound, so they never touch the same shard: three parts take
    // shards 0 to 4, 5 to 9 and 10 to 15.
    for (std::size_t i = kShards * part / parts; i < kShards * (part + 1) / parts; ++i) {
        BlockHashTable& table = cache_.shards()[i].table;
        table.reserve(table.size() + per_shard);
    }
}

// Slot 0x30000005 is index 5 of shard 3. kStaysText must not be passed, and the returned pointer
// reference holds only until the shard's vector grows.
const BlockReferencePtr& SharedBlockDedup::Session::reference(std::uint32_t slot) const noexcept {
    return cache_.shards()[slot >> kSlotIndexBits].refs[slot & kMaxShardReferences];
}

void SharedBlockDedup::Session::store_reference(std::uint32_t slot, BlockReferencePtr reference) {
    cache_.shards()[slot >> kSlotIndexBits].refs[slot & kMaxShardReferences] = std::move(reference);
}

// References stored by publish add no number, so the list may be shorter than refs. After two of
// them in a shard, settle pads indexes 0 and 1 with kNoNumber before it numbers index 2.
std::uint32_t SharedBlockDedup::Session::number(std::uint32_t slot) const noexcept {
    const std::vector<std::uint32_t>& numbers = cache_.shards()[slot >> kSlotIndexBits].numbers;
    const std::uint32_t index = slot & kMaxShardReferences;
    return index < numbers.size() ? numbers[index] : kNoNumber;
}

}  // namespace brevora

// A compact open-addressing table from block hashes to a small number: what the block caches
// keep per block, flat in memory so that a lookup costs about one cache miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/utils/huge_page_allocator.hpp"

namespace brevora {

class BlockHashTable {
public:
    // The value of a hash that is present without a number of its own.
    static constexpr std::uint32_t kSeen = 0xFFFFFFFEu;

    // The value of `hash`, or nothing (a null pointer) when absent. Valid until the next insert.
    const std::uint32_t* find(std::uint64_t hash) const noexcept;
    // The value of `hash`, inserting it as kSeen when absent; `inserted` tells which. Valid
    // until the next insert.
    std::uint32_t& find_or_insert(std::uint64_t hash, bool& inserted);
    // Drops every hash whose value is kSeen, at once: their slots are taken again by later
    // inserts, or left out when the table is rebuilt.
    void drop_seen();
    // Room for `count` hashes without growing.
    void reserve(std::size_t count);
    // Starts loading the memory where `hash` would be found.
    void prefetch(std::uint64_t hash) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
    }
    // Slots taken, those of dropped hashes included until they are taken again or rebuilt.
    std::size_t size() const noexcept { return used_; }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t value = kFree;
        std::uint32_t round = 0;  // of a kSeen value: the table's round when it was set
    };

    // Whether `slot` holds a hash: not free, and not one seen before the last drop.
    bool holds(const Slot& slot) const noexcept {
        return slot.value != kFree && (slot.value != kSeen || slot.round == round_);
    }

    // Room for one more hash: twice the slots, or as many without the dropped hashes.
    void grow();
    // The smallest capacity that holds `count` hashes.
    static std::size_t slots_for(std::size_t count) noexcept;
    // The slot that holds `hash`, or else the first slot on its way that holds no hash (free
    // or dropped), where it would go.
    std::size_t probe(std::uint64_t hash) const noexcept;
    // The same where a dropped hash may stand before the hash's own, which is looked for up to
    // the first free slot.
    std::size_t probe_past_dropped(std::uint64_t hash) const noexcept;
    // Rebuilds the table with room for `capacity` slots, keeping the slots `keep` accepts.
    template <class Keep>
    void rebuild(std::size_t capacity, Keep keep);

    // A large table lies in huge pages: its look-ups, at random, then miss no translation entry.
    using Slots = std::vector<Slot, HugePageAllocator<Slot>>;
    Slots slots_;
    std::size_t used_ = 0;
    // Drops so far: a kSeen value set in an earlier round was dropped.
    std::uint32_t round_ = 0;
    // Whether a slot may hold a dropped hash (none since the last rebuild).
    bool dropped_ = false;
};

}  // namespace brevora

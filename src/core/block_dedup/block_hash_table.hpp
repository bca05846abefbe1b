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
    // Drops every hash whose value is kSeen.
    void drop_seen();
    // Room for `count` hashes without growing.
    void reserve(std::size_t count);
    // Starts loading the memory where `hash` would be found.
    void prefetch(std::uint64_t hash) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
    }
    std::size_t size() const noexcept { return used_; }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t value = kFree;
    };

    // The smallest capacity that holds `count` hashes.
    static std::size_t slots_for(std::size_t count) noexcept;
    // The slot of `hash`, or the free slot where it would go.
    std::size_t probe(std::uint64_t hash) const noexcept;
    // Rebuilds the table with room for `capacity` slots, keeping the slots `keep` accepts.
    template <class Keep>
    void rebuild(std::size_t capacity, Keep keep);

    // A large table lies in huge pages: its look-ups, at random, then miss no translation entry.
    using Slots = std::vector<Slot, HugePageAllocator<Slot>>;
    Slots slots_;
    std::size_t used_ = 0;
};

}  // namespace brevora

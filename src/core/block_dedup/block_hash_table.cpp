#include "core/block_dedup/block_hash_table.hpp"

#include <utility>

namespace brevora {

namespace {

constexpr std::size_t kInitialSlots = 64;

}  // namespace

std::size_t BlockHashTable::probe(std::uint64_t hash) const noexcept {
    // Block hashes are uniformly spread already, so their low bits pick the slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].value != kFree && slots_[i].hash != hash) i = (i + 1) & mask;
    return i;
}

template <class Keep>
void BlockHashTable::rebuild(std::size_t capacity, Keep keep) {
    Slots old = std::exchange(slots_, Slots(capacity));
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.value == kFree || !keep(slot)) continue;
        slots_[probe(slot.hash)] = slot;
        ++used_;
    }
}

const std::uint32_t* BlockHashTable::find(std::uint64_t hash) const noexcept {
    if (used_ == 0) return nullptr;
    const Slot& slot = slots_[probe(hash)];
    return slot.value == kFree ? nullptr : &slot.value;
}

std::size_t BlockHashTable::slots_for(std::size_t count) noexcept {
    // At most two thirds full, so a probe always ends.
    std::size_t capacity = kInitialSlots;
    while (count * 3 > capacity * 2) capacity *= 2;
    return capacity;
}

void BlockHashTable::reserve(std::size_t count) {
    const std::size_t capacity = slots_for(count);
    if (capacity > slots_.size()) rebuild(capacity, [](const Slot&) { return true; });
}

std::uint32_t& BlockHashTable::find_or_insert(std::uint64_t hash, bool& inserted) {
    if ((used_ + 1) * 3 > slots_.size() * 2) {
        rebuild(slots_.empty() ? kInitialSlots : slots_.size() * 2, [](const Slot&) { return true; });
    }
    Slot& slot = slots_[probe(hash)];
    inserted = slot.value == kFree;
    if (inserted) {
        slot = Slot{hash, kSeen};
        ++used_;
    }
    return slot.value;
}

void BlockHashTable::drop_seen() {
    std::size_t kept = 0;
    for (const Slot& slot : slots_) kept += slot.value != kFree && slot.value != kSeen;
    // Twice the room the kept hashes need, so that the set can fill again without growing at once.
    rebuild(slots_for(2 * kept), [](const Slot& slot) { return slot.value != kSeen; });
}

}  // namespace brevora

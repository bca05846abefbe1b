#include "core/block_dedup/block_hash_table.hpp"

#include <algorithm>
#include <utility>

namespace brevora {

namespace {

constexpr std::size_t kInitialSlots = 64;

}  // namespace

inline std::size_t BlockHashTable::probe(std::uint64_t hash) const noexcept {
    if (dropped_) [[unlikely]] return probe_past_dropped(hash);
    // Block hashes are uniformly spread already, so their low bits pick the slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i].value != kFree && slots_[i].hash != hash) i = (i + 1) & mask;
    return i;
}

std::size_t BlockHashTable::probe_past_dropped(std::uint64_t hash) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    std::size_t vacant = slots_.size();
    for (; slots_[i].value != kFree; i = (i + 1) & mask) {
        if (!holds(slots_[i])) {
            if (vacant == slots_.size()) vacant = i;
        } else if (slots_[i].hash == hash) {
            return i;
        }
    }
    return vacant == slots_.size() ? i : vacant;
}

template <class Keep>
void BlockHashTable::rebuild(std::size_t capacity, Keep keep) {
    Slots old = std::exchange(slots_, Slots(capacity));
    used_ = 0;
    const bool dropped = std::exchange(dropped_, false);
    for (const Slot& slot : old) {
        if (slot.value == kFree || (dropped && !holds(slot)) || !keep(slot)) continue;
        slots_[probe(slot.hash)] = slot;
        ++used_;
    }
}

const std::uint32_t* BlockHashTable::find(std::uint64_t hash) const noexcept {
    if (used_ == 0) return nullptr;
    const Slot& slot = slots_[probe(hash)];
    return holds(slot) ? &slot.value : nullptr;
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

void BlockHashTable::grow() {
    std::size_t capacity = slots_.empty() ? kInitialSlots : slots_.size() * 2;
    if (dropped_) {
        // Full of dropped hashes, the table is rebuilt without them at its size.
        std::size_t held = 0;
        for (const Slot& slot : slots_) held += holds(slot) ? 1 : 0;
        capacity = std::max(slots_for(2 * held + 1), slots_.size());
    }
    rebuild(capacity, [](const Slot&) { return true; });
}

std::uint32_t& BlockHashTable::find_or_insert(std::uint64_t hash, bool& inserted) {
    if ((used_ + 1) * 3 > slots_.size() * 2) [[unlikely]] grow();
    Slot& slot = slots_[probe(hash)];
    if (slot.value == kFree) {
        inserted = true;
        slot = Slot{hash, kSeen, round_};
        ++used_;
    } else {
        // A dropped hash's slot is taken as it stands.
        inserted = !holds(slot);
        if (inserted) slot = Slot{hash, kSeen, round_};
    }
    return slot.value;
}

void BlockHashTable::drop_seen() {
    dropped_ = true;
    // A round number comes back after 2^32 drops: the slots of that round are cleared first.
    if (++round_ == 0) rebuild(slots_.size(), [](const Slot& slot) { return slot.value != kSeen; });
}

}  // namespace brevora

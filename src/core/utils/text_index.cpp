/*
 * Keeps the slot table at most half full, so that a probe walk meets an empty slot and ends; a
 * larger table is filled from hashes_ alone, without the texts.
 */
#include "core/utils/text_index.hpp"

#include <limits>
#include <stdexcept>

namespace brevora {

namespace {

constexpr std::size_t kFirstSlots = 16;

}  // namespace

void TextIndex::place(std::size_t number) noexcept {
    const std::uint64_t hash = hashes_[number];
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].number != 0) at = (at + 1) & mask;
    slots_[at] = {static_cast<std::uint32_t>(number + 1), tag_of(hash)};
}

void TextIndex::grow() {
    // Slots store number + 1 in 32 bits, as 0 marks an empty one.
    if (hashes_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TextIndex is full");
    rebuild(slots_.empty() ? kFirstSlots : 2 * slots_.size());
}

void TextIndex::rebuild(std::size_t size) {
    std::vector<Slot> slots(size);
    // Only the allocation above can throw, so a failure leaves the old table whole.
    slots_.swap(slots);
    for (std::size_t number = 0; number < hashes_.size(); ++number) place(number);
}

void TextIndex::reserve(std::size_t count) {
    if (count == 0) return;
    std::size_t size = slots_.empty() ? kFirstSlots : slots_.size();
    while (2 * count > size) size *= 2;
    if (size > slots_.size()) rebuild(size);
    hashes_.reserve(count);
}

}  // namespace brevora

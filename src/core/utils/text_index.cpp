#include "core/utils/text_index.hpp"

#include <limits>
#include <stdexcept>

namespace brevora {

std::size_t TextIndex::free_slot(std::uint64_t hash) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    return at;
}

void TextIndex::grow() {
    if (hashes_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TextIndex is full");
    slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), 0);
    for (std::size_t number = 0; number < hashes_.size(); ++number) {
        slots_[free_slot(hashes_[number])] = static_cast<std::uint32_t>(number + 1);
    }
}

}  // namespace brevora

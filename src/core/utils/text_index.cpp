#include "core/utils/text_index.hpp"

#include <limits>
#include <stdexcept>

namespace brevora {

void TextIndex::place(std::size_t number) noexcept {
    const std::uint64_t hash = hashes_[number];
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].number != 0) at = (at + 1) & mask;
    slots_[at] = {static_cast<std::uint32_t>(number + 1), tag_of(hash)};
}

void TextIndex::grow() {
    if (hashes_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TextIndex is full");
    slots_.assign(slots_.empty() ? 16 : 2 * slots_.size(), Slot{});
    for (std::size_t number = 0; number < hashes_.size(); ++number) place(number);
}

}  // namespace brevora

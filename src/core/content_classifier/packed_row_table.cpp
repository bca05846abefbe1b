#include "core/content_classifier/packed_row_table.hpp"

#include <utility>

namespace brevora {

void PackedRowTable::grow() {
    const std::vector<std::uint64_t> old_keys = std::move(keys_);
    const std::vector<std::uint32_t> old_rows = std::move(rows_);
    bits_ = old_keys.empty() ? 8 : bits_ + 1;
    keys_.assign(std::size_t{1} << bits_, 0);
    rows_.assign(keys_.size(), 0);
    size_ = 0;
    for (std::size_t i = 0; i < old_keys.size(); ++i) {
        if (old_keys[i] != 0) insert(old_keys[i], old_rows[i]);
    }
}

void PackedRowTable::insert(std::uint64_t key, std::uint32_t row) {
    if (key == 0) return;
    // At most a quarter full, so that most lookups end at their first slot.
    if ((size_ + 1) * 4 > keys_.size()) grow();
    const std::size_t i = probe(key);
    if (keys_[i] == 0) ++size_;
    keys_[i] = key;
    rows_[i] = row;
}

}  // namespace brevora

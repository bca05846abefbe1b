// Rows by packed word (see packed_word.hpp): an open-addressing table of integers, filled once and
// then only read, so that a lookup is one multiplication and mostly one comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brevora {

class PackedRowTable {
public:
    // Adds `key` with `row`, or gives an added key the new row. The key 0 is never held.
    void insert(std::uint64_t key, std::uint32_t row);

    std::optional<std::uint32_t> find(std::uint64_t key) const noexcept {
        if (keys_.empty()) return std::nullopt;
        const std::size_t i = probe(key);
        if (keys_[i] == 0) return std::nullopt;
        return rows_[i];
    }

private:
    // The slot holding `key`, or the empty one where it would go.
    std::size_t probe(std::uint64_t key) const noexcept {
        const std::size_t mask = keys_.size() - 1;
        for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits_);; i = (i + 1) & mask) {
            if (keys_[i] == key || keys_[i] == 0) return i;
        }
    }
    void grow();

    std::vector<std::uint64_t> keys_;  // 0 marks an empty slot
    std::vector<std::uint32_t> rows_;  // at the same index as the key
    unsigned bits_ = 0;                // log2 of the table's size
    std::size_t size_ = 0;
};

}  // namespace brevora

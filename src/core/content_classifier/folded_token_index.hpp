// The classifier's token lookup: row numbers by token, found by a word as written, with ASCII
// letters compared in lower case. Open-addressing tables, built once and then only read; words of
// up to eight bytes are looked up by their packed form alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

class FoldedTokenIndex {
public:
    // The row of `token`, inserting it with `next_row` when absent; the bool tells whether it
    // was inserted. Tokens that differ only in ASCII case are one token.
    std::pair<std::uint32_t, bool> try_emplace(std::string_view token, std::uint32_t next_row);
    // The row of `word`, or nothing. Allocates nothing.
    std::optional<std::uint32_t> find(std::string_view word) const noexcept;
    // The row of the word that packs to `packed` (see pack_word), for a word for which
    // is_packable_word holds, or nothing.
    std::optional<std::uint32_t> find_packed(std::uint64_t packed) const noexcept {
        if (packed_keys_.empty()) return std::nullopt;
        const std::size_t i = probe_packed(packed);
        if (packed_keys_[i] == 0) return std::nullopt;
        return packed_rows_[i];
    }
    std::size_t size() const noexcept { return size_; }

    // Hash of the word with ASCII letters in lower case; equal for words equal but for case.
    static std::uint64_t folded_hash(std::string_view word) noexcept;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t key_offset = 0;
        std::uint32_t key_length = 0;
        std::uint32_t row = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);

    // The slot holding `word` (hash `hash`), or the empty slot where it would go.
    std::size_t probe(std::string_view word, std::uint64_t hash) const noexcept;
    void grow();
    // The packed-table slot holding `packed`, or the empty one where it would go.
    std::size_t probe_packed(std::uint64_t packed) const noexcept {
        const std::size_t mask = packed_keys_.size() - 1;
        for (std::size_t i = (packed * 0x9E3779B97F4A7C15ull) >> (64 - packed_bits_);; i = (i + 1) & mask) {
            if (packed_keys_[i] == packed || packed_keys_[i] == 0) return i;
        }
    }
    void insert_packed(std::uint64_t packed, std::uint32_t row);

    std::vector<Slot> slots_;
    std::string keys_;  // every token's bytes, back to back
    std::size_t size_ = 0;
    // The packable tokens: packed forms (0 marks an empty slot) and, at the same index, rows.
    std::vector<std::uint64_t> packed_keys_;
    std::vector<std::uint32_t> packed_rows_;
    unsigned packed_bits_ = 0;  // log2 of the packed table's size
    std::size_t packed_size_ = 0;
};

}  // namespace brevora

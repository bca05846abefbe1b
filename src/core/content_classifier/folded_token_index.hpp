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

#include "core/content_classifier/packed_row_table.hpp"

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
        return short_rows_.find(packed);
    }
    // The row of a word of more than 8 bytes whose last 8 bytes pack to `tail`, or nothing.
    // Words whose tail no token shares are answered without hashing.
    std::optional<std::uint32_t> find_long(std::string_view word, std::uint64_t tail) const noexcept {
        if (tail != 0 && !long_tails_.find(tail)) return std::nullopt;
        return find(word);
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

    std::vector<Slot> slots_;
    std::string keys_;  // every token's bytes, back to back
    std::size_t size_ = 0;
    PackedRowTable short_rows_;  // the packable tokens by packed form
    PackedRowTable long_tails_;  // the packed last 8 bytes of every longer token
};

}  // namespace brevora

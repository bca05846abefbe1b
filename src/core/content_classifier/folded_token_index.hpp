// The classifier's token lookup: row numbers by token, found by a word as written, with ASCII
// letters compared in lower case. An open-addressing table, built once and then only read.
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
};

}  // namespace brevora

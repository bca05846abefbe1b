/*
 * Maps tokens to row numbers without regard to ASCII case, using linear probing over slots that
 * point into one shared key string. Inserting a token also files it in one of two integer tables:
 * short tokens by their whole packed form, long ones by their last eight bytes. Lookups try those
 * integers first and hash the word only when they cannot settle the answer.
 */
#include "core/content_classifier/folded_token_index.hpp"

#include <cstring>

#include "core/content_classifier/packed_word.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight bytes with each ASCII upper-case letter turned into its lower-case form.
constexpr std::uint64_t lower_ascii_bytes(std::uint64_t bytes) noexcept {
    // With the top bit cleared, each byte is at most 127, so the additions below never carry into
    // the neighbouring byte.
    const std::uint64_t low7 = bytes & ~kHighBits;
    const std::uint64_t at_least_a = low7 + (0x80 - 'A') * kOnes;
    const std::uint64_t beyond_z = low7 + (0x80 - 'Z' - 1) * kOnes;
    // The top bit differs between the two sums just for 'A' to 'Z', and ~bytes drops non-ASCII
    // bytes. For 'A' (65) the sums are 128 and 102, so 0x80 is set; shifted right by 2 it is 0x20,
    // which turns 0x41 into 0x61.
    const std::uint64_t upper = (at_least_a ^ beyond_z) & ~bytes & kHighBits;
    return bytes | (upper >> 2);
}

constexpr std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::uint64_t FoldedTokenIndex::folded_hash(std::string_view word) noexcept {
    // The length goes into the seed because the last block is padded with zeros: "ab" and "ab"
    // plus a NUL byte gather the same bytes.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ word.size();
    std::size_t i = 0;
    for (; i + 8 <= word.size(); i += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, word.data() + i, 8);
        h = mix(h ^ lower_ascii_bytes(bytes)) * 0x9E3779B97F4A7C15ull;
    }
    if (i < word.size()) {
        // Most words are shorter than eight bytes: gather them without a library call.
        std::uint64_t bytes = 0;
        for (std::size_t shift = 0; i < word.size(); ++i, shift += 8) {
            bytes |= std::uint64_t{static_cast<unsigned char>(word[i])} << shift;
        }
        h = mix(h ^ lower_ascii_bytes(bytes)) * 0x9E3779B97F4A7C15ull;
    }
    return mix(h);
}

std::size_t FoldedTokenIndex::probe(std::string_view word, std::uint64_t hash) const noexcept {
    // The mask works because the slot count is a power of two: 64 at first, then doubled.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.row == kEmpty) return i;
        // The stored hash and length are compared first, so the key bytes are read only for a
        // likely match.
        if (slot.hash == hash && slot.key_length == word.size() &&
            eq_ignore_ascii_case(std::string_view(keys_).substr(slot.key_offset, slot.key_length), word)) {
            return i;
        }
    }
}

void FoldedTokenIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.row == kEmpty) continue;
        // The stored hash is reused and no keys are compared, since the entries are already
        // distinct. Key offsets stay valid because keys_ is untouched.
        std::size_t i = slot.hash & mask;
        while (slots_[i].row != kEmpty) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

std::pair<std::uint32_t, bool> FoldedTokenIndex::try_emplace(std::string_view token, std::uint32_t next_row) {
    // At most half full, so a probe always ends at an empty slot.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = folded_hash(token);
    Slot& slot = slots_[probe(token, hash)];
    if (slot.row != kEmpty) return {slot.row, false};
    // The offset is the length of keys_ before the token is appended, so the slot must be written
    // first. next_row must differ from kEmpty, or the slot would still read as free.
    slot = Slot{hash, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(token.size()), next_row};
    keys_.append(token);
    ++size_;
    if (is_packable_word(token)) {
        short_rows_.insert(pack_word(token), next_row);
    } else if (token.size() > kPackedWordBytes) {
        // For "directory" this files "irectory". Tokens that share a tail overwrite each other's
        // row, which is harmless because find_long only asks whether the tail is present.
        long_tails_.insert(pack_word(token.substr(token.size() - kPackedWordBytes)), next_row);
    }
    return {next_row, true};
}

std::optional<std::uint32_t> FoldedTokenIndex::find(std::string_view word) const noexcept {
    if (is_packable_word(word)) return find_packed(pack_word(word));
    // An empty table would give probe a mask of all ones and no slot to read.
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[probe(word, folded_hash(word))];
    if (slot.row == kEmpty) return std::nullopt;
    return slot.row;
}

}  // namespace brevora

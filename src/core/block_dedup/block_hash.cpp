#include "core/block_dedup/block_hash.hpp"

#include <bit>
#include <cstring>

namespace brevora {

namespace {

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL;  // keys are 0, so the initial words are the constants
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // One compression round per message word, three finalisation rounds.
    void absorb(std::uint64_t word) noexcept {
        v3 ^= word;
        round();
        v0 ^= word;
    }

    std::uint64_t finish() noexcept {
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

std::uint64_t load_le(const char* bytes, std::size_t count) noexcept {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

// The last `tail` bytes of `block` (fewer than eight) as a little-endian word: from the eight
// bytes that end the block where it has as many, shifted, else one byte at a time.
std::uint64_t tail_le(std::string_view block, std::size_t tail) noexcept {
    if (tail == 0) return 0;
    if (std::endian::native != std::endian::little || block.size() < 8) {
        return load_le(block.data() + block.size() - tail, tail);
    }
    std::uint64_t word;
    std::memcpy(&word, block.data() + block.size() - 8, 8);
    return word >> (8 * (8 - tail));
}

// The hash of `body` followed by `extra_size` (0 or 1) more bytes, given as the little-endian
// word `extra`, which spares a caller the copy that would put them after it.
std::uint64_t hash_of(std::string_view body, std::uint64_t extra, std::size_t extra_size) noexcept {
    SipState state;
    const std::size_t full = body.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, body.data() + i, 8);
        if constexpr (std::endian::native == std::endian::big) word = load_le(body.data() + i, 8);
        state.absorb(word);
    }
    const std::size_t rest = body.size() - full;
    std::uint64_t tail = tail_le(body, rest) | (extra << (8 * rest));
    std::size_t tail_size = rest + extra_size;
    if (tail_size == 8) {
        state.absorb(tail);
        tail = 0;
        tail_size = 0;
    }
    // The message is the block followed by the byte 0xFF.
    std::uint64_t last = tail | (std::uint64_t{0xff} << (8 * tail_size));
    if (tail_size == 7) {
        state.absorb(last);
        last = 0;
    }
    const std::uint64_t length = body.size() + extra_size + 1;
    state.absorb(last | (length << 56));
    return state.finish();
}

}  // namespace

std::uint64_t block_hash(std::string_view block) noexcept { return hash_of(block, 0, 0); }

std::uint64_t line_block_hash(std::string_view line) noexcept { return hash_of(line, '\n', 1); }

}  // namespace brevora

/*
 * Converts fixed-width code units to UTF-8 and measures UTF-8 text so that a unit width can be
 * chosen for it. Counting runs the text through a Utf8Decoder, which hands over ASCII runs whole
 * and other characters singly. The way to UTF-8 takes two passes over the same ranges: the first
 * sizes each range and finds surrogates, the second writes each range at the sum of the sizes
 * before it. The ranges fill disjoint parts of one string, so they can be written side by side
 * without a lock.
 */
#include "core/utils/code_units.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/utils/pool_ranges.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

// Merges the count of another piece, in any order. Pieces must be split between characters: one
// cut inside a character counts as invalid, and so does the sum.
void CharacterCount::add(const CharacterCount& other) noexcept {
    chars += other.chars;
    max = std::max(max, other.max);
    valid = valid && other.valid;
}

void CharacterCount::take_ascii(std::string_view run) noexcept {
    chars += run.size();
    max = std::max(max, largest_ascii(run));
}

CharacterCount count_characters(std::string_view text) noexcept {
    CharacterCount count;
    Utf8Decoder decoder;
    // feed() accepts a text that stops inside a character, such as the bytes E2 82 alone;
    // pending() catches that case.
    count.valid = decoder.feed(
                      text, [&](char32_t c) { count.take(c); }, [&](std::string_view run) { count.take_ascii(run); }) &&
                  !decoder.pending();
    return count;
}

char32_t largest_ascii(std::string_view run) noexcept {
    unsigned char largest = 0;
    for (const char byte : run) largest = std::max(largest, static_cast<unsigned char>(byte));
    return largest;
}

// `at` counts code units, not bytes: with width 2, index 3 starts at byte 6.
void put_ascii_code_units(void* out, unsigned width, std::size_t at, std::string_view run) noexcept {
    if (width == 1) {
        std::memcpy(static_cast<std::uint8_t*>(out) + at, run.data(), run.size());
    } else if (width == 2) {
        std::uint16_t* to = static_cast<std::uint16_t*>(out) + at;
        for (std::size_t i = 0; i < run.size(); ++i) to[i] = static_cast<unsigned char>(run[i]);
    } else {
        std::uint32_t* to = static_cast<std::uint32_t*>(out) + at;
        for (std::size_t i = 0; i < run.size(); ++i) to[i] = static_cast<unsigned char>(run[i]);
    }
}

namespace {

// The UTF-8 bytes of the code units [from, to); none where one is a surrogate.
template <class Unit>
std::optional<std::size_t> utf8_size(const Unit* units, std::size_t from, std::size_t to) noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes;
}

// Writes the code units [from, to), none a surrogate, as UTF-8 from `out`.
template <class Unit>
void write_utf8(const Unit* units, std::size_t from, std::size_t to, char* out) noexcept {
    for (std::size_t i = from; i < to; ++i) {
        const char32_t c = units[i];
        // These limits must match those in utf8_size, because `out` is not bounds-checked. For
        // example, 0x20AC is measured as 3 bytes and written as E2 82 AC.
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

template <class Unit>
std::optional<std::string> utf8_of(const Unit* units, std::size_t count, ThreadPool* pool) {
    // Measured first, so that the text is allocated once at its size; each range is then
    // written from where the ranges before it end.
    const std::vector<ByteRange> ranges =
        pool != nullptr ? pool_ranges(count, *pool) : std::vector<ByteRange>{ByteRange{0, count}};
    std::vector<std::size_t> indices(ranges.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    const auto over_ranges = [&](auto&& work) {
        // Without a pool there is exactly one range, so the null pointer is never used. An empty
        // list of ranges also calls work(0), which is why both passes test for it.
        if (ranges.size() < 2) return std::vector{work(std::size_t{0})};
        return pool->map(indices, work);
    };
    const std::vector<std::optional<std::size_t>> sizes = over_ranges([&](std::size_t k) {
        return ranges.empty() ? std::optional<std::size_t>(0) : utf8_size(units, ranges[k].from, ranges[k].to);
    });
    // Holds one entry more than there are ranges: sizes 3 and 5 give 0, 3, 8, where the last is
    // the whole length.
    std::vector<std::size_t> starts{0};
    for (const std::optional<std::size_t>& size : sizes) {
        if (!size) return std::nullopt;
        starts.push_back(starts.back() + *size);
    }
    std::string text(starts.back(), '\0');
    over_ranges([&](std::size_t k) {
        if (!ranges.empty()) write_utf8(units, ranges[k].from, ranges[k].to, text.data() + starts[k]);
        // A value is returned only because over_ranges collects results in a vector.
        return 0;
    });
    return text;
}

}  // namespace

std::optional<std::string> utf8_of_code_units(const void* units, std::size_t count, unsigned width, ThreadPool* pool) {
    if (width == 1) return utf8_of(static_cast<const std::uint8_t*>(units), count, pool);
    if (width == 2) return utf8_of(static_cast<const std::uint16_t*>(units), count, pool);
    return utf8_of(static_cast<const std::uint32_t*>(units), count, pool);
}

}  // namespace brevora

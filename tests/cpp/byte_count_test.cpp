/*
 * Checks count_byte against fixed counts on small texts and against a plain std::count on
 * pseudo-random ones, at many starts and lengths.
 */
#include "core/utils/byte_count.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace brevora {
namespace {

std::size_t counted_one_by_one(std::string_view text, char byte) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), byte));
}

TEST(ByteCount, EmptyAndShortTexts) {
    EXPECT_EQ(count_byte("", '\n'), 0u);
    EXPECT_EQ(count_byte("\n", '\n'), 1u);
    EXPECT_EQ(count_byte("a\nb\n\n", '\n'), 3u);
    EXPECT_EQ(count_byte(std::string(15, '\n'), '\n'), 15u);
    EXPECT_EQ(count_byte(std::string(17, '\n'), '\n'), 17u);
}

// Every start and length around the sixteen-byte steps, and runs long enough that a lane would
// wrap past 255 matches if its counters were not summed in time.
TEST(ByteCount, CountsWhatOneByOneCounts) {
    std::mt19937 rng(11);
    // The explicit length 9 keeps the trailing NUL, which the literal alone would lose. Three of
    // the nine entries are line feeds, so matches are frequent.
    const std::string alphabet = std::string("\n\n\nab \xff\x80\0", 9);
    std::string text(20000, 'x');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    for (std::size_t from = 0; from < 40; ++from) {
        for (std::size_t length = 0; length < 70; ++length) {
            const std::string_view part = std::string_view(text).substr(from, length);
            for (const char byte : {'\n', '\xff', '\0'}) {
                ASSERT_EQ(count_byte(part, byte), counted_one_by_one(part, byte)) << from << " " << length;
            }
        }
    }
    // 4080 is 255 steps of sixteen bytes, as many matches as an eight-bit lane can hold; its
    // neighbours test one byte less and one more.
    for (const std::size_t length : {4079u, 4080u, 4081u, 8160u, 19999u}) {
        const std::string_view part = std::string_view(text).substr(1, length);
        EXPECT_EQ(count_byte(part, '\n'), counted_one_by_one(part, '\n')) << length;
    }
    // Here every byte matches, so each of sixteen lanes meets 6250 matches in all.
    const std::string all(100000, '\n');
    EXPECT_EQ(count_byte(all, '\n'), all.size());
    EXPECT_EQ(count_byte(all, 'a'), 0u);
}

}  // namespace
}  // namespace brevora

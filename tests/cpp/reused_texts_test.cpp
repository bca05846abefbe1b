#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/compression_pipeline/reused_texts.hpp"

namespace brevora {
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;

// A string of `capacity` bytes of room holding some bytes.
std::string large_string(std::size_t capacity) {
    std::string text;
    text.reserve(capacity);
    text.assign(1000, 'k');
    return text;
}

TEST(ReusedTexts, AStringGivenIsTakenEmptyByAChunkYetToAskWhenItIsLargeEnough) {
    ReusedTexts reused(3);
    std::string given = large_string(kLarge);
    const char* memory = given.data();
    reused.give(std::move(given));
    // Too small for the room asked: the chunk takes none, and has asked.
    EXPECT_LT(reused.take(2 * kLarge).capacity(), kLarge);
    const std::string taken = reused.take(kLarge);
    EXPECT_EQ(taken.data(), memory);
    EXPECT_TRUE(taken.empty());
    EXPECT_GE(taken.capacity(), kLarge);
    // Taken once only.
    reused.pass();
    EXPECT_LT(reused.take(1).capacity(), kLarge);
}

TEST(ReusedTexts, KeepsNoMoreThanTheChunksYetToAskAndNoSmallString) {
    ReusedTexts reused(2);
    reused.give(std::string(100, 's'));
    EXPECT_LT(reused.take(1).capacity(), kLarge);  // a small string is not kept
    // One chunk left to ask: of two large strings one is kept.
    reused.give(large_string(kLarge));
    reused.give(large_string(kLarge));
    EXPECT_GE(reused.take(1).capacity(), kLarge);
    // Every chunk has asked: nothing is kept from now on.
    reused.give(large_string(kLarge));
    EXPECT_LT(reused.take(1).capacity(), kLarge);
}

TEST(ReusedTexts, AStringKeptBeyondTheChunksLeftIsFreedAsTheyAsk) {
    ReusedTexts reused(2);
    reused.give(large_string(kLarge));
    reused.give(large_string(kLarge));
    reused.pass();  // one chunk left: one string kept
    EXPECT_GE(reused.take(1).capacity(), kLarge);
    ReusedTexts none(0);
    none.give(large_string(kLarge));
    EXPECT_LT(none.take(1).capacity(), kLarge);
}

}  // namespace
}  // namespace brevora

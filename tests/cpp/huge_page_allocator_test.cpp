/*
 * Checks huge-page allocation directly through a vector and indirectly through a hash table filled
 * until its slots outgrow one huge page. Both tests write values and read them back; the first
 * also checks the start address of the large blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/block_dedup/block_hash_table.hpp"
#include "core/utils/huge_page_allocator.hpp"

namespace brevora {
namespace {

TEST(HugePageAllocatorTest, LargeBlocksStartOnAHugePageAndEveryBlockHoldsItsValues) {
    // With 8-byte values these are one value, 8 bytes less than a huge page, exactly one page, and
    // three pages plus 40 bytes, a size that is no multiple of the page.
    for (const std::size_t count : {std::size_t{1}, kHugePageBytes / 8 - 1, kHugePageBytes / 8, 3 * kHugePageBytes / 8 + 5}) {
        std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> values(count);
        for (std::size_t i = 0; i < count; ++i) values[i] = i;
        EXPECT_EQ(values.back(), count - 1);
        // A heap block may start on a huge page by chance, so only the large ones are checked.
        if (count * sizeof(std::uint64_t) >= kHugePageBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kHugePageBytes, 0U) << count;
        }
    }
}

TEST(HugePageAllocatorTest, ATableGrownIntoHugePagesKeepsItsHashes) {
    BlockHashTable table;
    constexpr std::uint64_t kHashes = 300000;  // beyond one huge page of slots
    // The multiplier is odd, so multiplying modulo 2^64 maps distinct i to distinct hashes and
    // each insert must report a new entry. The hash 0, from i = 0, has to be stored like the
    // others.
    for (std::uint64_t i = 0; i < kHashes; ++i) {
        bool inserted = false;
        table.find_or_insert(i * 0x9E3779B97F4A7C15ULL, inserted) = static_cast<std::uint32_t>(i);
        ASSERT_TRUE(inserted);
    }
    // Samples 301 entries, from 0 to 299100, after all growth is done.
    for (std::uint64_t i = 0; i < kHashes; i += 997) {
        const std::uint32_t* value = table.find(i * 0x9E3779B97F4A7C15ULL);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(table.find(12345), nullptr);
}

}  // namespace
}  // namespace brevora

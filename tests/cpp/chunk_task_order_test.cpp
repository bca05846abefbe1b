#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "core/compression_pipeline/chunk_task_order.hpp"

namespace brevora {
namespace {

// Whether every chunk's read and use come once each, and each use after the reads of its chunk
// and of the chunks before it.
bool takes_every_use_after_its_reads(const std::vector<std::size_t>& order, std::size_t n) {
    std::vector<int> taken(2 * n, 0);
    std::size_t reads_in_a_row = 0;  // chunks 0 .. reads_in_a_row - 1 read
    std::vector<bool> read(n, false);
    for (const std::size_t task : order) {
        if (task >= 2 * n || taken[task]++ != 0) return false;
        if (task < n) {
            read[task] = true;
            while (reads_in_a_row < n && read[reads_in_a_row]) ++reads_in_a_row;
        } else if (task - n >= reads_in_a_row) {
            return false;
        }
    }
    return order.size() == 2 * n;
}

// Where `task` stands in `order`.
std::size_t place_of(const std::vector<std::size_t>& order, std::size_t task) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == task) return i;
    }
    return order.size();
}

TEST(ChunkTaskOrderTest, EveryUseComesAfterTheReadsUpToItsChunk) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = random() % 40;
        const std::size_t workers = 1 + random() % 12;
        std::vector<std::size_t> bytes(n);
        for (std::size_t& b : bytes) b = 1 + random() % (5u << 20);
        SCOPED_TRACE(testing::Message() << n << " chunks, " << workers << " workers");
        EXPECT_TRUE(takes_every_use_after_its_reads(chunk_task_order(bytes, workers), n));
    }
}

TEST(ChunkTaskOrderTest, SomeUsesGoBeforeTheLastReadsOnlyWhereTheLastRoundWouldRunHalfEmpty) {
    // Equal chunks and a short last one, as a long input is cut: 16 and a short one fill two
    // rounds of 8 workers, and all reads come first; 19 and a short one leave the third round
    // half empty, and some uses are taken while the other workers read.
    auto chunks = [](std::size_t n) {
        std::vector<std::size_t> bytes(n, 5u << 20);
        bytes.back() = 1u << 19;
        return bytes;
    };
    const std::vector<std::size_t> full = chunks(17);
    const std::vector<std::size_t> full_order = chunk_task_order(full, 8);
    EXPECT_LT(place_of(full_order, 16), place_of(full_order, full.size()));

    const std::vector<std::size_t> uneven = chunks(20);
    const std::vector<std::size_t> uneven_order = chunk_task_order(uneven, 8);
    EXPECT_LT(place_of(uneven_order, uneven.size()), place_of(uneven_order, 19));
    // The reads of the first round come first all the same.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(uneven_order[k], k);
}

TEST(ChunkTaskOrderTest, NoChunkNoTask) {
    EXPECT_TRUE(chunk_task_order({}, 8).empty());
    const std::vector<std::size_t> one{100};
    EXPECT_EQ(chunk_task_order(one, 8), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace brevora

/*
 * Cuts a length into consecutive ranges without gap or overlap.
 */
#include "core/utils/pool_ranges.hpp"

#include <algorithm>

#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// Ranges per worker.
constexpr std::size_t kRangesPerWorker = 2;

}  // namespace

std::vector<ByteRange> pool_ranges(std::size_t size, const ThreadPool& pool) {
    std::vector<ByteRange> ranges;
    if (size == 0) return ranges;
    const std::size_t count =
        size < kPooledScanMinBytes || pool.thread_count() < 2 ? 1 : pool.thread_count() * kRangesPerWorker;
    // Rounding up past the quotient keeps the ranges to at most `count`: 8 MiB on 4 workers gives
    // 8, the last 8 bytes shorter.
    const std::size_t step = size / count + 1;
    for (std::size_t from = 0; from < size; from += step) ranges.push_back(ByteRange{from, std::min(size, from + step)});
    return ranges;
}

}  // namespace brevora

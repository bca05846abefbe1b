#pragma once
// The byte ranges in which the pool's workers read one long text side by side, for scans whose
// result per range is merged afterwards (counts, found positions).

#include <cstddef>
#include <vector>

#include "core/utils/text_utils.hpp"

namespace brevora {

class ThreadPool;

// Texts shorter than this are read in one range: waking workers would cost more than it saves.
inline constexpr std::size_t kPooledScanMinBytes = std::size_t{4} << 20;

// [0, size) cut into ranges of about equal length, a few per worker of `pool` so that the caller
// helping and a slow worker even out; one range below kPooledScanMinBytes or with one worker.
// An empty text gives none.
std::vector<ByteRange> pool_ranges(std::size_t size, const ThreadPool& pool);

}  // namespace brevora

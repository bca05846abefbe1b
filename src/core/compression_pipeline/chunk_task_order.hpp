#pragma once
// The order in which the pool takes a parallel run's chunk tasks: the first reads, a few early
// uses, then the other reads and uses, so that the last uses end about together.

#include <cstddef>
#include <span>
#include <vector>

namespace brevora {

// The reads and uses of chunks of `bytes` bytes each, taken in the order given by `workers`
// threads: read k is k, use k is bytes.size() + k. Every use comes after the reads of its chunk
// and of the chunks before it; the uses that go early are those whose planned end of the run is
// soonest, with a chunk's use taken to cost a few of its reads and the ordered pass a tenth.
std::vector<std::size_t> chunk_task_order(std::span<const std::size_t> bytes, std::size_t workers);

}  // namespace brevora

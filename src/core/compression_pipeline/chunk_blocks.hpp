#pragma once
// The parallel body's first two passes over the chunks' lines, which make its result the one the
// chunks give when they run in input order: each chunk's blocks are hashed in parallel, and
// every block's fate (stays text, or the reference of a repeated block) is settled in one
// ordered pass on the calling thread, before any chunk builds its tokens.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/datetime.hpp"

namespace brevora {

class DictionaryManager;
class PluginDispatcher;
class ThreadPool;

// What the first pass finds in one chunk.
struct ChunkBlocks {
    CowText text = CowText::borrowed({});  // the chunk's text, its envelopes unwrapped
    // Per line offered to the block cache, in order: where it starts in `text`, the hash of
    // its block, and its outcome once settled (kStaysText or the slot of its reference).
    std::vector<std::size_t> offsets;
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> outcomes;
    std::uint64_t line_feeds = 0;            // "\n" bytes of the chunk's own text
    std::optional<UtcTime> first_time_stamp;  // of the chunk's first line that begins with one
};

// The block of the line that starts at `offset` in `text` (the line with "\n" for its
// terminator when terminated, whether that was "\n", CR LF or a lone "\r"), read as the
// chunk's lines are read; built in `scratch` only where the text does not hold it as one piece.
std::string_view block_at(std::string_view text, std::size_t offset, std::string& scratch);

// The first pass over one chunk, on any thread.
ChunkBlocks read_chunk_blocks(const PluginDispatcher& dispatcher, const InputChunk& chunk,
                              const BlockDedupConfig& dedup);

// The ordered pass: settles every offered line of the chunks, in input order, against the
// run's block cache as the same lines offered one by one would be, and makes the reference of
// every block that got one, from its first use, on the pool, in the registry of that use's
// chunk (DictionaryManager::chunk_registry). Whether a block stays text in its slice (the
// cache's SliceKeptBlocks) is asked only of those blocks, on the pool, and when one does, the
// lines are settled again with the answers.
void settle_chunk_blocks(SharedBlockDedup::Session& session, std::span<ChunkBlocks> chunks,
                         DictionaryManager* manager, ThreadPool& pool);

// Both passes for the chunks of one run: the first on the pool, the ordered one as
// settle_chunk_blocks settles, its first round over a chunk on the calling thread as soon as
// that chunk and those before it are read, while the later ones are still being read; the
// block tables are sized for the run meanwhile on the pool, in parts side by side.
std::vector<ChunkBlocks> read_and_settle_chunk_blocks(SharedBlockDedup::Session& session,
                                                      std::span<const InputChunk> chunks,
                                                      const PluginDispatcher& dispatcher,
                                                      const BlockDedupConfig& dedup, DictionaryManager* manager,
                                                      ThreadPool& pool);

}  // namespace brevora

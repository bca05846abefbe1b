#include "core/compression_pipeline/chunk_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "core/block_dedup/block_hash.hpp"
#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

// Blocks are settled this far ahead of the one whose table memory is being loaded.
constexpr std::size_t kPrefetchDistance = 16;
// Bytes per offered line assumed when the block tables are sized for a run.
constexpr std::uint64_t kBytesPerBlockGuess = 64;
// New references one pool task checks or makes.
constexpr std::size_t kCreatorBatch = 4096;

// The time stamp of the first line of `text` that begins with one the converter reads.
std::optional<UtcTime> first_time_stamp(std::string_view text) {
    TimestampConverter reader;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        if (!line->text.starts_with('[')) continue;
        reader.split_line(line->text);
        if (reader.base()) return reader.base();
    }
    return std::nullopt;
}

// Where a block that got a reference in the ordered pass is first used: the chunk and the
// line's offset in its text, from which the reference is made, and the block's hash.
struct BlockCreator {
    std::uint32_t slot;
    std::size_t chunk;
    std::size_t offset;
    std::uint64_t hash;
};

std::string_view creator_block(std::span<const ChunkBlocks> chunks, const BlockCreator& creator,
                               std::string& scratch) {
    return block_at(chunks[creator.chunk].text.view(), creator.offset, scratch);
}

// Settles chunk `k` after the chunks before it; `kept_in_slice(chunk, offset, hash)` answers
// for a block about to get a reference. Adds the creators of the references it settled.
template <class KeptInSlice>
void settle_chunk_in_order(SharedBlockDedup::Session& session, std::span<ChunkBlocks> chunks, std::size_t k,
                           KeptInSlice&& kept_in_slice, std::vector<BlockCreator>& creators) {
    ChunkBlocks& chunk = chunks[k];
    const std::vector<std::uint64_t>& hashes = chunk.hashes;
    chunk.outcomes.resize(hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (i + kPrefetchDistance < hashes.size()) session.prefetch(hashes[i + kPrefetchDistance]);
        const std::size_t offset = chunk.offsets[i];
        const std::uint64_t references = session.reference_count();
        chunk.outcomes[i] = session.settle(hashes[i], [&] { return kept_in_slice(k, offset, hashes[i]); });
        if (session.reference_count() != references) {
            creators.push_back(BlockCreator{chunk.outcomes[i], k, offset, hashes[i]});
        }
    }
}

// One ordered pass over all chunks. Returns the creators of the references it settled.
template <class KeptInSlice>
std::vector<BlockCreator> settle_in_order(SharedBlockDedup::Session& session, std::span<ChunkBlocks> chunks,
                                          KeptInSlice&& kept_in_slice) {
    std::vector<BlockCreator> creators;
    for (std::size_t k = 0; k < chunks.size(); ++k) settle_chunk_in_order(session, chunks, k, kept_in_slice, creators);
    return creators;
}

// The first ordered pass answers every block about to get a reference with "not kept".
constexpr auto kNoneKept = [](std::size_t, std::size_t, std::uint64_t) { return false; };

// Whether each creator's block stays text in its slice, asked in batches on the pool, by
// hash; empty when none does. A block's answer holds for every occurrence of it.
std::unordered_map<std::uint64_t, bool> creators_kept_in_slice(std::span<const BlockCreator> creators,
                                                               std::span<const ChunkBlocks> chunks,
                                                               const SliceKeptBlocks& kept, ThreadPool& pool) {
    std::vector<std::size_t> batches;
    for (std::size_t first = 0; first < creators.size(); first += kCreatorBatch) batches.push_back(first);
    std::vector<char> stays(creators.size(), 0);
    std::atomic<bool> any{false};
    pool.map(batches, [&](std::size_t first) {
        std::string scratch;
        const std::size_t last = std::min(creators.size(), first + kCreatorBatch);
        for (std::size_t i = first; i < last; ++i) {
            stays[i] = block_kept_in_slice(kept, creator_block(chunks, creators[i], scratch)) ? 1 : 0;
            if (stays[i] != 0) any.store(true, std::memory_order_relaxed);
        }
        return 0;
    });
    std::unordered_map<std::uint64_t, bool> answers;
    if (!any.load()) return answers;
    answers.reserve(creators.size());
    for (std::size_t i = 0; i < creators.size(); ++i) answers.emplace(creators[i].hash, stays[i] != 0);
    return answers;
}

// The rest of the ordered pass once the first one has settled every chunk as if no block were
// kept in its slice: asks about the blocks that got a reference, all at once; when one stays in
// its slice, settles again (from `before`) with the answers. Then makes the references.
void finish_settling(SharedBlockDedup::Session& session, std::span<ChunkBlocks> chunks,
                     std::vector<BlockCreator> creators, std::optional<SharedBlockDedup::Session::Checkpoint> before,
                     DictionaryManager* manager, ThreadPool& pool) {
    const SliceKeptBlocks& kept = session.kept();
    const std::unordered_map<std::uint64_t, bool> answers =
        kept.any() ? creators_kept_in_slice(creators, chunks, kept, pool) : std::unordered_map<std::uint64_t, bool>{};
    if (!answers.empty()) {
        session.roll_back(std::move(*before));
        std::string scratch;
        creators = settle_in_order(session, chunks, [&](std::size_t chunk, std::size_t offset, std::uint64_t hash) {
            // A block with fewer references made before it than in the first pass may be new here.
            if (const auto it = answers.find(hash); it != answers.end()) return it->second;
            return block_kept_in_slice(kept, creator_block(chunks, BlockCreator{0, chunk, offset, hash}, scratch));
        });
    }
    // Each slot is made from its first use, in the registry of that use's chunk; a chunk's slots
    // are made in input order by one task, as one caller offering its lines would make them.
    std::vector<std::span<const BlockCreator>> per_chunk;
    for (std::size_t first = 0, last = 0; first < creators.size(); first = last) {
        while (last < creators.size() && creators[last].chunk == creators[first].chunk) ++last;
        per_chunk.emplace_back(creators.data() + first, last - first);
    }
    pool.map(per_chunk, [&](std::span<const BlockCreator> made) {
        DictionaryManager* registry = manager == nullptr ? nullptr : &manager->chunk_registry(made.front().chunk);
        if (registry != nullptr) registry->expect_macros(made.size());
        std::string scratch;
        for (const BlockCreator& creator : made) {
            session.store_reference(creator.slot,
                                    make_block_reference(registry, creator_block(chunks, creator, scratch)));
        }
        return 0;
    });
}

// How far a task before the ordered pass has come, as the thread settling the chunks sees it.
enum class ChunkState : unsigned char { Pending, Done, Failed };

void announce(std::atomic<ChunkState>& state, ChunkState now) {
    state.store(now, std::memory_order_release);
    state.notify_all();
}

ChunkState await(const std::atomic<ChunkState>& state) {
    state.wait(ChunkState::Pending, std::memory_order_acquire);
    return state.load(std::memory_order_acquire);
}

// Room for the blocks of all chunks, at one block per kBytesPerBlockGuess bytes, and never
// more than the seen hashes and the references they hold at most.
std::size_t foreseen_blocks(std::span<const InputChunk> chunks, const BlockDedupConfig& dedup) {
    std::uint64_t bytes = 0;
    for (const InputChunk& chunk : chunks) bytes += chunk.text.size();
    return static_cast<std::size_t>(std::min(bytes / kBytesPerBlockGuess, dedup.max_seen + dedup.max_entries));
}

}  // namespace

std::string_view block_at(std::string_view text, std::size_t offset, std::string& scratch) {
    const std::size_t line_feed = text.find('\n', offset);
    // The line ends at the "\r" of a CR LF end, and in a tail without "\n" at a lone "\r".
    const std::size_t end = line_feed != std::string_view::npos
                                ? (line_feed > offset && text[line_feed - 1] == '\r' ? line_feed - 1 : line_feed)
                                : text.find('\r', offset);
    if (end == std::string_view::npos) return text.substr(offset);
    if (end == line_feed) return text.substr(offset, line_feed + 1 - offset);
    scratch.assign(text.substr(offset, end - offset));
    scratch += '\n';
    return scratch;
}

ChunkBlocks read_chunk_blocks(const PluginDispatcher& dispatcher, const InputChunk& chunk,
                              const BlockDedupConfig& dedup) {
    ChunkBlocks blocks;
    blocks.text = unwrapped_chunk_text(dispatcher, chunk);
    blocks.line_feeds = static_cast<std::uint64_t>(std::count(chunk.text.begin(), chunk.text.end(), '\n'));
    blocks.first_time_stamp = first_time_stamp(chunk.text);
    const std::string_view text = blocks.text.view();
    PrivateKeyLines key_lines;
    std::string scratch;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        // The lines the chunk's dispatching run offers (SliceDispatchRun::offers_line).
        if (dispatcher.redaction_rules() != nullptr && key_lines.within(line->text)) continue;
        if (!block_admitted(line->text.size() + (line->terminated ? 1 : 0), dedup)) continue;
        blocks.offsets.push_back(line->offset);
        blocks.hashes.push_back(block_hash(line_block(*line, scratch)));
    }
    return blocks;
}

void settle_chunk_blocks(SharedBlockDedup::Session& session, std::span<ChunkBlocks> chunks,
                         DictionaryManager* manager, ThreadPool& pool) {
    std::optional<SharedBlockDedup::Session::Checkpoint> before;
    if (session.kept().any()) before = session.checkpoint();
    std::size_t total = 0;
    for (const ChunkBlocks& chunk : chunks) total += chunk.hashes.size();
    session.reserve(total);
    std::vector<BlockCreator> creators = settle_in_order(session, chunks, kNoneKept);
    finish_settling(session, chunks, std::move(creators), std::move(before), manager, pool);
}

std::vector<ChunkBlocks> read_and_settle_chunk_blocks(SharedBlockDedup::Session& session,
                                                      std::span<const InputChunk> chunks,
                                                      const PluginDispatcher& dispatcher,
                                                      const BlockDedupConfig& dedup, DictionaryManager* manager,
                                                      ThreadPool& pool) {
    std::optional<SharedBlockDedup::Session::Checkpoint> before;
    if (session.kept().any()) before = session.checkpoint();
    std::vector<ChunkBlocks> blocks(chunks.size());
    // The first `parts` tasks make room in the block tables side by side, each in its part of
    // them; task parts + k reads chunk k. Each task announces its end.
    const std::size_t parts = std::max<std::size_t>(pool.thread_count(), 1);
    const std::size_t room = foreseen_blocks(chunks, dedup);
    std::vector<std::atomic<ChunkState>> states(parts + chunks.size());
    auto task = [&](std::size_t t) {
        try {
            if (t < parts) {
                session.reserve_part(room, t, parts);
            } else {
                blocks[t - parts] = read_chunk_blocks(dispatcher, chunks[t - parts], dedup);
            }
        } catch (...) {
            announce(states[t], ChunkState::Failed);
            throw;
        }
        announce(states[t], ChunkState::Done);
        return 0;
    };
    std::vector<BlockCreator> creators;
    // The first ordered pass takes each chunk as soon as it is read, while the later ones are.
    auto settle_as_read = [&] {
        for (std::size_t t = 0; t < states.size(); ++t) {
            if (await(states[t]) == ChunkState::Failed) return;  // its exception ends the map
            if (t >= parts) settle_chunk_in_order(session, std::span(blocks), t - parts, kNoneKept, creators);
        }
    };
    std::vector<std::size_t> tasks(states.size());
    std::iota(tasks.begin(), tasks.end(), std::size_t{0});
    pool.map_beside(tasks, task, settle_as_read);
    finish_settling(session, std::span(blocks), std::move(creators), std::move(before), manager, pool);
    return blocks;
}

}  // namespace brevora

#pragma once
// The parallel body's passes over the chunks' lines, which make its result the one the chunks
// give when they run in input order: each chunk's blocks are hashed on the pool, every block's
// fate (stays text, or the reference of a repeated block) is settled in one ordered pass, taken
// up by whichever worker makes the next chunk ready, and each chunk is handed on as soon as it
// and the chunks before it are settled.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
#include "core/utils/text_utils.hpp"

namespace brevora {

class DictionaryManager;
class PluginDispatcher;
class ThreadPool;
struct ProtectedSpans;

// What the passes find in one chunk.
struct ChunkBlocks {
    CowText text = CowText::borrowed({});  // the chunk's text, its envelopes unwrapped
    // Per line offered to the block cache, in order, until the chunk is settled: where it
    // starts in `text` and the hash of its shown block (shown_block).
    std::vector<std::size_t> offsets;
    std::vector<std::uint64_t> hashes;
    std::uint64_t line_feeds = 0;            // "\n" bytes of the chunk's own text
    std::vector<std::size_t> name_candidates;  // with privacy rules: waiting_line_candidates of `text`
    std::vector<ByteRange> member_groups;      // with privacy rules: named_value_member_groups of `text`
    bool key_markers = true;  // whether `text` may hold a private-key marker (holds_private_key_marker)
    bool blocks_as_written = false;  // blocks_show_as_written of `text`
    std::optional<UtcTime> first_time_stamp;  // of the chunk's first line that begins with one

    // Set by the ordered pass. Per offered line: kStaysText, the number of a reference the pass
    // made (SharedBlockDedup::Session::number), or kEarlier with the index in `earlier`.
    std::vector<std::uint32_t> outcomes;
    static constexpr std::uint32_t kEarlier = 0x80000000u;
    // The numbers of the references this chunk's lines make start here.
    std::uint32_t first_number = 0;
    // The lines that make them, in order: where they start and the slot each took.
    struct Made {
        std::size_t offset;
        std::uint32_t slot;
    };
    std::vector<Made> made;
    // References made before the pass that this chunk's lines use.
    std::vector<const BlockReference*> earlier;
    // The references of `made`, made from their lines once the chunk is settled.
    std::vector<BlockReferencePtr> references;
};

// The block of the line that starts at `offset` in `text` (the line with "\n" for its
// terminator when terminated, whether that was "\n", CR LF or a lone "\r"), read as the
// chunk's lines are read; built in `scratch` only where the text does not hold it as one piece.
std::string_view block_at(std::string_view text, std::size_t offset, std::string& scratch);

// The first pass over one chunk, on any thread. `spans`, when given, are the protected spans of
// the input the chunk is part of: what they tell of the chunk's own text is not searched again.
ChunkBlocks read_chunk_blocks(const PluginDispatcher& dispatcher, const InputChunk& chunk,
                              const BlockDedupConfig& dedup, const ProtectedSpans* spans = nullptr);

// The chunks of one run, read on the pool, settled in input order against the cache held by
// `session` as the same lines offered one by one would be, and handed to `use`. Each reference
// is made from its first use, in the registry of that use's chunk (chunk_registry), before
// that chunk is used.
class ChunkRun {
public:
    // `spans`, when given, are the protected spans of the input the chunks cover.
    ChunkRun(SharedBlockDedup::Session& session, std::span<const InputChunk> chunks,
             const PluginDispatcher& dispatcher, const BlockDedupConfig& dedup, DictionaryManager* manager,
             const ProtectedSpans* spans = nullptr);
    ~ChunkRun();
    ChunkRun(const ChunkRun&) = delete;
    ChunkRun& operator=(const ChunkRun&) = delete;

    // Runs the passes on `pool`, the ordered one on the worker that ends the read of the next
    // chunk in input order (or finds it read), and `use(k)` on the pool for every chunk k once it
    // is settled and the references its lines name are made. The tables are sized for the run
    // meanwhile, in parts side by side, unless the caller said it sized them. Returns when every
    // chunk has been used; the references are then stored in the cache.
    void run(ThreadPool& pool, const std::function<void(std::size_t)>& use);

    // Part `part` of `parts` of the room that a run over chunks of `bytes` bytes in all makes in
    // the tables of `session`'s cache, made by the caller before the chunks are cut; the run is
    // then told so (room_made).
    static void make_room_part(SharedBlockDedup::Session& session, std::uint64_t bytes, const BlockDedupConfig& dedup,
                               std::size_t part, std::size_t parts);
    void room_made() noexcept { room_made_ = true; }

    // For use(k): the chunk's passes, the reference of one of its outcomes, the number of its
    // first line in the input, and the run's time stamp base (that of the first chunk, in input
    // order, that has one).
    const ChunkBlocks& chunk(std::size_t k) const { return blocks_[k]; }
    const BlockReference& reference(std::size_t k, std::uint32_t outcome) const;
    std::uint64_t first_line(std::size_t k) const;
    std::optional<UtcTime> time_stamp_base() const;

    // How far one step of a chunk has come, as the threads waiting for it see it.
    enum class State : unsigned char { Pending, Working, Done, Failed };

private:
    // Settles the chunks that are read, in input order, from the first one not settled yet, on
    // this thread or on the one already at it.
    void settle_ready();
    void settle_in_order();
    // Tells the chunks not settled yet that they never will be.
    void fail_unsettled();
    void settle(std::size_t k);
    bool make_references_through(std::size_t k);
    void make_references(std::size_t k);

    SharedBlockDedup::Session& session_;
    std::span<const InputChunk> chunks_;
    const PluginDispatcher& dispatcher_;
    const BlockDedupConfig& dedup_;
    DictionaryManager* manager_;
    const ProtectedSpans* spans_;
    std::vector<ChunkBlocks> blocks_;
    std::uint64_t pass_first_number_ = 0;
    bool room_made_ = false;
    // The parts of the room the run makes in the tables, and how far each has come.
    std::size_t parts_ = 0;
    std::unique_ptr<std::atomic<State>[]> room_;
    // Threads that asked for the ready chunks to be settled since the one at it began; the
    // first chunk not settled yet (touched by that one only).
    std::atomic<std::size_t> settle_requests_{0};
    std::size_t next_settled_ = 0;
    // Per chunk: read, settled, references made.
    std::unique_ptr<std::atomic<State>[]> read_;
    std::unique_ptr<std::atomic<State>[]> settled_;
    std::unique_ptr<std::atomic<State>[]> made_;
};

}  // namespace brevora

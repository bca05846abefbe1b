#include "core/compression_pipeline/chunk_worker.hpp"

#include <string>

#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/thread_pool.hpp"

namespace brevora {

namespace {

constexpr std::size_t kChunkTokenRoom = 16384;
// A chunk's JSON is given room for its text and 1/kJsonRoomShare more (escapes, token markup),
// in whole kJsonRoomUnit, so that chunks of about the same size ask for the same room and one's
// string, reused, serves another.
constexpr std::size_t kJsonRoomShare = 8;
constexpr std::size_t kJsonRoomUnit = std::size_t{1} << 20;

// The room for the JSON of a chunk of `bytes` bytes of text: none for a chunk longer than two
// chunk targets (one long line), whose JSON grows as it comes without holding more memory.
std::size_t json_room(const ChunkSettings& settings, std::size_t bytes) {
    if (!settings.tokens_as_json || bytes > 2 * kMaxChunkBytes) return 0;
    return (bytes + bytes / kJsonRoomShare + kJsonRoomUnit - 1) / kJsonRoomUnit * kJsonRoomUnit;
}

}  // namespace

ChunkResult compress_chunk(const InputChunk& chunk, const ChunkSettings& settings, std::size_t index) {
    if (settings.settled == nullptr) {
        // A chunk on its own: its passes are over its own lines.
        SharedBlockDedup::Session session(settings.shared_dedup);
        ChunkRun own(session, std::span(&chunk, 1), settings.dispatcher, settings.dedup, settings.dict_manager.get());
        ChunkSettings with_passes = settings;
        with_passes.settled = &own;
        ChunkResult result;
        own.run(ThreadPool::global(), [&](std::size_t) { result = compress_chunk(chunk, with_passes, 0); });
        return result;
    }
    DiagSpan span{"brevora::core::compression_pipeline::methods", "compress_chunk", DiagLevel::Debug};
    const RedactionMemo::Scope redaction_memo;  // the chunk's slices are redacted once each
    // The chunk's registry, kept alive by the run's manager.
    const DictionaryHandle manager =
        settings.dict_manager ? DictionaryHandle(settings.dict_manager, &settings.dict_manager->chunk_registry(index))
                              : nullptr;
    TimestampConverter converter =
        settings.shares_run_timestamp_base && settings.settled != nullptr
            ? TimestampConverter([run = settings.settled] { return run->time_stamp_base(); })
            : TimestampConverter();
    ChunkResult result;
    SliceDispatchRun run(settings.dispatcher, manager.get(), settings.dedup, &converter, settings.seed,
                         separator_slices_kept(settings.omit_separator_slices, settings.slicing_mode), result.stats);
    if (settings.whole_input != nullptr) run.see_whole_input(*settings.whole_input);
    // Kept until the chunk ends unless they are written as JSON as they come.
    if (!settings.tokens_as_json) run.tokens().reserve(kChunkTokenRoom);
    TextSlicer slicer = TextSlicer::with_dict_manager(settings.omit_separator_slices, settings.slicing_mode, manager,
                                                     settings.dispatcher.redaction_rules());
    const ChunkBlocks& blocks = settings.settled->chunk(index);
    const std::string_view text = blocks.text.view();
    run.follow_text(text, blocks.name_candidates, blocks.member_groups);
    run.expect_key_markers(blocks.key_markers);
    run.expect_blocks_as_written(blocks.blocks_as_written);
    slicer.expect_key_markers(blocks.key_markers);
    std::size_t offered = 0;
    // Written as JSON, each slice's tokens go into the writer once it is dispatched, while their
    // texts are fresh in the cache, and their memory serves the next slice's.
    TokenJsonWriter json(json_room(settings, text.size()), settings.reused_json);
    auto drain = [&] {
        for (const Token& token : run.tokens()) json.add(token);
        run.tokens().clear();
    };

    // The lines as the sequential body reads them, so that both bodies restore the same text;
    // each offered line takes the outcome the ordered pass settled for it.
    visit_chunk_lines(LineIter(text), chunk, [&](const StreamLine& line) {
        ++result.line_count;
        if (const std::optional<SliceDispatchRun::LineBlock> block = run.offered_block(line)) {
            const std::uint32_t outcome = blocks.outcomes[offered++];
            if (outcome != SharedBlockDedup::kStaysText) {
                const BlockReference& reference = settings.settled->reference(index, outcome);
                // A block whose hash another block already had stays text.
                if (reference.text == block->shown) {
                    run.place_reference(slicer, reference.reference);
                    return;
                }
            }
        }
        run.slice_line(slicer, line);
        if (settings.tokens_as_json && !run.tokens().empty()) drain();
    });
    std::vector<SlicerItem> last = slicer.finish();
    run.append_items(last);

    if (settings.tokens_as_json) {
        drain();
        result.json = std::move(json).finish();
    } else {
        result.tokens = coalesce_text_tokens(std::move(run.tokens()));
    }
    result.timestamp_base = converter.used_base();
    return result;
}

}  // namespace brevora

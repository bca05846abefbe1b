#include "core/compression_pipeline/chunk_worker.hpp"

#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::size_t kChunkTokenRoom = 16384;

}  // namespace

ChunkResult compress_chunk(const InputChunk& chunk, const ChunkSettings& settings) {
    DiagSpan span{"brevora::core::compression_pipeline::methods", "compress_chunk", DiagLevel::Debug};
    DictionaryHandle manager = DictionaryManager::share(settings.dict_manager);
    TimestampConverter converter(settings.run_timestamp_base);
    ChunkResult result;
    SliceDispatchRun run(settings.dispatcher, manager.get(), settings.dedup, &converter, settings.seed,
                         separator_slices_kept(settings.omit_separator_slices, settings.slicing_mode), result.stats);
    run.tokens().reserve(kChunkTokenRoom);
    TextSlicer slicer = TextSlicer::with_dict_manager(settings.omit_separator_slices, settings.slicing_mode, manager,
                                                     settings.dispatcher.privacy());

    // The lines as the sequential body reads them, so that both bodies restore the same text.
    for_each_chunk_line(settings.dispatcher, chunk, [&](const StreamLine& line) {
        run.offer_line(slicer, settings.shared_dedup, line);
        ++result.line_count;
    });
    std::vector<SlicerItem> last = slicer.finish();
    run.append_items(last);

    result.tokens = coalesce_text_tokens(std::move(run.tokens()));
    result.timestamp_base = converter.used_base();
    return result;
}

}  // namespace brevora

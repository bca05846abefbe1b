#include "core/compression_pipeline/chunk_worker.hpp"

#include <cstring>
#include <string>

#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::size_t kChunkTokenRoom = 16384;

// The next piece of `text` from `pos`: the line without its "\n". A "\r" before the "\n" stays
// on the line, so that restored texts keep their CR LF line ends.
StreamLine next_piece(std::string_view text, std::size_t& pos) {
    const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
    StreamLine line;
    line.text = text.substr(pos, end - pos);
    line.offset = pos;
    line.terminated = found != nullptr;
    pos = found ? end + 1 : end;
    return line;
}

}  // namespace

ChunkResult compress_chunk(const InputChunk& chunk, const ChunkSettings& settings) {
    DiagSpan span{"brevora::core::compression_pipeline::methods", "compress_chunk", DiagLevel::Debug};
    DictionaryHandle manager = DictionaryManager::share(settings.dict_manager);
    TimestampConverter converter = settings.run_converter;
    ChunkResult result;
    SliceDispatchRun run(settings.dispatcher, manager.get(), settings.dedup, &converter, settings.seed,
                         separator_slices_kept(settings.omit_separator_slices, settings.slicing_mode), result.stats);
    run.tokens().reserve(kChunkTokenRoom);
    TextSlicer slicer = TextSlicer::with_dict_manager(settings.omit_separator_slices, settings.slicing_mode, manager);

    const std::optional<std::string> unwrapped = unwrap_envelopes(settings.dispatcher, chunk.text);
    const std::string_view text = unwrapped ? std::string_view(*unwrapped) : chunk.text;

    std::size_t pos = 0;
    while (pos < text.size()) {
        StreamLine line = next_piece(text, pos);
        line.line_number = chunk.first_line + result.line_count;
        line.offset += chunk.start_offset;
        run.offer_line(slicer, settings.shared_dedup, line);
        ++result.line_count;
    }
    std::vector<SlicerItem> last = slicer.finish();
    run.append_items(last);

    result.tokens = coalesce_text_tokens(std::move(run.tokens()));
    result.timestamp_base = converter.base();
    return result;
}

}  // namespace brevora

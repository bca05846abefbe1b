#include "python_module/entry_points.hpp"

#include <memory>
#include <utility>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/thread_pool.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {

namespace {

// A call over a text this long leaves much behind (dictionary maps, block caches, token
// texts): a pool worker frees it while the caller goes on. Shorter calls free their own.
constexpr std::size_t kFreeAfterCallBytes = PipelineConfig{}.parallel_threshold;

// Room made for a record beyond twice its text: the dictionary and the metadata of a text
// mostly left as it is.
constexpr std::size_t kRoomMarginBytes = std::size_t{16} << 20;

// Whether a call over a text of `text_size` bytes leaves what it frees to a pool worker.
bool frees_on_the_pool(std::size_t text_size) {
    return text_size >= kFreeAfterCallBytes && ThreadPool::global_thread_count() >= 2;
}

template <class T>
void free_after_call(std::shared_ptr<T> left, std::size_t text_size) {
    if (!frees_on_the_pool(text_size)) return;
    ThreadPool::global().detach([left = std::move(left)]() mutable { left.reset(); });
}

// The record of `text` by `pipeline`, its failure reported as the module reports it.
OutputJson compress_with(CompressionPipeline& pipeline, std::string_view text, ResultRoom room) {
    try {
        return pipeline.compress_to_json(text, room);
    } catch (const PipelineError& e) {
        throw BodyError(false, std::string("Compression error: ") + e.what());
    }
}

// What a decompress call holds until it returns.
struct RestoringCall {
    CompressionRecordView record;
    std::unique_ptr<RehydrationPipeline> pipeline;
};

}  // namespace

OutputJson compress_entry_fragments(std::string_view text, ResultRoom room) {
    // A call that frees its own pipeline keeps it here, not on the heap.
    if (!frees_on_the_pool(text.size())) {
        CompressionPipeline pipeline(PipelineConfig{}, call_plugins(), ObservabilityCollector(ObservabilityConfig{}));
        return compress_with(pipeline, text, room);
    }
    auto pipeline = std::make_shared<CompressionPipeline>(PipelineConfig{}, call_plugins(),
                                                          ObservabilityCollector(ObservabilityConfig{}));
    OutputJson json = compress_with(*pipeline, text, room);
    free_after_call(std::move(pipeline), text.size());
    return json;
}

std::size_t compress_result_room(std::size_t text_size) noexcept {
    // The chunks of a text run side by side, or on the calling thread when it is cut into
    // several chunks whatever it holds; either writes its record into the room as they end.
    if (!frees_on_the_pool(text_size) && text_size / 2 <= kMaxChunkBytes) return 0;
    // A record of plain text is about as long as the text; escapes and markup add to it.
    return 2 * text_size + kRoomMarginBytes;
}

std::string compress_entry(std::string_view text) { return compress_entry_fragments(text).into_string(); }

namespace {

// decompress_entry of `output_json`, which `source` holds when the call owns it.
std::string restore_record(std::string_view output_json, std::unique_ptr<const std::string> source) {
    auto call = std::make_shared<RestoringCall>();
    try {
        call->record = read_compression_record(output_json);
    } catch (const JsonError& e) {
        throw BodyError(true, std::string("Deserialize error: ") + e.what());
    }
    call->record.source = std::move(source);
    // The record's length, or the size of the text it states it was made from, bounds what it restores to.
    const std::size_t limit = rehydration_expansion_limit(output_json.size(), call->record.metadata.original_size);
    call->pipeline = std::make_unique<RehydrationPipeline>(std::move(call->record.dictionary), restoring_plugins(),
                                                           /*allow_unresolved=*/true, limit);
    std::string restored;
    try {
        restored = call->pipeline->run(std::move(call->record));
    } catch (const RehydrationError& e) {
        throw BodyError(false, std::string("Decompression error: ") + e.what());
    }
    // The record goes, and the heap's free pages with it, before the caller makes its string of
    // the restored text, which is the larger part of the call's peak; so it is freed here, not
    // by a worker.
    call.reset();
    if (restored.size() >= kFreeAfterCallBytes) release_free_memory();
    return restored;
}

}  // namespace

std::string decompress_entry(std::string_view output_json) { return restore_record(output_json, nullptr); }

std::string decompress_entry(std::string&& output_json) {
    // Held where moving the holder moves no byte, so that the record's views stay valid.
    auto source = std::make_unique<const std::string>(std::move(output_json));
    const std::string_view json = *source;
    return restore_record(json, std::move(source));
}

// A restored text of this size or more is checked and handed over in pieces side by side.
constexpr std::size_t kPooledTextBytes = std::size_t{4} << 20;

bool decompress_uses_workers(std::size_t json_size) noexcept {
    return json_size >= kFreeAfterCallBytes || rehydration_expansion_limit(json_size) >= kPooledTextBytes;
}

}  // namespace brevora

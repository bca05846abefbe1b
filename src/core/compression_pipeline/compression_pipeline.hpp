#pragma once
// The compression pipeline: turns one input text into one CompressionOutput.
// `compress` builds one per call with the default configuration and drops it after.

#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/compression_pipeline/parse_stats.hpp"
#include "core/compression_pipeline/pipeline_error.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/compression_pipeline/result_room.hpp"
#include "core/compression_pipeline/token_json.hpp"
#include "core/content_analyzer/classification_memo.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/log_reorderer/log_reorderer.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/redaction/protected_spans.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"

namespace brevora {

// What a body of the pipeline hands to the finishing steps.
struct RunResult {
    std::vector<Token> tokens;
    std::uint64_t slice_count = 0;
    std::chrono::steady_clock::time_point start;
    std::optional<std::string> base_timestamp;  // RFC 3339 text, when the run found one
    // Instead of `tokens`, when the parallel or the sequential body was asked to: the tokens as
    // JSON, each chunk's on its own (parallel) or merged as they come (MergedTokenJsonWriter).
    std::vector<TokenJsonPiece> token_json;
    // Instead of `token_json`, when the parallel body was given room for the output: its tokens
    // written there as far as they could be.
    std::unique_ptr<TokenJsonInRoom> in_room;
    // The same when the sequential body was given room for the output of a long input: the
    // token array's fragments, in the room as far as they could be put there, the rest views of
    // `token_json`.
    std::optional<TokenJson> in_order;
    bool parallel = false;  // the parallel body ran
};

// Which body a run of `n` input bytes takes when `workers` pool workers are available: the
// parallel body needs more than one. The pipeline counts a CR LF line end of its input as one
// byte (content_length), so that a text takes the same body whichever line ends it has, and reads
// the input without its colour codes (input_without_colours), so that a coloured text takes the
// body of the text without colours.
enum class PipelineBody { Short, Sequential, Parallel };
PipelineBody choose_body(std::uint64_t n, const PipelineConfig& config, std::size_t workers) noexcept;
// The same with the workers of the process-wide pool.
PipelineBody choose_body(std::uint64_t n, const PipelineConfig& config);

class CompressionPipeline {
public:
    CompressionPipeline(PipelineConfig config, PluginList plugins,
                        ObservabilityCollector collector = ObservabilityCollector{});
    CompressionPipeline(const CompressionPipeline&) = delete;
    CompressionPipeline& operator=(const CompressionPipeline&) = delete;

    // Throws PipelineError. With an event-log path configured, also appends the run's
    // record to the log; a record that cannot be written is reported as a warning
    // ("E_PIPELINE_IO:{}") and the output is returned all the same. The text is read where it
    // stands, never copied.
    CompressionOutput compress(std::string_view text);

    // write_compression_output(compress(text)), byte for byte, made without the record for any
    // input but a short one: each chunk of the parallel body writes its tokens' JSON on its
    // worker, the sequential body's tokens are written in pieces once it ends, and the
    // dictionary's maps are written straight where the JSON is copied. Given `room`, the parallel
    // body writes its tokens there as its chunks finish (the record's beginning, when ASCII).
    OutputJson compress_to_json(std::string_view text, ResultRoom room = {});

    // One run over the reader's text, read from an input of `original_size` bytes; never fails.
    CompressionOutput compress_input(const StreamReader& reader, std::uint64_t original_size);

    const ObservabilityCollector& collector() const noexcept { return collector_; }
    const PluginDispatcher& dispatcher() const noexcept { return dispatcher_; }

private:
    // The content_length of `text`, or none where the body it takes is known without it: at most
    // half of a text's bytes are the CRs of its CR LF pairs, so a text whose half takes the
    // parallel body takes it whatever it holds, and one whose half the sequential body cuts into
    // chunks is cut whatever it holds; its length is counted beside that body's first searches.
    std::optional<std::uint64_t> content_length_before_body(std::string_view text) const;
    // Whether the sequential body takes a text of `n` bytes and cuts it into several chunks,
    // whatever it holds.
    bool sequential_cuts(std::uint64_t n) const;
    // The body the input's size asks for, after the run's bookkeeping has begun; `content` is
    // the text's content_length_before_body.
    RunResult run_body(const StreamReader& reader, std::optional<std::uint64_t> content, bool tokens_as_json,
                       std::uint64_t original_size, ResultRoom room = {});
    // The bookkeeping at the end of a run that made `compressed_size` bytes of output.
    void end_run(std::uint64_t compressed_size, std::uint64_t slice_count);
    OutputJson compress_input_to_json(const StreamReader& reader, std::optional<std::uint64_t> content,
                                      ResultRoom room, std::uint64_t original_size);

    RunResult short_body(std::string_view input);
    // `spans`: where the input may not be cut, when found already (with privacy rules, for an
    // input cut into several chunks).
    // `room`: where the output goes, given for a long input's tokens written as JSON.
    RunResult sequential_body(const StreamReader& reader, std::uint64_t content, StickySlot seed,
                              const std::optional<ProtectedSpans>& spans, bool tokens_as_json, ResultRoom room = {});
    // `spans`: where the input may not be cut, found once for the cuts and every chunk's passes
    // (none without privacy rules); `session`: the run's hold on the block cache, whose tables
    // are sized for the input already.
    RunResult parallel_body(const StreamReader& reader, std::uint64_t content, StickySlot seed,
                            const std::optional<ProtectedSpans>& spans, SharedBlockDedup::Session& session,
                            bool tokens_as_json, ResultRoom room);

    // The peeled document's tokens when the input is a short wrapped document and peeling
    // makes it smaller; statistics go to `stats`. The plugins of the inner document read
    // `whole`, the input, as theirs.
    std::optional<std::vector<Token>> try_two_tier_compress(std::string_view text, DispatchStats& stats,
                                                            const WholeInput& whole);
    std::vector<Token> compress_inner_body(std::string_view inner, DispatchStats& stats, const WholeInput& whole);

    bool separators_kept() const noexcept;

    // Writes the event-log record of the run that turned `input` into `output`, ending the
    // effect capture that the run was started with.
    // `escape_bytes`: those removed before the bodies read the input.
    void log_compression_event(std::string_view input, const CompressionOutput& output, std::uint64_t escape_bytes);

    PipelineConfig config_;
    DictionaryHandle dict_manager_;
    PluginDispatcher dispatcher_;
    TextSlicer slicer_;
    // The repeated lines that plugins keep (secrets, requests) stay in their slices.
    SharedBlockDedup block_dedup_;
    LogReorderer reorderer_;
    ObservabilityCollector collector_;
    TimestampConverter ts_converter_;
    // The classifier's answers in the call's bodies on this thread (the chunk workers keep their own).
    ClassificationMemo classifications_;
};

// Merges the text tokens and fills the metadata of a run over `original_size` bytes.
CompressionOutput finish_run(RunResult run, Dictionary dictionary, std::uint64_t original_size);

// The metadata of a finished run apart from its output sizes (account_tokens fills them).
CompressionMetadata finished_metadata(const RunResult& run, std::uint64_t original_size);

}  // namespace brevora

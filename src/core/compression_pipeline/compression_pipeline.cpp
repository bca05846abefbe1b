#include "core/compression_pipeline/compression_pipeline.hpp"

#include <utility>

#include "core/compression_pipeline/token_merging.hpp"

namespace brevora {

CompressionPipeline::CompressionPipeline(PipelineConfig config, PluginList plugins)
    : config_(std::move(config)), plugins_(std::move(plugins)) {}

CompressionOutput CompressionPipeline::compress(std::string_view text) {
    RunResult run;
    run.start = std::chrono::steady_clock::now();
    if (!text.empty()) {
        run.tokens.push_back(Token::make_text(std::string(text)));
        run.slice_count = 1;
    }
    return finish_run(std::move(run), Dictionary{}, text.size());
}

namespace {

float ratio(std::uint64_t numerator, std::uint64_t denominator) {
    if (denominator == 0) return 1.0f;
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

}  // namespace

CompressionOutput finish_run(RunResult run, Dictionary dictionary, std::uint64_t original_size) {
    CompressionOutput out;
    out.tokens = merge_adjacent_text_tokens(std::move(run.tokens));
    CompressionMetadata& meta = out.metadata;
    for (const Token& token : out.tokens) {
        switch (token.kind) {
            case Token::Kind::Text:
                meta.compressed_size += token.text.size();
                meta.compressed_tokens += token.text.size() / 4;
                break;
            case Token::Kind::DictRef:
                meta.compressed_size += token.text.size();
                meta.compressed_tokens += 1;
                break;
            case Token::Kind::Marker:
                meta.compressed_size += token.text.size() + 4;
                meta.compressed_tokens += 2;
                break;
        }
    }
    meta.original_size = original_size;
    out.dictionary = std::move(dictionary);
    meta.original_tokens = original_size / 4;
    meta.token_savings =
        meta.original_tokens > meta.compressed_tokens ? meta.original_tokens - meta.compressed_tokens : 0;
    meta.compression_ratio = ratio(meta.compressed_size, meta.original_size);
    meta.token_ratio = ratio(meta.compressed_tokens, meta.original_tokens);
    auto elapsed = std::chrono::steady_clock::now() - run.start;
    meta.processing_time_ms = static_cast<unsigned __int128>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    meta.base_timestamp = std::move(run.base_timestamp);
    meta.slice_count = run.slice_count;
    meta.order_info.reset();
    meta.source_encoding.reset();
    return out;
}

}  // namespace brevora

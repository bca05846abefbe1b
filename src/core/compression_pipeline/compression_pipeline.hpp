#pragma once
// The compression pipeline: turns one input text into one CompressionOutput.
// `compress` builds one per call with the default configuration and drops it after.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/compression_output.hpp"
#include "core/compression_pipeline/pipeline_config.hpp"
#include "core/compression_pipeline/pipeline_error.hpp"
#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

class CompressionPipeline {
public:
    CompressionPipeline(PipelineConfig config, PluginList plugins);

    // Throws PipelineError.
    CompressionOutput compress(std::string_view text);

private:
    PipelineConfig config_;
    PluginList plugins_;
};

// What a body of the pipeline hands to the finishing steps.
struct RunResult {
    std::vector<Token> tokens;
    std::uint64_t slice_count = 0;
    std::chrono::steady_clock::time_point start;
    std::optional<std::string> base_timestamp;  // RFC 3339 text, when the run found one
};

// Merges the text tokens and fills the metadata of a run over `original_size` bytes.
CompressionOutput finish_run(RunResult run, Dictionary dictionary, std::uint64_t original_size);

}  // namespace brevora

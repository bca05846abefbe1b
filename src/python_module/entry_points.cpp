#include "python_module/entry_points.hpp"

#include <utility>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/plugin_dispatcher/plugin_registry.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {

std::string compress_entry(std::string_view text) {
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins(),
                                 ObservabilityCollector(ObservabilityConfig{}));
    try {
        return pipeline.compress_to_json(text);
    } catch (const PipelineError& e) {
        throw BodyError(false, std::string("Compression error: ") + e.what());
    }
}

std::string decompress_entry(std::string_view output_json) {
    CompressionRecordView record;
    try {
        record = read_compression_record(output_json);
    } catch (const JsonError& e) {
        throw BodyError(true, std::string("Deserialize error: ") + e.what());
    }
    const RehydrationPipeline pipeline(std::move(record.dictionary), default_plugins(), /*allow_unresolved=*/true,
                                       rehydration_expansion_limit(output_json.size()));
    try {
        return pipeline.run(record);
    } catch (const RehydrationError& e) {
        throw BodyError(false, std::string("Decompression error: ") + e.what());
    }
}

}  // namespace brevora

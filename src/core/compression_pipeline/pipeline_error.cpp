/*
 * Builds the exception text of a failed run by putting the code of its kind before the stage's
 * detail.
 */
#include "core/compression_pipeline/pipeline_error.hpp"

namespace brevora {

namespace {

std::string_view code_of(PipelineError::Kind kind) {
    switch (kind) {
        case PipelineError::Kind::Stream: return "E_PIPELINE_STREAM:";
        case PipelineError::Kind::Slicer: return "E_PIPELINE_SLICER:";
        case PipelineError::Kind::Dispatcher: return "E_PIPELINE_DISPATCHER:";
        case PipelineError::Kind::Dictionary: return "E_PIPELINE_DICTIONARY:";
        case PipelineError::Kind::Dedup: return "E_PIPELINE_DEDUP:";
        case PipelineError::Kind::Io: return "E_PIPELINE_IO:";
        case PipelineError::Kind::Custom: return "E_PIPELINE_CUSTOM:";
    }
    // Reached only by a value that is no enumerator, since each of those returns above.
    return "E_PIPELINE_CUSTOM:";
}

// Io with "disk full" gives "E_PIPELINE_IO:disk full": nothing is put between the two.
std::string display(PipelineError::Kind kind, std::string_view detail) {
    std::string text(code_of(kind));
    text += detail;
    return text;
}

}  // namespace

PipelineError::PipelineError(Kind kind, std::string_view detail)
    : std::runtime_error(display(kind, detail)), kind_(kind) {}

}  // namespace brevora

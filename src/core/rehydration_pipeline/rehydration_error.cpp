/*
 * Builds the error message as a fixed code directly followed by the detail, for example
 * "E_REHYDRATION_UNKNOWN_TOKEN:$P12".
 */
#include "core/rehydration_pipeline/rehydration_error.hpp"

namespace brevora {

namespace {

std::string_view code_of(RehydrationError::Kind kind) {
    switch (kind) {
        case RehydrationError::Kind::UnknownToken: return "E_REHYDRATION_UNKNOWN_TOKEN:";
        case RehydrationError::Kind::DictResolutionFailed: return "E_REHYDRATION_DICT_RESOLUTION_FAILED:";
        case RehydrationError::Kind::ExpansionLimit: return "E_REHYDRATION_EXPANSION_LIMIT:";
    }
    // Reached only by a value outside the enumerators.
    return "E_REHYDRATION_UNKNOWN_TOKEN:";
}

std::string display(RehydrationError::Kind kind, std::string_view detail) {
    std::string text(code_of(kind));
    text += detail;
    return text;
}

}  // namespace

// The message is built from the parameters because the base class is initialised before kind_ and
// detail_.
RehydrationError::RehydrationError(Kind kind, std::string_view detail)
    : std::runtime_error(display(kind, detail)), kind_(kind), detail_(detail) {}

}  // namespace brevora

#pragma once
// The framework and language detection files, loaded once per process on the first block-mode
// line that needs them, and the slice kind they give a line.

#include <optional>
#include <string_view>

#include "core/text_slicer/config_loader/framework_config.hpp"
#include "core/text_slicer/slice_type.hpp"

namespace brevora {

// Whether every rule of the configuration matches the trimmed line `t`, in order; a
// configuration without rules never matches.
bool framework_rules_match(const FrameworkConfig& config, std::string_view t);

// The `slice_type` of the first configuration (highest priority first) whose rules match the
// trimmed line `t`, or nothing.
std::optional<SliceType> framework_slice_type(std::string_view t);

}  // namespace brevora

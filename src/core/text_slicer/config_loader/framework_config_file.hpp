#pragma once
// A framework or language detection file as written (name, slice kind, priority,
// description, rules) and its strict JSON reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_slicer/config_loader/detection_rule.hpp"
#include "core/text_slicer/slice_type.hpp"

namespace brevora {

struct FrameworkConfigFile {
    std::string name;
    SliceType slice_type = SliceType::Line;
    std::uint8_t priority = 0;
    std::optional<std::string> description;
    std::vector<DetectionRuleFile> rules;
};

// Reads the whole text of one detection file. Throws JsonError, whose text is the
// reader's message followed by " at line {} column {}" where the place is known.
FrameworkConfigFile parse_framework_config_json(std::string_view text);

}  // namespace brevora

#pragma once
// The loaded form of a detection file: what the text slicer keeps of it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text_slicer/config_loader/framework_config_file.hpp"

namespace brevora {

struct FrameworkConfig {
    std::string name;
    SliceType slice_type = SliceType::Line;
    std::uint8_t priority = 0;
    std::vector<DetectionRule> rules;  // all must match, in this order

    // Takes the file's name, kind, priority and rules over; the description is dropped.
    static FrameworkConfig from_file(FrameworkConfigFile&& file) {
        return {std::move(file.name), file.slice_type, file.priority, std::move(file.rules)};
    }
};

}  // namespace brevora

#pragma once
// A framework detection rule: "any", "all" or "combo" over lists of feature patterns.
// A file's rule and the loaded rule are the same record.

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "core/text_slicer/config_loader/feature_pattern.hpp"

namespace brevora {

// Matches when at least one pattern matches (an empty list never does).
struct AnyRule {
    std::vector<FeaturePattern> patterns;
};

// Matches when every pattern matches (an empty list always does).
struct AllRule {
    std::vector<FeaturePattern> patterns;
};

// Matches when every required pattern matches and, when `optional` is not empty, at
// least one optional pattern does.
struct ComboRule {
    std::vector<FeaturePattern> required;
    std::vector<FeaturePattern> optional;
};

// The kinds in their declared order: "any", "all", "combo".
using DetectionRule = std::variant<AnyRule, AllRule, ComboRule>;
using DetectionRuleFile = DetectionRule;

// The `type` names detection files write, indexed like the variant.
inline constexpr std::array<std::string_view, 3> kDetectionRuleTypeNames = {"any", "all", "combo"};

}  // namespace brevora

/*
 * Evaluates the loaded configurations against a line and returns the slice kind of the first that
 * fits. Within a configuration all rules must hold, and each rule is dispatched on its variant
 * kind to any/all tests over its patterns.
 */
#include "core/text_slicer/framework_detection.hpp"

#include <algorithm>
#include <vector>

#include "core/text_slicer/config_loader/framework_config_loader.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

// Loaded on the first block-mode line that gets this far; the loader reports the outcome.
const Lazy<std::vector<FrameworkConfig>> g_framework_configs{[] { return framework_config_summary(); }};

bool any_matches(const std::vector<FeaturePattern>& patterns, std::string_view t) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const FeaturePattern& p) { return p.matches(t); });
}

bool all_match(const std::vector<FeaturePattern>& patterns, std::string_view t) {
    return std::all_of(patterns.begin(), patterns.end(), [&](const FeaturePattern& p) { return p.matches(t); });
}

// Needs one overload per alternative of DetectionRule; a new kind without one would not compile.
struct RuleMatcher {
    std::string_view t;
    bool operator()(const AnyRule& rule) const { return any_matches(rule.patterns, t); }
    bool operator()(const AllRule& rule) const { return all_match(rule.patterns, t); }
    bool operator()(const ComboRule& rule) const {
        return all_match(rule.required, t) && (rule.optional.empty() || any_matches(rule.optional, t));
    }
};

}  // namespace

bool framework_rules_match(const FrameworkConfig& config, std::string_view t) {
    // std::all_of is true for an empty range, so without this test a configuration with no rules
    // would claim every line.
    if (config.rules.empty()) return false;
    return std::all_of(config.rules.begin(), config.rules.end(),
                       [&](const DetectionRule& rule) { return std::visit(RuleMatcher{t}, rule); });
}

std::optional<SliceType> framework_slice_type(std::string_view t) {
    for (const FrameworkConfig& config : g_framework_configs.get()) {
        // The search stops here, so later configurations are not tried even if they match too.
        if (framework_rules_match(config, t)) return config.slice_type;
    }
    return std::nullopt;
}

}  // namespace brevora

#pragma once
// The rules a static rule plugin is built from: block patterns, line selection, counters and
// an optional output template.

#include <optional>
#include <string>
#include <vector>

namespace brevora {

struct StaticRuleCounter {
    std::string name;                    // the key of the counter
    std::optional<std::string> pattern;  // a regular expression
    // Add the number captured by group 1 instead of counting matching lines.
    bool sum_first_capture = false;
};

struct StaticRuleSpec {
    std::string name;  // tags the rule's emitted lines
    std::string begin_pattern;
    std::vector<std::string> keep_patterns;
    std::vector<std::string> skip_patterns;
    std::vector<StaticRuleCounter> counters;
    std::optional<std::string> end_pattern;
    std::optional<std::string> line_filter_pattern;
};

struct StaticRuleConfig {
    std::vector<StaticRuleSpec> rules;
    // "{body}" and "{<counter name>}" placeholders; without it a "$SR|" summary is written.
    std::optional<std::string> output_template;
};

}  // namespace brevora

#pragma once
// The summariser's whole chain: its rule families in chain order, and all their rules as one
// list, which summarize_vcs_command tries in order (skipping the rules whose gates a line
// fails).

#include <span>
#include <string_view>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// A family: its name and the function that lists its rules in chain order.
struct VcsSummaryFamily {
    std::string_view name;
    std::span<const VcsSummaryRule> (*rules)() noexcept;
};

// The families, in chain order.
std::span<const VcsSummaryFamily> vcs_summary_families() noexcept;

// Every rule of every family, in chain order.
std::span<const VcsSummaryRule> vcs_summary_chain();

}  // namespace brevora

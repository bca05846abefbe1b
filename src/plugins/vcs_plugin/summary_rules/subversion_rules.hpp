#pragma once
// Summaries of Subversion's progress and result messages: export and cleanup completion,
// switch and relocate results, import and commit progress ("Sending        file.c" to
// "M file.c"), and the empty text for lines that carry nothing ("Updating '.':").

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> subversion_rules() noexcept;

}  // namespace brevora

#pragma once
// Summaries of echoed Fossil commands and of Fossil's progress and result messages
// ("Pull: 12 commits, 3 files" to "Pull: 12c,3f", "Merging r1 through r2" to "merge r1..r2"),
// of the revision lines of a Perforce file log ("... #3 change 12345 edit on …" to
// "#3 ch12345 edit on …"), and of the bare "Done." line.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> fossil_rules() noexcept;

}  // namespace brevora

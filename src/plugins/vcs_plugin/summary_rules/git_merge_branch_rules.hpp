#pragma once
// Summaries of git's merge, branch-switching and bisect messages ("Merge made by the 'ort'
// strategy." to "merge: ort", "Switched to branch 'main'" to "branch: main"), and indented
// lines without a colon, which lose their indentation.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> git_merge_branch_rules() noexcept;

}  // namespace brevora

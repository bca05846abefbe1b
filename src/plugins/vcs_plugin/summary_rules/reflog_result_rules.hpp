#pragma once
// Summaries of git reflog entries ("HEAD@{0}: checkout: moving from a to b" to
// "HEAD@{0}: co a->b"), of the one-line results the hosting tools print behind a symbol
// ("✓ Created pull request #12" to "pr+ #12"), of the repo tool's status lines, and of dated
// history lines made of a kind, a date, a time, a user and a quoted message.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> reflog_result_rules() noexcept;

}  // namespace brevora

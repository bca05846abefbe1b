#pragma once
// The head of the summariser's chain: git and Darcs command lines and Darcs amend messages
// ("git worktree list" to "git wt list", "Amending patch for: x" to "amend: x").

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> git_darcs_command_rules() noexcept;

}  // namespace brevora

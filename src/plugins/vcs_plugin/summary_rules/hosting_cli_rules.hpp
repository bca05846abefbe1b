#pragma once
// Summaries of the code-hosting command-line tools' create and delete commands, with their
// long options abbreviated ("gh pr create --title X" to "gh pr create -t X"), and of the
// labelled fields their view commands print ("Labels: ui" to "labels:ui").

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> hosting_cli_rules() noexcept;

}  // namespace brevora

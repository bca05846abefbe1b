#pragma once
// Summaries of Perforce's per-file result lines, a one-letter action in front of the file
// ("//depot/a.c#3 - updated" to "U //depot/a.c#3"), and of a few echoed p4 commands and
// messages ("p4 move a b" to "mv a b", "Password updated." to "passwd updated").

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> perforce_rules() noexcept;

}  // namespace brevora

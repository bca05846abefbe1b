#pragma once
// Summaries of echoed CVS and Bazaar commands and of their progress and result messages
// ("cvs checkout: Updating src" to "updating src", "Committed revision 42." to "r42"), and of
// "cvs history" records, which lose their time of day.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> cvs_bazaar_rules() noexcept;

}  // namespace brevora

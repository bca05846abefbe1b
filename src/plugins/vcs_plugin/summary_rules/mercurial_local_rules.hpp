#pragma once
// Summaries of Mercurial command lines and of the messages of its local operations (copies and
// moves, verification, phases, transplants), of configuration listings ("name = value" to
// "name=value"), and of Subversion's property commands and results.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> mercurial_local_rules() noexcept;

}  // namespace brevora

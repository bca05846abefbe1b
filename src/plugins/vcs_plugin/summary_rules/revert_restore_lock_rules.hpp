#pragma once
// The end of the summariser's chain: revert, reset, restore and update messages, submodule
// registration and checkout lines, conflict resolutions and lock results ("'file.c' locked
// by user 'jdoe'." to "lock file.c by jdoe"); the explanatory lines of a revert commit
// ("This reverts commit …") give the empty text.

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> revert_restore_lock_rules() noexcept;

}  // namespace brevora

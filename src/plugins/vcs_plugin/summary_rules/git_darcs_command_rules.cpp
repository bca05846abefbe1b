/*
 * Shortens single lines from a constant table: prefix rules carry the remaining text over, while
 * the exact rules need the whole line, so "git log --oneline -5" is not theirs.
 */
#include "plugins/vcs_plugin/summary_rules/git_darcs_command_rules.hpp"

namespace brevora {

namespace {

constexpr VcsSummaryRule kRules[] = {
    exact_line_rule<"git worktree list", "git wt list">,
    exact_line_rule<"git log --oneline", "git log oneline">,
    prefix_rule<"git grep ", "git g {}">,
    prefix_rule<"darcs amend ", "amend {}">,
    prefix_rule<"Amending patch for: ", "amend: {}">,
    prefix_rule<"Old message: ", "old: {}">,
    prefix_rule<"New message: ", "new: {}">,
};

}  // namespace

std::span<const VcsSummaryRule> git_darcs_command_rules() noexcept { return kRules; }

}  // namespace brevora

/*
 * Turns Subversion's progress and result lines into short codes or the empty text, through a
 * constant table in which the first rule to take a line decides its summary.
 */
#include "plugins/vcs_plugin/summary_rules/subversion_rules.hpp"

namespace brevora {

namespace {

constexpr VcsSummaryRule kRules[] = {
    exact_line_rule<"Export complete.", "export done">,
    exact_line_rule<"Cleanup completed.", "cleanup done">,
    exact_line_rule<"Updating '.':", "">,
    exact_line_rule<"Updating \".\":", "">,
    prefix_fixed_rule<"Switched to new URL: ", "switched">,
    // The old URL stays, the new one goes.
    prefix_split_rule<"Relocated '", "' to new URL ", "relocated: {}">,
    prefix_rule<"-- Non-conflicting: ", "ok: {}">,
    prefix_rule<"Importing into ", "import: {}">,
    prefix_rule<"Importing ", "I {}">,
    prefix_rule<"Sending ", "M {}", TrimWhiteSpace>,
    prefix_rule<"Adding ", "A {}", TrimWhiteSpace>,
    prefix_rule<"Deleting ", "D {}", TrimWhiteSpace>,
    prefix_fixed_rule<"Transmitting file data", "">,
};

}  // namespace

std::span<const VcsSummaryRule> subversion_rules() noexcept { return kRules; }

}  // namespace brevora

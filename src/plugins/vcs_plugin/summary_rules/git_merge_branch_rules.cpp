#include "plugins/vcs_plugin/summary_rules/git_merge_branch_rules.hpp"

namespace brevora {

namespace {

// "* <name> @ <place>" as "*<name>@<place>".
std::optional<std::string> starred_at(std::string_view line) {
    constexpr std::string_view kStart = "* ";
    if (!line.starts_with(kStart)) return std::nullopt;
    const std::optional<SummaryCut> cut = cut_at_first(line.substr(kStart.size()), " @ ");
    if (!cut) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("*{}@{}", trim(cut->before), trim(cut->after)));
}

// A line indented with a space (not a tab), holding no ":" and not starting " -", without its
// leading white space.
std::optional<std::string> indented(std::string_view line) {
    if (!line.starts_with(' ') || line.starts_with(" -") || contains(line, ':')) return std::nullopt;
    return std::string(trim_start(line));
}

// "Switched to branch 'X' in 'Y'" ends with a quote and is taken by the first rule below; the
// rule with " in " sees only lines that do not.
constexpr VcsSummaryRule kRules[] = {
    enclosed_rule<"Merge made by the '", "' strategy.", "merge: {}">,
    prefix_rule<"Auto-merging ", "auto:{}">,
    {SummaryRuleGate::starting("* "), &starred_at},
    {SummaryRuleGate::starting(" "), &indented},
    prefix_rule<"CONFLICT (content): Merge conflict in ", "conflict(content): {}">,
    exact_line_rule<"Automatic merge failed; fix conflicts and then commit the result.",
                    "merge failed: fix conflicts then commit">,
    enclosed_rule<"Switched to branch '", "'", "branch: {}">,
    enclosed_rule<"Switched to branch \"", "\"", "branch: {}">,
    prefix_split_rule<"Switched to branch '", "' in ", "branch: {} @ {}">,
    enclosed_rule<"Switched to a new branch '", "'", "new-branch: {}">,
    prefix_rule<"Previous HEAD position was ", "prev-head: {}">,
    exact_line_rule<"git bisect start", "bisect start">,
    prefix_rule<"git bisect bad ", "bisect bad {}">,
    prefix_rule<"git bisect good ", "bisect good {}">,
    prefix_rule<"Bisecting: ", "bisecting: {}", ReplaceAll<" revisions left to test after this ", " revs left ">,
                ReplaceAll<"(roughly ", "(~">>,
    enclosed_rule<"Current branch ", " is up to date.", "up-to-date: {}">,
    enclosed_rule<"Your branch is up to date with '", "'.", "up-to-date: {}">,
};

}  // namespace

std::span<const VcsSummaryRule> git_merge_branch_rules() noexcept { return kRules; }

}  // namespace brevora

#include "plugins/vcs_plugin/summary_rules/revert_restore_lock_rules.hpp"

namespace brevora {

namespace {

// A line that begins with `Start` once its leading white space is gone gives the empty text.
template <RuleLiteral Start>
std::optional<std::string> dropped_after_indent(std::string_view line) {
    if (!trim_start(line).starts_with(Start.view())) return std::nullopt;
    return std::string();
}

template <RuleLiteral Start>
inline constexpr VcsSummaryRule dropped_after_indent_rule{SummaryRuleGate::starting_after_indent(Start.view()),
                                                          &dropped_after_indent<Start>};

// "'<path>' unlocked." as "unlock <path>"; "'<path>' locked by user '<user>'." as
// "lock <path> by <user>".
std::optional<std::string> lock_result(std::string_view line) {
    constexpr std::string_view kUnlocked = "' unlocked.";
    constexpr std::string_view kLockEnd = "'.";
    if (!line.starts_with('\'')) return std::nullopt;
    if (line.size() >= 1 + kUnlocked.size() && line.ends_with(kUnlocked)) {
        return shorter_or_input(line,
                                fill_summary_template("unlock {}", line.substr(1, line.size() - 1 - kUnlocked.size())));
    }
    if (line.size() < 1 + kLockEnd.size() || !line.ends_with(kLockEnd)) return std::nullopt;
    const std::optional<SummaryCut> cut =
        cut_at_first(line.substr(1, line.size() - 1 - kLockEnd.size()), "' locked by user '");
    if (!cut) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("lock {} by {}", cut->before, cut->after));
}

// An indented line holding no ":" was taken earlier, losing its indentation only, so the two
// dropping rules see such lines when they are not indented, indented with tabs, or hold a ":".
// "Resolved: …" gives a candidate of the line's own length: it comes back unchanged.
constexpr VcsSummaryRule kRules[] = {
    enclosed_rule<"Reverting commit ", ":", "revert: {}">,
    dropped_after_indent_rule<"This reverts commit ">,
    dropped_after_indent_rule<"which was originally committed on ">,
    enclosed_rule<"Automatic revert of commit ", " completed successfully.", "revert ok: {}">,
    exact_line_rule<"Changes made:", "">,
    enclosed_rule<"Commit '", "' reset to HEAD.", "reset: {} -> HEAD">,
    prefix_rule<"Restored path: ", "restored: {}">,
    prefix_rule<"Discarded changes in ", "discarded: {}">,
    enclosed_rule<"Updated to revision ", ".", "rev: {}">,
    enclosed_rule<"Updated ", " files.", "files: +{}">,
    prefix_rule<"Reverted ", "R {}">,
    prefix_split_rule<"Submodule path '", "': checked out '", "submodule: {} @ {}", StripTrailing<'\''>>,
    prefix_split_rule<"Submodule '", "' (", "submodule: {} <{}>", StripTrailing<')'>>,
    prefix_rule<"Resolved conflict at ", "resolved: {}">,
    prefix_rule<"Resolved: ", "resolved: {}">,
    {SummaryRuleGate::starting("'"), &lock_result},
};

}  // namespace

std::span<const VcsSummaryRule> revert_restore_lock_rules() noexcept { return kRules; }

}  // namespace brevora

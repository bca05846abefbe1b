/*
 * Shortens single lines through a constant table of rules, most of them built from a literal and a
 * template. Two line shapes need more than one cut and have their own functions, which the table
 * enters behind a gate on the line's start or end. Those functions return no value when the shape
 * does not fit, which leaves the line to other rules. Otherwise the candidate goes through
 * shorter_or_input together with the original line.
 */
#include "plugins/vcs_plugin/summary_rules/fossil_rules.hpp"

namespace brevora {

namespace {

// "3 files updated, 0 files merged" as "3 updated,0 merged".
std::optional<std::string> update_counts(std::string_view line) {
    constexpr std::string_view kMerged = " files merged";
    const std::optional<SummaryCut> cut = cut_at_first(line, " files updated, ");
    // The ending must be confirmed before its 13 bytes are subtracted below, or the length could
    // wrap. For "3 files updated, 0 files merged" the cut leaves "3" and "0 files merged", and
    // dropping the ending leaves "0".
    if (!cut || !cut->after.ends_with(kMerged)) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("{} updated,{} merged", cut->before,
                                                        cut->after.substr(0, cut->after.size() - kMerged.size())));
}

// "... #<revision> change <number> <description>", the description without its " by ".
std::optional<std::string> file_log_revision(std::string_view line) {
    constexpr std::string_view kStart = "... #";
    if (!line.starts_with(kStart)) return std::nullopt;
    const std::optional<SummaryCut> revision = cut_at_first(line.substr(kStart.size()), " change ");
    if (!revision) return std::nullopt;
    // A blank must follow the change number, so "... #3 change 12345" with no description is
    // refused.
    const std::optional<SummaryCut> change = cut_at_first(revision->after, " ");
    if (!change) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("#{} ch{} {}", revision->before, change->before,
                                                        replace_all_literal(change->after, " by ", " ")));
}

using CommitsWord = ReplaceAll<" commits", "c">;
using FilesWord = ReplaceAll<" files", "f">;
using JoinedCounts = ReplaceAll<", ", ",">;

// Order matters where prefixes overlap: "Merging r" has to precede "Merging ", or "Merging r1
// through r2" would never reach the ".." form. In the push rule " files" is replaced before "
// file"; the other way round "3 files" would become "3fs".
constexpr VcsSummaryRule kRules[] = {
    exact_line_rule<"fossil undo", "undo">,
    exact_line_rule<"fossil stash", "stash">,
    prefix_rule<"Undo successful: ", "undo: {}">,
    exact_line_rule<"Stash changes:", "stash:">,
    prefix_rule<"fossil merge ", "merge {}">,
    prefix_rule<"Pulling from ", "pull {}", StripTrailing<'.'>>,
    exact_line_rule<"Merging differences between repository URLs", "repo-merge">,
    prefix_rule<"Merging r", "merge r{}", ReplaceAll<" through r", "..r">>,
    prefix_rule<"Merging ", "merge {}">,
    {SummaryRuleGate::ending(" files merged"), &update_counts},
    prefix_rule<"fossil sync", "sync{}">,
    prefix_rule<"Sync with ", "sync {}", StripTrailing<'.'>>,
    // A pull line keeps a singular " file"; a push line shortens it too.
    prefix_rule<"Pull: ", "Pull: {}", CommitsWord, FilesWord, JoinedCounts>,
    prefix_rule<"Push: ", "Push: {}", CommitsWord, FilesWord, ReplaceAll<" file", "f">, JoinedCounts>,
    {SummaryRuleGate::starting("... #"), &file_log_revision},
    exact_line_rule<"Done.", "done">,
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const VcsSummaryRule> fossil_rules() noexcept { return kRules; }

}  // namespace brevora

/*
 * Shortens single lines through a constant table, nearly all of it literal prefixes and whole
 * lines. Tag messages alone need a function, since the quoted name may or may not be followed by
 * more text. It tries the form with a tail first, then the form that ends at the closing quote,
 * and returns no value if neither fits.
 */
#include "plugins/vcs_plugin/summary_rules/mercurial_remote_rules.hpp"

namespace brevora {

namespace {

// "tag '<name>' <tail>" as "tag:<name> <tail>", or "tag '<name>'" as "tag:<name>".
std::optional<std::string> tag_line(std::string_view line) {
    constexpr std::string_view kStart = "tag '";
    if (!line.starts_with(kStart)) return std::nullopt;
    const std::string_view rest = line.substr(kStart.size());
    // For "tag 'rel2' added" the rest is "rel2' added", cut into "rel2" and "added". If either
    // side trims to nothing, control falls to the check below, which "tag 'x' " then fails because
    // its last byte is a blank.
    if (const std::optional<SummaryCut> cut = cut_at_first(rest, "' ")) {
        const std::string_view name = trim(cut->before);
        const std::string_view tail = trim(cut->after);
        if (!name.empty() && !tail.empty()) return shorter_or_input(line, fill_summary_template("tag:{} {}", name, tail));
    }
    // In the bare line "tag '" the opening quote is also the last byte, so ends_with alone would
    // accept it and `rest.size() - 1` would wrap; the empty test stops that.
    if (rest.empty() || !line.ends_with('\'')) return std::nullopt;
    const std::string_view name = trim(rest.substr(0, rest.size() - 1));
    if (name.empty()) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("tag:{}", name));
}

// "added …" and "pushed …" give candidates of the line's own length: they come back
// unchanged and end the search.
constexpr VcsSummaryRule kRules[] = {
    prefix_rule<"cloning from ", "clone: {}">,
    exact_line_rule<"requesting all changes", "requesting changes">,
    prefix_rule<"destination directory: ", "dest: {}">,
    exact_line_rule<"adding changesets", "adding csets">,
    prefix_rule<"pulling from ", "pull: {}">,
    exact_line_rule<"searching for changes", "searching changes">,
    exact_line_rule<"no changes found", "no changes">,
    prefix_rule<"added ", "added {}">,
    prefix_rule<"pushing to ", "push: {}">,
    prefix_rule<"pushed ", "pushed {}">,
    exact_line_rule<"committing files:", "commit files:">,
    prefix_rule<"updating to changeset ", "update: {}">,
    prefix_rule<"working directory now at ", "wd: {}">,
    prefix_rule<"committed changeset ", "committed: {}">,
    prefix_rule<"merging with ", "merge {}">,
    exact_line_rule<"Merge completed", "merge">,
    exact_line_rule<"rollback completed", "rollback done">,
    prefix_rule<"backing out changeset ", "backout: {}">,
    prefix_rule<"backed out changeset ", "backed-out: {}">,
    prefix_rule<"shelved as ", "shelved:{}">,
    {SummaryRuleGate::starting("tag '"), &tag_line},
};

}  // namespace

// The span refers to static storage, so callers may hold it without owning or copying the rules.
std::span<const VcsSummaryRule> mercurial_remote_rules() noexcept { return kRules; }

}  // namespace brevora

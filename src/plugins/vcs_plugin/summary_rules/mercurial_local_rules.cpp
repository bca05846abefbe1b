/*
 * Shortens single lines through a constant table in which fixed command lines, prefixes, split
 * pairs and two custom functions are tried in order. The assignment function is open to any line
 * and sits ahead of the message rules, so it takes a line holding " = " before they can. The phase
 * function is entered for lines ending in ")" and gives back no value for words it does not know,
 * which lets later rules try the same line.
 */
#include "plugins/vcs_plugin/summary_rules/mercurial_local_rules.hpp"

namespace brevora {

namespace {

// Any line still holding " = " here, whatever tool printed it: "name=value".
std::optional<std::string> assignment(std::string_view line) {
    // Only the first " = " is tightened: "a = b = c" becomes "a=b = c", so a value that contains
    // the separator keeps it.
    const std::optional<SummaryCut> cut = cut_at_first(line, " = ");
    if (!cut) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("{}={}", cut->before, cut->after));
}

// "3:abcdef (draft)" as "3:abcdef d"; only the phases draft, inactive and public.
std::optional<std::string> phase(std::string_view line) {
    const std::optional<SummaryCut> cut = cut_at_first(line, " (");
    // Testing for ")" also proves the remainder is not empty, so `size() - 1` cannot wrap. Because
    // the cut is at the first " (", a line with an earlier bracket, such as "x (a) (draft)",
    // yields "a) (draft" and matches no phase.
    if (!cut || !cut->after.ends_with(')')) return std::nullopt;
    const std::string_view name = cut->after.substr(0, cut->after.size() - 1);
    std::string_view letter;
    if (name == "draft") {
        letter = "d";
    } else if (name == "inactive") {
        letter = "i";
    } else if (name == "public") {
        letter = "p";
    } else {
        // Many other messages end in ")", so an unknown word must refuse the line rather than drop
        // its text.
        return std::nullopt;
    }
    return shorter_or_input(line, fill_summary_template("{} {}", cut->before, letter));
}

// The exact command lines take fixed example lines only; other arguments fail them.
constexpr VcsSummaryRule kRules[] = {
    exact_line_rule<"hg copy src/file.txt dst/file.txt", "hg cp src/file.txt dst/file.txt">,
    exact_line_rule<"hg purge", "purge">,
    exact_line_rule<"hg paths", "paths">,
    exact_line_rule<"hg verify", "verify">,
    exact_line_rule<"hg config", "config">,
    exact_line_rule<"hg move src/old.txt dst/new.txt", "hg mv src/old.txt dst/new.txt">,
    exact_line_rule<"hg archive -t zip /tmp/project-backup.zip", "archive zip /tmp/project-backup.zip">,
    exact_line_rule<"hg identify", "identify">,
    exact_line_rule<"hg summarize", "summarize">,
    prefix_rule<"hg transplant ", "transplant {}">,
    {SummaryRuleGate::anywhere(), &assignment},
    prefix_rule<"removed: ", "rm {}">,
    prefix_split_rule<"copying ", " to ", "cp {} -> {}">,
    prefix_split_rule<"moving ", " to ", "mv {} -> {}">,
    prefix_rule<"archive created: ", "archive: {}">,
    enclosed_rule<"verified ", " changesets", "verified {} csets">,
    prefix_rule<"checking ", "check {}">,
    prefix_rule<"crosschecking ", "crosscheck {}">,
    {SummaryRuleGate::ending(")"), &phase},
    prefix_rule<"Components: ", "Components:{}", ReplaceAll<" revisions", " revs">, ReplaceAll<", ", ",">>,
    prefix_rule<"transplanting ", "xplant {}">,
    prefix_rule<"transplanted ", "transplanted {}", ReplaceAll<" revisions", " revs">>,
    prefix_rule<"svn propset ", "propset {}", ReplaceAll<"\"Id\"", "Id">>,
    prefix_split_rule<"property '", "' set on '", "prop {} set {}", StripTrailing<'\''>>,
};

}  // namespace

std::span<const VcsSummaryRule> mercurial_local_rules() noexcept { return kRules; }

}  // namespace brevora

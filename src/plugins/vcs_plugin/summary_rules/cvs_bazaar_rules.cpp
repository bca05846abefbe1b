#include "plugins/vcs_plugin/summary_rules/cvs_bazaar_rules.hpp"

namespace brevora {

namespace {

// A date "2024-01-15": ten bytes with "-" as the fifth and the eighth.
bool is_dashed_date(std::string_view word) noexcept { return word.size() == 10 && word[4] == '-' && word[7] == '-'; }

// A time "10:30": five bytes with ":" as the third.
bool is_minute_time(std::string_view word) noexcept { return word.size() == 5 && word[2] == ':'; }

// A "cvs history" record "M 2024-01-15 10:30 +0000 jdoe …" (five words or more, a one-byte
// type first), written without its time and with single blanks between the words.
std::optional<std::string> history_record(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end() || (*word).size() != 1) return std::nullopt;
    const std::string_view type = *word;
    if (++word == words.end() || !is_dashed_date(*word)) return std::nullopt;
    const std::string_view date = *word;
    if (++word == words.end() || !is_minute_time(*word)) return std::nullopt;
    std::string out;
    out.append(type).append(" ").append(date);
    std::size_t count = 3;
    for (++word; word != words.end(); ++word, ++count) out.append(" ").append(*word);
    if (count < 5) return std::nullopt;
    return shorter_or_input(line, std::move(out));
}

constexpr VcsSummaryRule kRules[] = {
    // CVS
    prefix_rule<"cvs checkout ", "checkout {}">,
    prefix_rule<"cvs checkout: Updating ", "updating {}">,
    prefix_rule<"cvs checkout: ", "checkout: {}">,
    prefix_rule<"cvs tag ", "tag {}">,
    enclosed_rule<"cvs tag: Tagging `", "'", "tagging {}">,
    prefix_rule<"cvs edit ", "edit {}">,
    prefix_rule<"cvs edit: `", "{}", ReplaceAll<"' is already marked as being edited by ", " edited by ">>,
    prefix_rule<"cvs unedit ", "unedit {}">,
    prefix_rule<"You have no outstanding edits to ", "no edits: {}">,
    prefix_rule<"cvs history ", "history {}">,
    {SummaryRuleGate::anywhere(), &history_record},
    prefix_rule<"Checking in ", "checkin {}">,
    exact_line_rule<"initial version", "init">,
    // Bazaar
    prefix_rule<"bzr merge", "merge{}">,
    prefix_rule<"Merging from: ", "from: {}">,
    exact_line_rule<"All changes applied successfully.", "merged ok">,
    prefix_rule<"bzr branch ", "branch {}">,
    prefix_rule<"Branched ", "branched {}", ReplaceAll<" revisions.", " revs">>,
    prefix_rule<"bzr revert ", "revert {}">,
    prefix_rule<" reverted ", "R {}">,
    prefix_rule<"bzr commit ", "commit {}">,
    prefix_rule<"Committing to: ", "to: {}">,
    prefix_rule<"modified ", "M {}">,
    // Every "Committed revision N." line, whichever tool printed it.
    enclosed_rule<"Committed revision ", ".", "r{}">,
    prefix_rule<"Pulled ", "pulled {}", ReplaceAll<" revisions.", " revs">>,
    prefix_rule<"Total ", "total {}", ReplaceAll<" revisions in branch", " revs">>,
    prefix_rule<"bzr missing ", "missing {}">,
    prefix_rule<"These commits are missing from ", "missing from {}">,
};

}  // namespace

std::span<const VcsSummaryRule> cvs_bazaar_rules() noexcept { return kRules; }

}  // namespace brevora

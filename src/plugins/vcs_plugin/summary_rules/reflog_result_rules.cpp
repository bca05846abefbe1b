#include "plugins/vcs_plugin/summary_rules/reflog_result_rules.hpp"

#include <iterator>

namespace brevora {

namespace {

constexpr std::string_view kReflogStart = "HEAD@{";

std::string reflog_summary(std::string_view index, std::string_view action) {
    std::string out(kReflogStart);
    out.append(index).append(action);
    return out;
}

// "HEAD@{i}: checkout: moving from a to b", "…: commit (merge): Merge branch 'x' into y" and
// "…: commit: message"; other reflog actions are left to later rules.
std::optional<std::string> reflog_entry(std::string_view line) {
    if (!line.starts_with(kReflogStart)) return std::nullopt;
    const std::string_view rest = line.substr(kReflogStart.size());
    if (const auto checkout = cut_at_first(rest, "}: checkout: moving from ")) {
        if (const auto moves = cut_at_first(checkout->after, " to ")) {
            return shorter_or_input(
                line, reflog_summary(checkout->before, fill_summary_template("}: co {}->{}", moves->before, moves->after)));
        }
    }
    if (const auto merge = cut_at_first(rest, "}: commit (merge): Merge branch '")) {
        if (const auto branches = cut_at_first(merge->after, "' into ")) {
            return shorter_or_input(line, reflog_summary(merge->before, fill_summary_template("}: merge {}->{}",
                                                                                             branches->before,
                                                                                             branches->after)));
        }
    }
    if (const auto commit = cut_at_first(rest, "}: commit: ")) {
        return shorter_or_input(line, reflog_summary(commit->before, fill_summary_template("}: c {}", commit->after)));
    }
    return std::nullopt;
}

struct ResultPhrase {
    std::string_view phrase;
    std::string_view summary_template;
};

constexpr ResultPhrase kResultPhrases[] = {
    {"Created pull request ", "pr+ {}"},   {"Labeled as ", "label {}"},
    {"Merged pull request ", "merged {}"}, {"Deleted branch ", "del-branch {}"},
    {"Created issue ", "issue+ {}"},       {"Created merge request ", "mr+ {}"},
    {"Repository created: ", "repo+ {}"},  {"Repository deleted: ", "repo- {}"},
    {"Created PR ", "pr+ {}"},
};

constexpr bool is_result_text_start(unsigned char byte) {
    return byte == '#' || is_ascii_alphanumeric(static_cast<char>(byte));
}

// A hosting tool's result behind decoration (a check mark, a dash, indentation): the phrases
// count only when something stands in front of them. The decoration ends at the first "#",
// ASCII digit or ASCII letter, so it is cut between whole characters.
std::optional<std::string> hosting_result(std::string_view line) {
    const auto start = std::find_if(line.begin(), line.end(),
                                    [](char c) { return is_result_text_start(static_cast<unsigned char>(c)); });
    const std::string_view stripped = line.substr(static_cast<std::size_t>(std::distance(line.begin(), start)));
    if (stripped.size() == line.size()) return std::nullopt;
    for (const ResultPhrase& result : kResultPhrases) {
        if (stripped.starts_with(result.phrase)) {
            return shorter_or_input(line,
                                    fill_summary_template(result.summary_template, stripped.substr(result.phrase.size())));
        }
    }
    return std::nullopt;
}

// "project <name> branch <branch> (clean)" or "(dirty)".
std::optional<std::string> repo_project(std::string_view line) {
    constexpr std::string_view kStart = "project ";
    if (!line.starts_with(kStart)) return std::nullopt;
    const auto name = cut_at_first(line.substr(kStart.size()), " branch ");
    if (!name) return std::nullopt;
    const auto branch = cut_at_first(name->after, " (");
    if (!branch) return std::nullopt;
    const std::string_view status = trim_end_any(branch->after, ")");
    std::string_view letter;
    if (status == "clean") {
        letter = "c";
    } else if (status == "dirty") {
        letter = "d";
    } else {
        return std::nullopt;
    }
    return shorter_or_input(line, fill_summary_template("p {}@{} {}", trim_end_any(name->before, "/"), branch->before,
                                                        letter));
}

// A date "2024/01/15": ten bytes with "/" as the fifth and the eighth.
bool is_slashed_date(std::string_view word) noexcept {
    return word.size() == 10 && word[4] == '/' && word[7] == '/';
}

// A time "10:30:45": eight bytes with ":" as the third and the sixth.
bool is_time_with_seconds(std::string_view word) noexcept {
    return word.size() == 8 && word[2] == ':' && word[5] == ':';
}

// "<kind> <date> <time> <user> '<message>'", written with the time to the minute.
std::optional<std::string> dated_history(std::string_view line) {
    const auto quoted = cut_at_first(line, " '");
    if (!quoted) return std::nullopt;
    std::string_view words[4];
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(quoted->before)) {
        if (count == 4) return std::nullopt;
        words[count++] = word;
    }
    if (count != 4 || !is_slashed_date(words[1]) || !is_time_with_seconds(words[2])) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("{} {} {} {} '{}'", words[0], words[1], words[2].substr(0, 5),
                                                        words[3], trim_end_any(quoted->after, "'")));
}

constexpr VcsSummaryRule kRules[] = {
    {SummaryRuleGate::starting(kReflogStart), &reflog_entry},
    {SummaryRuleGate::first_byte(SummaryByteSet::where([](unsigned char byte) { return !is_result_text_start(byte); })),
     &hosting_result},
    exact_line_rule<"repo status", "repo st">,
    prefix_rule<" - Modified: ", "M {}">,
    prefix_rule<" - Added: ", "A {}">,
    {SummaryRuleGate::starting("project "), &repo_project},
    {SummaryRuleGate::anywhere(), &dated_history},
};

}  // namespace

std::span<const VcsSummaryRule> reflog_result_rules() noexcept { return kRules; }

}  // namespace brevora

#include "plugins/vcs_plugin/summary_rules/perforce_rules.hpp"

namespace brevora {

namespace {

// "<file> - resolved using 'theirs'" and "<file> - skipped (reason)": the text after the
// literal, without its closing mark, then the file.
template <RuleLiteral Literal, char Close, RuleLiteral Template>
std::optional<std::string> file_with_reason(std::string_view line) {
    const std::optional<SummaryCut> cut = cut_at_first(line, Literal.view());
    if (!cut || cut->after.empty() || cut->after.back() != Close) return std::nullopt;
    return shorter_or_input(line, fill_summary_template(Template.view(), cut->after.substr(0, cut->after.size() - 1),
                                                        cut->before));
}

template <RuleLiteral Literal, char Close, RuleLiteral Template>
inline constexpr VcsSummaryRule file_with_reason_rule{SummaryRuleGate::last_byte(SummaryByteSet::of(Close)),
                                                      &file_with_reason<Literal, Close, Template>};

// "<target> - moved from <source>" as "mv <source> -> <target>".
std::optional<std::string> moved_file(std::string_view line) {
    const std::optional<SummaryCut> cut = cut_at_first(line, " - moved from ");
    if (!cut) return std::nullopt;
    return shorter_or_input(line, fill_summary_template("mv {} -> {}", cut->after, cut->before));
}

// Lines ending in " - updated" or " - added" are taken here, before any rule below looks for
// another action inside them.
constexpr VcsSummaryRule kRules[] = {
    exact_line_rule<"Sync completed.", "sync done">,
    suffix_rule<" - updated", "U {}">,
    suffix_rule<" - added", "A {}">,
    file_with_reason_rule<" - resolved using '", '\'', "resolved({}) {}">,
    suffix_rule<" - reverted", "R {}">,
    suffix_rule<" - opened for edit", "E {}">,
    suffix_rule<" - added for add", "A {}">,
    suffix_rule<" - deleted for delete", "D {}">,
    file_with_reason_rule<" - skipped (", ')', "skip({}) {}">,
    prefix_rule<"p4 branches", "branches{}">,
    prefix_rule<"p4 move ", "mv {}">,
    prefix_rule<"p4 integrate ", "integrate {}">,
    prefix_rule<"p4 filelog ", "filelog {}">,
    {SummaryRuleGate::anywhere(), &moved_file},
    prefix_rule<"p4 tag ", "tag {}">,
    prefix_split_rule<"Tag ", " marked on ", "tag {} on {}">,
    prefix_rule<"p4 passwd ", "passwd {}">,
    exact_line_rule<"Password updated.", "passwd updated">,
};

}  // namespace

std::span<const VcsSummaryRule> perforce_rules() noexcept { return kRules; }

}  // namespace brevora

#pragma once
// The shape of the summariser's rules: a function that takes a line or declines it, and
// builders for the common kinds (an exact line with a fixed summary, a prefix whose rest
// fills a template). Each family of rules lists its rules in chain order in its own file.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/messages/localized_message.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"

namespace brevora {

// Nothing when the rule does not take the line; else the line's summary, which ends the chain.
using VcsSummaryRule = std::optional<std::string> (*)(std::string_view line);

// A literal usable as a template argument: exact_line_rule<"git worktree list", "git wt list">.
template <std::size_t N>
struct RuleLiteral {
    char text[N];
    constexpr RuleLiteral(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// Fills the "{}" of a summary template with the values, in order.
template <class... Values>
std::string fill_summary_template(std::string_view summary_template, const Values&... values) {
    const MessageArg args[] = {MessageArg(values)...};
    return fill_placeholders(summary_template, args);
}

// Takes a line equal to `Line`, byte for byte; its summary is `Output`.
template <RuleLiteral Line, RuleLiteral Output>
std::optional<std::string> exact_line_rule(std::string_view line) {
    if (line != Line.view()) return std::nullopt;
    return std::string(Output.view());
}

// Takes a line that begins with `Prefix`; its summary is `Template` filled with the rest of
// the line, when that is shorter than the line.
template <RuleLiteral Prefix, RuleLiteral Template>
std::optional<std::string> prefix_rule(std::string_view line) {
    if (!line.starts_with(Prefix.view())) return std::nullopt;
    return shorter_or_input(line, fill_summary_template(Template.view(), line.substr(Prefix.view().size())));
}

}  // namespace brevora

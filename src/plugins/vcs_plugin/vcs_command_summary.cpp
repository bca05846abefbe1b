#include "plugins/vcs_plugin/vcs_command_summary.hpp"

#include <span>

#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/summary_rules/git_darcs_command_rules.hpp"
#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

namespace brevora {

namespace {

using RuleFamily = std::span<const VcsSummaryRule> (*)() noexcept;

// The families of the chain, in chain order; a new family is appended here.
constexpr RuleFamily kRuleFamilies[] = {
    git_darcs_command_rules,
};

// An echoed VCS command (the program names a tool), unless its second word ends with ":".
bool is_echoed_command(std::string_view line) {
    if (!detect_vcs_tool_from_command_line(line)) return false;
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end() || ++word == words.end()) return true;
    return !(*word).ends_with(':');
}

}  // namespace

std::string summarize_vcs_command(std::string_view line) {
    if (is_echoed_command(line)) return std::string(line);
    for (const RuleFamily family : kRuleFamilies) {
        for (const VcsSummaryRule rule : family()) {
            if (std::optional<std::string> summary = rule(line)) return std::move(*summary);
        }
    }
    return std::string(line);
}

std::string shorter_or_input(std::string_view line, std::string candidate) {
    if (candidate.size() < line.size()) return candidate;
    return std::string(line);
}

}  // namespace brevora

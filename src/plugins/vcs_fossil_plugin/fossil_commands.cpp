/*
 * Routes fossil output to a compaction rule. Two tests look up the sub-command of the echoed
 * command line to tell the status and log families apart; the compactors then hand the text to the
 * line rules or, for diffs, to a parser object run through the shared frame. Apart from the one
 * for the other family, the compactors pass the original text along with the shortened one, so
 * that the command line can be put back on top.
 */
#include "plugins/vcs_fossil_plugin/fossil_commands.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_fossil_plugin/fossil_line_rules.hpp"
#include "plugins/vcs_fossil_plugin/fossil_parsers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

// A text for which no sub-command is found gives false, and the word has to match whole: "stash"
// does not match "stashes".
bool fossil_subcommand_is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "fossil");
    return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

// Whether some line begins with a status word of the changes listing and none with "@@".
bool lists_changes_without_hunks(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kWords = {"ADDED ", "MODIFIED ", "DELETED ", "EDITED "};
    bool changes = false;
    bool hunks = false;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        // One "@@" line anywhere overrules the status words, so a diff that also lists changed
        // files still goes to the diff parser.
        hunks = hunks || t.starts_with("@@");
        changes = changes || std::any_of(kWords.begin(), kWords.end(), [t](std::string_view w) { return t.starts_with(w); });
    });
    return changes && !hunks;
}

}  // namespace

bool is_fossil_status_block(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "is_fossil_status_block", DiagLevel::Trace};
    return fossil_subcommand_is_one_of(text, {"status", "changes"});
}

bool is_fossil_log_block(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "is_fossil_log_block", DiagLevel::Trace};
    return fossil_subcommand_is_one_of(text, {"log", "timeline", "undo", "stash", "merge", "sync"});
}

std::string compact_fossil_status_for_ai(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "compact_fossil_status_for_ai", DiagLevel::Trace};
    return prepend_command_line(text, compact_fossil_subcommand_output(text));
}

std::string compact_fossil_log_for_ai(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "compact_fossil_log_for_ai", DiagLevel::Trace};
    return prepend_command_line(text, compact_fossil_subcommand_output(text));
}

std::string compact_fossil_log_family_for_ai(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "compact_fossil_log_family_for_ai", DiagLevel::Trace};
    // Goes through the log compactor, so a call opens two nested spans.
    return compact_fossil_log_for_ai(text);
}

std::string compact_fossil_other_for_ai(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "compact_fossil_other_for_ai", DiagLevel::Trace};
    return compact_fossil_subcommand_output(text);
}

std::string compact_fossil_diff_for_ai(std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "compact_fossil_diff_for_ai", DiagLevel::Trace};
    // A text with "EDITED a.c" and no hunks takes the status rules, which turn that line into
    // "ST:M a.c"; a text with neither goes on to the diff parser.
    if (lists_changes_without_hunks(text)) return prepend_command_line(text, compact_fossil_status_output(text));
    return prepend_command_line(text, vcs_fossil_plugin::process_parser(FossilDiffParser{}, text));
}

std::string vcs_fossil_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    const DiagSpan span{kFossilMethodsTarget, "process_parser", DiagLevel::Trace};
    if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::BazaarCvsFossil)) {
        return std::move(*result);
    }
    // No result from the frame means that the caller gets its input back as a copy instead of an
    // empty string.
    return std::string(text);
}

}  // namespace brevora

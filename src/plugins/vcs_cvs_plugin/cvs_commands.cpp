/*
 * Connects the CVS line rules to their callers. The block tests resolve the sub-command of the
 * echoed cvs command and look it up in a word list. The compactors run a line rule, mostly put the
 * command line back on top, and hand the result to guard_no_inflation together with the original
 * text. process_parser takes a separate path: it renders a parser object's lines and falls back to
 * the text.
 */
#include "plugins/vcs_cvs_plugin/cvs_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_cvs_plugin/cvs_line_rules.hpp"
#include "plugins/vcs_cvs_plugin/cvs_parsers.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

bool cvs_subcommand_is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "cvs");
    // Text without an echoed cvs command has no sub-command and belongs to neither family; the
    // same goes for words in neither list, such as "checkout" or "unedit".
    return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

std::string subcommand_output_under_command_line(std::string_view text) {
    // The command line is put back before the guard runs, so its length counts in the comparison
    // with the original.
    return guard_no_inflation(text, prepend_command_line(text, compact_cvs_subcommand_output(text)));
}

}  // namespace

bool is_cvs_status_block(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "is_cvs_status_block", DiagLevel::Trace};
    return cvs_subcommand_is_one_of(text, {"status", "update", "edit"});
}

bool is_cvs_log_block(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "is_cvs_log_block", DiagLevel::Trace};
    return cvs_subcommand_is_one_of(text, {"log", "commit", "history", "tag", "annotate"});
}

std::string compact_cvs_status_for_ai(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_status_for_ai", DiagLevel::Trace};
    return subcommand_output_under_command_line(text);
}

std::string compact_cvs_log_for_ai(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_log_for_ai", DiagLevel::Trace};
    return subcommand_output_under_command_line(text);
}

std::string compact_cvs_log_family_for_ai(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_log_family_for_ai", DiagLevel::Trace};
    return compact_cvs_log_for_ai(text);
}

std::string compact_cvs_other_for_ai(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_other_for_ai", DiagLevel::Trace};
    return guard_no_inflation(text, compact_cvs_subcommand_output(text));
}

std::string compact_cvs_diff_for_ai(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_diff_for_ai", DiagLevel::Trace};
    // Calls the diff rule directly, because compact_cvs_subcommand_output has no branch for "diff"
    // and would apply the generic rule.
    return guard_no_inflation(text, prepend_command_line(text, compact_cvs_diff_lines(text)));
}

std::string compact_cvs_history_lines(std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "compact_cvs_history_lines", DiagLevel::Trace};
    return std::string(text);
}

std::string vcs_cvs_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    const DiagSpan span{kCvsMethodsTarget, "process_parser", DiagLevel::Trace};
    if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::BazaarCvsFossil)) {
        // The move takes the string out of the optional; returning *result alone would copy it.
        return std::move(*result);
    }
    return std::string(text);
}

}  // namespace brevora

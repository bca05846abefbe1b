/*
 * Sorts darcs output into families by its echoed sub-command and shortens it for each family. The
 * status and diff compactors run a parser object through process_parser, while the log and other
 * compactors use the line rules of compact_darcs_subcommand_output. All but the last of these
 * finish with prepend_command_line. Nothing is kept between calls.
 */
#include "plugins/vcs_darcs_plugin/darcs_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_darcs_plugin/darcs_line_rules.hpp"
#include "plugins/vcs_darcs_plugin/darcs_parsers.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

// The sub-command must equal one of the words exactly; a text for which none is found belongs to
// no family, so both block tests can be false for the same text.
bool darcs_subcommand_is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "darcs");
    return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

}  // namespace

bool is_darcs_status_block(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "is_darcs_status_block", DiagLevel::Trace};
    return darcs_subcommand_is_one_of(text, {"status", "whatsnew"});
}

bool is_darcs_log_block(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "is_darcs_log_block", DiagLevel::Trace};
    return darcs_subcommand_is_one_of(text, {"log", "record", "amend", "obliterate", "changes"});
}

std::string compact_darcs_status_for_ai(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "compact_darcs_status_for_ai", DiagLevel::Trace};
    // The temporary parser lives until the end of this full expression, so passing it by reference
    // is enough.
    return prepend_command_line(text, vcs_darcs_plugin::process_parser(DarcsStatusParser{}, text));
}

std::string compact_darcs_diff_for_ai(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "compact_darcs_diff_for_ai", DiagLevel::Trace};
    return prepend_command_line(text, vcs_darcs_plugin::process_parser(DarcsDiffParser{}, text));
}

std::string compact_darcs_log_for_ai(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "compact_darcs_log_for_ai", DiagLevel::Trace};
    return prepend_command_line(text, compact_darcs_subcommand_output(text));
}

std::string compact_darcs_log_family_for_ai(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "compact_darcs_log_family_for_ai", DiagLevel::Trace};
    // Only adds a trace span of its own around the log compactor.
    return compact_darcs_log_for_ai(text);
}

std::string compact_darcs_other_for_ai(std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "compact_darcs_other_for_ai", DiagLevel::Trace};
    return compact_darcs_subcommand_output(text);
}

std::string vcs_darcs_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    const DiagSpan span{kDarcsMethodsTarget, "process_parser", DiagLevel::Trace};
    // An empty optional means there is no rendering to use; the caller then gets a copy of the
    // input, so output that cannot be parsed is not lost.
    if (std::optional<std::string> result = run_vcs_parser_frame(parser, text, VcsRendering::PerforceDarcs)) {
        return std::move(*result);
    }
    return std::string(text);
}

}  // namespace brevora

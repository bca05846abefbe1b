/*
 * Tells which family an echoed bzr command belongs to and compacts the output of each family. The
 * compactors get their body from the line rules or, for a diff, from a parser object. All but the
 * one for other commands then pass it through restore_bzr_header, which makes sure the command
 * line still leads, and each ends in guard_no_inflation against the original text.
 */
#include "plugins/vcs_bzr_plugin/bzr_commands.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_bzr_plugin/bzr_line_rules.hpp"
#include "plugins/vcs_bzr_plugin/bzr_parsers.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

bool bzr_subcommand_is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "bzr");
    return subcommand && std::find(words.begin(), words.end(), *subcommand) != words.end();
}

// Shared by the header step and process_parser, so both report a clean tree in the same form.
std::string clean_status(std::string_view header) { return fmt::format("{}\nST:[CLEAN]", header); }

}  // namespace

// restore_bzr_header asks this form, so its check opens no trace span inside the compactor's own.
bool is_bzr_status_command(std::string_view text) {
    return bzr_subcommand_is_one_of(text, {"status", "st", "resolve"});
}

bool is_bzr_status_block(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "is_bzr_status_block", DiagLevel::Trace};
    return is_bzr_status_command(text);
}

bool is_bzr_log_block(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "is_bzr_log_block", DiagLevel::Trace};
    return bzr_subcommand_is_one_of(text, {"log", "pull", "push", "merge", "branch", "commit"});
}

std::string restore_bzr_header(std::string_view text, std::string body) {
    const std::string_view header = vcs_command_header(text);
    // An empty header is a prefix of any body, so nothing is put in front when the text has no
    // command line.
    if (std::string_view(body).starts_with(header)) {
        // When the rules dropped all but "bzr status", the body becomes "bzr status\nST:[CLEAN]",
        // which tells a clean tree from lost output.
        if (is_blank(std::string_view(body).substr(header.size())) && is_bzr_status_command(text)) {
            body = clean_status(header);
        }
    } else if (!body.empty() && body != text) {
        // The new string is complete before it is assigned, so the trimmed view into the old body
        // is still valid while it is read.
        body = fmt::format("{}\n{}", header, trim_start(body));
    }
    return guard_no_inflation(text, std::move(body));
}

std::string compact_bzr_status_for_ai(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "compact_bzr_status_for_ai", DiagLevel::Trace};
    return restore_bzr_header(text, compact_bzr_subcommand_output(text));
}

std::string compact_bzr_log_for_ai(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "compact_bzr_log_for_ai", DiagLevel::Trace};
    return restore_bzr_header(text, compact_bzr_subcommand_output(text));
}

std::string compact_bzr_log_family_for_ai(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "compact_bzr_log_family_for_ai", DiagLevel::Trace};
    return compact_bzr_log_for_ai(text);
}

std::string compact_bzr_diff_for_ai(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "compact_bzr_diff_for_ai", DiagLevel::Trace};
    // A clean result of process_parser already begins with the header and has text after it, so
    // the header step leaves it as it is.
    return restore_bzr_header(text, vcs_bzr_plugin::process_parser(BzrDiffParser{}, text));
}

std::string compact_bzr_other_for_ai(std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "compact_bzr_other_for_ai", DiagLevel::Trace};
    return guard_no_inflation(text, compact_bzr_subcommand_output(text));
}

std::string vcs_bzr_plugin::process_parser(const VcsCommandParser& parser, std::string_view text) {
    const DiagSpan span{kBzrMethodsTarget, "process_parser", DiagLevel::Trace};
    const std::optional<VcsLines> lines = parser.parse(text);
    // No value means that the parser did not take the text; a parse that renders to nothing goes
    // on to the clean form below.
    if (!lines) return std::string(text);
    std::string rendered = render_trimmed_vcs_lines(*lines, VcsRendering::BazaarCvsFossil);
    if (rendered.empty()) return clean_status(vcs_command_header(text));
    return rendered;
}

}  // namespace brevora

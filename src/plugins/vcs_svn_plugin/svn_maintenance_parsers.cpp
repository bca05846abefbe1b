/*
 * Condenses the output of three upkeep commands. The parsers share one pattern:
 * parse_svn_output_lines walks the text and hands lines to a lambda, which tries its known phrases
 * and otherwise keeps the line with its blanks collapsed. The "already reported" flags are locals
 * captured by reference, so the parser objects hold no state between calls.
 */
#include "plugins/vcs_svn_plugin/svn_maintenance_parsers.hpp"

#include <string>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

std::optional<VcsLines> SvnCleanupParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    bool cleaned = false;
    return parse_svn_output_lines(text, "svn cleanup", [&cleaned](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "cleaned up.") || eq_ignore_ascii_case(line, "Cleanup completed.")) {
            if (!cleaned) out.push_back(VcsLine::text_line("ST:[CLEANED]"));
            // Set on repeats too; the return below keeps a repeated notice from falling through to
            // the plain text line.
            cleaned = true;
            return;
        }
        out.push_back(VcsLine::text_line(collapse_inline_whitespace(line)));
    });
}

std::optional<VcsLines> SvnResolveParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    return parse_svn_output_lines(text, "svn resolve", [](std::string_view line, VcsLines& out) {
        // None of these prefixes begins another, so their order is free. "Resolved conflicted
        // state of 'src/a.c'" gives src/a.c without quotes, while 'Makefile' does not look like a
        // path and the line stays text.
        for (const std::string_view prefix : {"Resolved conflict at ", "Resolved: ", "Resolved conflicted state of "}) {
            if (std::optional<std::string> path = parse_svn_path_after_prefix(line, prefix)) {
                out.push_back(VcsLine::status("resolved", std::move(*path)));
                return;
            }
        }
        out.push_back(VcsLine::text_line(collapse_inline_whitespace(line)));
    });
}

std::optional<VcsLines> SvnExportParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    bool exported = false;
    return parse_svn_output_lines(text, "svn export", [&exported](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "Export complete.")) {
            if (!exported) out.push_back(VcsLine::text_line("ST:[EXPORTED]"));
            exported = true;
        } else if (std::optional<std::string> revision = parse_svn_revision_line(line, "Exported revision ")) {
            // "Exported revision HEAD." has no digits, so it yields none here and ends as plain
            // text.
            out.push_back(VcsLine::text_line(std::move(*revision)));
        } else if (std::optional<std::string> path = parse_svn_path_after_prefix(line, "Exporting ")) {
            out.push_back(VcsLine::change(std::nullopt, std::move(*path)));
        } else {
            out.push_back(VcsLine::text_line(collapse_inline_whitespace(line)));
        }
    });
}

}  // namespace brevora

/*
 * Turns fossil output into lists of typed lines. Apart from the diff parser, the parser objects
 * differ just in the echoed command they skip and hand the work to one of two walks: one for
 * status listings, one for the summary style output of the other commands. The diff parser
 * supplies a callback to the shared diff walk instead. In the walks written here a line is tried
 * against the narrower rules first and ends at the path rule, so an unknown line is still
 * recorded.
 */
#include "plugins/vcs_fossil_plugin/fossil_parsers.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora {

namespace {

std::optional<VcsLines> command_output(std::string_view text, std::string_view label) {
    // The callee takes a span, which owns nothing; the named array keeps the label alive until the
    // call returns.
    const std::array<std::string_view, 1> labels = {label};
    return parse_fossil_command_output(text, labels);
}

std::optional<VcsLines> status_lines(std::string_view text, std::string_view label) {
    const std::array<std::string_view, 1> labels = {label};
    return parse_fossil_status_lines(text, labels);
}

}  // namespace

std::optional<VcsLines> parse_fossil_command_output(std::string_view text, std::span<const std::string_view> labels) {
    return parse_vcs_summary_lines(text, labels, kFossilParserTarget);
}

std::optional<VcsLines> parse_fossil_status_lines(std::string_view text, std::span<const std::string_view> labels) {
    VcsLines out;
    // A line adds one entry at most, so the line count is enough room to avoid regrowth.
    out.reserve(line_count(text));
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        // Has to come first: the path rule at the end takes whatever is left, so the command line
        // would be recorded as output.
        if (starts_with_vcs_echo(t, labels)) return;
        if (const auto status = parse_vcs_status_code_path(t, kFossilParserTarget)) {
            out.push_back(VcsLine::change(status->first, std::string(status->second)));
        } else if (const auto word = parse_vcs_status_word_path(t, kFossilParserTarget)) {
            out.push_back(VcsLine::change(word->first, std::string(word->second)));
        } else {
            out.push_back(vcs_path_or_other_line(t, kFossilParserTarget));
        }
    });
    return to_doc_if_any(std::move(out), kFossilParserTarget);
}

std::optional<VcsLines> FossilChangesParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return status_lines(text, "fossil changes");
}

std::optional<VcsLines> FossilTimelineParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return command_output(text, "fossil timeline");
}

std::optional<VcsLines> FossilUndoParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return command_output(text, "fossil undo");
}

std::optional<VcsLines> FossilStashParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return command_output(text, "fossil stash");
}

std::optional<VcsLines> FossilMergeParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return command_output(text, "fossil merge");
}

std::optional<VcsLines> FossilSyncParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return command_output(text, "fossil sync");
}

std::optional<VcsLines> FossilDiffParser::parse(std::string_view text) const {
    const DiagSpan span{kFossilParserTarget, "parse", DiagLevel::Trace};
    return parse_vcs_diff_lines(text, VcsLineKind::Text, kFossilParserTarget,
                                [](std::string_view raw, std::string_view t, VcsLines& out) {
        if (is_vcs_ruling_line(t)) return;
        // "fossil gdiff" needs its own test, as it does not begin with "fossil diff".
        if (starts_with_ignore_ascii_case(t, "fossil diff") || starts_with_ignore_ascii_case(t, "fossil gdiff")) return;
        if (t.starts_with("Index: ")) {
            const std::string_view path = trim(t.substr(7));
            if (looks_like_vcs_path(path, kFossilParserTarget)) {
                out.push_back(VcsLine::other(fmt::format("DIFF://{}", path)));
                return;
            }
        }
        // Needs both forms: trimming takes away the leading blank that marks a context line, which
        // raw still has.
        std::optional<VcsLine> line = unified_diff_line(raw, t);
        out.push_back(line ? std::move(*line) : vcs_path_or_other_line(t, kFossilParserTarget));
    });
}

}  // namespace brevora

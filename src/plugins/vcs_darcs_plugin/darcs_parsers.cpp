/*
 * Turns darcs output into VcsLines for the parser objects. The status and whatsnew parsers share
 * parse_darcs_status_lines; record, amend and obliterate share parse_darcs_patch_summary; each
 * passes only the echoed commands to skip. The diff parser supplies a callback to
 * parse_vcs_diff_lines instead. parse_darcs_hunk_record serves both the status and the diff path,
 * and a line that no specific form claims goes to vcs_path_or_other_line.
 */
#include "plugins/vcs_darcs_plugin/darcs_parsers.hpp"

#include <array>
#include <string>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora {

namespace {

// The word at the start of `text` after its leading white space, up to the next white space.
std::string_view split_first_token(std::string_view text) {
    const DiagSpan span{kDarcsParserTarget, "split_first_token", DiagLevel::Trace};
    const std::string_view rest = trim_start(text);
    // Advances byte by byte to where white space starts, or to the end of the text if there is
    // none; an empty or blank text gives an empty view.
    std::size_t end = 0;
    while (end < rest.size() && white_space_length_at(rest, end) == 0) ++end;
    return rest.substr(0, end);
}

// Lets callers write the prefixes as a braced list, which a span parameter does not accept. N
// cannot be deduced from such a list, so it is spelled out and must equal the number of prefixes:
// a larger N would leave empty views in the array. The array outlives the call, so the span made
// from it stays valid.
template <std::size_t N>
std::optional<VcsLines> status_lines(std::string_view text, const std::array<std::string_view, N>& skip_prefixes) {
    return parse_darcs_status_lines(text, skip_prefixes);
}

// The same bridge from a braced list to a span, for the patch summary.
template <std::size_t N>
std::optional<VcsLines> patch_summary(std::string_view text, const std::array<std::string_view, N>& skip_prefixes) {
    return parse_darcs_patch_summary(text, skip_prefixes);
}

}  // namespace

std::optional<VcsLine> parse_darcs_hunk_record(std::string_view line) {
    const DiagSpan span{kDarcsParserTarget, "parse_darcs_hunk_record", DiagLevel::Trace};
    const std::string_view t = trim(line);
    if (!t.starts_with("hunk ")) return std::nullopt;
    // Only the first word is the file: "hunk ./a.c 12" gives a Change for "./a.c", and the line
    // number is left out.
    const std::string_view file = split_first_token(t.substr(5));
    if (file.empty()) return std::nullopt;
    return VcsLine::change(std::nullopt, std::string(file));
}

std::optional<VcsLines> parse_darcs_status_lines(std::string_view text, std::span<const std::string_view> skip_prefixes) {
    VcsLines out;
    // A line adds at most one entry, so the line count is enough room.
    out.reserve(line_count(text));
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (starts_with_vcs_echo(t, skip_prefixes)) return;
        // The forms with a status come first, because the later ones store no code. The hunk test
        // must precede the last branch, which would receive the whole line with "hunk" and the
        // line number still in it.
        if (const auto status = parse_vcs_status_code_path(t, kDarcsParserTarget)) {
            out.push_back(VcsLine::change(status->first, std::string(status->second)));
        } else if (const auto word = parse_vcs_status_word_path(t, kDarcsParserTarget)) {
            out.push_back(VcsLine::change(word->first, std::string(word->second)));
        } else if (std::optional<VcsLine> hunk = parse_darcs_hunk_record(t)) {
            out.push_back(std::move(*hunk));
        } else {
            out.push_back(vcs_path_or_other_line(t, kDarcsParserTarget));
        }
    });
    return to_doc_if_any(std::move(out), kDarcsParserTarget);
}

std::optional<VcsLines> parse_darcs_patch_summary(std::string_view text, std::span<const std::string_view> skip_prefixes) {
    return parse_vcs_summary_lines(text, skip_prefixes, kDarcsParserTarget);
}

std::optional<VcsLines> DarcsStatusParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    // Lists both commands, while DarcsWhatsnewParser passes only its own.
    return status_lines<2>(text, {"darcs status", "darcs whatsnew"});
}

std::optional<VcsLines> DarcsWhatsnewParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    return status_lines<1>(text, {"darcs whatsnew"});
}

std::optional<VcsLines> DarcsRecordParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    return patch_summary<1>(text, {"darcs record"});
}

std::optional<VcsLines> DarcsAmendParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    return patch_summary<1>(text, {"darcs amend"});
}

std::optional<VcsLines> DarcsObliterateParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    return patch_summary<1>(text, {"darcs obliterate"});
}

std::optional<VcsLines> DarcsDiffParser::parse(std::string_view text) const {
    const DiagSpan span{kDarcsParserTarget, "parse", DiagLevel::Trace};
    // The callback receives each line raw and trimmed, since a context line of a unified diff
    // begins with a blank that trimming removes.
    return parse_vcs_diff_lines(text, VcsLineKind::Text, kDarcsParserTarget,
                                [](std::string_view raw, std::string_view t, VcsLines& out) {
        // Skipped before all other tests, so rulings and the echoed command leave no entry.
        if (is_vcs_ruling_line(t) || starts_with_ignore_ascii_case(t, "darcs diff")) return;
        if (t.starts_with("Index: ")) {
            if (const std::string_view path = trim(t.substr(7)); !path.empty()) {
                // An "Index: " line names one file, so the same path fills both sides of the
                // header.
                out.push_back(VcsLine::diff_header(std::string(path), std::string(path)));
                return;
            }
        }
        // Asked before the hunk test, which sees only the trimmed text; a line accepted here is
        // not examined as a darcs hunk record.
        if (std::optional<VcsLine> line = unified_diff_line(raw, t)) {
            out.push_back(std::move(*line));
        } else if (std::optional<VcsLine> hunk = parse_darcs_hunk_record(t)) {
            out.push_back(std::move(*hunk));
        } else {
            out.push_back(vcs_path_or_other_line(t, kDarcsParserTarget));
        }
    });
}

}  // namespace brevora

/*
 * Shortens the phase, bookmarks and branches listings to one compact line per entry. Each parser
 * gives collect_trimmed_hg_lines a callback that skips the bare echoed command, tries to take the
 * line apart into its columns, and otherwise keeps the line with its white space collapsed.
 * Bookmarks and branches share a splitter that takes a run of white space as the column border, so
 * names with single blanks stay whole.
 */
#include "plugins/vcs_hg_plugin/hg_listing_parsers.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

namespace brevora {

namespace {

constexpr std::string_view kInactive = " (inactive)";

std::string collapsed(std::string_view line) { return collapse_inline_whitespace(line, kHgParserTarget); }

// The marker comes first in the result despite its place among the arguments: "main", "*" and
// "12:1a2b" give "*main 12:1a2b".
std::string joined(std::string_view first, std::string_view marker, std::string_view second) {
    std::string out(marker);
    out += first;
    out += ' ';
    out += second;
    return out;
}

}  // namespace

// Splits at the first run of at least two white space characters: "my branch  12:1a2b" gives "my
// branch" and "12:1a2b". Both parts are views into `text`.
std::optional<std::pair<std::string_view, std::string_view>> split_on_repeated_whitespace(std::string_view text) {
    const DiagSpan span{kHgParserTarget, "split_on_repeated_whitespace", DiagLevel::Trace};
    std::size_t run_start = std::string_view::npos;  // where the white space before `i` began, if any
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t space = white_space_length_at(text, i);
        if (space == 0) {
            run_start = std::string_view::npos;
            ++i;  // a continuation byte never begins white space
            continue;
        }
        // This is the second white space character of a run. The left part ends where the run
        // began, and trim_start drops whatever is left of the run on the right.
        if (run_start != std::string_view::npos) {
            const std::string_view left = trim_end(text.substr(0, run_start));
            const std::string_view right = trim_start(text.substr(i + space));
            // An empty side ends the search, and later runs are not tried: "  a  b" gives nothing.
            // Callers therefore pass trimmed text.
            if (left.empty() || right.empty()) return std::nullopt;
            return std::pair(left, right);
        }
        run_start = i;
        i += space;
    }
    return std::nullopt;
}

std::string compact_hg_branch_line(std::string_view line) {
    const DiagSpan span{kHgParserTarget, "compact_hg_branch_line", DiagLevel::Trace};
    // The suffix includes its leading blank, so "old 12:1a2b (inactive)" becomes "old 12:1a2b~".
    if (!line.ends_with(kInactive)) return std::string(line);
    std::string out(line.substr(0, line.size() - kInactive.size()));
    out += '~';
    return out;
}

std::optional<VcsLines> HgPhaseParser::parse(std::string_view text) const {
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "hg phase")) return;
        if (line.ends_with(')')) {
            const std::string_view body = line.substr(0, line.size() - 1);
            // With the final ")" already cut off, "12 (draft)" splits into "12" and "draft". If
            // either part is empty, as in "12 ()", the line falls through to the collapsed form.
            if (const std::size_t cut = body.find(" ("); cut != std::string_view::npos) {
                const std::string_view revision = trim(body.substr(0, cut));
                const std::string_view phase = trim(body.substr(cut + 2));
                if (!revision.empty() && !phase.empty()) {
                    out.push_back(VcsLine::other(joined(revision, {}, phase)));
                    return;
                }
            }
        }
        out.push_back(VcsLine::other(collapsed(line)));
    }));
}

std::optional<VcsLines> HgBookmarksParser::parse(std::string_view text) const {
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "hg bookmarks")) return;
        if (line.starts_with("no bookmarks set")) {
            out.push_back(VcsLine::other("no bookmarks"));
            return;
        }
        const bool active = line.starts_with('*');
        // The star goes first and the rest is trimmed, or the blanks after it in "*  main
        // 12:1a2b" would be taken for the column border and leave the left side empty.
        if (const auto split = split_on_repeated_whitespace(trim(line.substr(active ? 1 : 0)))) {
            out.push_back(VcsLine::other(joined(split->first, active ? "*" : "", split->second)));
        } else {
            // Collapses the whole line, so an active entry keeps its star here too.
            out.push_back(VcsLine::other(collapsed(line)));
        }
    }));
}

std::optional<VcsLines> HgBranchesParser::parse(std::string_view text) const {
    return hg_parse_result(collect_trimmed_hg_lines(text, [](std::string_view line, VcsLines& out) {
        if (eq_ignore_ascii_case(line, "hg branches")) return;
        // Split before collapsing, since the run of white space is what marks the end of the
        // branch name.
        if (const auto split = split_on_repeated_whitespace(line)) {
            if (const std::string rest = collapsed(split->second); !rest.empty()) {
                // The suffix test needs exactly one blank before "(inactive)", so it runs on the
                // joined line, after the right-hand part has been collapsed.
                out.push_back(VcsLine::other(compact_hg_branch_line(joined(split->first, {}, rest))));
                return;
            }
        }
        out.push_back(VcsLine::other(compact_hg_branch_line(collapsed(line))));
    }));
}

}  // namespace brevora

/*
 * Turns the output of bzr sub-commands into VcsLines, one trimmed line at a time. The parsers
 * other than diff share one pattern: a lambda drops the echoed command, rewrites the lines it
 * knows and passes the rest on collapsed. Facts that belong in a summary are held in locals during
 * the walk and put in front once it is over, so their order in the text does not matter. Diff text
 * instead goes through parse_vcs_diff_lines, with push_diff_line as its rule. No parser keeps
 * state between calls.
 */
#include "plugins/vcs_bzr_plugin/bzr_parsers.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora {

namespace {

// The fallback for lines that no rule of the pull, push, merge, resolve or branch parser knows.
// The diff rule does not use it, because it keeps inline white space.
VcsLine collapsed(std::string_view t) { return VcsLine::other(collapse_inline_whitespace(t, kBzrParserTarget)); }

// A summary line put in front of the collected ones.
void put_in_front(VcsLines& lines, std::string summary) {
    // Works on an empty list too, so output that holds nothing but a count line still yields its
    // summary.
    lines.insert(lines.begin(), VcsLine::other(std::move(summary)));
}

// The path of "=== modified file '{path}'" when looks_like_vcs_path accepts it.
std::optional<std::string_view> modified_file_path(std::string_view t) {
    constexpr std::string_view kMarker = "=== modified file '";
    // The marker itself ends with a quote, so the marker alone would pass both the prefix and the
    // suffix test; the size test rejects it before the subtraction below can wrap.
    if (t.size() <= kMarker.size() || !t.starts_with(kMarker) || !t.ends_with('\'')) return std::nullopt;
    // For "=== modified file 'a.c'" the line has 23 bytes and the marker 19, so 23 - 19 - 1 = 3
    // bytes remain, "a.c", without the closing quote.
    const std::string_view path = t.substr(kMarker.size(), t.size() - kMarker.size() - 1);
    if (!looks_like_vcs_path(path, kBzrParserTarget)) return std::nullopt;
    return path;
}

void push_diff_line(std::string_view raw, std::string_view t, VcsLines& out) {
    if (is_vcs_ruling_line(t)) return;
    if (const std::optional<std::string_view> path = modified_file_path(t)) {
        out.push_back(VcsLine::other(fmt::format("DIFF://{}", *path)));
        return;
    }
    if (starts_with_ignore_ascii_case(t, "bzr diff")) return;
    // Takes both forms of the line: a leading blank, "+" or "-" marks diff text, and trimming can
    // remove that blank. Path lines are tested only after this, so an indented path counts as diff
    // text.
    if (std::optional<VcsLine> line = unified_diff_line(raw, t)) {
        out.push_back(std::move(*line));
    } else if (is_vcs_path_line(t, kBzrParserTarget)) {
        out.push_back(VcsLine::change(std::nullopt, std::string(t)));
    } else {
        out.push_back(VcsLine::other(std::string(t)));
    }
}

}  // namespace

std::optional<std::uint64_t> parse_bzr_revision_count_line(std::string_view line, std::string_view prefix) {
    const DiagSpan span{kBzrParserTarget, "parse_bzr_revision_count_line", DiagLevel::Trace};
    if (!line.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = trim(line.substr(prefix.size()));
    // Leaves before the dereference below, which needs at least one word.
    if (rest.empty()) return std::nullopt;
    // "Pulled 3 revisions." with the prefix "Pulled " leaves "3 revisions." and gives 3. "Pulled
    // from trunk" gives none, so the pull parser goes on to its other tests and keeps the line as
    // ordinary text.
    return parse_u64(*whitespace_words(rest).begin());
}

std::optional<std::uint64_t> parse_bzr_total_revisions_line(std::string_view line) {
    const DiagSpan span{kBzrParserTarget, "parse_bzr_total_revisions_line", DiagLevel::Trace};
    return parse_bzr_revision_count_line(line, "Total ");
}

std::optional<VcsLines> BzrDiffParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    return parse_vcs_diff_lines(text, VcsLineKind::Text, kBzrParserTarget, push_diff_line);
}

std::optional<VcsLines> BzrPullParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // Optional rather than zero at the start, so that "Pulled 0 revisions." still counts as seen
    // and shows up in the summary. If such a line comes twice, the later count wins.
    std::optional<std::uint64_t> pulled;
    std::optional<std::uint64_t> total;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        // Matches the bare command only; "bzr pull ../trunk" is kept as an ordinary line.
        if (eq_ignore_ascii_case(t, "bzr pull")) return;
        if (const auto count = parse_bzr_revision_count_line(t, "Pulled ")) {
            pulled = count;
        } else if (const auto count = parse_bzr_total_revisions_line(t)) {
            total = count;
        } else {
            out.push_back(collapsed(t));
        }
    });
    // "Pulled 3 revisions." and "Total 42 revisions." become "pull 3/42 revs", in whichever order
    // they came.
    if (pulled && total) {
        put_in_front(out, fmt::format("pull {}/{} revs", *pulled, *total));
    } else if (pulled) {
        put_in_front(out, fmt::format("pull {} revs", *pulled));
    } else if (total) {
        put_in_front(out, fmt::format("total {} revs", *total));
    }
    return to_doc_if_any(std::move(out), kBzrParserTarget);
}

std::optional<VcsLines> BzrPushParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // A view of the line, not a copy, so the text must stay alive until the summary is formatted
    // below.
    std::optional<std::string_view> target;
    bool no_remote = false;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (eq_ignore_ascii_case(t, "bzr push") || eq_ignore_ascii_case(t, "To push to a branch, use:")) return;
        if (eq_ignore_ascii_case(t, "No remote branch to push to.")) {
            no_remote = true;
        } else if (t.starts_with("bzr push ")) {
            // Skips the 9 bytes of "bzr push ". An echoed command with a location counts as much
            // as a hint does, and the last one seen wins.
            if (const std::string_view rest = trim(t.substr(9)); !rest.empty()) target = rest;
        } else {
            out.push_back(collapsed(t));
        }
    });
    // The target is used only here, after the walk, because bzr prints the hint below the message
    // about the missing branch.
    if (no_remote && target) {
        put_in_front(out, fmt::format("push: no remote -> {}", *target));
    } else if (no_remote) {
        put_in_front(out, "push: no remote");
    } else if (target) {
        put_in_front(out, fmt::format("push {}", *target));
    }
    return to_doc_if_any(std::move(out), kBzrParserTarget);
}

std::optional<VcsLines> BzrMergeParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        constexpr std::string_view kMergingFrom = "Merging from: ";
        if (eq_ignore_ascii_case(t, "bzr merge")) return;
        // A bare "Merging from:" has lost its trailing blank to trimming, so it does not match and
        // goes on to the tests below.
        if (t.size() > kMergingFrom.size() && t.starts_with(kMergingFrom)) {
            out.push_back(VcsLine::other(fmt::format("merge {}", t.substr(kMergingFrom.size()))));
        } else if (eq_ignore_ascii_case(t, "All changes applied successfully.")) {
            out.push_back(VcsLine::other("applied"));
        } else if (looks_like_vcs_path(t, kBzrParserTarget)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(t)));
        } else {
            out.push_back(collapsed(t));
        }
    });
    return to_doc_if_any(std::move(out), kBzrParserTarget);
}

std::optional<VcsLines> BzrResolveParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // True between the heading and the first line that is neither a path nor an echoed command. A
    // path outside the list is kept as plain text, and a further heading opens the list again.
    bool listing = false;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (eq_ignore_ascii_case(t, "Resolved conflicts in:")) {
            listing = true;
        } else if (eq_ignore_ascii_case(t, "bzr resolve")) {
        } else if (listing && looks_like_vcs_path(t, kBzrParserTarget)) {
            out.push_back(VcsLine::status("resolved", std::string(t)));
        } else {
            out.push_back(collapsed(t));
            listing = false;
        }
    });
    return to_doc_if_any(std::move(out), kBzrParserTarget);
}

std::optional<VcsLines> BzrBranchParser::parse(std::string_view text) const {
    const DiagSpan span{kBzrParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    std::optional<std::string_view> source;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        // The prefix ends with a blank, so a bare "bzr branch" does not match and is kept as an
        // ordinary line.
        if (t.starts_with("bzr branch ")) {
            if (const std::string_view rest = trim(t.substr(11)); !rest.empty()) source = rest;
        } else if (const auto count = parse_bzr_revision_count_line(t, "Branched ")) {
            // The count stays at its place among the lines, unlike the pull counts, which move to
            // the front: "Branched 42 revisions." becomes "42 revs" right here.
            out.push_back(VcsLine::other(fmt::format("{} revs", *count)));
        } else {
            out.push_back(collapsed(t));
        }
    });
    if (source) put_in_front(out, fmt::format("branch {}", *source));
    return to_doc_if_any(std::move(out), kBzrParserTarget);
}

}  // namespace brevora

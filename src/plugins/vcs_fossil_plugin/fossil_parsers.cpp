#include "plugins/vcs_fossil_plugin/fossil_parsers.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

namespace brevora {

namespace {

bool is_ruling(std::string_view t) noexcept { return t.size() >= 3 && t.find_first_not_of("-=") == std::string_view::npos; }

bool is_echo(std::string_view t, std::span<const std::string_view> labels) noexcept {
    return std::any_of(labels.begin(), labels.end(),
                       [t](std::string_view label) { return starts_with_ignore_ascii_case(t, label); });
}

VcsLine path_rule(std::string_view t) {
    if (is_vcs_path_line(t, kFossilParserTarget)) return VcsLine::change(std::nullopt, std::string(t));
    return VcsLine::other(std::string(t));
}

// Calls `on_line(raw, t)` for every line that is not blank.
template <class OnLine>
void for_each_fossil_line(std::string_view text, OnLine&& on_line) {
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view t = trim(raw);
        if (!t.empty()) on_line(raw, t);
    }
}

std::optional<VcsLines> command_output(std::string_view text, std::string_view label) {
    const std::array<std::string_view, 1> labels = {label};
    return parse_fossil_command_output(text, labels);
}

std::optional<VcsLines> status_lines(std::string_view text, std::string_view label) {
    const std::array<std::string_view, 1> labels = {label};
    return parse_fossil_status_lines(text, labels);
}

}  // namespace

std::optional<VcsLines> parse_fossil_command_output(std::string_view text, std::span<const std::string_view> labels) {
    VcsLines out;
    for_each_fossil_line(text, [&](std::string_view raw, std::string_view t) {
        if (is_ruling(t) || is_echo(t, labels)) return;
        if (starts_with_ignore_ascii_case(t, "author:") || starts_with_ignore_ascii_case(t, "committer:") ||
            starts_with_ignore_ascii_case(t, "user:")) {
            out.push_back(VcsLine::author(std::string(t)));
        } else if (starts_with_ignore_ascii_case(t, "date:") || starts_with_ignore_ascii_case(t, "timestamp:")) {
            out.push_back(VcsLine::date(std::string(trim(t.substr(t.find(':') + 1)))));
        } else if (raw.starts_with("    ") || raw.starts_with('\t')) {
            out.push_back(VcsLine::message(std::string(t)));
        } else {
            out.push_back(path_rule(t));
        }
    });
    return to_doc_if_any(std::move(out), kFossilParserTarget);
}

std::optional<VcsLines> parse_fossil_status_lines(std::string_view text, std::span<const std::string_view> labels) {
    VcsLines out;
    for_each_fossil_line(text, [&](std::string_view, std::string_view t) {
        if (is_echo(t, labels)) return;
        if (const auto status = parse_simple_status_path(t, kFossilParserTarget)) {
            out.push_back(VcsLine::change(status->first, std::string(status->second)));
        } else if (const auto word = parse_status_word_and_path(t, kFossilParserTarget)) {
            out.push_back(VcsLine::change(word->first, std::string(word->second)));
        } else {
            out.push_back(path_rule(t));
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
    VcsLines out;
    DiffHunkState hunk;
    for (const std::string_view raw : lines_trim_cr(text)) {
        if (hunk.is_content(raw)) {
            out.push_back(VcsLine::text_line(std::string(raw)));
            continue;
        }
        const std::string_view t = trim(raw);
        if (t.empty() || is_ruling(t)) continue;
        hunk.after(t);
        if (starts_with_ignore_ascii_case(t, "fossil diff") || starts_with_ignore_ascii_case(t, "fossil gdiff")) continue;
        if (t.starts_with("Index: ")) {
            const std::string_view path = trim(t.substr(7));
            if (looks_like_vcs_path(path, kFossilParserTarget)) {
                out.push_back(VcsLine::other(fmt::format("DIFF://{}", path)));
                continue;
            }
        }
        std::optional<VcsLine> line = unified_diff_line(raw, t);
        out.push_back(line ? std::move(*line) : path_rule(t));
    }
    return to_doc_if_any(std::move(out), kFossilParserTarget);
}

}  // namespace brevora

/*
 * Turns the output of four CVS sub-commands into VcsLines, one parser class per sub-command. Each
 * parse walks the trimmed lines once, tries its line forms in a fixed order where the first match
 * wins, and passes the collected lines to to_doc_if_any. What one line must remember for a later
 * one (a pending file, a revision, a tag name) sits in locals of that parse call, so the parser
 * objects carry nothing from one text to the next. The shared readers return views into the line
 * they were given, and the parsers copy these into strings when they store a VcsLine.
 */
#include "plugins/vcs_cvs_plugin/cvs_parsers.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora {

namespace {

VcsLine other_line(std::string_view t) { return VcsLine::other(collapse_inline_whitespace(t, kCvsParserTarget)); }

// A path line as a Change without marker, any other line as Other.
VcsLine path_rule(std::string_view t) {
    if (is_vcs_path_line(t, kCvsParserTarget)) return VcsLine::change(std::nullopt, std::string(t));
    return other_line(t);
}

bool is_revision_number(std::string_view t) noexcept {
    return contains(t, '.') &&
           std::all_of(t.begin(), t.end(), [](char c) { return is_ascii_digit(c) || c == '.' || c == '_'; });
}

// The offset of the first "edited by " in the line, ASCII case ignored.
std::size_t find_edited_by(std::string_view line) noexcept {
    constexpr std::string_view kEditedBy = "edited by ";
    // Only the character from the line is lowered, so kEditedBy itself has to stay in lower case
    // to match.
    const auto found = std::search(line.begin(), line.end(), kEditedBy.begin(), kEditedBy.end(),
                                   [](char a, char b) { return to_ascii_lower(a) == b; });
    return found == line.end() ? std::string_view::npos : static_cast<std::size_t>(found - line.begin());
}

// The tag name of an echoed "cvs tag [options] NAME": the first word after "cvs" and "tag"
// (ASCII case ignored) that does not begin with "-"; none for another line or without one.
std::optional<std::string_view> echoed_tag_name(std::string_view t) noexcept {
    // Counts the words already passed. For "cvs tag -F REL_1", words 0 and 1 are checked against
    // "cvs" and "tag", "-F" is passed over and REL_1 is returned. "cvs tag: Tagging src" stops at
    // word 1, because "tag:" is not "tag".
    std::size_t index = 0;
    for (const std::string_view word : whitespace_words(t)) {
        if (index == 0 && !eq_ignore_ascii_case(word, "cvs")) return std::nullopt;
        if (index == 1 && !eq_ignore_ascii_case(word, "tag")) return std::nullopt;
        // The increment stands in the first operand so that it runs for each word, including those
        // for which the right side is not evaluated.
        if (index++ >= 2 && !word.starts_with('-')) return word;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<char, std::string_view>> parse_cvs_marker_line(std::string_view line,
                                                                       std::string_view codes) noexcept {
    const std::string_view t = trim_start(line);
    if (t.empty() || !contains(codes, t[0])) return std::nullopt;
    // The size test comes first because a lone "U" has no byte 1. "Updating a.c" ends here, since
    // "p" follows the "U".
    if (t.size() > 1 && white_space_length_at(t, 1) == 0) return std::nullopt;  // a longer first word
    const std::string_view rest = trim_start(t.substr(1));
    if (rest.empty()) return std::nullopt;
    return std::pair{t[0], rest};
}

std::optional<std::string_view> extract_quoted_path(std::string_view line, char open, char close) {
    const std::size_t open_at = line.find(open);
    if (open_at == std::string_view::npos) return std::nullopt;
    // Starts one past the opening mark, so that with equal marks the opening one is not found
    // again as its own end.
    const std::size_t close_at = line.find(close, open_at + 1);
    if (close_at == std::string_view::npos) return std::nullopt;
    // For "`a.c'" the marks are at 0 and 4, which gives substr(1, 3), "a.c". Only this first pair
    // is tried; a later pair in the line is not looked at.
    const std::string_view inside = trim(line.substr(open_at + 1, close_at - open_at - 1));
    if (inside.empty() || !looks_like_vcs_path(inside, kCvsParserTarget)) return std::nullopt;
    return inside;
}

std::optional<std::string_view> find_cvs_quoted_path(std::string_view line) {
    // The backquote pair has to come first: in "`a.c' and `b.c'" the apostrophe pair would enclose
    // " and `b.c" instead of a file. A later pair is tried also when an earlier one was found but
    // its content was refused as a path.
    if (const auto path = extract_quoted_path(line, '`', '\'')) return path;
    if (const auto path = extract_quoted_path(line, '\'', '\'')) return path;
    return extract_quoted_path(line, '"', '"');
}

void push_checkin_status(VcsLines& lines, std::optional<std::string>& path, std::optional<std::string>& revision) {
    if (!path) return;
    lines.push_back(VcsLine::status(revision ? std::move(*revision) : std::string("checkin"), std::move(*path)));
    // Moving out of the strings leaves both optionals engaged, so they must be reset; otherwise
    // the next call would append a Status for a path that is already written.
    path.reset();
    revision.reset();
}

std::optional<VcsLines> CvsUpdateParser::parse(std::string_view text) const {
    const DiagSpan span{kCvsParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (eq_ignore_ascii_case(t, "cvs update") || starts_with_ignore_ascii_case(t, "cvs update: updating ")) return;
        // Comes before the path rule, which stores no code: "M src/a.c" becomes a Change with 'M'
        // and "src/a.c".
        if (const auto marker = parse_cvs_marker_line(t, "UARMDC?!")) {
            out.push_back(VcsLine::change(marker->first, std::string(marker->second)));
        } else {
            out.push_back(path_rule(t));
        }
    });
    return to_doc_if_any(std::move(out), kCvsParserTarget);
}

std::optional<VcsLines> CvsEditParser::parse(std::string_view text) const {
    const DiagSpan span{kCvsParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // A view, not a copy: it is read after the walk, so it relies on the text staying alive for
    // the whole call.
    std::optional<std::string_view> pending;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (t.size() > 8 && t.starts_with("cvs edit ")) {
            const std::string_view file = trim(t.substr(9));
            // A later echoed command with a path replaces the earlier one. An echo line is
            // consumed even when its argument is refused as a path.
            if (!file.empty() && looks_like_vcs_path(file, kCvsParserTarget)) pending = file;
            return;
        }
        const std::optional<std::string_view> path = find_cvs_quoted_path(t);
        if (!path) {
            out.push_back(other_line(t));
            return;
        }
        std::string label = "edited";
        if (const std::size_t at = find_edited_by(t); at != std::string_view::npos) {
            // 10 is the length of "edited by ". The user is all that follows up to the end of the
            // line: "`a.c' edited by ann" gives the label "edited(ann)".
            if (const std::string_view user = trim(t.substr(at + 10)); !user.empty()) label = fmt::format("edited({})", user);
        }
        out.push_back(VcsLine::status(std::move(label), std::string(*path)));
        pending.reset();
    });
    // The fallback needs an empty result, so a single Other line is enough to suppress the "edit"
    // Status.
    if (out.empty() && pending) out.push_back(VcsLine::status("edit", std::string(*pending)));
    return to_doc_if_any(std::move(out), kCvsParserTarget);
}

std::optional<VcsLines> CvsCommitParser::parse(std::string_view text) const {
    const DiagSpan span{kCvsParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // The file waiting for its Status. "Checking in a.c;", "1.2", "done" sets path, then revision,
    // and the third line writes Status "1.2" for a.c followed by Message "done". The revision is
    // set only while a path is pending, and push_checkin_status clears both together.
    std::optional<std::string> path;
    std::optional<std::string> revision;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (t.size() >= 12 && t.starts_with("Checking in ")) {
            const std::string_view file = trim(trim_end_any(t.substr(12), ";"));
            // When the name is refused as a path, the line falls through and is treated like any
            // other line below.
            if (!file.empty() && looks_like_vcs_path(file, kCvsParserTarget)) {
                // Writes out a file still pending from an earlier "Checking in" line before its
                // path is overwritten.
                push_checkin_status(out, path, revision);
                path = std::string(file);
                return;
            }
        }
        // Only the first revision line is taken; a second one closes the file and becomes its
        // Message.
        if (path && !revision && is_revision_number(t)) {
            revision = std::string(t);
            return;
        }
        if (!path) {
            out.push_back(path_rule(t));
            return;
        }
        // The Status goes before the Message that closed it. From here on no path is pending, so
        // the following lines take the path rule until the next "Checking in".
        push_checkin_status(out, path, revision);
        out.push_back(VcsLine::message(std::string(t)));
    });
    push_checkin_status(out, path, revision);
    return to_doc_if_any(std::move(out), kCvsParserTarget);
}

std::optional<VcsLines> CvsTagParser::parse(std::string_view text) const {
    const DiagSpan span{kCvsParserTarget, "parse", DiagLevel::Trace};
    VcsLines out;
    // Stays in force for all later lines until another echoed command replaces it.
    std::optional<std::string_view> name;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (const std::optional<std::string_view> echoed = echoed_tag_name(t)) {
            name = echoed;
            return;
        }
        if (t.size() > 16 && starts_with_ignore_ascii_case(t, "cvs tag: tagging ")) return;
        // Reads the name at the time of the call: after "cvs tag REL_1", the line "T a.c" gives
        // Status "tag(REL_1)" for a.c.
        const auto label = [&] { return name ? fmt::format("tag({})", *name) : std::string("tag"); };
        if (const auto marker = parse_cvs_marker_line(t, "T")) {
            out.push_back(VcsLine::status(label(), std::string(marker->second)));
        } else if (const std::optional<std::string_view> path = find_cvs_quoted_path(t)) {
            out.push_back(VcsLine::status(label(), std::string(*path)));
        } else {
            out.push_back(other_line(t));
        }
    });
    return to_doc_if_any(std::move(out), kCvsParserTarget);
}

}  // namespace brevora

/*
 * Holds the rules for reading single lines that the Perforce compactors share, so that they agree
 * on what is noise, what an action means and where a path ends. The functions keep no state: each
 * judges one line, and those that return views point into the caller's text.
 * is_p4_change_state_line decides what is dropped. The formatters build finished records, and the
 * split functions cut a line for callers that build their own. An empty optional means that the
 * line does not have the form in question, which lets the caller keep it or try another rule.
 */
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

#include <array>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view part) noexcept {
    // The size test keeps the subtraction from wrapping when the text is shorter than the ending.
    return text.size() >= part.size() && eq_ignore_ascii_case(text.substr(text.size() - part.size()), part);
}

template <std::size_t N>
bool starts_with_any_ignore_ascii_case(std::string_view text, const std::array<std::string_view, N>& parts) noexcept {
    for (const std::string_view part : parts) {
        if (starts_with_ignore_ascii_case(text, part)) return true;
    }
    return false;
}

template <std::size_t N>
bool ends_with_any_ignore_ascii_case(std::string_view text, const std::array<std::string_view, N>& parts) noexcept {
    for (const std::string_view part : parts) {
        if (ends_with_ignore_ascii_case(text, part)) return true;
    }
    return false;
}

// Matched as beginnings, because headings go on after these words, as in "Affected files ...".
constexpr std::array<std::string_view, 4> kSectionStarts = {"affected files", "differences", "shelved files",
                                                            "updated files"};
// Matched as endings, because a varying count stands in front, as in "12 files updated.".
constexpr std::array<std::string_view, 5> kCountEnds = {"files restored.", "files updated.", "files would be updated.",
                                                        "files reverted.", "files resolved"};

// The record of a closed header's inner text: the depot path in front of " - ", or the inner
// text itself, without its revision.
std::optional<std::string> closed_header_record(std::string_view inner) {
    const std::size_t dash = inner.find(" - ");
    // The cut at "#" serves both forms: "//a.c#3 - /ws/a.c" is first shortened to "//a.c#3", while
    // "//a.c#3 (text)" loses its type along with the revision. Both give "//a.c".
    const std::string_view path = trim(cut_at_hash(dash == std::string_view::npos ? inner : inner.substr(0, dash)));
    if (!path.starts_with("//")) return std::nullopt;
    return "DIFF:" + std::string(path);
}

// The record of an unclosed header's inner text: both sides when both are depot paths, else the
// left side when it is one.
std::optional<std::string> open_header_record(std::string_view inner) {
    // Unlike in a closed header, the revisions stay, so a comparison of two revisions of one path
    // still shows which they are.
    const std::size_t dash = inner.find(" - ");
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view before = inner.substr(0, dash);
    const std::string_view left = trim(before);
    const std::string_view right = trim(inner.substr(dash + 3));
    if (left.starts_with("//") && right.starts_with("//")) {
        return "DIFF2:" + std::string(left) + " - " + std::string(right);
    }
    if (before.starts_with("//")) return "DIFF2:" + std::string(before);
    return std::nullopt;
}

// What follows the depot path of a file line: from the first white space after the path's "#",
// or without a "#" after the "//"; the whole line when it names no depot path.
std::string_view after_depot_path(std::string_view line) noexcept {
    // Keeps words inside the path from being read as actions. For "//depot/address/a.c#3 - edit"
    // the scan starts behind "#", passes "3" and returns " - edit", so the "add" in "address" is
    // not seen.
    const std::size_t slashes = line.find("//");
    if (slashes == std::string_view::npos) return line;
    const std::size_t hash = line.find('#', slashes + 2);
    // The search for white space starts behind the "#" or the "//". If there is none, it runs to
    // the end and the result is empty.
    std::size_t at = hash == std::string_view::npos ? slashes + 2 : hash + 1;
    while (at < line.size() && white_space_length_at(line, at) == 0) ++at;
    return line.substr(at);
}

}  // namespace

bool is_p4_file_section_heading(std::string_view line) noexcept {
    return starts_with_any_ignore_ascii_case(line, kSectionStarts);
}

bool is_p4_change_state_line(std::string_view line) noexcept {
    // Must stay first: a line that ends in one of the dropped forms but mentions a remaining
    // conflict would otherwise be lost.
    if (contains_ignore_ascii_case(line, "conflict remaining")) return false;
    // The words may stand anywhere after the start, so "Change 12 renamed change 13 and
    // submitted." counts as well. The submit compactor therefore looks for its own form before it
    // calls this function.
    if (starts_with_ignore_ascii_case(line, "change ") &&
        (contains_ignore_ascii_case(line, "created.") || contains_ignore_ascii_case(line, "submitted."))) {
        return true;
    }
    if (contains_ignore_ascii_case(line, "shelve change") && contains_ignore_ascii_case(line, "created.")) return true;
    if (contains_ignore_ascii_case(line, "unshelved change")) return true;
    if (eq_ignore_ascii_case(line, "sync completed.")) return true;
    if (is_p4_file_section_heading(line)) return true;
    if (ends_with_any_ignore_ascii_case(line, kCountEnds)) return true;
    // File entries may mention the default change too. The opened compactor relies on their being
    // spared here, recognised by how they begin.
    return contains_ignore_ascii_case(line, "default change") && !line.starts_with("...") &&
           !line.starts_with(kP4Ellipsis) && !line.starts_with("//");
}

std::optional<std::string> format_p4_diff_line(std::string_view line) {
    const std::string_view t = trim(line);
    if (!t.starts_with("==== ")) return std::nullopt;
    if (t.ends_with(" ====")) {
        // The markers may overlap ("==== ===="): then nothing lies between them.
        const std::string_view inner = t.size() > 10 ? trim(t.substr(5, t.size() - 10)) : std::string_view{};
        // A header with nothing between its markers gives no record, so a caller that keeps
        // unmatched lines passes it on.
        if (inner.empty()) return std::nullopt;
        return closed_header_record(inner);
    }
    // Only the opening marker is removed, so content behind a later "====" stays in the record
    // when both sides are depot paths.
    return open_header_record(trim(t.substr(5)));
}

// The order settles the combined actions: "move/delete" gives 'D' and "move/add" gives 'A', which
// leaves 'R' for a move that mentions neither. Everything else, an empty rest included, gives 'M'.
char p4_action_letter(std::string_view line) noexcept {
    const std::string_view action = after_depot_path(line);
    if (contains_ignore_ascii_case(action, "delete")) return 'D';
    if (contains_ignore_ascii_case(action, "add")) return 'A';
    if (contains_ignore_ascii_case(action, "move")) return 'R';
    return 'M';
}

std::string format_p4_opened_entry(std::string_view text) {
    // The blank in front of each action is part of the match, so a path that merely ends in such
    // letters, like "//depot/credit", is not taken for an edit.
    static constexpr std::array<std::pair<std::string_view, char>, 7> kActions = {{{" move/rename", 'R'},
                                                                                   {" move", 'R'},
                                                                                   {" rename", 'R'},
                                                                                   {" edit", 'M'},
                                                                                   {" add", 'A'},
                                                                                   {" delete", 'D'},
                                                                                   {" integrate", 'I'}}};
    for (const auto& [action, letter] : kActions) {
        if (!text.ends_with(action)) continue;
        std::string out(1, letter);
        out += ':';
        // For "//a.c#3 - edit" the action is removed first, leaving "//a.c#3 -"; the cut at "#"
        // then takes the revision and the dash together.
        out += trim(cut_at_hash(text.substr(0, text.size() - action.size())));
        return out;
    }
    return std::string(trim(cut_at_hash(text)));
}

std::optional<P4LineSplit> split_p4_line(std::string_view line, std::string_view separator) noexcept {
    const std::size_t at = line.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    // The front part is left untrimmed, so callers that need a bare path trim it or pass it to
    // p4_depot_part.
    return P4LineSplit{line.substr(0, at), trim(line.substr(at + separator.size()))};
}

std::optional<std::pair<std::string_view, std::string_view>> split_at_white_space(std::string_view text) noexcept {
    // Steps by whole characters, since a white-space character can be longer than one byte.
    for (std::size_t i = 0; i < text.size(); i += char_length_at(text, i)) {
        if (const std::size_t length = white_space_length_at(text, i)) {
            // Only one white-space character is skipped. With several in a row the rest stay at
            // the front of the second part, and the fstat walk trims them off the value.
            return std::pair{text.substr(0, i), text.substr(i + length)};
        }
    }
    return std::nullopt;
}

// Returns a view into its argument and is passed as the path_of of action_records, so its
// signature has to keep fitting that call.
std::string_view p4_depot_part(std::string_view before) noexcept { return trim(cut_at_hash(before)); }

}  // namespace brevora

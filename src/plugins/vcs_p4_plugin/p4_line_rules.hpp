#pragma once
// The line rules that the Perforce compactors share: the echoed command line, the summary lines
// they drop, a diff header as a "DIFF" record, an action letter, the parts of a line around a
// separator, and the joining of the lines they emit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// The horizontal ellipsis "…" (U+2026) that some p4 versions print for "..." before a tagged
// field or a file of a listing.
inline constexpr std::string_view kP4Ellipsis = "\xE2\x80\xA6";

// An echoed p4 command: a trimmed line beginning with "p4 ".
inline bool is_p4_command_line(std::string_view t) noexcept { return t.starts_with("p4 "); }

// A summary line that the compactors drop, judged on the line in any case: "Change 12
// created." and "Change 12 submitted.", a shelve change created, an unshelved change,
// exactly "sync completed.", a line beginning "Affected files", "Differences", "Shelved files"
// or "Updated files", one ending "files restored.", "files updated.", "files would be
// updated.", "files reverted." or "files resolved", and a line about the default change that
// begins neither with "...", "…" nor "//" (those are its files). A line that mentions a
// "conflict remaining" is never one: it reports work left to do.
bool is_p4_change_state_line(std::string_view line) noexcept;

// The heading of a file section of a change description, in any case: "Affected files …",
// "Differences …", "Shelved files …", "Updated files …".
bool is_p4_file_section_heading(std::string_view line) noexcept;

// What most compactors drop before their own rules: command lines and summary lines.
inline bool is_p4_noise_line(std::string_view t) noexcept {
    return is_p4_command_line(t) || is_p4_change_state_line(t);
}

// The record of a diff header: "==== //a.c#3 - /ws/a.c ====" and "==== //a.c#3 (text) ===="
// give "DIFF://a.c"; an unclosed "==== //a.c#1 (text) - //b.c#2 (text) ==== content" gives
// "DIFF2://a.c#1 (text) - //b.c#2 (text) ==== content", and "DIFF2:{left}" when only the left
// side is a depot path. None for any other line, and for a header that names no depot path.
std::optional<std::string> format_p4_diff_line(std::string_view line);

// The action letter of a file line, from what follows its depot path (from the first white space
// after the path's "#", or without a "#" after the "//"; the whole line when it has no "//"),
// in any case: "D" when it mentions "delete", else "A" for "add", "R" for "move", else "M".
// A path such as "//depot/address/a.c#3 - edit" so gives "M".
char p4_action_letter(std::string_view line) noexcept;

// An opened-file entry that ends in its action after a blank ("move/rename", "move" and
// "rename" give "R", "edit" "M", "add" "A", "delete" "D", "integrate" "I", case-sensitive): the
// letter, ":" and the text before the action cut at its first "#", trimmed ("//a.c#3 - edit"
// gives "M://a.c"). Without such an ending, the text cut at its first "#", trimmed.
std::string format_p4_opened_entry(std::string_view text);

// The text up to the first "#" (all of it without one).
inline std::string_view cut_at_hash(std::string_view text) noexcept { return text.substr(0, text.find('#')); }

// A line around the first occurrence of a separator.
struct P4LineSplit {
    std::string_view before;  // the text in front of the separator, untrimmed
    std::string_view rest;    // the text behind it, trimmed
};
std::optional<P4LineSplit> split_p4_line(std::string_view line, std::string_view separator) noexcept;

// The text before its first white-space character, and the text after that character; none when
// the text holds no white space.
std::optional<std::pair<std::string_view, std::string_view>> split_at_white_space(std::string_view text) noexcept;

// The depot part of the text in front of a separator: cut at its first "#", trimmed.
std::string_view p4_depot_part(std::string_view before) noexcept;

// Emitted lines joined by "\n" as they come, without a final line end. An emitted empty line
// counts as a line.
class P4OutputLines {
public:
    // The text to append the next line to.
    std::string& next() {
        if (count_++ != 0) text_ += '\n';
        return text_;
    }
    void add(std::string_view line) { next() += line; }
    bool empty() const noexcept { return count_ == 0; }
    std::string take() && { return std::move(text_); }
    // The joined lines, or `fallback` when none was emitted.
    std::string take_or(std::string_view fallback) && {
        return count_ == 0 ? std::string(fallback) : std::move(text_);
    }

private:
    std::string text_;
    std::size_t count_ = 0;
};

// Calls `visit` with every line of the text (cut at "\n"), trimmed, that is not blank.
template <class Visit>
void for_each_p4_line(std::string_view text, Visit visit) {
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (!t.empty()) visit(t);
    }
}

}  // namespace brevora

/*
 * Turns p4 output about files and changes into short records, one output line for each input line
 * that is kept. A compactor walks the trimmed, non-blank lines, drops noise, writes a record where
 * a line fits its pattern and otherwise passes the line on, so failures stay readable. Two shared
 * walks do most of this: action_records for lines that name one path and an action,
 * two_path_records for lines that name two paths. The generic, submit and opened compactors have
 * walks of their own because their lines need other tests or another order. The string views point
 * into the input and are copied into the output during the visit.
 */
#include "plugins/vcs_p4_plugin/p4_file_actions.hpp"

#include <array>
#include <optional>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// A row of an action table. Rows are tried from the top and the first match wins.
struct ActionLetter {
    std::string_view action;
    // Never 0 in a table, because 0 is how the lookups report that no row matched.
    char letter;
};

// Appends "{letter}:{path}" as the next line.
void add_record(P4OutputLines& out, char letter, std::string_view path) {
    // next() has already written the line break, so the pieces are appended straight to the shared
    // text and no other line may be started in between.
    std::string& line = out.next();
    line += letter;
    line += ':';
    line += path;
}

// The letter of a sync line's action (the lower-cased rest after " - "), or 0.
char sync_letter(std::string_view t, std::string_view rest) noexcept {
    // These words count on any line, but only as whole words: "updated" and "updated /ws/a.c" give
    // 'M', "updatedx" does not match here.
    static constexpr std::array<ActionLetter, 3> kDone = {{{"updated", 'M'}, {"added", 'A'}, {"deleted", 'D'}}};
    for (const auto& [word, letter] : kDone) {
        // The size test comes first so that the index behind the word is read only when a
        // character is there.
        if (starts_with_ignore_ascii_case(rest, word) &&
            (rest.size() == word.size() || rest[word.size()] == ' ')) {
            return letter;
        }
    }
    // The looser prefix test below is kept for depot paths; prose such as "client - updating soon"
    // has to stay as it is.
    if (!t.starts_with("//")) return 0;
    static constexpr std::array<ActionLetter, 6> kDoing = {
        {{"updating", 'M'}, {"updated", 'M'}, {"adding", 'A'}, {"added", 'A'}, {"deleting", 'D'}, {"deleted", 'D'}}};
    for (const auto& [word, letter] : kDoing) {
        if (starts_with_ignore_ascii_case(rest, word)) return letter;
    }
    return 0;
}

// The change that "Change {words}" names as submitted: its first word, or M of "12 renamed
// change M and submitted." (the server gave the change a new number).
std::string_view submitted_change(std::string_view words) noexcept {
    // The views start out empty, so without any word the result is an empty view. For "12
    // submitted." only two slots are filled and the first, "12", is returned.
    std::array<std::string_view, 4> first;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(words)) {
        first[count++] = word;
        // Stops before a fifth word could be written past the array. "12 renamed change 13 and
        // submitted." fills it with "12", "renamed", "change", "13", and the last one is the
        // answer.
        if (count == first.size()) break;
    }
    if (count == first.size() && first[1] == "renamed" && eq_ignore_ascii_case(first[2], "change")) return first[3];
    return first[0];
}

// The letter of an action that is the whole rest of a line, in any case, or 0.
template <std::size_t N>
char whole_action_letter(std::string_view rest, const std::array<ActionLetter, N>& actions) noexcept {
    for (const auto& [action, letter] : actions) {
        if (eq_ignore_ascii_case(rest, action)) return letter;
    }
    return 0;
}

// The walk of the compactors that rewrite "{path} - {action}" lines: command and summary lines
// dropped, a line whose action has a letter (`letter_of(line, rest after " - ")`, 0 for none)
// written "{letter}:{path_of(text before " - ")}", any other line kept.
template <class LetterOf, class PathOf>
P4OutputLines action_records(std::string_view text, LetterOf letter_of, PathOf path_of) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        if (is_p4_noise_line(t)) return;
        // The split is at the first " - " and its rest comes back trimmed, so the letter lookups
        // can compare it without trimming.
        const std::optional<P4LineSplit> split = split_p4_line(t, " - ");
        const char letter = split ? letter_of(t, split->rest) : 0;
        if (letter == 0) {
            out.add(t);
        } else {
            // The caller's path_of decides about the revision: p4_depot_part cuts "#3" off, while
            // the edit compactor only trims.
            add_record(out, letter, path_of(split->before));
        }
    });
    return out;
}

using PathPair = std::pair<std::string_view, std::string_view>;

// The walk of the copy and move compactors: command and summary lines dropped, a line from which
// `paths_of` reads two paths written "{tag}{first}{joint}{second}", any other line kept.
template <class PathsOf>
P4OutputLines two_path_records(std::string_view text, std::string_view tag, std::string_view joint, PathsOf paths_of) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        if (is_p4_noise_line(t)) return;
        // Either both paths are read or the line is left alone; a half-read pair never reaches the
        // output.
        const std::optional<PathPair> paths = paths_of(t);
        if (!paths) {
            out.add(t);
            return;
        }
        std::string& line = out.next();
        line += tag;
        line += paths->first;
        line += joint;
        line += paths->second;
    });
    return out;
}

// The opened entry's text after its list marker ("... ", "...", "…") and the blanks behind it.
std::string_view without_list_marker(std::string_view t) noexcept {
    // At most one marker is removed. The blanks behind it go too, so "... //a.c" and "...//a.c"
    // both give "//a.c".
    for (const std::string_view marker : {std::string_view("... "), std::string_view("..."), kP4Ellipsis}) {
        if (t.starts_with(marker)) return trim_start(t.substr(marker.size()));
    }
    return t;
}

void add_opened_entry(P4OutputLines& out, std::string_view entry) {
    if (entry.size() < 2 || !entry.starts_with("//")) {
        out.add(entry);
    } else if (const std::optional<P4LineSplit> in_default = split_p4_line(entry, " default change")) {
        out.add(format_p4_opened_entry(trim(in_default->before)));
    } else if (const std::optional<P4LineSplit> dated = split_p4_line(entry, " on ")) {
        // The text before " on " can still hold the action, as in "//a.c#3 - edit on". Cutting at
        // "#" removes revision and action together, which is why the letter is read from the whole
        // entry.
        add_record(out, p4_action_letter(entry), p4_depot_part(dated->before));
    } else if (const std::optional<P4LineSplit> action = split_p4_line(entry, " - ")) {
        add_record(out, p4_action_letter(entry), trim(action->before));
    } else {
        out.add(format_p4_opened_entry(entry));
    }
}

}  // namespace

std::string compact_p4_generic_lines(std::string_view text) {
    P4OutputLines out;
    // Once set, later command lines skip this branch and run through the same tests as other
    // lines.
    bool command_kept = false;
    bool in_hunk = false;  // after an "@@" line, up to the next "==== " header
    for_each_p4_line(text, [&](std::string_view t) {
        if (!command_kept && is_p4_command_line(t)) {
            command_kept = true;
            out.add(t);
            return;
        }
        if (is_p4_change_state_line(t)) return;
        // Has to come before the record is tried, since a recognised header returns at once and
        // would leave the hunk state set for the next file.
        if (t.starts_with("==== ")) in_hunk = false;
        if (std::optional<std::string> record = format_p4_diff_line(t)) {
            out.add(*record);
            return;
        }
        if (t.starts_with("@@")) in_hunk = true;
        if (t.size() >= 4) {
            // Inside a hunk a removed line whose text begins "-- " also reads "--- ", so these
            // lines are dropped only outside hunks, where they are file headers.
            if (!in_hunk && (t.starts_with("--- ") || t.starts_with("+++ "))) return;
            if (t.starts_with("... ")) t.remove_prefix(4);
        }
        out.add(t);
    });
    return std::move(out).take();
}

std::string compact_p4_copy_cmd(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_copy_cmd", DiagLevel::Trace};
    constexpr std::string_view kArrow = " -> ";
    const auto paths_of = [kArrow](std::string_view t) -> std::optional<PathPair> {
        const std::size_t arrow = t.find(kArrow);
        // The test for a missing arrow must come before the second search, whose start would
        // otherwise be computed from npos. A second arrow means three paths, and the line is kept
        // whole.
        if (!t.starts_with("//") || arrow == std::string_view::npos ||
            t.find(kArrow, arrow + kArrow.size()) != std::string_view::npos) {
            return std::nullopt;
        }
        return PathPair{trim(cut_at_hash(t.substr(0, arrow))), trim(cut_at_hash(t.substr(arrow + kArrow.size())))};
    };
    return two_path_records(text, "C:", kArrow, paths_of).take_or(text);
}

std::string compact_p4_edit_lines(std::string_view text) {
    // Compared with the whole rest of the line, so "currently opened for edit" matches no row and
    // the line is kept.
    static constexpr std::array<ActionLetter, 3> kActions = {
        {{"added for add", 'A'}, {"deleted for delete", 'D'}, {"opened for edit", 'M'}}};
    const auto letter_of = [](std::string_view, std::string_view rest) { return whole_action_letter(rest, kActions); };
    const auto plain_part = [](std::string_view before) { return trim(before); };  // the revision kept
    return action_records(text, letter_of, plain_part).take_or(text);
}

std::string compact_p4_submit_lines(std::string_view text) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        // Only command lines are dropped at this point. is_p4_noise_line would also discard
        // "Change 12 submitted." before it could become "SUB:12".
        if (is_p4_command_line(t)) return;
        // 18 is the 7 characters of "change " plus the 11 of " submitted.", so the two parts
        // cannot share a blank and the subtraction below cannot wrap.
        if (starts_with_ignore_ascii_case(t, "change ") && t.size() >= 18 &&
            eq_ignore_ascii_case(t.substr(t.size() - 11), " submitted.")) {
            std::string& line = out.next();
            line += "SUB:";
            line += submitted_change(t.substr(7));
            return;
        }
        if (!is_p4_change_state_line(t)) out.add(t);
    });
    return std::move(out).take();
}

std::string compact_p4_move_cmd(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_move_cmd", DiagLevel::Trace};
    constexpr std::string_view kMovedFrom = "moved from ";
    const auto paths_of = [kMovedFrom](std::string_view t) -> std::optional<PathPair> {
        const std::optional<P4LineSplit> split = split_p4_line(t, " - ");
        if (!split || !split->rest.starts_with(kMovedFrom)) return std::nullopt;
        // Only the new path loses its revision; the old one is trimmed and keeps it if it has one.
        return PathPair{p4_depot_part(split->before), trim(split->rest.substr(kMovedFrom.size()))};
    };
    return prepend_command_line(text, two_path_records(text, "R:", " <- ", paths_of).take_or(text));
}

std::string compact_p4_sync(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_sync", DiagLevel::Trace};
    // Uses take() and not take_or(): a sync that printed only summary lines has an empty body, not
    // a copy of the input.
    return prepend_command_line(text, action_records(text, sync_letter, p4_depot_part).take());
}

std::string compact_p4_files(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_files", DiagLevel::Trace};
    // The whole rest is compared, so "move/delete" finds its own row and "edit change 12 (text)"
    // finds none and is kept.
    static constexpr std::array<ActionLetter, 7> kActions = {{{"add", 'A'},
                                                              {"edit", 'M'},
                                                              {"delete", 'D'},
                                                              {"branch", 'B'},
                                                              {"move/add", 'A'},
                                                              {"integrate", 'I'},
                                                              {"move/delete", 'D'}}};
    const auto letter_of = [](std::string_view, std::string_view rest) { return whole_action_letter(rest, kActions); };
    return prepend_command_line(text, action_records(text, letter_of, p4_depot_part).take_or(text));
}

std::string compact_p4_opened(std::string_view text) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        // The noise test needs the line with its marker still on, because a line that mentions the
        // default change is spared when it begins with "..." or "…".
        if (!is_p4_noise_line(t)) add_opened_entry(out, without_list_marker(t));
    });
    return prepend_command_line(text, std::move(out).take_or(text));
}

}  // namespace brevora

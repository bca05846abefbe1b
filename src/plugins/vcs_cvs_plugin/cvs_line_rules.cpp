/*
 * Shortens CVS output line by line. compact_cvs_subcommand_output picks a rule from the echoed
 * command, and each rule is a chain of tests in which the first match decides, so the order of the
 * branches is part of the behaviour. Branches with an empty body drop their line. Most rules look
 * at one line at a time through walk_vcs_lines; the commit and diff rules carry state from line to
 * line and therefore run their own loops. Nothing outlives a call.
 */
#include "plugins/vcs_cvs_plugin/cvs_line_rules.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_diff_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

// Matches messages of cvs itself as well as typed commands: "cvs update: Updating src" begins the
// same way. Rules that drop later command lines thus drop such messages too, unless they report a
// failure.
bool is_command_line(std::string_view t) noexcept { return t.starts_with("cvs "); }

// A ruling of at least 8 `c` characters.
bool is_ruling(std::string_view t, char c) noexcept {
    // The size test also rejects an empty line, for which all_of would be true. The seven "=" of a
    // conflict marker stay below the limit and are not taken for a ruling.
    return t.size() >= 8 && std::all_of(t.begin(), t.end(), [c](char x) { return x == c; });
}

bool ends_with_ignoring_case(std::string_view t, std::string_view suffix) noexcept {
    // The size test comes first because the subtraction would wrap for a line shorter than the
    // suffix.
    return t.size() >= suffix.size() && eq_ignore_ascii_case(t.substr(t.size() - suffix.size()), suffix);
}

template <std::size_t N>
bool starts_with_any_ignoring_case(std::string_view t, const std::array<std::string_view, N>& prefixes) noexcept {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [t](std::string_view p) { return starts_with_ignore_ascii_case(t, p); });
}

// Keeps the status-letter form of the line; false when it has none.
bool keep_status_letter(std::string_view t, VcsOutputLines& out) {
    // Tests and writes in one step. The rules call it inside their conditions, so a true result
    // means that the line is already in the output and must not be kept again.
    const std::optional<std::string> form = compact_cvs_status_letter_line(t);
    if (form) out.keep(*form);
    return form.has_value();
}

std::string abbreviate_status_fields(std::string_view t) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAbbreviations = {{
        {"Working revision:", "WR:"},
        {"Repository revision:", "RR:"},
        {"Sticky Tag:", "Tag:"},
        {"Sticky Date:", "Date:"},
        {"Sticky Options:", "Opts:"},
        {"Locally Modified", "M"},
        {"Up-to-date", "OK"},
        {"Needs Patch", "NP"},
    }};
    // Collapsing comes first so that a long form written with tabs or several blanks still matches
    // the table.
    std::string line = collapse_cvs_line_spaces(t);
    for (const auto& [long_form, short_form] : kAbbreviations) {
        // Replaces each occurrence, wherever it stands: "File: a.c    Status: Locally Modified"
        // ends as "File: a.c Status: M". No short form contains a long form, so one replacement
        // never triggers another.
        if (contains(line, long_form)) line = replace_all_literal(line, long_form, short_form);
    }
    return line;
}

bool is_log_revision_line(std::string_view t) noexcept {
    static constexpr std::array<std::string_view, 8> kPrefixes = {
        "RCS file:", "commit ", "revision ", "date:", "author:", "state:", "lines:", "branches:"};
    return starts_with_any(t, kPrefixes);
}

// The commit rule's pending file and revision.
struct PendingCommit {
    // Both members are views of the text being read, which must outlive them.
    std::optional<std::string_view> file;
    std::optional<std::string_view> revision;

    // "CM:{file}@{revision or ?}" and, when given, " {line}"; clears both.
    void flush(VcsOutputLines& out, std::string_view line = {}) {
        out.keep_format("CM:{}@{}{}{}", *file, revision.value_or("?"), line.empty() ? "" : " ", line);
        file.reset();
        revision.reset();
    }
};

}  // namespace

std::string compact_cvs_subcommand_output(std::string_view text) {
    if (text.size() < 30) return std::string(text);
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "cvs");
    if (subcommand) {
        // Borrows from subcommand, which lives until the function returns.
        const std::string_view s = *subcommand;
        if (s == "update" || s == "checkout") return compact_cvs_update_lines(text);
        if (s == "status" || s == "edit") return compact_cvs_status_lines(text);
        if (s == "tag") return compact_cvs_tag_lines(text);
        if (s == "log") return compact_cvs_log_lines(text);
        if (s == "commit") return compact_cvs_commit_lines(text);
        if (s == "unedit") return compact_cvs_unedit_lines(text);
    }
    // Reached without an echoed command and also for sub-commands that have no rule of their own,
    // such as "history" or "annotate".
    return compact_cvs_generic_lines(text);
}

std::string compact_cvs_generic_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_cvs_noise_line(t)) {
            out.keep_if_failure(t);
        } else if (is_ruling(t, '=') || keep_status_letter(t, out) || is_rcs_header_line(t)) {
        } else if (has_vcs_error_word(t)) {
            // Comes after the status-letter and RCS header tests, so a file name that holds an
            // error word does not get its "ST:" line marked.
            out.keep_marked(t);
        } else {
            out.keep(collapse_cvs_line_spaces(t));
        }
    });
}

std::string compact_cvs_update_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t) || is_cvs_noise_line(t)) {
            out.keep_if_failure(t);
        } else if (!keep_status_letter(t, out)) {
            // Kept with its inline blanks as they are, whereas the generic rule collapses them.
            out.keep(t);
        }
    });
}

std::string compact_cvs_status_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t)) {
            out.keep_if_failure(t);
        } else if (is_ruling(t, '=')) {
        } else if (is_cvs_noise_line(t)) {
            out.keep_if_failure(t);
        } else if (keep_status_letter(t, out)) {
        } else if (contains(t, ':')) {
            // The colon test follows the status-letter test, so "M a:b" has already become "ST:M
            // a:b" and is not abbreviated.
            out.keep(abbreviate_status_fields(t));
        } else if (t.starts_with('v') || t.starts_with("HEAD") || t.starts_with("release")) {
            out.keep(collapse_cvs_line_spaces(t));
        } else {
            out.keep(t);
        }
    });
}

std::string compact_cvs_tag_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t) || is_cvs_noise_line(t)) {
            out.keep_if_failure(t);
        } else if (t.starts_with("T ")) {
            // "T" needs its own branch because compact_cvs_status_letter_line does not accept that
            // letter.
            out.keep_format("ST:T {}", trim(t.substr(2)));
        } else if (!keep_status_letter(t, out)) {
            out.keep_if_failure(t);
        }
    });
}

std::string compact_cvs_log_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t)) {
            out.keep_if_failure(t);
        } else if (is_ruling(t, '-')) {
        } else if (is_cvs_noise_line(t)) {
            out.keep_if_failure(t);
        } else if (keep_status_letter(t, out)) {
        } else if (is_log_revision_line(t)) {
            out.keep(collapse_cvs_line_spaces(t));
        } else if (!is_rcs_header_line(t)) {
            // Drops the heading lines of a file's log but not the text below them: "description:"
            // goes, while the description itself stays.
            out.keep(t);
        }
    });
}

std::string compact_cvs_commit_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    PendingCommit pending;
    // Owns its output instead of using walk_vcs_lines, because a file still pending after the last
    // line has to be written to the same output.
    VcsOutputLines out(text.size());
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t)) {
            out.keep_if_failure(t);
        } else if (t.starts_with("Checking in ")) {
            // This branch must stand before the noise test, which also matches "checking in" and
            // would drop the line. The earlier file is written first, or the assignment below
            // would lose it.
            if (pending.file) pending.flush(out);
            // "Checking in a.c;" loses its first 12 bytes and the closing ";", which leaves "a.c".
            pending.file = trim_end_any(trim(t.substr(12)), ";");
        } else if (is_cvs_noise_line(t)) {
            // A noise line such as "done" does not complete the pending file, which goes on
            // waiting for its revision or message.
            out.keep_if_failure(t);
        } else if (t.size() >= 3 && std::all_of(t.begin(), t.end(), [](char c) { return is_ascii_digit(c) || c == '.'; })) {
            // Three characters are the shortest dotted revision, as in "1.5". The number is only
            // stored; the next ordinary line or "Checking in" line, or the end of the text, writes
            // it out.
            pending.revision = t;
        } else if (pending.file) {
            pending.flush(out, t);
        } else {
            out.keep_if_failure(t);
        }
    });
    if (pending.file) pending.flush(out);
    // take is called on an rvalue, so out must not be used after this.
    return std::move(out).take();
}

std::string compact_cvs_unedit_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        constexpr std::string_view kNoEdits = "You have no outstanding edits to ";
        if (command.take(t)) {
            out.keep(t);
        } else if (!is_cvs_noise_line(t)) {
            // Lines that are not noise leave here first, since the "no outstanding edits" message
            // is itself noise and has to be picked out of that group below.
            out.keep(t);
        } else if (t.starts_with(kNoEdits)) {
            out.keep_format("No edits: {}", trim(t.substr(kNoEdits.size())));
        } else {
            out.keep_if_failure(t);
        }
    });
}

std::string compact_cvs_diff_lines(std::string_view text) {
    FirstCommandLine command("cvs ");
    DiffHunkState hunk;
    bool after_index = false;
    VcsOutputLines out(text.size());
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view t = trim(raw);
        // Asked before the other tests and with the raw line, whose first character tells the kind
        // of content. A removed line "-- x" reads "--- x" in the diff and could otherwise be
        // dropped as a file header.
        if (hunk.is_content(raw)) {
            if (!t.empty()) out.keep(t);
            // Content lines skip hunk.after, which sees only the lines outside a hunk.
            continue;
        }
        if (t.empty()) continue;
        if (t.size() < 4 || command.take(t)) {
            out.keep(t);
        } else if (is_command_line(t)) {
            out.keep_if_failure(t);
        } else if (is_ruling(t, '=')) {
        } else if (t.starts_with("Index: ")) {
            out.keep(t);
            after_index = true;
        } else if (t.starts_with("--- ") || t.starts_with("+++ ")) {
            // After "Index: a.c" the line "--- a.c" is dropped and clears the flag, so "+++ a.c"
            // is kept. Lines in between, such as the "=" ruling, leave the flag set. Without an
            // "Index: " line both headers stay.
            if (!after_index) out.keep(t);
            after_index = false;
        } else {
            out.keep(t);
        }
        // Runs for dropped lines too, so the hunk state follows the diff as it was written and not
        // as it was shortened.
        hunk.after(t);
    }
    return std::move(out).take();
}

bool is_cvs_noise_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 5> kPrefixes = {
        "checking in", "cvs tag: tagging", "new directory", "annotations for", "you have no outstanding edits"};
    // "updating " may stand anywhere because cvs puts its own name in front, as in "cvs update:
    // Updating src"; "done" has to be the whole line.
    return contains_ignore_ascii_case(line, "updating ") || eq_ignore_ascii_case(line, "done") ||
           starts_with_any_ignoring_case(line, kPrefixes) || ends_with_ignoring_case(line, "files updated");
}

std::optional<std::string> compact_cvs_status_letter_line(std::string_view line) {
    // The size test guards the two index reads. The blank in second place keeps words apart from
    // status letters: "RCS file:" begins with "R" but is not a status line.
    if (line.size() < 2 || !contains(std::string_view("?ACMPRU"), line[0]) || line[1] != ' ') return std::nullopt;
    const std::string_view rest = trim(line.substr(2));
    if (rest.empty()) return std::nullopt;
    return fmt::format("ST:{} {}", line[0], rest);
}

bool is_rcs_header_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 9> kPrefixes = {
        "head:",           "branch:",     "locks:",         "access list:", "symbolic names:",
        "keyword substitution:", "total revisions:", "description:", "working file:"};
    // The colon in "branch:" matters: "branches:" does not match here, so the log rule can keep it
    // as a revision line.
    return line.size() >= 5 && starts_with_any_ignoring_case(line, kPrefixes);
}

std::string collapse_cvs_line_spaces(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const char blank_or_c = c == '\t' ? ' ' : c;
        // out.back() is read only when out is not empty, so one leading blank can get in; the
        // final trim removes it.
        if (blank_or_c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += blank_or_c;
    }
    return std::string(trim(out));
}

}  // namespace brevora

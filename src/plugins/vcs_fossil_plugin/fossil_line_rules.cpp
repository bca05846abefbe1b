/*
 * Picks a line rule by the sub-command of the echoed fossil command and rewrites the text line by
 * line. The rules share one shape: a walk hands over trimmed lines, and a chain of conditions
 * keeps, rewrites or drops them, the first branch that fits deciding. The keep_ helpers both test
 * and write: true means the line is already in the output, so their place in a condition matters.
 * State that must last across lines, such as whether the command line was seen, lives in the
 * calling rule and is captured by reference.
 */
#include "plugins/vcs_fossil_plugin/fossil_line_rules.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

template <std::size_t N>
bool starts_with_any_ignoring_case(std::string_view t, const std::array<std::string_view, N>& prefixes) noexcept {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [t](std::string_view p) { return starts_with_ignore_ascii_case(t, p); });
}

// Keeps the status-word form of the line; false when it has none.
bool keep_status_word(std::string_view t, VcsOutputLines& out) {
    const std::optional<std::string> line = compact_fossil_status_word_line(t);
    if (line) out.keep(*line);
    return line.has_value();
}

// "[hash] date time [user] comment": false when the rest after "]" has no blank.
bool keep_bracket_form(std::string_view t, VcsOutputLines& out) {
    // For "[4f1c09] 2024-01-15 10:20:30 [ann] Fix it" the hash is "4f1c09", the first two pieces
    // are date and time, and the result is "@4f1c09 2024-01-15 10:20:30 OW:@ann Fix it".
    const std::size_t close = t.find(']');
    if (!t.starts_with('[') || close == std::string_view::npos) return false;
    const std::string_view hash = t.substr(1, close - 1);
    const std::string_view rest = trim(t.substr(close + 1));
    const SplitPieces<3> pieces = split_at_most<3>(rest, ' ');
    if (pieces.size() < 2) return false;
    std::string line = fmt::format("@{} {} {}", hash, pieces[0], pieces[1]);
    const std::size_t user_open = rest.find('[');
    // A missing "[" carries npos over to user_close, so the one test below covers both brackets;
    // starting after "[" keeps a "]" that stands ahead of it from being matched.
    const std::size_t user_close = user_open == std::string_view::npos ? user_open : rest.find(']', user_open + 1);
    if (user_close != std::string_view::npos) {
        const std::string_view user = rest.substr(user_open + 1, user_close - user_open - 1);
        const std::string_view after = rest.substr(user_close + 1);
        const std::string_view comment = after.starts_with(' ') ? trim(after) : std::string_view();
        if (!user.empty()) (line += " OW:@") += user;
        if (!comment.empty()) (line += ' ') += comment;
    }
    out.keep(line);
    return true;
}

// "2024-01-15 ann 4f1c09 Fix the parser": false without four words and a date first.
bool keep_word_form(std::string_view t, VcsOutputLines& out) {
    WhitespaceWords::iterator word = whitespace_words(t).begin();
    const WhitespaceWords::iterator end = whitespace_words(t).end();
    std::array<std::string_view, 3> first;
    for (std::string_view& slot : first) {
        if (word == end) return false;
        slot = *word;
        ++word;
    }
    // The length test comes first, so index 4 is within the word.
    if (word == end || first[0].size() != 10 || first[0][4] != '-') return false;
    std::string comment(*word);
    for (++word; word != end; ++word) (comment += ' ') += *word;
    // The input order is date, user, hash; the output puts the hash first as the bracket form
    // does: "@4f1c09 2024-01-15 OW:@ann Fix the parser".
    out.keep_format("@{} {} OW:@{} {}", first[2], first[0], first[1], comment);
    return true;
}

// The rule of a command's own output: its command lines kept, noise dropped, the rest kept.
std::string command_output(std::string_view text, std::string_view command) {
    return walk_vcs_lines(text, [command](std::string_view t, VcsOutputLines& out) {
        if (t.starts_with(command) || !is_fossil_noise_line(t)) out.keep(t);
    });
}

}  // namespace

std::string compact_fossil_subcommand_output(std::string_view text) {
    // A text of 49 bytes comes back untouched, command line included, before any sub-command
    // lookup.
    if (text.size() < 50) return std::string(text);
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "fossil");
    if (subcommand) {
        // A view into the optional's string, valid as long as subcommand is in scope.
        const std::string_view s = *subcommand;
        if (s == "log" || s == "timeline") return compact_fossil_timeline_output(text);
        if (s == "status" || s == "changes") return compact_fossil_status_output(text);
        if (s == "undo") return compact_fossil_undo_output(text);
        if (s == "sync") return compact_fossil_sync_output(text);
        if (s == "stash") return compact_fossil_stash_output(text);
        if (s == "merge") return compact_fossil_merge_output(text);
    }
    // Both a text without a sub-command and one with an unlisted one, such as "diff", end here.
    return compact_fossil_generic_output(text);
}

std::string compact_fossil_generic_output(std::string_view text) {
    FirstCommandLine command("fossil ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_fossil_noise_line(t) || is_fossil_header_line(t)) {
        } else if (has_vcs_error_word(t)) {
            // Tested after noise and headers, so a "comment:" line that speaks of a failure is
            // dropped, not marked; tested before the status words, so a status line with an error
            // word keeps its full text behind "!".
            out.keep_marked(t);
        } else if (!keep_status_word(t, out)) {
            out.keep(t);
        }
    });
}

std::string compact_fossil_timeline_output(std::string_view text) {
    bool header_kept = false;
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (!header_kept && (t.starts_with("fossil timeline") || t.starts_with("fossil log"))) {
            // Once this is set, a second "fossil log" line fails this branch and falls into the
            // next, which drops it.
            header_kept = true;
            out.keep(t);
        } else if (t.starts_with("fossil ") || starts_with_ignore_ascii_case(t, "user:")) {
        } else if (!keep_bracket_form(t, out) && !keep_word_form(t, out)) {
            // Reached when both forms have returned false and so have written nothing.
            out.keep(t);
        }
    });
}

std::string compact_fossil_status_output(std::string_view text) {
    bool header_kept = false;
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (!header_kept && (t.starts_with("fossil status") || t.starts_with("fossil changes"))) {
            header_kept = true;
            out.keep(t);
        } else if (t.starts_with("fossil ") || is_fossil_header_line(t) || keep_status_word(t, out)) {
        } else if (t.size() > 1 && contains(std::string_view("ADMR"), t[0]) && white_space_length_at(t, 1) > 0) {
            // For "M a.c" the byte after the letter is white space, giving "M:a.c"; "MISSING a.c"
            // has "I" there and falls to the last branch. The size test guards the look at index
            // 1.
            out.keep_format("{}:{}", t[0], trim(t.substr(1)));
        } else {
            out.keep(t);
        }
    });
}

std::string compact_fossil_undo_output(std::string_view text) {
    return walk_vcs_lines(text, [](std::string_view t, VcsOutputLines& out) {
        constexpr std::string_view kVersion = "version ";
        if (t.starts_with("fossil undo")) {
            out.keep(t);
        } else if (const std::size_t at = t.find(kVersion); at != std::string_view::npos) {
            // The word may stand anywhere: "undo to version 4f1c09" gives "REVERT:@4f1c09". The
            // command line is tested earlier so that one holding "version " stays whole.
            out.keep_format("REVERT:@{}", trim(t.substr(at + kVersion.size())));
        } else {
            out.keep_if_failure(t);
        }
    });
}

std::string compact_fossil_sync_output(std::string_view text) {
    return walk_vcs_lines(text, [](std::string_view t, VcsOutputLines& out) {
        if (t.starts_with("fossil sync")) {
            out.keep(t);
        } else if (t.starts_with("Pull:") || t.starts_with("Push:")) {
            out.keep(t);
        } else {
            out.keep_if_failure(t);
        }
    });
}

std::string compact_fossil_merge_output(std::string_view text) { return command_output(text, "fossil merge"); }

std::string compact_fossil_stash_output(std::string_view text) { return command_output(text, "fossil stash"); }

bool is_fossil_noise_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 4> kPrefixes = {"undo successful", "sync with", "pulling from",
                                                                  "stash changes:"};
    // The last test is on the whole line: "done." is noise, "done. 3 files" is not.
    return starts_with_any_ignoring_case(line, kPrefixes) || eq_ignore_ascii_case(line, "done.");
}

bool is_fossil_header_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 5> kPrefixes = {"repository:", "local-root:", "checkout:", "tags:",
                                                                  "comment:"};
    return starts_with_any_ignoring_case(line, kPrefixes);
}

std::optional<std::string> compact_fossil_status_word_line(std::string_view line) {
    static constexpr std::array<std::pair<std::string_view, char>, 6> kWords = {{
        {"EDITED ", 'M'}, {"MODIFIED ", 'M'}, {"ADDED ", 'A'}, {"DELETED ", 'D'}, {"RENAMED ", 'R'}, {"CONFLICT ", '!'},
    }};
    for (const auto& [word, code] : kWords) {
        // For "EDITED     src/a.c" seven bytes are cut and the remaining padding is trimmed,
        // giving "ST:M src/a.c". The blank that ends the word in the table keeps "EDITEDX" out.
        if (line.starts_with(word)) return fmt::format("ST:{} {}", code, trim(line.substr(word.size())));
    }
    return std::nullopt;
}

}  // namespace brevora

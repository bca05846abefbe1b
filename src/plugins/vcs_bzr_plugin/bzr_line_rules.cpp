/*
 * Picks a rule by the echoed sub-command and rewrites the output line by line. Each rule here
 * walks the text with a callback that gets one line and the collector of kept lines; the log rule
 * is called from elsewhere. The order of the tests in a callback decides what happens to a line
 * that fits several. The keep_ helpers that return bool write the line and return true, or write
 * nothing and return false, so an empty branch after one means that the line is dealt with.
 */
#include "plugins/vcs_bzr_plugin/bzr_line_rules.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "core/utils/unicode.hpp"
#include "plugins/vcs_bzr_plugin/bzr_log_output.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

// Keeps the status-change form of the line; false when it has none.
bool keep_status_change(std::string_view t, VcsOutputLines& out) {
    const std::optional<std::string> change = compact_bzr_status_change_line(t);
    if (change) out.keep(*change);
    return change.has_value();
}

// "+N  new.c" as "ST:A new.c": a letter of "+A?DMR", a blank or capital letter after it, and a
// rest after the run of blanks and capital letters.
bool keep_short_status_code(std::string_view t, VcsOutputLines& out) {
    // Three bytes are the least that can hold a letter, a separator and a name. For "M  b.c" the
    // scan stops at index 3 and gives "ST:M b.c"; "Merging" fails the next test, as its second
    // letter is lower case.
    if (t.size() < 3 || std::string_view("+A?DMR").find(t[0]) == std::string_view::npos) return false;
    if (t[1] != ' ' && !is_ascii_upper(t[1])) return false;
    std::size_t end = 1;
    while (end < t.size() && (t[end] == ' ' || is_ascii_upper(t[end]))) ++end;
    const std::string_view rest = trim(t.substr(end));
    if (rest.empty()) return false;
    out.keep_format("ST:{} {}", t[0] == '+' ? 'A' : t[0], rest);
    return true;
}

// The rule of a command's own output: its command lines kept (every one, or the first only),
// progress lines dropped, each other line kept as `other_line` writes it.
template <class OtherLine>
std::string command_output(std::string_view text, std::string_view command, bool every_command_line,
                           OtherLine&& other_line) {
    // Lives outside the callback because it has to last from one line to the next.
    bool seen = false;
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        // The command test must come before the progress test. A line such as "bzr commit -m
        // 'resolved conflicts'" holds a progress phrase and would be dropped otherwise. With
        // every_command_line false, a later command line falls through to the other tests, and a
        // second "bzr push" is dropped there as progress.
        if (t.starts_with(command) && (every_command_line || !seen)) {
            seen = true;
            out.keep(t);
        } else if (!is_bzr_progress_line(t)) {
            other_line(t, out);
        }
    });
}

void keep_line(std::string_view t, VcsOutputLines& out) { out.keep(t); }

}  // namespace

std::string compact_bzr_subcommand_output(std::string_view text) {
    // The bytes are counted before any trimming, and a short text also keeps its blank and
    // progress lines.
    if (text.size() < 30) return std::string(text);
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "bzr");
    if (subcommand) {
        // A view into the optional's string, valid as long as subcommand is in scope.
        const std::string_view s = *subcommand;
        if (s == "log") return compact_bzr_log_output(text);
        if (s == "push") return compact_bzr_push_output(text);
        if (s == "pull") return compact_bzr_pull_output(text);
        if (s == "merge") return compact_bzr_merge_output(text);
        if (s == "status" || s == "resolve") return compact_bzr_status_output(text);
        if (s == "revert") return compact_bzr_revert_output(text);
        if (s == "commit") return compact_bzr_commit_output(text);
    }
    return compact_bzr_generic_output(text);
}

std::string compact_bzr_generic_output(std::string_view text) {
    // Remembers whether the command line was met, so each call needs a fresh one. A later "bzr "
    // line is tested like any other: "bzr push" is dropped as progress, "bzr log" is kept.
    FirstCommandLine command("bzr ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_bzr_progress_line(t) || keep_status_change(t, out)) {
        } else if (has_vcs_error_word(t)) {
            // Reached after the status-change test, so a changed file whose name holds an error
            // word is written as "ST:" and not marked as an error.
            out.keep_marked(t);
        } else {
            out.keep(t);
        }
    });
}

std::string compact_bzr_status_output(std::string_view text) {
    FirstCommandLine command("bzr ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        // The tests below stop at the first that holds. Those that drop a line stand before the
        // two that write one, so a dropped line leaves no trace and a kept one is written once.
        if (command.take(t)) {
            out.keep(t);
        } else if (t.starts_with("bzr ") || is_bzr_progress_line(t) || keep_status_change(t, out) ||
                   keep_short_status_code(t, out)) {
        } else {
            out.keep(t);
        }
    });
}

std::string compact_bzr_pull_output(std::string_view text) { return command_output(text, "bzr pull", true, keep_line); }

std::string compact_bzr_push_output(std::string_view text) { return command_output(text, "bzr push", false, keep_line); }

std::string compact_bzr_merge_output(std::string_view text) {
    return command_output(text, "bzr merge", true, keep_line);
}

std::string compact_bzr_commit_output(std::string_view text) {
    return command_output(text, "bzr commit", true, [](std::string_view t, VcsOutputLines& out) {
        // A false return has written nothing, so the line must be kept here. "added b.c" comes out
        // as "ST:A b.c".
        if (!keep_status_change(t, out)) out.keep(t);
    });
}

std::string compact_bzr_revert_output(std::string_view text) {
    return walk_vcs_lines(text, [](std::string_view t, VcsOutputLines& out) {
        if (t.starts_with("bzr revert")) {
            out.keep(t);
        } else if (t.starts_with("reverted")) {
            // 8 is the length of "reverted": "reverted src/a.c" leaves " src/a.c", which is
            // trimmed to give "ST:R src/a.c".
            out.keep_format("ST:R {}", trim(t.substr(8)));
        } else if (!is_bzr_progress_line(t)) {
            out.keep(t);
        }
    });
}

// Case is ignored in the prefix alone; the rest is copied as it stands, so "Modified:  src/A.c"
// gives "ST:M src/A.c". No prefix begins another, since each ends in its own colon or space, so at
// most one entry fits a line.
std::optional<std::string> compact_bzr_status_change_line(std::string_view line) {
    // The size must equal the number of entries: a missing one would be an empty prefix, which
    // fits any line. The same holds for the two arrays of is_bzr_progress_line.
    static constexpr std::array<std::pair<std::string_view, char>, 13> kPrefixes = {{
        {"modified:", 'M'}, {"added:", 'A'},    {"removed:", 'D'},  {"deleted:", 'D'}, {"unknown:", '?'},
        {"renamed:", 'R'},  {"reverted:", 'R'}, {"reverted ", 'R'}, {"modified ", 'M'}, {"added ", 'A'},
        {"removed ", 'D'},  {"deleted ", 'D'},  {"renamed ", 'R'},
    }};
    for (const auto& [prefix, letter] : kPrefixes) {
        if (starts_with_ignore_ascii_case(line, prefix)) {
            return fmt::format("ST:{} {}", letter, trim(line.substr(prefix.size())));
        }
    }
    return std::nullopt;
}

bool is_bzr_progress_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 4> kParts = {"committing to:", "all changes applied",
                                                               "revisions in branch", "resolved conflicts"};
    static constexpr std::array<std::string_view, 7> kPrefixes = {
        "committed revision", "to push to a branch", "bzr push", "pulled ", "branched ", "these commits are missing",
        "you are missing"};
    // The parts count anywhere in the line, the prefixes at its start: "Pulled 3 revisions" is
    // progress, "Not pulled yet" is not.
    return std::any_of(kParts.begin(), kParts.end(), [line](std::string_view p) { return contains_ignore_ascii_case(line, p); }) ||
           std::any_of(kPrefixes.begin(), kPrefixes.end(),
                       [line](std::string_view p) { return starts_with_ignore_ascii_case(line, p); });
}

}  // namespace brevora

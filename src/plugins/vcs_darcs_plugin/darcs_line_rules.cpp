/*
 * Shortens darcs output line by line, with one rule per sub-command and a generic filter for
 * everything else. compact_darcs_subcommand_output picks the rule, and the rule walks the trimmed
 * lines and keeps, rewrites or drops each through a VcsOutputLines. The order of the branches
 * matters, since the first match decides; an empty branch drops the line. The amend and rebase
 * rules also hold back two values and write them as one line after the walk.
 */
#include "plugins/vcs_darcs_plugin/darcs_line_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/vcs_darcs_plugin/darcs_patch_log.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

// The trimmed rest after `prefix` when the line begins with it.
std::optional<std::string_view> rest_after(std::string_view t, std::string_view prefix) noexcept {
    if (!t.starts_with(prefix)) return std::nullopt;
    // A line that is just the prefix gives an empty view, not nullopt, so callers still see it as
    // a match.
    return trim(t.substr(prefix.size()));
}

// Whether the text is made of Unicode letters and digits only (the empty text too).
bool all_alphanumeric(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar c = decode_utf8(text, i);
        // An invalid byte sequence ends the test before its length is used to advance.
        if (!c.valid || !is_alphanumeric(c.value)) return false;
        i += c.length;
    }
    return true;
}

// "Patch: Fix typo": the line holds ": ", and what stands before its first ":" is at most 12
// bytes of letters and digits.
bool is_obliterated_patch_line(std::string_view t) noexcept {
    if (!contains(t, ": ")) return false;
    // The find cannot fail, because ": " was found above. "Patch: Fix typo" gives "Patch", 5
    // bytes, and passes; "Name of patch: x" fails, as its 13 bytes are over the limit and blanks
    // are not alphanumeric.
    const std::string_view name = t.substr(0, t.find(':'));
    return name.size() <= 12 && all_alphanumeric(name);
}

// A pair of values a rule collects and writes last as "{tag}:{first}->{second}".
struct LastPair {
    std::optional<std::string_view> first;
    std::optional<std::string_view> second;

    void keep_if_complete(std::string_view tag, VcsOutputLines& out) const {
        if (first && second) out.keep_format("{}:{}->{}", tag, *first, *second);
    }
};

}  // namespace

std::string compact_darcs_subcommand_output(std::string_view text) {
    // Comes before the sub-command lookup, so a short text keeps even its prompt lines.
    if (text.size() < 50) return std::string(text);
    const std::optional<std::string> subcommand = vcs_tool_subcommand(text, "darcs");
    if (subcommand) {
        const std::string_view s = *subcommand;
        if (s == "log" || s == "changes") return compact_darcs_changes_lines(text);
        if (s == "amend") return compact_darcs_amend_lines(text);
        if (s == "rebase") return compact_darcs_rebase_lines(text);
        if (s == "record") return compact_darcs_record_lines(text);
        if (s == "status" || s == "whatsnew") return compact_darcs_status_lines(text);
        if (s == "obliterate") return compact_darcs_obliterate_lines(text);
    }
    // Reached both without a darcs sub-command and with one that has no rule of its own.
    return compact_darcs_generic_lines(text);
}

std::string compact_darcs_generic_lines(std::string_view text) {
    // Lives outside the callback and is captured by reference, because it has to remember across
    // lines that the command was already taken.
    FirstCommandLine command("darcs ");
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        if (command.take(t)) {
            out.keep(t);
        } else if (is_darcs_prompt_line(t)) {
        } else if (has_vcs_error_word(t)) {
            out.keep_marked(t);
        } else {
            out.keep(t);
        }
    });
}

std::string compact_darcs_record_lines(std::string_view text) {
    return walk_vcs_lines(text, [](std::string_view t, VcsOutputLines& out) {
        // The command test comes first because the command can contain prompt text itself: darcs
        // record -m "patch applied" would otherwise be dropped.
        if (t.starts_with("darcs record") || !is_darcs_prompt_line(t)) out.keep(t);
    });
}

std::string compact_darcs_amend_lines(std::string_view text) {
    LastPair messages;
    // Created here instead of by walk_vcs_lines, because the pair is appended once the last line
    // has been read.
    VcsOutputLines out(text.size());
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (t.starts_with("darcs amend")) {
            out.keep(t);
        } else if (is_darcs_prompt_line(t)) {
        } else if (const auto old_message = rest_after(t, "Old message:")) {
            messages.first = old_message;
        } else if (const auto new_message = rest_after(t, "New message:")) {
            messages.second = new_message;
        } else {
            out.keep(t);
        }
    });
    messages.keep_if_complete("AMEND", out);
    return std::move(out).take();
}

std::string compact_darcs_rebase_lines(std::string_view text) {
    LastPair ends;
    VcsOutputLines out(text.size());
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (t.starts_with("darcs rebase")) {
            out.keep(t);
        } else if (const auto from = rest_after(t, "Rebasing from:")) {
            ends.first = from;
        } else if (const auto to = rest_after(t, "Rebasing to:")) {
            ends.second = to;
        } else if (!is_darcs_prompt_line(t)) {
            out.keep(t);
        }
    });
    ends.keep_if_complete("REBASE", out);
    return std::move(out).take();
}

std::string compact_darcs_status_lines(std::string_view text) {
    bool command_kept = false;
    return walk_vcs_lines(text, [&](std::string_view t, VcsOutputLines& out) {
        // Once the flag is set, a repeated status command fails this test and is dropped by the
        // "darcs " branch below.
        if (!command_kept && (t.starts_with("darcs status") || t.starts_with("darcs whatsnew"))) {
            command_kept = true;
            out.keep(t);
        } else if (t.starts_with("darcs ")) {
        } else if (t.size() >= 2 && contains(std::string_view("MARD"), t[0]) && t[1] == ' ') {
            out.keep_format("{}:{}", t[0], trim(t.substr(1)));
        } else {
            out.keep(t);
        }
    });
}

std::string compact_darcs_obliterate_lines(std::string_view text) {
    return walk_vcs_lines(text, [](std::string_view t, VcsOutputLines& out) {
        if (t.starts_with("darcs obliterate")) {
            out.keep(t);
        } else if (is_darcs_prompt_line(t)) {
        } else if (is_obliterated_patch_line(t)) {
            // The whole line follows the mark, label included: "D:Patch: Fix typo".
            out.keep_format("D:{}", t);
        } else {
            out.keep(t);
        }
    });
}

bool is_darcs_prompt_line(std::string_view line) noexcept {
    static constexpr std::array<std::string_view, 6> kParts = {"about to delete", "really delete", "(yes/no)",
                                                               "patch applied",   "rebase in progress",
                                                               "rebasing in progress"};
    // Compared with the whole line, so that a line such as "yes, keep the old parser" is not taken
    // for an answer.
    static constexpr std::array<std::string_view, 3> kWhole = {"yes", "no changes!", "no patches selected."};
    static constexpr std::array<std::string_view, 3> kPrefixes = {"recording patch", "recording changes",
                                                                  "amending patch"};
    // The three comparison functions share one signature, line first and word second, which lets
    // one helper serve all three lists.
    const auto any = [line](const auto& words, bool (*test)(std::string_view, std::string_view) noexcept) {
        return std::any_of(words.begin(), words.end(), [line, test](std::string_view w) { return test(line, w); });
    };
    return any(kParts, contains_ignore_ascii_case) || any(kWhole, eq_ignore_ascii_case) ||
           any(kPrefixes, starts_with_ignore_ascii_case) ||
           (line.size() >= 8 && starts_with_ignore_ascii_case(line, "deleted "));
}

}  // namespace brevora

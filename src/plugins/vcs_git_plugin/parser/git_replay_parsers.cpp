// merge, rebase, cherry-pick and revert: the commands that replay commits. Errors and conflicts
// in their short form, the new commits' summaries, hints dropped.

#include <fmt/format.h>

#include <optional>
#include <string>

#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// Sorts each line by its first words: errors go through normalize_error_line, known sentences get
// a short form, and the echoed command and hints are skipped. Merge, rebase and revert pass
// unknown lines on, while cherry-pick drops them. Two parsers carry state between lines:
// cherry-pick remembers whether it has kept a remote header, and revert gathers notes that it adds
// to its "Reverted commit" lines. The tests form chains in which the first match wins, so a narrow
// case has to stand before a wider one.
bool is_error_or_conflict(std::string_view line) {
    return line.starts_with("fatal:") || line.starts_with("error:") || line.starts_with("CONFLICT");
}

// "Auto-merging   src/a.c" -> "Auto-merging src/a.c".
std::optional<std::string> auto_merging(std::string_view line) {
    constexpr std::string_view kPrefix = "Auto-merging ";
    if (!line.starts_with(kPrefix)) return std::nullopt;
    return fmt::format("Auto-merging {}", trim(line.substr(kPrefix.size())));
}

// The text after `prefix` when `line` begins with it.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
    // No value means no match. A line equal to the prefix is a match with an empty rest, so
    // callers test the optional and not the text.
    if (!line.starts_with(prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

}  // namespace

GitParseResult GitMergeParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git merge") || is_git_hint_line(line)) return;
        if (is_error_or_conflict(line)) {
            out.emplace_back(gitline::RawLine{normalize_error_line(line)});
        } else if (std::optional<std::string> merging = auto_merging(line)) {
            out.emplace_back(gitline::RawLine{std::move(*merging)});
        } else {
            // Any wording not matched above, such as "Already up to date.", is kept as it stands.
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitRebaseParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git rebase") || is_git_hint_line(line)) return;
        if (line.starts_with('#')) return;
        if (is_error_or_conflict(line)) {
            out.emplace_back(gitline::RawLine{normalize_error_line(line)});
        } else if (const auto subject = after_prefix(line, "Applying: ")) {
            // "Applying: Fix the build" gives "AP:Fix the build".
            out.emplace_back(gitline::RawLine{fmt::format("AP:{}", trim(*subject))});
        } else if (line.starts_with("Successfully rebased")) {
            // The fixed text replaces the whole sentence, so the ref named in it isn't kept.
            out.emplace_back(raw_line("OK:rebase"));
        } else {
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitCherryPickParser::parse(std::string_view text) const {
    GitLines out;
    bool header_kept = false;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git cherry-pick") || is_git_hint_line(line) ||
            is_git_transfer_noise(line)) {
            return;
        }
        if (is_error_or_conflict(line)) {
            out.emplace_back(gitline::RawLine{normalize_error_line(line)});
        } else if (!header_kept && (line.starts_with("From ") || line.starts_with("To "))) {
            // A second "From " or "To " line no longer matches this case and is kept only if a
            // later test accepts it.
            header_kept = true;
            out.emplace_back(raw_line(line));
        } else if ((contains(line, "..") && contains(line, " -> ")) ||
                   (line.starts_with('[') && contains(line, "] "))) {
            // Two shapes end here: ref updates such as "1a2b3c4..5d6e7f8 main -> origin/main",
            // which need both ".." and " -> ", and commit summaries such as "[main 1a2b3c4] Fix
            // the build".
            out.emplace_back(raw_line(line));
        } else if (std::optional<std::string> merging = auto_merging(line)) {
            out.emplace_back(gitline::RawLine{std::move(*merging)});
        } else if (line.starts_with("Finished one cherry-pick") || line.starts_with("The previous cherry-pick") ||
                   line.starts_with("After resolving") || line.starts_with("On branch")) {
            // No final else follows, so a line that matched nothing is dropped; a further sentence
            // to keep has to be listed in this chain.
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

namespace {

// The notes a revert's "Reverted commit" lines carry.
struct RevertNotes {
    // Found by a scan of the whole text before the line pass, so it may come from a line below the
    // one that shows it.
    std::optional<std::string> parent;       // the word after the last "with parent "
    // Set during the line pass, so it reaches only a "Reverted commit" line that comes later.
    std::optional<std::string> commit_date;  // "which was originally committed on 2024-01-02" -> "20240102"
};

// The first word after "with parent " on the last line of the text that has one.
std::optional<std::string> parent_note(std::string_view text) {
    constexpr std::string_view kWithParent = "with parent ";
    std::optional<std::string> note;
    for (const std::string_view line : lines(text)) {
        const std::optional<std::string_view> rest = between_first_and_second(line, kWithParent);
        if (!rest) continue;
        const WhitespaceWords words = whitespace_words(*rest);
        // A line with no word after the phrase leaves the earlier note in place; a later line with
        // a word replaces it.
        if (words.begin() != words.end()) note = std::string(*words.begin());
    }
    return note;
}

// With the date 20240102 and the parent 9f8e7d6, "1a2b3c4." gives "Reverted commit 1a2b3c4 (was
// 20240102; parent 9f8e7d6)". With the parent alone the brackets hold "parent 9f8e7d6", and with
// neither note there are no brackets.
std::string reverted_commit_line(std::string_view rest, RevertNotes& notes) {
    std::string line = fmt::format("Reverted commit {}", trim(trim_end_repeats(rest, ".")));
    if (notes.commit_date) {
        line += fmt::format(" (was {}", *notes.commit_date);
        if (notes.parent) line += fmt::format("; parent {}", *notes.parent);
        line += ')';
        // The date is used up here, so the next "Reverted commit" line shows one only if another
        // date line came before it.
        notes.commit_date.reset();
    } else if (notes.parent) {
        line += fmt::format(" (parent {})", *notes.parent);
    }
    return line;
}

}  // namespace

GitParseResult GitRevertParser::parse(std::string_view text) const {
    // The parent is read from the text itself and not from the kept records, so a line that the
    // pass below drops can still supply it.
    RevertNotes notes{parent_note(text), std::nullopt};
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git revert") || is_git_hint_line(line)) return;
        if (line.starts_with("fatal:") || line.starts_with("error:")) {
            out.emplace_back(gitline::RawLine{normalize_error_line(line)});
        } else if (const auto reverting = after_prefix(line, "Reverting commit ")) {
            // The colon goes with the trim: "Reverting commit 1a2b3c4:" gives "Reverting commit
            // 1a2b3c4".
            out.emplace_back(gitline::RawLine{fmt::format("Reverting commit {}", trim(trim_end_repeats(*reverting, ":")))});
        } else if (line.starts_with("This reverts commit ") || line.starts_with("This reverts the commit ") ||
                   line.starts_with("Automatic revert of commit")) {
            return;
        } else if (const auto date = after_prefix(line, "which was originally committed on ")) {
            // No record is written for this line; "2024-01-02" waits as "20240102" for the next
            // "Reverted commit" line.
            notes.commit_date = replace_all_literal(trim(*date), "-", "");
        } else if (const auto reverted = after_prefix(line, "Reverted commit ")) {
            out.emplace_back(gitline::RawLine{reverted_commit_line(*reverted, notes)});
        } else if (is_diffstat_summary(line)) {
            out.emplace_back(gitline::RawLine{shorten_diffstat_words(line)});
        } else {
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora

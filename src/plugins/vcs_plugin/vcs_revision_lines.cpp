/*
 * Rebuilds the revisions named around a diff as short labelled lines and puts back those the
 * compacted text has lost. add_revision_summary drives the work: the input's lines are turned into
 * summaries one by one, the missing ones are spliced in near the echoed command, and the result
 * passes through a further step for p4 diff2. A line is tried against a fixed sequence of forms,
 * and the first form that yields a value decides. No state is kept between calls.
 */
#include "plugins/vcs_plugin/vcs_revision_lines.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_compaction_helpers.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"

namespace brevora {

namespace {

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) noexcept {
    // The size test must come first: with a text shorter than the suffix the subtraction would
    // wrap around.
    return text.size() >= suffix.size() && eq_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

// Where `lowered` (ASCII lower case) first occurs in `text`, ASCII case ignored.
std::size_t find_ignore_case(std::string_view text, std::string_view lowered) noexcept {
    const auto at = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                                [](char a, char b) { return to_ascii_lower(a) == b; });
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

std::string revision_pair(std::string_view old_revision, std::string_view new_revision) {
    std::string out = "revs: ";
    out.append(old_revision).append(" -> ").append(new_revision);
    return out;
}

std::string labelled(std::string_view label, std::string_view value) {
    std::string out(label);
    out.append(value);
    return out;
}

// The first two revisions of a "diff " line's "-r x" and "-rx" options.
std::optional<std::string> diff_option_revisions(std::string_view line) {
    std::string_view revisions[2];
    std::size_t count = 0;
    const WhitespaceWords words = whitespace_words(line);
    // Stops at the second revision: "diff -r 1.2 -r1.3 a.c" gives "revs: 1.2 -> 1.3", and later
    // words are not looked at.
    for (auto word = words.begin(); word != words.end() && count < 2; ++word) {
        if (*word == "-r") {
            // The next word is taken as the value whatever it looks like. A "-r" that ends the
            // line has none, and the break keeps the loop's own increment from stepping past the
            // end.
            if (++word == words.end()) break;
            revisions[count++] = *word;
        } else if ((*word).starts_with("-r")) {
            revisions[count++] = (*word).substr(2);
        }
    }
    if (count < 2) return std::nullopt;
    return revision_pair(revisions[0], revisions[1]);
}

// A p4 change line "Change 12 by jdoe@ws on 2024/01/15": its blank runs shortened.
std::optional<std::string> change_line(std::string_view line) {
    // Both words need a space on each side, but their order is not checked.
    if (!starts_with_ignore_ascii_case(line, "change ") || !contains_ignore_ascii_case(line, " on ") ||
        !contains_ignore_ascii_case(line, " by ")) {
        return std::nullopt;
    }
    return std::move(multi_space_regex().replace_all_literal(line, " ")).into_string();
}

// The summary line of one trimmed, non-empty line, if it gives one.
std::optional<std::string> revision_line(std::string_view line) {
    if (starts_with_ignore_ascii_case(line, "diff ")) {
        // Without two revisions the line is not given up; it goes on to the forms below.
        if (std::optional<std::string> pair = diff_option_revisions(line)) return pair;
    }
    if (const auto sides = split_revision_pair_header(line)) return revision_pair(sides->first, sides->second);
    if (line.size() < 4) return std::nullopt;
    if ((line.starts_with("--- ") || line.starts_with("+++ ")) && line.ends_with(')')) {
        constexpr std::string_view kRevision = "(revision ";
        if (const std::size_t at = find_ignore_case(line, kRevision); at != std::string_view::npos) {
            // For "--- a.c (revision 6)" the match is at 8 and the marker is 10 long, so "6)" is
            // left and becomes "6"; the line's first character then picks the label "old-rev: ".
            // An empty revision falls through.
            const std::string_view revision = trim(trim_end_any(line.substr(at + kRevision.size()), ")"));
            if (!revision.empty()) return labelled(line.starts_with('-') ? "old-rev: " : "new-rev: ", revision);
        }
    }
    if (line.starts_with("+++ ") && line.size() > 13 && ends_with_ignore_case(line, "(working copy)")) {
        return std::string("new-rev: working-copy");
    }
    // "old revision:" and "new revision:" are 13 characters long, so past this line substr(13)
    // stays in range. "change " has 7, which leaves the change form as the one to try on lines of
    // 7 to 12.
    if (line.size() < 13) return line.size() >= 7 ? change_line(line) : std::nullopt;
    if (starts_with_ignore_ascii_case(line, "old revision:")) {
        if (const std::string_view revision = trim(line.substr(13)); !revision.empty()) return labelled("old-rev: ", revision);
    }
    if (starts_with_ignore_ascii_case(line, "new revision:")) {
        if (const std::string_view revision = trim(line.substr(13)); !revision.empty()) return labelled("new-rev: ", revision);
    }
    // The prefix with its final space is 20 characters, so a size above 19 keeps substr(20) in
    // range.
    if (line.size() > 19 && starts_with_ignore_ascii_case(line, "retrieving revision ")) {
        if (const std::string_view revision = trim(line.substr(20)); !revision.empty()) return labelled("rev: ", revision);
    }
    // A label with an empty value also ends up here and gives nothing, since it does not begin
    // with "change ".
    return change_line(line);
}

std::optional<std::string_view> trimmed_command_line(std::string_view input) {
    const std::optional<std::string_view> command = find_vcs_command_line(input);
    if (!command) return std::nullopt;
    return trim(*command);
}

// The lines joined with "\n".
template <class Lines>
std::string joined(const Lines& pieces) {
    std::string out;
    bool first = true;
    for (const std::string_view piece : pieces) {
        if (!first) out += '\n';
        first = false;
        out.append(piece);
    }
    return out;
}

// The text's lines joined with "\n", the block inserted after the first line with the words of
// the command line (in front when none has), or after the first line without a command line.
std::string insert_block(std::string_view text, std::span<const std::string_view> block,
                         std::optional<std::string_view> command_line) {
    std::size_t after = 1;  // the block follows this many lines
    // Lines count from 1, so a match on the second line gives 2. When no line matches, 0 remains
    // and puts the block in front.
    if (command_line) {
        after = 0;
        std::size_t index = 0;
        for (const std::string_view line : lines(text)) {
            ++index;
            if (same_words_ignoring_case(trim(line), *command_line)) {
                after = index;
                break;
            }
        }
    }
    std::size_t block_bytes = 0;
    // The extra byte per line pays for its separator, so the joined result fits the reserved
    // space.
    for (const std::string_view line : block) block_bytes += line.size() + 1;
    std::string out;
    out.reserve(text.size() + block_bytes);
    bool first = true;
    // Text and block share one flag, so a line feed falls between pieces whichever comes first,
    // and none follows the last.
    const auto put = [&out, &first](std::string_view piece) {
        if (!first) out += '\n';
        first = false;
        out.append(piece);
    };
    std::size_t index = 0;
    if (after == 0) std::ranges::for_each(block, put);
    for (const std::string_view line : lines(text)) {
        put(line);
        // The index is at least 1 here, so a block already put in front is not inserted again. The
        // text must have a line for the block to be placed after it; callers deal with blank text
        // beforehand.
        if (++index == after) std::ranges::for_each(block, put);
    }
    return out;
}

}  // namespace

std::vector<std::string> collect_revision_lines(std::string_view input) {
    const std::optional<std::string_view> command = trimmed_command_line(input);
    std::vector<std::string> summaries;
    std::unordered_set<std::string> seen;
    for (const std::string_view raw : lines_trim_cr(input)) {
        const std::string_view line = trim(raw);
        // Revisions named in the echoed command give no summary, even if that line would fit one
        // of the forms.
        if (line.empty() || (command && same_words_ignoring_case(line, *command))) continue;
        std::optional<std::string> summary = revision_line(line);
        // The set takes a copy, so the string can still be moved into the result. Two files with
        // "(revision 6)" on their "--- " lines give "old-rev: 6" once.
        if (summary && seen.insert(*summary).second) summaries.push_back(std::move(*summary));
    }
    return summaries;
}

// Marks the summaries that some line of the text equals, then inserts the rest in their given
// order and spelling. With "old-rev: 6" and "new-rev: 7" to add and "OLD-REV: 6" in the text, just
// "new-rev: 7" goes in.
std::string insert_revision_lines(std::string_view compacted, std::span<const std::string> summaries,
                                  std::optional<std::string_view> command_line) {
    if (summaries.empty()) return std::string(compacted);
    std::vector<std::string> lowered_summaries;
    lowered_summaries.reserve(summaries.size());
    for (const std::string& summary : summaries) lowered_summaries.push_back(to_ascii_lower(summary));
    // These views point into lowered_summaries, which must not grow or change from here on.
    std::unordered_set<std::string_view> wanted(lowered_summaries.begin(), lowered_summaries.end());
    std::unordered_set<std::string_view> held;
    std::string lowered;
    for (const std::string_view line : lines(compacted)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        lowered.assign(trimmed);
        make_ascii_lower(lowered);
        // Stores the view from wanted, not one of the buffer, because the buffer is overwritten
        // for the next line.
        if (const auto found = wanted.find(lowered); found != wanted.end()) held.insert(*found);
    }
    std::vector<std::string_view> kept;
    kept.reserve(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        // Both vectors share their indexes: the lowered form is compared, the original is kept.
        if (!held.contains(lowered_summaries[i])) kept.push_back(summaries[i]);
    }
    if (kept.empty()) return std::string(compacted);
    if (is_blank(compacted)) return joined(kept);
    return insert_block(compacted, kept, command_line);
}

std::string add_p4_diff2_revisions(std::string_view input, std::string text) {
    if (contains(text, '#') || !is_vcs_command(input, "p4", "diff2")) return text;
    std::optional<std::string> summary;
    for (const std::string_view line : lines(input)) {
        // Later headers are ignored, so output covering several file pairs gets the first pair
        // alone.
        if (const auto sides = split_revision_pair_header(line)) {
            summary = revision_pair(sides->first, sides->second);
            break;
        }
    }
    if (!summary) return text;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        // The pair may already have been inserted from the same header by insert_revision_lines;
        // this keeps it from appearing twice.
        if (!trimmed.empty() && eq_ignore_ascii_case(trimmed, *summary)) return text;
    }
    if (is_blank(text)) return std::move(*summary);
    const std::string_view block[] = {*summary};
    return insert_block(text, block, trimmed_command_line(input));
}

std::string add_revision_summary(std::string_view input, std::string compacted) {
    const std::vector<std::string> summaries = collect_revision_lines(input);
    // This has to run before the p4 step, which checks the text for "#" and for the pair with the
    // summaries already in place.
    std::string text = insert_revision_lines(compacted, summaries, trimmed_command_line(input));
    return add_p4_diff2_revisions(input, std::move(text));
}

}  // namespace brevora

/*
 * Shortens glab output by picking a renderer from the command on the first non-blank line, with a
 * line filter as the fallback when no table row fits. The two entry points run that choice and
 * then hand the result and the input to the length guard; a renderer called directly gets no
 * guard. Listings share one body and so do views, told apart by the echoed command and by a row
 * parser or a flag. Within a body a line goes to the first branch that accepts it, so the order of
 * the branches is part of the behaviour.
 */
#include "plugins/vcs_hosting_plugin/glab_output.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_glab_plugin::methods";

// A line needs three of these words, in any ASCII case, to pass as a table header, so one or two
// of them in a title do no harm.
constexpr std::array<std::string_view, 17> kHeaderWords = {
    "name",    "title",   "files",   "labels",   "author",   "status",     "public",      "active",      "deploy",
    "updated", "created", "trigger", "assignee", "duration", "visibility", "description", "environment",
};

// The array size must follow the list. A size larger than the number of entries leaves an empty
// string at the end, and as every line begins with the empty prefix, every line without a failure
// word would count as metadata.
constexpr std::array<std::string_view, 7> kMetadataPrefixes = {
    "created:", "updated:", "milestone:", "due:", "labels:", "participants:", "comments:",
};

// Confirmations and addresses the generic filter drops (compared ignoring ASCII case).
constexpr std::array<std::string_view, 5> kDroppedPrefixes = {
    "creating merge request", "merge request created", "created merge request", "created issue", "url:",
};

// All three words of a row must equal those of the command, so the order of the rows does not
// matter here. Other glab commands find no row and go to compact_glab_lines.
constexpr std::array<CommandRenderer, 6> kRenderers = {{
    {"glab", "mr", "list", compact_glab_mr_list},
    {"glab", "mr", "view", compact_glab_mr_view},
    {"glab", "mr", "create", compact_glab_mr_create},
    {"glab", "issue", "list", compact_glab_issue_list},
    {"glab", "issue", "view", compact_glab_issue_view},
    {"glab", "issue", "create", compact_glab_issue_create},
}};

// Tests the shape only: ten bytes with "-" as the fifth, as in "2024-01-31". The length test comes
// first, so the index is in range.
bool is_glab_date(std::string_view word) noexcept { return word.size() == 10 && word[4] == '-'; }

// A merge-request row "!42 Fix build [opened] dev 2024-01-31" as "!42 ST:opened OW:@dev Fix
// build 2024-01-31"; none for fewer than three words or a first word without "!".
std::optional<std::string> glab_mr_row(std::string_view line) {
    const std::vector<std::string_view> words = split_whitespace(line);
    const std::size_t n = words.size();
    // Three words are the least that keep the indexes below valid: with a date the owner is at n -
    // 2, which is then at least 1, so the title's length never drops below zero.
    if (n < 3 || !words[0].starts_with('!')) return std::nullopt;
    // The first bracketed word of the row is the state; "?" stands for a row that has none.
    std::string_view state = "?";
    for (const std::string_view word : words) {
        if (const std::optional<std::string_view> inner = bracketed_inner(word)) {
            state = *inner;
            break;
        }
    }
    // The row is read from its end, because the title may have any number of words. For "!42 Fix
    // build [opened] dev 2024-01-31" n is 6, the owner is word 4, labels stops at 3 and the title
    // is words 1 and 2.
    const bool dated = is_glab_date(words[n - 1]);
    const std::size_t owner = dated ? n - 2 : n - 1;
    std::size_t labels = owner;  // the bracketed words right before the owner
    while (labels > 1 && bracketed_inner(words[labels - 1])) --labels;
    // When labels has gone down to 1, nothing but bracketed words stands between the number and
    // the owner; they are then kept as the title instead of leaving it empty.
    const std::size_t title_end = labels == 1 ? owner : labels;
    std::string row = fmt::format("!{} ST:{} OW:@{} {}", words[0].substr(1), state, words[owner],
                                  join_texts(std::span(words).subspan(1, title_end - 1), " "));
    if (dated) row.append(" ").append(words[n - 1]);
    return row;
}

// An issue row "7 Crash on start bug - dev open" as "#7 ST:open OW:@dev Crash on start LB:bug";
// none for fewer than five words or a first word that is no unsigned 32-bit number.
std::optional<std::string> glab_issue_row(std::string_view line) {
    const std::vector<std::string_view> words = split_whitespace(line);
    const std::size_t n = words.size();
    if (n < 5 || !parse_u32(words[0])) return std::nullopt;
    // The last four words are labels, assignee, author and state, and what lies between them and
    // the number is the title. In "7 Crash on start bug - dev open" n is 8, so the labels are word
    // 4, the state is word 7 and the title is the n - 5 = 3 words from index 1. With five words
    // the title is empty.
    const std::string_view labels = words[n - 4];
    const std::string_view assignee = words[n - 3];
    const std::string_view author = words[n - 2];
    std::string row = fmt::format("#{} ST:{} OW:@{} {}", words[0], words[n - 1], author,
                                  join_texts(std::span(words).subspan(1, n - 5), " "));
    // A "-" marks an empty column and writes no field. An assignee who is also the author is left
    // out, since OW: already names them.
    if (labels != "-") row.append(" LB:").append(labels);
    if (assignee != "-" && assignee != author) row.append(" AS:@").append(assignee);
    return row;
}

// Shared body of the two listings. A line that `row` cannot read is kept unchanged, so messages
// and unknown layouts survive; only rules and table headers are dropped, and they are tested
// before `row` sees the line.
std::string compact_glab_listing(std::string_view text, std::string_view echo,
                                 std::optional<std::string> (*row)(std::string_view line)) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with(echo)) {
            out.add(t);
        } else if (is_rule_line(t) || is_glab_table_header_line(t)) {
            return;
        } else if (std::optional<std::string> record = row(t)) {
            out.add(*record);
        } else {
            out.add(t);
        }
    });
    return out.take();
}

// A view: the echoed lines, one line of fields, then "DESC: " and the description (with every
// line that holds a failure word).
std::string compact_glab_view(std::string_view text, std::string_view echo, bool merge_request) {
    OutputLines out;
    std::vector<std::string> fields;
    std::vector<std::string_view> description;
    bool in_description = false;
    // A line that begins with "!" but holds no number adds nothing.
    const auto add_reference = [&](std::string_view t) {
        if (std::optional<std::string> reference = parse_glab_mr_reference(t)) fields.push_back(std::move(*reference));
    };
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with(echo)) {
            out.add(t);
        } else if (merge_request && t.size() >= 3 && t.starts_with('!') && t.find(':') == std::string_view::npos) {
            add_reference(t);
        } else if (is_rule_line(t)) {
            return;
        } else if (t == "Description:") {
            in_description = true;
        } else if (in_description) {
            // A heading ends the description and is itself dropped; the lines after it are read as
            // fields again. A heading with a failure word does not count as one and stays in the
            // description.
            if (is_glab_section_heading(t)) {
                in_description = false;
            } else {
                description.push_back(t);
            }
        } else if (is_glab_failure_word_line(t)) {
            // Outside the description a failure line joins it all the same. This branch must stay
            // before the field test, or a line such as "Status: fatal" would become a field and
            // most other failure lines would be dropped.
            description.push_back(t);
        } else if (is_glab_section_heading(t) || is_glab_metadata_line(t)) {
            return;
        } else if (std::optional<std::string> field = compact_glab_field_line(t)) {
            fields.push_back(std::move(*field));
        } else if (!merge_request && t.starts_with('!')) {
            add_reference(t);
        }
    });
    // Fields and description are collected first and written last, so each makes a single line
    // wherever its parts stood in the input. An empty collection writes no line.
    if (!fields.empty()) out.add(join_texts(fields, " "));
    if (!description.empty()) out.line().append("DESC: ").append(join_texts(description, " "));
    return out.take();
}

// The fallback for commands without a renderer. Only the first line that begins with "glab " is
// written untested; a later one passes through the same tests as other lines.
std::string compact_glab_lines(std::string_view text) {
    OutputLines out(text.size());
    FirstEchoedLine echo("glab ");
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (echo.write_if_first(out, t)) return;
        // The marks go first, so that "✓ Created issue #7" is recognised by the prefix "created
        // issue".
        const std::string_view c = strip_check_marks(t);
        if (is_rule_line(c) || is_glab_table_header_line(c) || starts_with_any_ignoring_case(c, kDroppedPrefixes) ||
            is_glab_metadata_line(c) || c.starts_with("http")) {
            return;
        }
        add_with_failure_mark(out, c);
    });
    return out.take();
}

}  // namespace

std::string compact_glab_log_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_glab_log_for_ai", DiagLevel::Debug};
    return guard_no_inflation(text, compact_glab_output(text));
}

std::string compact_glab_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_glab_other_for_ai", DiagLevel::Debug};
    return guard_no_inflation(text, compact_glab_output(text));
}

std::string compact_glab_output(std::string_view text) {
    // The size is counted in bytes and tested before the command is looked up, so a short text is
    // not rendered even when its command has a renderer.
    if (text.size() < 50) return std::string(text);
    if (const TextRenderer render = find_command_renderer(text, kRenderers)) return render(text);
    return compact_glab_lines(text);
}

std::string compact_glab_mr_list(std::string_view text) { return compact_glab_listing(text, "glab mr list", glab_mr_row); }

std::string compact_glab_issue_list(std::string_view text) {
    return compact_glab_listing(text, "glab issue list", glab_issue_row);
}

std::string compact_glab_mr_view(std::string_view text) { return compact_glab_view(text, "glab mr view", true); }

std::string compact_glab_issue_view(std::string_view text) { return compact_glab_view(text, "glab issue view", false); }

std::string compact_glab_mr_create(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("glab mr create")) {
            out.add(t);
            return;
        }
        // Prefixes are compared after the check marks are gone, and here with exact case, unlike
        // in the generic filter. Lines that match none of them are kept, without a failure mark.
        const std::string_view c = strip_check_marks(t);
        if (c.starts_with("Creating merge request") || c.starts_with("URL:") || c.starts_with("http")) return;
        // The cut lengths 22 and 21 are those of the two prefixes, the first with its colon;
        // change a prefix and its number together.
        if (c.starts_with("Merge request created:")) {
            out.line().append("A:").append(trim(c.substr(22)));
        } else if (c.starts_with("Created merge request")) {
            out.line().append("A:").append(trim(c.substr(21)));
        } else {
            out.add(c);
        }
    });
    return out.take();
}

std::string compact_glab_issue_create(std::string_view text) {
    OutputLines out;
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (t.starts_with("glab issue create")) {
            out.add(t);
            return;
        }
        const std::string_view c = strip_check_marks(t);
        if (c.starts_with("URL:") || c.starts_with("http")) return;
        // The form with a colon must be tested first, as the shorter prefix matches it too and
        // would leave the colon in the record. "Created issue #7" is cut at 13 and gives "A:#7".
        if (c.starts_with("Created issue:")) {
            out.line().append("A:").append(trim(c.substr(14)));
        } else if (c.starts_with("Created issue")) {
            out.line().append("A:").append(trim(c.substr(13)));
        } else {
            out.add(c);
        }
    });
    return out.take();
}

bool is_glab_failure_word_line(std::string_view line) { return has_failure_word(line); }

// The failure test comes first, so "Labels: error" is not metadata and is not dropped as such.
bool is_glab_metadata_line(std::string_view line) {
    return !has_failure_word(line) && starts_with_any_ignoring_case(line, kMetadataPrefixes);
}

// The first two headings must be the whole line, while "expected:" and "actual:" may have text
// behind them, which goes with the heading when a view drops it.
bool is_glab_section_heading(std::string_view line) {
    if (has_failure_word(line)) return false;
    return eq_ignore_ascii_case(line, "steps to reproduce:") || eq_ignore_ascii_case(line, "changes:") ||
           starts_with_ignore_ascii_case(line, "expected:") || starts_with_ignore_ascii_case(line, "actual:");
}

bool is_glab_table_header_line(std::string_view line) noexcept { return is_table_header_line(line, kHeaderWords); }

std::optional<std::string> parse_glab_mr_reference(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    if (words.begin() == words.end()) return std::nullopt;
    const std::string_view first = *words.begin();
    // The whole rest of the word must be a number: "!42" passes, "!important" and a lone "!" do
    // not.
    if (first.size() < 2 || !first.starts_with('!') || !parse_u32(first.substr(1))) return std::nullopt;
    return std::string(first);
}

std::optional<std::string> compact_glab_field_line(std::string_view line) {
    // The line is cut at its first colon, so a web address keeps its own colons in the value.
    const std::optional<KeyValue> field = split_key_value(line);
    if (!field || field->value.empty()) return std::nullopt;
    const std::string_view key = field->key;
    const std::string_view value = field->value;
    if (eq_ignore_ascii_case(key, "status")) return "ST:" + std::string(value);
    // An author written as "Dev <mail>" is cut before "<" and gives "OW:@Dev"; without "<" the
    // whole value stays.
    if (eq_ignore_ascii_case(key, "author")) return "OW:@" + std::string(trim(value.substr(0, value.find('<'))));
    if (eq_ignore_ascii_case(key, "source")) return "BR:" + join_branch_arrows(value);
    if (eq_ignore_ascii_case(key, "web url")) return "URL:" + abbreviate_glab_url(value);
    if (eq_ignore_ascii_case(key, "assignee")) return "AS:@" + std::string(value);
    if (eq_ignore_ascii_case(key, "reviewers")) return "RV:" + compact_reviewer_list(value);
    return std::nullopt;
}

}  // namespace brevora

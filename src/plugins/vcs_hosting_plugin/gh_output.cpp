/*
 * Shortens GitHub CLI output for a language model. Both entries run compact_gh_output and pass its
 * result with the input to guard_no_inflation, which has the last word on length.
 * compact_gh_output picks a whole-text renderer from kRenderers by the echoed command, or falls
 * back to compact_gh_lines, which filters line by line: tables and boilerplate go first, then
 * "key: value" lines become tagged fields, and the rest is checked for failures. Nothing but
 * constant tables is shared between calls.
 */
#include "plugins/vcs_hosting_plugin/gh_output.hpp"

#include <algorithm>
#include <array>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hosting_plugin/gh_renderers.hpp"
#include "plugins/vcs_hosting_plugin/hosting_lines.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_gh_plugin::methods";

// Status marks of gh tables: check mark, ballot X and white circle.
constexpr std::array<std::string_view, 3> kStatusMarks = {"\u2713", "\u2717", "\u25CB"};

constexpr std::array<std::string_view, 17> kHeaderWords = {
    "name",    "files",   "title",    "public",   "active",     "deploy",      "labels",      "author", "status",
    "updated", "created", "trigger",  "assignee", "duration",   "visibility",  "description", "environment",
};

// These apply in compact_gh_lines before fields are read, so "Description: x" is dropped there,
// while "- Description: x" does not begin with an entry and becomes "DC:x".
constexpr std::array<std::string_view, 12> kNoisePrefixes = {
    "created pull request", "created issue", "labeled as", "merged pull request", "deleted branch", "logged in",
    "steps to reproduce",   "expected:",     "actual:",    "url:",                "description:",   "changes:",
};

// Keys with the same meaning share a tag: "state" and "status" are both "ST", "assignee" and
// "assignees" both "AS". Keys outside the table keep their lower-cased name.
constexpr std::array<FieldTag, 31> kFieldTags = {{
    {"id", "ID"},          {"run", "RN"},        {"due", "DU"},        {"jobs", "JB"},
    {"node", "NODE"},      {"name", "NM"},       {"state", "ST"},      {"event", "EV"},
    {"owner", "OW"},       {"status", "ST"},     {"branch", "BR"},     {"author", "AU"},
    {"labels", "LB"},      {"description", "DC"}, {"merge commit", "MC"}, {"current account", "ACC"},
    {"source", "SRC"},     {"target", "TGT"},    {"created", "CR"},    {"updated", "UP"},
    {"license", "LC"},     {"project", "PRJ"},   {"manager", "MGR"},   {"workflow", "WF"},
    {"assignee", "AS"},    {"priority", "PRI"},  {"assignees", "AS"},  {"milestone", "MS"},
    {"conclusion", "CN"},  {"visibility", "VIS"}, {"default branch", "DB"},
}};

// Tested before kFieldTags, since these values are abbreviated and not copied.
constexpr std::array<std::string_view, 3> kUrlKeys = {"url", "web url", "html_url"};

// "gh pr view" has no row, so its text goes through compact_gh_lines.
constexpr std::array<CommandRenderer, 9> kRenderers = {{
    {"gh", "pr", "list", compact_gh_pr_list},
    {"gh", "pr", "create", compact_gh_pr_create},
    {"gh", "pr", "merge", compact_gh_pr_merge},
    {"gh", "run", "list", compact_gh_run_list},
    {"gh", "run", "view", compact_gh_run_view},
    {"gh", "issue", "list", compact_gh_issue_list},
    {"gh", "issue", "create", compact_gh_issue_create},
    {"gh", "api", "", compact_gh_api},
    {"gh", "auth", "", compact_gh_auth},
}};

bool is_dash_rule(std::string_view line) noexcept {
    // The length test also rules out the empty line, for which the search would find no other byte
    // either. A short "---" is not a rule.
    return line.size() >= 10 && line.find_first_not_of('-') == std::string_view::npos;
}

std::size_t status_mark_length_at(std::string_view line, std::size_t i) noexcept {
    // Cheap exit for most bytes; a new mark that begins with another byte would never be found
    // unless this test changes too. i must be below line.size().
    if (line[i] != '\xE2') return 0;  // the first byte of every mark
    for (const std::string_view mark : kStatusMarks) {
        if (line.substr(i).starts_with(mark)) return mark.size();
    }
    return 0;
}

// A trimmed line with its status marks made blanks, trimmed, its runs of ASCII white space
// made one blank and trimmed again; borrowed when that changes nothing.
CowText clean_gh_line(std::string_view line) {
    // First pass: looks for a reason to copy and stops at the first one. A single blank between
    // words is already in final form; a tab, a longer run or a status mark is not.
    bool changes = false;
    for (std::size_t i = 0; i < line.size() && !changes; ++i) {
        const bool lone_blank = line[i] == ' ' && (i + 1 == line.size() || !is_html_white_space(line[i + 1]));
        changes = status_mark_length_at(line, i) > 0 || (is_html_white_space(line[i]) && !lone_blank);
    }
    // The borrowed result points into the caller's line and must not outlive it.
    if (!changes) return CowText::borrowed(line);
    std::string blanked;
    blanked.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        if (const std::size_t mark = status_mark_length_at(line, i)) {
            blanked += ' ';
            i += mark;
        } else {
            blanked += line[i++];
        }
    }
    const std::string_view trimmed = trim(blanked);
    std::string collapsed;
    collapsed.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        if (!is_html_white_space(trimmed[i])) {
            collapsed += trimmed[i];
        } else if (!is_html_white_space(trimmed[i - 1])) {  // trimmed[0] is no white space
            // Only the first white-space byte of a run is written, and as a blank, so tabs
            // disappear too.
            collapsed += ' ';
        }
    }
    return CowText::owned(std::string(trim(collapsed)));
}

bool is_url_key(std::string_view key) noexcept {
    return is_one_of_ignore_ascii_case(key, kUrlKeys);
}

std::string compact_gh_lines(std::string_view text) {
    OutputLines out(text.size());
    FirstEchoedLine echo("gh ");
    for_each_trimmed_line(text, [&](std::string_view t) {
        if (echo.write_if_first(out, t)) return;
        // Rules and headers are recognised on the line before cleaning, because clean_gh_line
        // would collapse the column gaps.
        if (is_dash_rule(t) || is_table_header_line(t, kHeaderWords)) return;
        // Owns or borrows the text that c views, so it has to live until the line has been
        // written.
        const CowText cleaned = clean_gh_line(t);
        const std::string_view c = cleaned.view();
        // A failure word outranks the boilerplate prefixes: "Expected: ..." is dropped, but not
        // when the line also reports a failure.
        if (!c.empty() && !has_failure_word(c) && starts_with_any_ignoring_case(c, kNoisePrefixes)) return;
        // Fields are tried first, so add_with_failure_mark sees only lines without ":" or without
        // a value.
        if (std::optional<std::string> field = compact_gh_field_line(c)) {
            out.add(*field);
        } else {
            add_with_failure_mark(out, c);
        }
    });
    return out.take();
}

}  // namespace

std::string compact_gh_log_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_gh_log_for_ai", DiagLevel::Debug};
    // The guard compares with the untouched input, which matters because failure marks and tags
    // can add bytes.
    return guard_no_inflation(text, compact_gh_output(text));
}

std::string compact_gh_other_for_ai(std::string_view text) {
    const DiagSpan span{kTarget, "compact_gh_other_for_ai", DiagLevel::Debug};
    return guard_no_inflation(text, compact_gh_output(text));
}

std::string compact_gh_output(std::string_view text) {
    // Short texts return before the command lookup, so even a known command is left unchanged
    // here.
    if (text.size() < 50) return std::string(text);
    if (const TextRenderer render = find_command_renderer(text, kRenderers)) return render(text);
    return compact_gh_lines(text);
}

std::optional<std::string> compact_gh_field_line(std::string_view line) {
    // Removes one list dash only; line is a copy of the view, so the caller's line is unaffected.
    // "- Author: dev1" becomes "AU:dev1", and so does "Author: dev1".
    if (line.starts_with("- ")) line.remove_prefix(2);
    const std::optional<KeyValue> field = split_key_value(line);
    if (!field || field->value.empty()) return std::nullopt;
    std::string out;
    if (is_url_key(field->key)) {
        out = "URL:";
        out += abbreviate_gh_url(field->value);
    } else {
        append_tagged_field(out, kFieldTags, field->key, field->value);
    }
    return out;
}

}  // namespace brevora

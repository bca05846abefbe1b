/*
 * Shortens version-control output in one pass over its lines, carrying a diff state, the current
 * run of blank lines and the last remote line kept. Each line is first tested for being noise,
 * then classed as diff body or not, and only then updates the state. Body lines skip the rewriting
 * passes; the others go through indentation, table gaps, command summary, path references and
 * time-zone cutting, in that order. The helpers for diff headers follow the current file, because
 * its being Python changes how indentation is treated.
 */
#include "plugins/vcs_plugin/vcs_text_compact.hpp"

#include <algorithm>
#include <memory_resource>

#include "core/utils/arena.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"
#include "plugins/vcs_plugin/vcs_datetime_indent.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kMultiSpaceRegex{R"([ \t]{2,})"};

constexpr std::string_view kProgressStarts[] = {
    "enumerating objects:", "counting objects:", "compressing objects:",
    "unpacking objects:",   "writing objects:",  "resolving deltas:",
};

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && eq_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Removes every leading repetition of `prefix`.
std::string_view strip_repeated(std::string_view text, std::string_view prefix) noexcept {
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

// Ten or more bytes of one of "*", "-", "=", "_", once trimmed.
bool is_separator_rule(std::string_view trimmed) noexcept {
    if (trimmed.size() < 10 || !contains("*-=_", trimmed.front())) return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [&](char c) { return c == trimmed.front(); });
}

// Object counting and transfer lines of fetch, push and clone, also after "remote: ".
bool is_transfer_progress(std::string_view trimmed) {
    std::string_view rest = trimmed;
    if (starts_with_ignore_case(rest, "remote: ")) rest = trim(rest.substr(8));
    for (const std::string_view start : kProgressStarts) {
        if (starts_with_ignore_case(rest, start)) return true;
    }
    // "total " alone could open ordinary output, so both other words of the transfer summary must
    // be there too.
    if (!starts_with_ignore_case(rest, "total ")) return false;
    const std::string lowered = to_ascii_lower(rest);
    return contains(lowered, "delta") && contains(lowered, "reused");
}

// File headers and "@@" lines are not body, nor is a wholly empty line: a blank context line
// counts only with its leading space.
bool is_diff_body_line(std::string_view line, const DiffLineState& state) noexcept {
    return state.in_diff && !line.empty() && contains(" +-", line.front()) && !line.starts_with("+++") &&
           !line.starts_with("---");
}

// Gaps of tables: two or more columns, or one gap on a line naming an id, status, title or
// workflow column, are written with two spaces; other runs of blanks with one.
CowText compact_table_gaps(std::string_view line) {
    if (line.find('\t') == std::string_view::npos && !contains(line, "  ")) return CowText::borrowed(line);
    if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("@@") || line.starts_with("diff --")) {
        return CowText::borrowed(line);
    }
    // Indentation is left out of the count, so an indented line with one inner gap has one gap,
    // not two.
    const std::string_view content = trim_start(line);
    std::size_t gaps = 0;
    for (const RegexMatch& gap : kMultiSpaceRegex->find_iter(content)) {
        (void)gap;
        if (++gaps == 2) break;
    }
    const std::string lowered = to_ascii_lower(line);
    const bool names_column = contains(lowered, "id") || contains(lowered, "status") || contains(lowered, "title") ||
                              contains(lowered, "workflow");
    std::string_view gap_text;
    if (gaps >= 1 && (gaps >= 2 || names_column) && !content.starts_with("//")) {
        gap_text = "  ";
    } else {
        // A line with two "//" that reaches this branch, such as "//depot/a  //ws/a", keeps its
        // gaps as they are; with fewer, "a  b" becomes "a b".
        const std::size_t first = line.find("//");
        if (first != std::string_view::npos && line.find("//", first + 1) != std::string_view::npos) {
            return CowText::borrowed(line);
        }
        gap_text = " ";
    }
    // The pattern needs two blanks, so a lone tab must be replaced first: "id\ttitle" has no gap
    // by the count and becomes "id title". The whole line is rewritten, so leading runs shrink to
    // the gap text as well.
    std::string tabs_replaced;
    tabs_replaced.reserve(line.size());
    for (const char c : line) {
        if (c == '\t') {
            tabs_replaced.append(gap_text);
        } else {
            tabs_replaced += c;
        }
    }
    return CowText::owned(std::move(kMultiSpaceRegex->replace_all_literal(tabs_replaced, gap_text)).into_string());
}

// Whether the last word of a date line is a time-zone tail: "+0800", "-05:00", "UTC", "CEST".
bool is_time_zone_tail(std::string_view tail) noexcept {
    if ((tail.size() == 5 || tail.size() == 6) && (tail.front() == '+' || tail.front() == '-')) {
        return std::all_of(tail.begin() + 1, tail.end(), [](char c) { return is_ascii_digit(c) || c == ':'; });
    }
    return tail.size() >= 2 && tail.size() <= 5 && std::all_of(tail.begin(), tail.end(), is_ascii_alpha);
}

// A "Date: ", "patch ", "AuthorDate: " or "CommitDate: " line without its time-zone tail.
std::string_view without_time_zone(std::string_view line) noexcept {
    const bool date_line = line.starts_with("Date: ") || line.starts_with("patch ") ||
                           line.starts_with("AuthorDate: ") || line.starts_with("CommitDate: ");
    if (!date_line) return line;
    // A blank is certain to be found, since each accepted prefix contains one. "Date: Mon Jan 1
    // 10:00:00 2024 +0100" ends at "2024"; a line ending in a blank has an empty tail and stays
    // whole.
    const std::size_t space = line.rfind(' ');
    if (!is_time_zone_tail(line.substr(space + 1))) return line;
    return trim_end(line.substr(0, space));
}

}  // namespace

const Regex& multi_space_regex() { return *kMultiSpaceRegex; }

void update_diff_line_state(std::string_view line, DiffLineState& state) {
    const std::string_view t = trim(line);
    // Some markers are sought in the trimmed line and others only at the very start of the raw
    // one, so an indented "+++" does not open a diff.
    if (t.starts_with("diff --git") || t.starts_with("Index: ") || line.starts_with("+++") || line.starts_with("---") ||
        line.starts_with("@@ -")) {
        state.in_diff = true;
    }
    if (t.size() <= 2) return;
    if (t.starts_with("+++")) {
        const std::string_view path = strip_repeated(strip_repeated(trim(t.substr(3)), "b/"), "a/");
        // For a deleted file "/dev/null" says nothing about the type, so the answer taken from the
        // "diff --git " line stands.
        if (!path.empty() && path != "/dev/null") state.python_file = is_python_path(path);
        return;
    }
    if (t.size() <= 10 || !t.starts_with("diff --git ")) return;
    std::string_view rest = t.substr(11);
    const auto first = parse_diff_path_token(rest);
    // A header whose paths cannot be read leaves `python_file` as the previous file set it.
    if (!first) return;
    rest = trim_start(rest.substr(first->second));
    const auto second = parse_diff_path_token(rest);
    if (!second) return;
    const std::string_view path = strip_repeated(second->first, "b/");
    if (!path.empty()) state.python_file = is_python_path(path);
}

// The count is in bytes of the input, not of the token, so that the caller can step past it:
// "\"a\\\"b\" c" gives a"b and 6.
std::optional<std::pair<std::string, std::size_t>> parse_diff_path_token(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() != '"') {
        std::size_t end = 0;
        while (end < text.size() && white_space_length_at(text, end) == 0) ++end;
        if (end == 0) return std::nullopt;
        return std::pair{std::string(text.substr(0, end)), end};
    }
    std::string token;
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '"') return std::pair{std::move(token), i + 1};
        if (byte == '\\') {
            // A backslash as the last byte leaves the quote unclosed, so the result is none.
            if (++i == text.size()) break;
            byte = static_cast<unsigned char>(text[i]);
        }
        if (byte < 0x80) {
            token += static_cast<char>(byte);
        } else {
            // Writes the byte as a two-byte UTF-8 character: 0xE9 becomes 0xC3 0xA9. A character
            // already in UTF-8 therefore comes out as several.
            token += static_cast<char>(0xC0 | (byte >> 6));
            token += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return std::nullopt;
}

bool is_python_path(std::string_view path) {
    const std::string_view bare = trim_any(path, "\"");
    auto ends_with = [&](std::string_view suffix) {
        return bare.size() >= suffix.size() && eq_ignore_ascii_case(bare.substr(bare.size() - suffix.size()), suffix);
    };
    return ends_with(".py") || ends_with(".pyi");
}

std::string compact_vcs_text(const VcsTextOptions& options, std::string_view text, DictionaryManager* manager,
                             Arena& arena, bool table_mode) {
    // The line views below point into this string, so it has to outlive the loop.
    const std::string stripped = strip_ansi(text);
    std::pmr::string out(arena.resource());
    out.reserve(stripped.size());
    DiffLineState state;
    std::uint64_t blank_run = 0;
    std::string remembered_remote;
    for (const std::string_view raw : lines_trim_cr(stripped)) {
        const std::string_view trimmed = trim(raw);
        // Must come before the state update: a rule of ten "-" also begins with "---" and would
        // open a diff. Skipping leaves `blank_run` alone, so blank lines on both sides of a
        // dropped rule form one run.
        if (is_separator_rule(trimmed) || is_transfer_progress(trimmed)) continue;
        // Judged by the state the earlier lines left; after the update, an indented " diff --git"
        // line that opens the diff would pass as its own body.
        const bool body = is_diff_body_line(raw, state);
        update_diff_line_state(raw, state);

        std::string line(raw);
        if (!body) {
            if (options.compact_leading_ws) {
                line = compact_leading_indent(raw, state.python_file).into_string();
                if (table_mode) line = compact_table_gaps(line).into_string();
            }
            line = summarize_vcs_command(line);
            // The summary may empty a line, which then stays as a blank one; only this progress
            // line vanishes altogether. The test reads `raw` because `line` no longer has the
            // text.
            if (line.empty() && trim_start(raw).starts_with("Transmitting file data")) continue;
        }

        if (options.collapse_blank_lines && is_blank(line)) {
            if (body) {
                // A blank context line belongs to the diff and is kept, and the run starts anew
                // after it. Elsewhere, with a limit of 1, the second blank line in a row is
                // dropped; a limit of 0 drops them all.
                blank_run = 0;
            } else if (++blank_run > options.max_blank_lines) {
                continue;
            }
        } else {
            blank_run = 0;
        }

        if (!body) {
            line = dictionaryize_path_tokens(options.dictionaryize_paths, line, manager).into_string();
            line = std::string(without_time_zone(line));
        }
        // Compared in its rewritten form and only with the latest one kept: A, A, B, A gives A, B,
        // A.
        if (line.starts_with("To http") || line.starts_with("From http")) {
            if (line == remembered_remote) continue;
            remembered_remote = line;
        }
        out.append(line);
        out += '\n';
    }
    // Removes only the feed added after the last line, so a final blank line still shows as one
    // trailing feed.
    if (!out.empty()) out.pop_back();
    return std::string(out);
}

}  // namespace brevora

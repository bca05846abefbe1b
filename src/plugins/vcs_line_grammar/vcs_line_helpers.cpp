/*
 * Sorts single lines of version control output into VcsLine values. looks_like_vcs_path judges a
 * token, is_vcs_path_line narrows that test for whole lines, and vcs_path_or_other_line turns the
 * verdict into a Change or an Other. parse_vcs_summary_lines falls back on that last step once its
 * label and indent rules have failed, and to_doc_if_any turns an empty list into no result. The
 * two status parsers work on their own and return views into the caller's line, so the text behind
 * it must outlive what they return. Nothing is remembered between calls.
 */
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_helper_span.hpp"

namespace brevora {

std::optional<VcsLines> to_doc_if_any(VcsLines lines, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "to_doc_if_any");
    if (lines.empty()) return std::nullopt;
    return lines;
}

bool looks_like_vcs_path(std::string_view token, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "looks_like_vcs_path");
    const std::string_view t = trim_any(token, "\"");
    if (t.starts_with("http://") || t.starts_with("https://")) return false;
    // One pass over the bytes: the characters that rule a token out, and what the later rules ask.
    bool separator = false;
    // Set by U+0020 alone: a tab falls into the default case and leaves this false.
    bool blank = false;
    bool dot = false;
    bool letter = false;
    bool word_after_first = true;  // only ASCII letters, digits and "_" after the first byte
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        switch (c) {
            // Rules the token out at once, even after a separator was seen: "src/a@b" is no path.
            case '@': case '(': case ')': case ';': case '=': case '<': case '>': return false;
            case '/': case '\\': separator = true; break;
            case ' ': blank = true; break;
            case '.': dot = true; break;
            default: letter = letter || is_ascii_alpha(c); break;
        }
        // The first byte is exempt because the rule below asks what follows a leading dot. Bytes
        // of a non-ASCII character clear the flag too.
        if (i > 0 && !is_ascii_alphanumeric(c) && c != '_') word_after_first = false;
    }
    // Must stand before the suffix and dot tests, which would otherwise accept ".txt" and
    // ".hgignore".
    if (t.starts_with('.') && !separator && word_after_first) return false;
    if (separator) return true;
    if (t.ends_with(".rs") || t.ends_with(".md") || t.ends_with(".txt") || t.ends_with(".lock")) return true;
    // "a.c" passes, "1.2" fails for want of a letter, and "see a.c" fails because of its blank.
    // "my notes.txt" was already accepted by its ending above.
    if (!blank && dot && letter) return true;
    return t.starts_with('.');
}

bool is_vcs_path_line(std::string_view line, std::string_view span_target) {
    // The cheap tests come first, so a line that is too long or holds a colon never opens a span.
    return line.size() <= 219 && !contains(line, ':') && looks_like_vcs_path(line, span_target);
}

VcsLine vcs_path_or_other_line(std::string_view line, std::string_view span_target) {
    if (is_vcs_path_line(line, span_target)) return VcsLine::change(std::nullopt, std::string(line));
    return VcsLine::other(std::string(line));
}

bool is_vcs_ruling_line(std::string_view line) noexcept {
    // The length test also keeps out the empty line, in which the search would find no foreign
    // byte either. The two signs may be mixed, as in "-=-".
    return line.size() >= 3 && line.find_first_not_of("-=") == std::string_view::npos;
}

bool starts_with_vcs_echo(std::string_view line, std::span<const std::string_view> prefixes) noexcept {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [line](std::string_view prefix) { return starts_with_ignore_ascii_case(line, prefix); });
}

std::optional<VcsLines> parse_vcs_summary_lines(std::string_view text, std::span<const std::string_view> echo_prefixes,
                                                std::string_view span_target) {
    VcsLines out;
    // An upper bound: a line adds one entry at most.
    out.reserve(line_count(text));
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view t = trim(raw);
        // Tested on the trimmed line, so an indented ruling or echoed command is dropped as well
        // and never becomes a Message.
        if (t.empty() || is_vcs_ruling_line(t) || starts_with_vcs_echo(t, echo_prefixes)) continue;
        if (starts_with_ignore_ascii_case(t, "author:") || starts_with_ignore_ascii_case(t, "committer:") ||
            starts_with_ignore_ascii_case(t, "user:")) {
            out.push_back(VcsLine::author(std::string(t)));
        } else if (starts_with_ignore_ascii_case(t, "date:") || starts_with_ignore_ascii_case(t, "timestamp:")) {
            // The prefix just matched contains a colon, so find succeeds. Cutting at the first one
            // keeps those of the time: "date: 10:20" gives "10:20".
            out.push_back(VcsLine::date(std::string(trim(t.substr(t.find(':') + 1)))));
        } else if (raw.starts_with("    ") || raw.starts_with('\t')) {
            // The indent is read from the raw line because t has lost it. The labels were tried
            // before, so an indented "user: ann" is an Author, not a Message.
            out.push_back(VcsLine::message(std::string(t)));
        } else {
            out.push_back(vcs_path_or_other_line(t, span_target));
        }
    }
    return to_doc_if_any(std::move(out), span_target);
}

std::optional<std::pair<char, std::string_view>> parse_vcs_status_code_path(std::string_view line,
                                                                          std::string_view span_target) {
    const VcsHelperSpan span(span_target, "parse_simple_status_path");
    constexpr std::string_view kCodes = "?ACDIMR~!";
    std::size_t end = 0;
    while (end < line.size() && white_space_length_at(line, end) == 0) ++end;
    // For "M  src/a.c" end is 1, the code "M" and the path "src/a.c". A line that begins with
    // white space has an empty code, and one without white space an empty path; both give none.
    const std::string_view code = line.substr(0, end);
    const std::string_view path = trim_start(line.substr(end));
    if (path.empty() || code.empty() || code.size() > 2) return std::nullopt;
    if (!std::all_of(code.begin(), code.end(), [kCodes](char c) { return contains(kCodes, c); })) return std::nullopt;
    // With two codes the second is checked but not returned: "AM x" gives 'A'.
    return std::pair{code[0], path};
}

std::optional<std::pair<char, std::string_view>> parse_vcs_status_word_path(std::string_view line,
                                                                            std::string_view span_target) {
    const VcsHelperSpan span(span_target, "parse_status_word_and_path");
    static constexpr std::pair<std::string_view, char> kWords[] = {
        {"modified:", 'M'}, {"added:", 'A'}, {"removed:", 'D'}, {"deleted:", 'D'}, {"renamed:", 'R'}};
    for (const auto& [word, marker] : kWords) {
        if (!starts_with_ignore_ascii_case(line, word)) continue;
        // A word with nothing after it does not match, and the loop goes on. No line can begin
        // with two of these words, so the result is then none.
        if (const std::string_view rest = trim(line.substr(word.size())); !rest.empty()) return std::pair{marker, rest};
    }
    return std::nullopt;
}

std::string collapse_inline_whitespace(std::string_view text, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "collapse_inline_whitespace");
    std::string out;
    for (const std::string_view word : whitespace_words(text)) {
        // Written before a word rather than after it, so white space at either end of the text
        // leaves no blank in the result.
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace brevora

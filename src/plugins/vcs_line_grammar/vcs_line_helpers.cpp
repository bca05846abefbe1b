#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

#include <cstddef>
#include <utility>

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
    bool blank = false;
    bool dot = false;
    bool letter = false;
    bool word_after_first = true;  // only ASCII letters, digits and "_" after the first byte
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        switch (c) {
            case '@': case '(': case ')': case ';': case '=': case '<': case '>': return false;
            case '/': case '\\': separator = true; break;
            case ' ': blank = true; break;
            case '.': dot = true; break;
            default: letter = letter || is_ascii_alpha(c); break;
        }
        if (i > 0 && !is_ascii_alphanumeric(c) && c != '_') word_after_first = false;
    }
    if (t.starts_with('.') && !separator && word_after_first) return false;
    if (separator) return true;
    if (t.ends_with(".rs") || t.ends_with(".md") || t.ends_with(".txt") || t.ends_with(".lock")) return true;
    if (!blank && dot && letter) return true;
    return t.starts_with('.');
}

bool is_vcs_path_line(std::string_view line, std::string_view span_target) {
    return line.size() <= 219 && !contains(line, ':') && looks_like_vcs_path(line, span_target);
}

std::optional<std::pair<char, std::string_view>> parse_simple_status_path(std::string_view line,
                                                                          std::string_view span_target) {
    const VcsHelperSpan span(span_target, "parse_simple_status_path");
    constexpr std::string_view kCodes = "?ACDIMR~!";
    std::size_t end = 0;
    while (end < line.size() && white_space_length_at(line, end) == 0) ++end;
    const std::string_view code = line.substr(0, end);
    const std::string_view path = trim_start(line.substr(end));
    if (path.empty() || code.empty() || code.size() > 2) return std::nullopt;
    if (!std::all_of(code.begin(), code.end(), [kCodes](char c) { return contains(kCodes, c); })) return std::nullopt;
    return std::pair{code[0], path};
}

std::optional<std::pair<char, std::string_view>> parse_status_word_and_path(std::string_view line,
                                                                            std::string_view span_target) {
    const VcsHelperSpan span(span_target, "parse_status_word_and_path");
    static constexpr std::pair<std::string_view, char> kWords[] = {
        {"modified:", 'M'}, {"added:", 'A'}, {"removed:", 'D'}, {"deleted:", 'D'}, {"renamed:", 'R'}};
    for (const auto& [word, marker] : kWords) {
        if (!starts_with_ignore_ascii_case(line, word)) continue;
        if (const std::string_view rest = trim(line.substr(word.size())); !rest.empty()) return std::pair{marker, rest};
    }
    return std::nullopt;
}

std::string collapse_inline_whitespace(std::string_view text, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "collapse_inline_whitespace");
    std::string out;
    for (const std::string_view word : whitespace_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace brevora

#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"

#include <algorithm>
#include <utility>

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
    if (contains(t, '@') || t.starts_with("http://") || t.starts_with("https://")) return false;
    if (t.find_first_of("();=<>") != std::string_view::npos) return false;
    const bool has_separator = t.find_first_of("/\\") != std::string_view::npos;
    if (t.starts_with('.') && !has_separator &&
        std::all_of(t.begin() + 1, t.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '_'; })) {
        return false;
    }
    if (has_separator) return true;
    if (t.ends_with(".rs") || t.ends_with(".md") || t.ends_with(".txt") || t.ends_with(".lock")) return true;
    if (!contains(t, ' ') && contains(t, '.') && std::any_of(t.begin(), t.end(), is_ascii_alpha)) return true;
    return t.starts_with('.');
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

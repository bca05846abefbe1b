/*
 * Classifies a single line by an ordered series of tests in which the first hit decides. Markup,
 * framework, entity and diff tests see the trimmed line; indentation is judged on the untrimmed
 * line, and only when none of them matched.
 */
#include "core/text_slicer/block_detection.hpp"

#include "core/text_slicer/framework_detection.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Any standard exception from building the matcher becomes a std::logic_error that carries the
// given code, so the original message is dropped.
LiteralMatcher build_matcher(std::initializer_list<std::string_view> literals, const char* failure_message) {
    try {
        return LiteralMatcher(literals);
    } catch (const std::exception&) {
        throw std::logic_error(failure_message);
    }
}

const Lazy<LiteralMatcher> g_template_markers{[] {
    return build_matcher({"#{", "${", "/>", "=\"${", "=\"#{", "='${", "='#{"}, "E_TEXT_SLICER_AC_XML_PATTERN_BUILD");
}};

const Lazy<LiteralMatcher> g_html_entities{[] {
    return build_matcher({"&nbsp;", "&lt;", "&gt;", "&amp;", "&quot;", "&apos;", "&copy;", "&reg;", "&trade;",
                          "&mdash;", "&ndash;", "&lsquo;", "&rsquo;", "&ldquo;", "&rdquo;", "&hellip;", "&bull;",
                          "&middot;", "&#", "&#x", "&#X"},
                         "E_TEXT_SLICER_AC_HTML_ENTITY_BUILD");
}};

// A namespaced tag: the text before the first ":" holds a "<".
bool has_namespaced_tag(std::string_view t) noexcept {
    // Only the first ":" counts: "<a:b>" passes because "<a" stands before it, while "a: <b:c>"
    // fails because only "a" does.
    const std::size_t colon = t.find(':');
    return colon != std::string_view::npos && t.substr(0, colon).find('<') != std::string_view::npos;
}

std::optional<SliceType> detect_block(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return std::nullopt;
    if (t.starts_with("<!DOCTYPE") || t.starts_with("<html") || t.starts_with("<svg")) return SliceType::HtmlBlock;
    // Tested before the template markers and the namespace check, since a declaration that also
    // holds "/>" or a later "<x:y" would otherwise be taken as HtmlBlock.
    if (t.starts_with("<?xml")) return SliceType::XmlBlock;
    if (g_template_markers->is_match(t) || has_namespaced_tag(t)) return SliceType::HtmlBlock;
    // A line with a template marker or namespaced tag never gets here, so a framework's type
    // cannot override HtmlBlock for it.
    if (std::optional<SliceType> framework = framework_slice_type(t)) return framework;
    if (g_html_entities->is_match(t)) return SliceType::HtmlBlock;
    if (t.starts_with("diff --git")) return SliceType::GitDiffBlock;
    return std::nullopt;
}

bool is_indented_code(std::string_view line) noexcept {
    // One leading white space character is enough, so " x" counts as code; the blank test keeps
    // out lines of nothing but white space.
    return !line.empty() && white_space_length_at(line, 0) > 0 && !is_blank(line);
}

}  // namespace

std::optional<SliceType> block_kind(std::string_view line) {
    // Runs first so that an indented "<html" line becomes HtmlBlock rather than CodeBlock.
    if (std::optional<SliceType> kind = detect_block(line)) return kind;
    if (is_indented_code(line)) return SliceType::CodeBlock;
    return std::nullopt;
}

}  // namespace brevora

#include "plugins/markdown_plugin/markdown_plugin.hpp"

#include <algorithm>

#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constinit const LazyRegex kLink{R"(\[(?P<text>.*?)\]\((?P<url>https?://[^\s\)]+)\))"};
constinit const LazyRegex kImage{R"(!\[(?P<alt>.*?)\]\((?P<url>https?://[^\s\)]+)\))"};
constinit const LazyRegex kComment{R"(<!--.*?-->)"};
constinit const LazyRegex kLinkQuery{R"((\[[^\]\n]*\]\([^)\s]*)\?[^)\n]*\))"};

constexpr float kHeadingScore = 0.4f;
constexpr float kLinkScore = 0.3f;
constexpr float kImageScore = 0.3f;
constexpr float kListScore = 0.2f;
constexpr float kThreshold = 0.3f;

// Both patterns need "](http" somewhere; the image also needs "![".
bool has_web_link(std::string_view text) { return contains(text, "](http") && kLink->is_match(text); }
bool has_web_image(std::string_view text) {
    return contains(text, "](http") && contains(text, "![") && kImage->is_match(text);
}

}  // namespace

std::type_index MarkdownPlugin::type_id() const { return typeid(MarkdownPlugin); }

std::pair<bool, float> MarkdownPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    float score = text.starts_with("# ") || contains(text, "\n# ") ? kHeadingScore : 0.0f;
    if (has_web_link(text)) score += kLinkScore;
    if (has_web_image(text)) score += kImageScore;
    if (contains(text, "\n- ") || contains(text, "\n* ") || contains(text, "\n1. ")) score += kListScore;
    return {score > kThreshold, std::min(score, 1.0f)};
}

PluginOutput MarkdownPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view text = slice.text.view();
    std::string result = strip_html_comments && contains(text, "<!--")
                             ? std::move(kComment->replace_all_literal(text, "")).into_string()
                             : std::string(text);
    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::move(result)));
    output.plugin_name = kMarkdownPluginName;
    return output;
}

PluginOutput MarkdownPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string MarkdownPlugin::normalize(std::string_view text) const {
    return std::move(kLinkQuery->replace_all(text, "$1?...)")).into_string();
}

}  // namespace brevora

#include "plugins/markdown_plugin/markdown_plugin.hpp"

#include <algorithm>
#include <utility>

#include "core/text_slicer/slice_lines.hpp"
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

// What follows the line feeds of a text: a level-one heading, a list item.
struct LineStarts {
    bool heading = false;
    bool list_item = false;
};

// The lines after the first one: what follows a line feed, up to the next line end.
LineStarts scan_line_starts(const Slice& slice) {
    LineStarts found;
    bool first = true;
    for (const std::string_view rest : lines(slice)) {
        if (std::exchange(first, false)) continue;
        found.heading |= rest.starts_with("# ");
        found.list_item |= rest.starts_with("- ") || rest.starts_with("* ") || rest.starts_with("1. ");
        if (found.heading && found.list_item) break;
    }
    return found;
}

}  // namespace

std::type_index MarkdownPlugin::type_id() const { return typeid(MarkdownPlugin); }

std::pair<bool, float> MarkdownPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    const LineStarts starts = scan_line_starts(slice);
    float score = text.starts_with("# ") || starts.heading ? kHeadingScore : 0.0f;
    // Both patterns need "](http"; the image pattern also needs "![".
    if (contains(text, "](http")) {
        if (kLink->is_match(text)) score += kLinkScore;
        if (contains(text, "![") && kImage->is_match(text)) score += kImageScore;
    }
    if (starts.list_item) score += kListScore;
    return {score > kThreshold, std::min(score, 1.0f)};
}

namespace {
// A claim needs a heading ("# " opening the text or a line) or a link: a link alone scores 0.3,
// not above the threshold, and the list items' 0.2 is below it too.
constexpr std::string_view kClaimLiterals[] = {"# ", "](http"};
}  // namespace

ClaimLiterals MarkdownPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput MarkdownPlugin::compress(const Slice& slice, PluginCallContext&) const {
    const std::string_view text = slice.text.view();
    std::string result = strip_html_comments && contains(text, "<!--")
                             ? std::move(kComment->replace_all_literal(text, "")).into_string()
                             : std::string(text);
    return single_text_output(std::move(result), kMarkdownPluginName);
}

PluginOutput MarkdownPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string MarkdownPlugin::normalize(std::string_view text) const {
    return std::move(kLinkQuery->replace_all(text, "$1?...)")).into_string();
}

}  // namespace brevora

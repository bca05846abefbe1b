#pragma once
// The "markdown" plugin: Markdown documents, recognised by a score of headings, web links,
// images and list items, lose their one-line HTML comments.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kMarkdownPluginName = "markdown";
inline constexpr std::uint8_t kMarkdownPluginPriority = 110;

class MarkdownPlugin final : public Plugin {
public:
    // When false, compress returns the text unchanged.
    bool strip_html_comments = true;

    std::type_index type_id() const override;
    std::string_view name() const override { return kMarkdownPluginName; }
    std::uint8_t priority() const override { return kMarkdownPluginPriority; }
    // The score: 0.4 for a level-one heading ("# " at the start or after a line feed), 0.3
    // for an http(s) link, 0.3 for an http(s) image, 0.2 for a list item after a line feed.
    // A match above 0.3; the confidence is the score, at most 1.0.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: headings and list items need no single word.
    ClaimLiterals claim_literals() const override;
    // One Text token: the text without its "<!--...-->" comments that open and close on one
    // line; never longer than the text.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Links and images keep their text and target path; a query becomes "?...".
    std::string normalize(std::string_view text) const override;
};

}  // namespace brevora

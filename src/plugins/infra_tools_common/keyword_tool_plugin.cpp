/*
 * Runs a tool's claim test and compactor, both given as function pointers at construction, behind
 * the common plugin interface. Compression strips escapes, compacts, restores a lost error line,
 * compares the size with the received text and fixes the final line feed, in that order.
 */
#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

std::pair<bool, float> KeywordToolPlugin::can_handle(const Slice& slice) const {
    return {claims_(slice.text.view(), slice.line_table), kConfidence};
}

ClaimLiterals KeywordToolPlugin::claim_literals() const { return literals_; }

PluginOutput KeywordToolPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view received = slice.text.view();
    const CowText stripped = strip_ansi_cow(received);
    const std::string_view text = stripped.view();
    // The offsets must fit the stripped text, which the compactor reads, hence both arguments.
    const std::span<const std::uint32_t> feeds = line_feeds(slice, text);
    std::string compacted = compact_in_input_ != nullptr
                                ? compact_in_input_(text, ctx.dict_manager, feeds, SlicePlace{ctx.input, slice.start_line})
                                : compact_(text, ctx.dict_manager, feeds);
    std::string signalled = keep_error_signal(text, std::move(compacted));
    // The size guard follows keep_error_signal so that an appended error line counts too; the line
    // feed comes last because joined lines end without one.
    return single_text_output(keep_final_line_feed(received, guard_no_inflation(received, std::move(signalled))),
                              name_);
}

PluginOutput KeywordToolPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string KeywordToolPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool KeywordToolPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora

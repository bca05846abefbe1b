#pragma once
// The "xml_html" plugin: XML and HTML documents, recognised by their markup and the first
// event of an XML reader, lose the indentation between adjacent tags.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kXmlHtmlPluginName = "xml_html";
inline constexpr std::uint8_t kXmlHtmlPluginPriority = 140;

class XmlHtmlPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kXmlHtmlPluginName; }
    std::uint8_t priority() const override { return kXmlHtmlPluginPriority; }
    // In the first 1000 bytes (cut back to a character boundary): two "<", two ">" and a
    // "</", and the first event of an XML reader over that prefix reads without error. A prefix
    // that opens with text is read beside the pytest report it may hold: one with a row of "="
    // of pytest's is no markup, and the markup of pytest's "E" and ">" lines of a traceback and
    // of its tests' header rows is not counted. The confidence is 0.8 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The "</" of a closing tag.
    ClaimLiterals claim_literals() const override;
    // One Text token: the text with the white space between adjacent tags compacted
    // (compact_blanks_between_tags); never longer than the text.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::vector<std::string_view> chain_plugins() const override { return {"smart_path"}; }
};

}  // namespace brevora

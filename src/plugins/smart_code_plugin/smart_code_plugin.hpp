#pragma once
// The "smart_code" plugin: source code is written in a reversible compact form (runs of spaces
// as counts, long identifiers as dictionary references, see code_compact_form.hpp), which
// decompress turns back into the source.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kSmartCodePluginName = "smart_code";
inline constexpr std::uint8_t kSmartCodePluginPriority = 200;

class SmartCodePlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kSmartCodePluginName; }
    std::uint8_t priority() const override { return kSmartCodePluginPriority; }
    // A match for code blocks and web components cut by the slicer, and for any text that
    // holds "public class", "function ", "const " or "import "; the confidence is 0.8 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: code slices are claimed by their kind.
    ClaimLiterals claim_literals() const override;
    // One Text token: the compact region of the text (every line then ends in "\n", and "\r\n"
    // becomes "\n"), or the text itself when the region would be longer and the text holds no
    // line that restoring would read as a region header.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // restore_code_regions: only the lines of complete regions change.
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

}  // namespace brevora

#pragma once
// The "node_error" plugin: Node.js error output, its error lines ('TypeError: msg', warnings with
// their "(node:N) " prefix) and V8 frames written as "$ND|" records (node_error_records.hpp) with
// warning classes and files in the dictionary. decompress writes the records back as lines; every
// other line keeps its bytes and line end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kNodeErrorPluginName = "node_error";
inline constexpr std::uint8_t kNodeErrorPluginPriority = 85;

// No fields: its patterns are process-wide, so one value serves every worker thread.
class NodeErrorPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kNodeErrorPluginName; }
    std::uint8_t priority() const override { return kNodeErrorPluginPriority; }
    // Among the first 10 lines: 0.8 for two or more error and frame lines with an error line
    // among them; else the share of error and frame lines, a match from 0.4 on.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The class endings of an error line and the "at " of a frame line.
    ClaimLiterals claim_literals() const override;
    // One Text token: a record or the line itself per line, each ending in "\n", or the slice when
    // that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
    std::vector<std::string_view> chain_plugins() const override;
};

}  // namespace brevora

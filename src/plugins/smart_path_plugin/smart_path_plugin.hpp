#pragma once
// The "smart_path" plugin: replaces the file paths of a slice by dictionary references, after
// dropping the source-gutter lines of compiler diagnostics that carry no label.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kSmartPathPluginName = "smart_path";
inline constexpr std::uint8_t kSmartPathPluginPriority = 250;

// No fields: one value serves every worker thread.
class SmartPathPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kSmartPathPluginName; }
    std::uint8_t priority() const override { return kSmartPathPluginPriority; }
    // No match without a "/" or "\"; 0.15 for texts that a more specific plugin knows
    // (diagnostics, build and test tools, pytest's section rows, container and cluster output,
    // script stacks); 0.9 otherwise.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The path separators.
    ClaimLiterals claim_literals() const override;
    // One Text token: the slice (gutter lines of diagnostics dropped) with its paths
    // compacted. Never fails.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
};

// Whether some line, after its leading white space, starts like a compiler diagnostic
// ("-->", "warning:", "note:", "help:", "error:", "error[").
bool has_diagnostic_arrows(std::string_view text);

}  // namespace brevora

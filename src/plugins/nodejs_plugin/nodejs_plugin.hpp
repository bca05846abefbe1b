#pragma once
// The "nodejs" plugin: output of the Node.js tool chain, with npm, yarn and pnpm installs,
// TypeScript, ESLint and webpack reports and Jest and Vitest runs compacted by the line driver
// (nodejs_line_driver.hpp), then paths moved into the dictionary. Container build output and
// Node.js error stacks are left to their own plugins. What it folds does not come back:
// decompress is the default copy.

#include <cstdint>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kNodejsPluginName = "nodejs";
inline constexpr std::uint8_t kNodejsPluginPriority = 90;

class NodejsPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kNodejsPluginName; }
    std::uint8_t priority() const override { return kNodejsPluginPriority; }
    // A text that names the tool chain ("npm ", "jest", "webpack", "node_modules" outside quoted
    // strings, ...) unless it is container tool output or holds two Node.js stack frames among its
    // first 30 lines; the confidence is 0.85 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The tool chain's words (in any ASCII case or as written) and the "/" of an ESLint report.
    ClaimLiterals claim_literals() const override;
    // One Text token: the driver's text with its paths as references, kept from growing.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
};

}  // namespace brevora

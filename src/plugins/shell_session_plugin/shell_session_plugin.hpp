#pragma once
// The "shell_session" plugin: a terminal transcript becomes one text token per command block
// (see parser/shell_session_parser.hpp), which the tool plugins of its chain compact further.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kShellSessionPluginName = "shell_session";
inline constexpr std::uint8_t kShellSessionPluginPriority = 200;

// No fields. Nothing it writes is restored: folded prompts, counted lines and masked values are
// gone for good.
class ShellSessionPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kShellSessionPluginName; }
    std::uint8_t priority() const override { return kShellSessionPluginPriority; }
    // A match when the text holds "$ ", "# ", "> ", "PS ", "~$" or "C:\"; the confidence is 0.4,
    // or 1.0 when compress would mask an environment value (masks_env_values), so that the path
    // and INI plugins, which claim every env listing, cannot pass its secrets through.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The marks of a prompt.
    ClaimLiterals claim_literals() const override;
    // One Text token per block of parse_shell_session, none for the empty text. Not guarded:
    // summary lines can make the text longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // "rust_go", "git_diff", "kubernetes_docker", "pytest", "nodejs", "terraform", "maven", "bazel".
    std::vector<std::string_view> chain_plugins() const override;
};

}  // namespace brevora

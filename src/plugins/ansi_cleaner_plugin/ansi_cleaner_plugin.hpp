#pragma once
// The "ansi_cleaner" plugin: removes terminal escape sequences and resolves carriage-return
// overwrites to what was finally visible on each line. Its constant confidence of 0.1 never
// passes the dispatcher's floor, so it runs only when called by name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kAnsiCleanerPluginName = "ansi_cleaner";
inline constexpr std::uint8_t kAnsiCleanerPluginPriority = 255;

class AnsiCleanerPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kAnsiCleanerPluginName; }
    std::uint8_t priority() const override { return kAnsiCleanerPluginPriority; }
    // A match when the text holds an escape sequence; the confidence is always 0.1.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The escape character that starts every escape sequence.
    ClaimLiterals claim_literals() const override;
    // One Text token: escapes removed, each line ended by "\n", a line holding "\r" reduced
    // to its trimmed last part (dropped when that is blank); "[stripped: {} ANSI bytes]\n"
    // when only escapes and blanks were there. Never longer than the slice text.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // ["smart_path"].
    std::vector<std::string_view> chain_plugins() const override;
    // The text without its escape sequences; nothing else changes.
    std::string normalize(std::string_view text) const override;
};

// The cleaned text of `text`, before the no-inflation guard.
std::string clean_ansi_text(std::string_view text);

}  // namespace brevora

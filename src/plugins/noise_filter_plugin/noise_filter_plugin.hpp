#pragma once
// The "noise_filter" plugin: binary data becomes a one-line summary; otherwise carriage-return
// overwrites resolve to their last state, long runs of routine status lines fold into one, and
// long hexadecimal runs shrink to a marker or a dictionary reference.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kNoiseFilterPluginName = "noise_filter";
inline constexpr std::uint8_t kNoiseFilterPluginPriority = 200;

class NoiseFilterPlugin final : public Plugin {
public:
    // The rewriting steps; the registered plugin has all three on.
    bool keep_last_cr_segment = true;  // a line rewritten through "\r" keeps its trimmed last state
    bool collapse_noise_runs = true;   // six or more noise lines in a row fold into one
    bool compact_hex_runs = true;      // hexadecimal runs become a marker or a reference

    std::type_index type_id() const override;
    std::string_view name() const override { return kNoiseFilterPluginName; }
    std::uint8_t priority() const override { return kNoiseFilterPluginPriority; }
    // 1.0 for binary data (judged on the first 1024 bytes), 0.7 for a carriage return that
    // more text follows on its line, 0.5 for a first "%" after a digit, at least 0.4 for noise lines (their
    // share of the lines), 0.6 for a line of a hexadecimal dump; no match otherwise.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: binary data and noise lines need no fixed word.
    ClaimLiterals claim_literals() const override;
    // One Text token, not held to the input's length. A run of 32 to 128 hexadecimal digits
    // becomes a path reference when the context has a dictionary manager.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Every bracketed percentage ("[ 42% ]") becomes "[...%]".
    std::string normalize(std::string_view text) const override;
};

// Whether the text is binary data: it holds a NUL byte, or control bytes (below 0x20 except
// tab, line feed and carriage return) make up at least a tenth of it. An empty text is not.
bool is_binary_data(std::string_view text) noexcept;

// "[BINARY_DATA: Size={}B, MD5={}]" with the text's length and the first 8 hexadecimal digits
// of its MD5 digest.
std::string binary_data_summary(std::string_view text);

// Whether the line begins with one of the keywords of routine status lines ("Generating",
// "Copying", "Checking", "Installing", "Skiped", "skipping").
bool is_noise_line(std::string_view line) noexcept;

// The first run of 32 or more hexadecimal digits at or after `from` that stands between word
// boundaries (ASCII letters, digits and "_" are word characters); its start and end.
std::optional<std::pair<std::size_t, std::size_t>> find_hex_run(std::string_view text, std::size_t from) noexcept;

}  // namespace brevora

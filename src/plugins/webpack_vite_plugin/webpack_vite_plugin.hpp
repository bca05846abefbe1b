#pragma once
// The "webpack_vite" plugin: console output of the webpack and Vite bundlers with banner noise
// dropped, HMR updates, module lists and asset tables folded into counted records, content
// hashes moved into the dictionary, and a "[BUILD_SUMMARY]" count of errors and warnings
// (bundler_output_compaction.hpp). What it folds does not come back: decompress is the default
// copy, and the hash references are expanded with the rest of the dictionary.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kWebpackVitePluginName = "webpack_vite";
inline constexpr std::uint8_t kWebpackVitePluginPriority = 82;

// Inputs shorter than this come back unchanged.
inline constexpr std::size_t kWebpackViteMinimumInput = 50;

class WebpackVitePlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kWebpackVitePluginName; }
    std::uint8_t priority() const override { return kWebpackVitePluginPriority; }
    // 0.9 for a bundler banner or statistics marker ("VITE v", "ready in", "computing gzip size",
    // "Hash: ", "Version: webpack", "Child mini-css-extract-plugin"); else 0.7 for "dist/" with a
    // ".js", ".css" or ".map" file.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The bundler markers and the output directory of a bundle listing.
    ClaimLiterals claim_literals() const override;
    // One Text token: the compacted output, kept from growing.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Content hashes as "[HASH]", durations as "[TIME]".
    std::string normalize(std::string_view text) const override;
};

}  // namespace brevora

#pragma once
// The "unity_unreal" plugin: game-engine logs fold runs of asset-loading lines into one count
// line and move 32-digit GUIDs ("$M") and paths ("$P") into the dictionary.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kUnityUnrealPluginName = "unity_unreal";
inline constexpr std::uint8_t kUnityUnrealPluginPriority = 88;

// Its references are ordinary dictionary references, which restoring expands; decompress keeps
// the default copy.
class UnityUnrealPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kUnityUnrealPluginName; }
    std::uint8_t priority() const override { return kUnityUnrealPluginPriority; }
    // 0.9 for an engine marker ("LogUObject", "LogHAL", "LogLinker", "FAndroidApp", "Unloading ",
    // "Building AssetBundle", "Shader compilation"); else 0.8 for "Loading" with ".uasset",
    // ".prefab" or ".mat"; else no match (0.9).
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The engine markers and the word of an asset loading line.
    ClaimLiterals claim_literals() const override;
    // One Text token, not guarded: a run of six or more asset-loading lines (with "Loading Object",
    // or with "Loading " and ".uasset") becomes "[ENGINE_ASSETS: N objects loaded]"; every other
    // line gets its GUIDs and paths replaced with a manager. Every line ends in "\n".
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // GUIDs become "[GUID]", then "0x" and 8 to 16 hex digits "0x[ADDR]".
    std::string normalize(std::string_view text) const override;
};

}  // namespace brevora

/*
 * Shortens game-engine logs line by line. compress looks ahead for a run of asset-loading lines
 * and writes either one count for the run or its lines one at a time, with GUIDs replaced before
 * paths. can_handle searches the whole slice instead, and shares its literals with claim_literals:
 * a text it accepts holds an engine marker or "Loading", and both are in kClaimLiterals. The
 * dictionary manager in the call context is the state that the replacements share.
 */
#include "plugins/unity_unreal_plugin/unity_unreal_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_compressor/compact_paths.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

namespace {

constexpr float kMarkerConfidence = 0.9f;
constexpr float kAssetConfidence = 0.8f;
// Runs of asset-loading lines this long or longer are folded.
constexpr std::size_t kMinFoldedRun = 6;

// The digits must be upper case and stand between word boundaries, so a lower-case hash is left
// alone, and so is a run of 40 digits.
constinit const LazyRegex kEngineGuid{R"(\b[A-F0-9]{32}\b)"};
// No word boundary closes the pattern: of 20 digits after "0x" the first 16 match and the last 4
// stay in the text.
constinit const LazyRegex kHexAddress{R"(0x[0-9a-fA-F]{8,16})"};

// The engine markers, then the word of an asset loading line.
constexpr std::string_view kClaimLiterals[] = {"LogUObject",  "LogHAL",     "LogLinker",          "FAndroidApp",
                                               "Unloading ", "Building AssetBundle", "Shader compilation", "Loading"};
// Depends on the order of kClaimLiterals: "Loading" comes last because it is no proof of an engine
// log by itself. A new marker goes before it, and the 7 rises with it.
constexpr std::span<const std::string_view> kEngineMarkers = std::span(kClaimLiterals).first(7);
const Lazy<LiteralMatcher> g_engine_markers{
    [] { return LiteralMatcher(kEngineMarkers); }};
const Lazy<LiteralMatcher> g_asset_extensions{[] { return LiteralMatcher({".uasset", ".prefab", ".mat"}); }};

bool is_asset_loading_line(std::string_view line) {
    return contains(line, "Loading Object") || (contains(line, "Loading ") && contains(line, ".uasset"));
}

// `register_guid_macro` over every GUID of the line; a reference is written only where the
// character after the GUID cannot continue it.
CowText register_guid_macros(std::string_view line, DictionaryManager& manager) {
    return kEngineGuid->replace_all_with(line, [&](const Captures& caps, std::string& out) {
        out += may_write_reference_before(line, caps.end()) ? manager.register_macro(caps.text())
                                                            : std::string(caps.text());
    });
}

void append_compacted_line(std::string& out, std::string_view line, DictionaryManager* manager) {
    if (manager == nullptr) {
        out += line;
    } else {
        // Paths are looked for in the text that already has its GUID references. The local keeps
        // that text alive while the path step reads a view of it.
        const CowText guids = register_guid_macros(line, *manager);
        out += compact_paths_in_text(guids.view(), manager).view();
    }
    out += '\n';
}

}  // namespace

std::type_index UnityUnrealPlugin::type_id() const { return typeid(UnityUnrealPlugin); }

std::pair<bool, float> UnityUnrealPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    // Asked first, so a text with both a marker and an asset extension gets the higher confidence.
    if (g_engine_markers->is_match(text)) return {true, kMarkerConfidence};
    if (contains(text, "Loading") && g_asset_extensions->is_match(text)) return {true, kAssetConfidence};
    return {false, kMarkerConfidence};
}

ClaimLiterals UnityUnrealPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput UnityUnrealPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::vector<std::string_view> all = split_lines(slice.text.view());
    std::string out;
    // The extra byte is for the newline that a last line without one gains.
    out.reserve(slice.text.view().size() + 1);
    for (std::size_t i = 0; i < all.size();) {
        // On an ordinary line run_end stays at i, and the i + 1 below then moves the loop on by
        // one line; without it the loop would not end. With asset lines at 2 to 7, run_end is 8
        // and 8 - 2 = 6 is just enough to fold.
        std::size_t run_end = i;
        while (run_end < all.size() && is_asset_loading_line(all[run_end])) ++run_end;
        if (run_end - i >= kMinFoldedRun) {
            fmt::format_to(std::back_inserter(out), "[ENGINE_ASSETS: {} objects loaded]\n", run_end - i);
            i = run_end;
            continue;
        }
        // A short run, or an ordinary line: each line on its own.
        for (const std::size_t end = std::max(run_end, i + 1); i < end; ++i) {
            append_compacted_line(out, all[i], ctx.dict_manager);
        }
    }
    return single_text_output(std::move(out), kUnityUnrealPluginName);
}

PluginOutput UnityUnrealPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string UnityUnrealPlugin::normalize(std::string_view text) const {
    const CowText guids = kEngineGuid->replace_all_literal(text, "[GUID]");
    return std::move(kHexAddress->replace_all_literal(guids.view(), "0x[ADDR]")).into_string();
}

}  // namespace brevora

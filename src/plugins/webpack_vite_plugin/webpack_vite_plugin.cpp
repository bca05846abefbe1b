/*
 * Decides whether a slice is bundler output and, if so, hands its text to the compaction walk. One
 * literal list serves both the claim literals and the marker table of can_handle, so a change to
 * it affects both. Compression keeps no state in the plugin: the dictionary manager comes from the
 * call context.
 */
#include "plugins/webpack_vite_plugin/webpack_vite_plugin.hpp"

#include <span>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/webpack_vite_plugin/bundler_output_compaction.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::webpack_vite_plugin::methods";

// The bundler markers, then the output directory of a bundle listing.
constexpr std::string_view kClaimLiterals[] = {"VITE v", "ready in",         "computing gzip size",
                                               "Hash: ", "Version: webpack", "Child mini-css-extract-plugin", "dist/"};
// Takes the first six entries and so leaves out "dist/", which is too weak to claim a slice alone.
// The order of the list matters: a new marker must go before "dist/" and the 6 must grow with it.
constexpr std::span<const std::string_view> kBundlerMarkers = std::span(kClaimLiterals).first(6);
constinit const Lazy<KeywordTable> g_bundler_markers{[] { return KeywordTable(kBundlerMarkers); }};

constinit const Lazy<KeywordTable> g_bundle_files{[] { return KeywordTable({{".js", ".css", ".map"}}); }};

}  // namespace

std::type_index WebpackVitePlugin::type_id() const { return typeid(WebpackVitePlugin); }

std::pair<bool, float> WebpackVitePlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    if (g_bundler_markers->contains_any(text)) return {true, 0.9f};
    // The directory counts only together with a bundle file ending: "dist/app.js" matches with
    // 0.7, while "dist/index.html" alone does not.
    if (contains(text, "dist/") && g_bundle_files->contains_any(text)) return {true, 0.7f};
    return {false, 0.0f};
}

// Every text can_handle accepts holds one of these literals; a new rule there needs its literal in
// the list too.
ClaimLiterals WebpackVitePlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput WebpackVitePlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    if (text.size() < kWebpackViteMinimumInput) return single_text_output(std::string(text), kWebpackVitePluginName);
    // The walk ends each line it writes with "\n", so text without a final line end can come out
    // longer; the guard covers that case.
    return single_text_output(guard_no_inflation(text, webpack_vite_plugin::compact_bundler_output(text, ctx.dict_manager)),
                              kWebpackVitePluginName);
}

PluginOutput WebpackVitePlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string WebpackVitePlugin::normalize(std::string_view text) const {
    const DiagSpan span{kTarget, "normalize", DiagLevel::Trace};
    return webpack_vite_plugin::normalize_bundler_output(text);
}

}  // namespace brevora

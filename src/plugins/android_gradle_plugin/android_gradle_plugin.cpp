/*
 * Recognises Gradle and Android build output by keywords and shortens it by running the text
 * through three passes, each taking the previous one's result. The plugin object keeps no state of
 * its own; the one shared object is the lazily built keyword table.
 */
#include "plugins/android_gradle_plugin/android_gradle_plugin.hpp"

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"
#include "plugins/android_gradle_plugin/android_passes.hpp"
#include "plugins/android_gradle_plugin/gradle_digest.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::android_gradle_plugin::methods";

constexpr float kConfidence = 0.8f;

// Both can_handle and claim_literals use this list, so the claimed literals cannot drift from what
// is matched.
constexpr std::string_view kKeywords[] = {"Task :", "android", "gradle"};
constinit const Lazy<KeywordTable> g_keywords{[] { return KeywordTable(kKeywords); }};

}  // namespace

std::type_index AndroidGradlePlugin::type_id() const { return typeid(AndroidGradlePlugin); }

std::pair<bool, float> AndroidGradlePlugin::can_handle(const Slice& slice) const {
    return {g_keywords->contains_any(slice.text.view()), kConfidence};
}

ClaimLiterals AndroidGradlePlugin::claim_literals() const { return ClaimLiterals::any_of(kKeywords); }

PluginOutput AndroidGradlePlugin::compress(const Slice& slice, PluginCallContext&) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    // Resource warnings fold before the Gradle digest sees them; environment dumps after it.
    std::string out = fold_env_block(optimize_generic_gradle(aggregate_resource_warnings(text, line_feeds(slice))));
    // The guard gets the original text for comparison: the line-based passes end each line with
    // "\n", so an unfolded text without a final line feed would otherwise grow by one byte.
    return single_text_output(guard_no_inflation(text, std::move(out)), kAndroidGradlePluginName);
}

PluginOutput AndroidGradlePlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora

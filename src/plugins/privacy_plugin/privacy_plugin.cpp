/*
 * Redacts a slice and, once enough markers stand in the result, appends a legend naming the rule
 * behind each marker kind. The rules loaded at construction serve both the claim and the
 * redaction, so the two work from one rule set. The legend is derived from the finished text
 * alone, by counting markers in it, and so needs no record of what the rules matched.
 */
#include "plugins/privacy_plugin/privacy_plugin.hpp"

#include <fmt/format.h>

#include <array>
#include <typeinfo>
#include <utility>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::privacy_plugin::types";

// A legend line stands below a text with at least this many markers.
constexpr std::size_t kLegendMarkers = 3;

// The occurrences of each marker in `text`, in legend order, from one pass over its "[": every
// marker begins with "[" and holds no other, so no occurrence overlaps another, and none is the
// beginning of another.
std::array<std::size_t, kRedactionMarkers.size()> count_markers(std::string_view text) {
    std::array<std::size_t, kRedactionMarkers.size()> counts{};
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const std::string_view rest = text.substr(at);
        for (std::size_t kind = 0; kind < kRedactionMarkers.size(); ++kind) {
            const std::string_view marker = kRedactionMarkers[kind].marker;
            // The size test keeps rest[1] in range when "[" is the last byte; comparing that byte
            // first spares most full comparisons.
            if (rest.size() > 1 && rest[1] == marker[1] && rest.starts_with(marker)) {
                ++counts[kind];
                break;
            }
        }
    }
    return counts;
}

}  // namespace

PrivacyPlugin::PrivacyPlugin() : rules_(load_user_redaction_rules()) {}

PrivacyPlugin PrivacyPlugin::with_builtin_rules() { return PrivacyPlugin(RedactionRules()); }

std::type_index PrivacyPlugin::type_id() const { return typeid(PrivacyPlugin); }

std::pair<bool, float> PrivacyPlugin::can_handle(const Slice& slice) const {
    return {rules_.changes(slice.text.view()), 1.0f};
}

PluginOutput PrivacyPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    DiagSpan span{kTarget, "compress"};
    std::string text = ctx.text_with_escapes.empty() ? redact_text(rules_, slice.text.view())
                                                     : redact_stripped_text(rules_, ctx.text_with_escapes);
    // The legend repeats the markers it explains, so it is computed before being appended;
    // counting afterwards would include its own entries.
    if (std::string legend = redaction_legend(text); !legend.empty()) {
        text += '\n';
        text += legend;
    }
    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::move(text)));
    // The metadata must be emplaced before the assignments below dereference it.
    output.metadata.emplace();
    (*output.metadata)["privacy.redacted"] = "true";
    (*output.metadata)["privacy.mode"] = "irreversible";
    (*output.metadata)["privacy.user_rule_count"] = std::to_string(rules_.user_rule_count());
    output.plugin_name = name();
    return output;
}

PluginOutput PrivacyPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string redaction_legend(std::string_view redacted) {
    const std::array<std::size_t, kRedactionMarkers.size()> counts = count_markers(redacted);
    std::size_t total = 0;
    std::string entries;
    for (std::size_t kind = 0; kind < kRedactionMarkers.size(); ++kind) {
        if (counts[kind] == 0) continue;
        total += counts[kind];
        entries += fmt::format(" {}={}", kRedactionMarkers[kind].marker, kRedactionMarkers[kind].rule_name);
    }
    // The threshold applies to occurrences, not kinds: two of one marker and one of another total
    // 3 and give a legend with two entries, while two markers in all give an empty string.
    if (total < kLegendMarkers) return {};
    return fmt::format("[legend]{} (irreversible)", entries);
}

}  // namespace brevora

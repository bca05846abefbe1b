#include "plugins/privacy_plugin/privacy_plugin.hpp"

#include <fmt/format.h>

#include <typeinfo>
#include <utility>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::privacy_plugin::types";

// A legend line stands below a text with at least this many markers.
constexpr std::size_t kLegendMarkers = 3;

// Non-overlapping occurrences of `marker` in `text`.
std::size_t count_occurrences(std::string_view text, std::string_view marker) {
    std::size_t count = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size())) {
        ++count;
    }
    return count;
}

}  // namespace

PrivacyPlugin::PrivacyPlugin() : rules_(load_user_redaction_rules()) {}

PrivacyPlugin PrivacyPlugin::with_builtin_rules() { return PrivacyPlugin(RedactionRules()); }

std::type_index PrivacyPlugin::type_id() const { return typeid(PrivacyPlugin); }

std::pair<bool, float> PrivacyPlugin::can_handle(const Slice& slice) const {
    return {rules_.changes(slice.text.view()), 1.0f};
}

PluginOutput PrivacyPlugin::compress(const Slice& slice, PluginCallContext&) const {
    DiagSpan span{kTarget, "compress"};
    std::string text = redact_text(rules_, slice.text.view());
    if (std::string legend = redaction_legend(text); !legend.empty()) {
        text += '\n';
        text += legend;
    }
    PluginOutput output;
    output.tokens.push_back(Token::make_text(std::move(text)));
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
    std::size_t total = 0;
    std::string entries;
    for (const RedactionMarker& kind : kRedactionMarkers) {
        const std::size_t count = count_occurrences(redacted, kind.marker);
        if (count == 0) continue;
        total += count;
        entries += fmt::format(" {}={}", kind.marker, kind.rule_name);
    }
    if (total < kLegendMarkers) return {};
    return fmt::format("[legend]{} (irreversible)", entries);
}

}  // namespace brevora

#include "core/compression_pipeline/envelope_unwrapping.hpp"

#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

namespace brevora {

namespace {

// The text of the first plugin that recognises an envelope around `text`; plugins whose envelope
// literals the text lacks are not asked.
std::optional<std::string> unwrap_pass(const PluginDispatcher& dispatcher, std::string_view text,
                                       const ScannedOwners* claims = nullptr) {
    const ScannedOwners scanned = dispatcher.scan_envelope_literals(text, claims);
    const PluginList& plugins = dispatcher.plugins();
    for (const std::size_t i : dispatcher.unwrapping_plugins()) {
        if (!dispatcher.asks(i, scanned)) continue;
        if (auto inner = plugins[i]->unwrap_envelope(text)) return inner;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unwrap_envelopes(const PluginDispatcher& dispatcher, std::string_view text,
                                            const ScannedOwners* claims) {
    std::optional<std::string> current = unwrap_pass(dispatcher, text, claims);
    if (!current) return std::nullopt;
    for (int passes = 1; passes < kMaxEnvelopeUnwraps; ++passes) {
        std::optional<std::string> next = unwrap_pass(dispatcher, *current);
        if (!next) break;
        current = std::move(next);
    }
    return current;
}

}  // namespace brevora

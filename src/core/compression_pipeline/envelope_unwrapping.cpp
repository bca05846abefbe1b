#include "core/compression_pipeline/envelope_unwrapping.hpp"

#include "core/plugin_dispatcher/plugin_dispatcher.hpp"

namespace brevora {

namespace {

// The text of the first plugin that recognises an envelope around `text`.
std::optional<std::string> unwrap_pass(const PluginDispatcher& dispatcher, std::string_view text) {
    for (const auto& plugin : dispatcher.plugins()) {
        if (auto inner = plugin->unwrap_envelope(text)) return inner;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unwrap_envelopes(const PluginDispatcher& dispatcher, std::string_view text) {
    std::optional<std::string> current = unwrap_pass(dispatcher, text);
    if (!current) return std::nullopt;
    for (int passes = 1; passes < kMaxEnvelopeUnwraps; ++passes) {
        std::optional<std::string> next = unwrap_pass(dispatcher, *current);
        if (!next) break;
        current = std::move(next);
    }
    return current;
}

}  // namespace brevora

/*
 * Adds up, per plugin name, how often a plugin ran and how many bytes went in and came out. A
 * capture begins with start, collects through record from several threads, and ends with take,
 * which hands the list over. The mutex guards the list, while the atomic flag only tells record
 * whether to bother taking it.
 */
#include "core/error_isolation/effect_capture.hpp"

#include <algorithm>
#include <utility>

namespace brevora {

// A text token of 10 bytes and a marker with a 5-byte value give 10 + (5 + 4) = 19. An empty list
// gives 0.
std::uint64_t estimated_output_size(const std::vector<Token>& tokens) noexcept {
    std::uint64_t size = 0;
    for (const Token& token : tokens) {
        size += token.text.size();
        if (token.kind == Token::Kind::Marker) size += 4;
    }
    return size;
}

void EffectCapture::start() {
    // Relaxed order is enough here: the flag publishes no data, and the list itself is touched
    // only under the mutex.
    active_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    // Also drops an entry from a record call that passed its check before take switched capture
    // off but appended after the list was handed over.
    effects_.clear();
}

std::vector<PluginEffect> EffectCapture::take() {
    active_.store(false, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    return std::exchange(effects_, {});
}

void EffectCapture::record(std::string_view plugin, std::uint8_t priority, std::uint64_t input_bytes,
                           std::uint64_t output_bytes) {
    // Checked before locking, so a run outside a capture costs one atomic load and no contention
    // between workers.
    if (!active()) return;
    std::lock_guard lock(mutex_);
    auto it = std::find_if(effects_.begin(), effects_.end(),
                           [&](const PluginEffect& effect) { return effect.plugin_id == plugin; });
    if (it == effects_.end()) {
        // The counters start at zero because the additions below account for the first run as
        // well. The priority is set only here, so later runs with another value do not alter it.
        effects_.push_back(PluginEffect{std::string(plugin), priority, 0, 0, 0, false});
        // push_back may move the elements and invalidate `it`, so the iterator is taken anew.
        it = effects_.end() - 1;
    }
    it->invocation_count += 1;
    it->input_bytes += input_bytes;
    it->output_estimated_bytes += output_bytes;
    // Set by one differing run and not reset by later equal ones. Only sizes are compared, so a
    // rewrite to the same length does not set it.
    if (input_bytes != output_bytes) it->changed = true;
}

}  // namespace brevora

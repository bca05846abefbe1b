#pragma once
// What each plugin did to the text during a captured run, for the compression event log:
// one record per plugin name, in the order of each name's first successful run.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_record/compression_output.hpp"

namespace brevora {

struct PluginEffect {
    std::string plugin_id;
    std::uint8_t priority = 0;           // at the plugin's first recorded run
    std::uint64_t invocation_count = 0;  // successful runs
    std::uint64_t input_bytes = 0;       // sum of the slice text lengths given to the plugin
    std::uint64_t output_estimated_bytes = 0;
    bool changed = false;                // some run's output size differed from its input size

    bool operator==(const PluginEffect&) const = default;
};

// The estimated output size of a token list: the text length of Text and DictRef tokens,
// the value length plus 4 of Marker tokens.
std::uint64_t estimated_output_size(const std::vector<Token>& tokens) noexcept;

// Shared by the worker threads of a call; runs are recorded only while capture is on.
class EffectCapture {
public:
    // Switches capture on with an empty record list.
    void start();
    // Switches capture off and hands over the records, leaving the list empty.
    std::vector<PluginEffect> take();
    bool active() const noexcept { return active_.load(std::memory_order_relaxed); }
    // Accounts one successful run of `plugin` (when capture is on).
    void record(std::string_view plugin, std::uint8_t priority, std::uint64_t input_bytes,
                std::uint64_t output_bytes);

private:
    std::atomic<bool> active_{false};
    std::mutex mutex_;
    std::vector<PluginEffect> effects_;
};

}  // namespace brevora

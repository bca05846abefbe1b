#pragma once
// Per-plugin failure counts behind one lock, shared by the worker threads of a call: the
// dispatcher's failure table (the blacklist) and its table of failures that unwound.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora {

// A plugin name with its failure count.
using PluginFailureCount = std::pair<std::string, std::uint32_t>;

class PluginFailureCounts {
public:
    // Adds 1 to the count of `name`; a name without an entry starts at 0. Counts saturate.
    void add(std::string_view name);
    // The count of `name`; 0 when it has no entry.
    std::uint32_t count(std::string_view name) const;
    // Whether any name has an entry; read without the lock.
    bool any() const noexcept { return has_entries_.load(std::memory_order_acquire); }
    // The entries in the order of each name's first failure, leaving the table empty.
    std::vector<PluginFailureCount> take();

private:
    mutable std::mutex mutex_;
    // Lets lookups skip the lock while nothing has failed, the usual case.
    std::atomic<bool> has_entries_{false};
    std::vector<PluginFailureCount> counts_;  // a few dozen names at most
};

}  // namespace brevora

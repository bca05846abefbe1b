/*
 * Counts failures per name in a small list searched linearly, which also preserves the order of
 * first failures. The list is read and changed only under the mutex. An atomic flag mirrors
 * whether it has entries, and add and take update that flag while holding the lock, so count can
 * answer 0 without locking as long as nothing has failed.
 */
#include "core/error_isolation/failure_counts.hpp"

#include <algorithm>
#include <limits>

namespace brevora {

void PluginFailureCounts::add(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(counts_.begin(), counts_.end(),
                           [&](const PluginFailureCount& entry) { return entry.first == name; });
    if (it == counts_.end()) {
        counts_.emplace_back(std::string(name), 1);
        // Raised only for a new name: where an entry already exists, the flag is up already.
        has_entries_.store(true, std::memory_order_release);
    } else if (it->second < std::numeric_limits<std::uint32_t>::max()) {
        // At 4294967295 the count stays put. Wrapping to 0 would make a plugin that failed often
        // look like one that never did.
        ++it->second;
    }
}

std::uint32_t PluginFailureCounts::count(std::string_view name) const {
    // The flag says only that some name has an entry, so once it is up the list must still be
    // searched under the lock.
    if (!has_entries_.load(std::memory_order_acquire)) return 0;
    std::lock_guard lock(mutex_);
    for (const PluginFailureCount& entry : counts_) {
        if (entry.first == name) return entry.second;
    }
    return 0;
}

std::vector<PluginFailureCount> PluginFailureCounts::take() {
    std::lock_guard lock(mutex_);
    // Lowered under the same lock that empties the list, so an add on another thread falls wholly
    // before or after both steps and its flag is not lost.
    has_entries_.store(false, std::memory_order_release);
    return std::exchange(counts_, {});
}

}  // namespace brevora

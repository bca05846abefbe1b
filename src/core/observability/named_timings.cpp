/*
 * Accumulates counts and totals per name in one lazily created table. Writers and readers take the
 * same mutex, so a reader never sees a count without its matching total.
 */
#include "core/observability/named_timings.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/utils/once.hpp"

namespace brevora {

namespace {

struct NamedTimingTable {
    std::mutex mutex;
    std::map<std::string, NamedTiming, std::less<>> entries;
};

const Lazy<NamedTimingTable> g_named_timings{[] { return NamedTimingTable{}; }};

}  // namespace

void add_named_timings(std::string_view name, std::uint64_t count, UInt128 total) {
    // A zero count creates no entry, so a name without measurements still reads as nothing; its
    // total is ignored too.
    if (count == 0) return;
    NamedTimingTable& table = g_named_timings.get();
    std::lock_guard lock(table.mutex);
    // The transparent comparator searches by view; a string is allocated only for a new name.
    auto it = table.entries.find(name);
    if (it == table.entries.end()) it = table.entries.emplace(std::string(name), NamedTiming{}).first;
    it->second.count += count;
    it->second.total += total;
}

void record_named_timing(std::string_view name, UInt128 elapsed) { add_named_timings(name, 1, elapsed); }

std::optional<NamedTiming> named_timing(std::string_view name) {
    NamedTimingTable& table = g_named_timings.get();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(name);
    if (it == table.entries.end()) return std::nullopt;
    return it->second;
}

}  // namespace brevora

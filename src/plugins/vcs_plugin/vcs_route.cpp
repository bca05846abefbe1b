/*
 * Maps program names to version-control tools from the "vcs" entry of the process-wide route
 * table. The entry and its alias map are derived together and cached under the table's generation
 * number; the accessors read that cache, and a changed generation triggers a rebuild on the next
 * call.
 */
#include "plugins/vcs_plugin/vcs_route.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/plugin_config_loader/route_table.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// What the router derives from one generation of the process-wide route table.
struct VcsRouteValues {
    std::uint64_t generation = 0;
    std::optional<RunRouteCapability> capability;
    VcsProgramTools program_tools;
};

constinit std::mutex g_build_mutex;
// Owns the current values; a rebuild swaps the pointer and deletes the old object, so references
// handed out earlier end there.
constinit std::atomic<const VcsRouteValues*> g_values{nullptr};

// The values of the current table generation, built once per generation. A table is only
// replaced while no other thread reads it, so the values it replaces are unused.
const VcsRouteValues& vcs_route_values() {
    const std::uint64_t generation = route_table_generation();
    // The acquire pairs with the exchange below, so a reader without the lock sees fully built
    // values.
    const VcsRouteValues* values = g_values.load(std::memory_order_acquire);
    if (values != nullptr && values->generation == generation) return *values;

    std::lock_guard lock(g_build_mutex);
    // Another thread may have built this generation during the wait for the lock; the mutex
    // already gives the ordering, so relaxed is enough.
    values = g_values.load(std::memory_order_relaxed);
    if (values != nullptr && values->generation == generation) return *values;
    auto fresh = std::make_unique<VcsRouteValues>();
    fresh->generation = generation;
    fresh->capability = init_vcs_route_capability(route_table_once());
    // A table without the entry is cached too, with an empty alias map.
    if (fresh->capability) fresh->program_tools = build_vcs_program_tools(fresh->capability->run_tool_aliases);
    delete g_values.exchange(fresh.get(), std::memory_order_acq_rel);
    return *fresh.release();
}

}  // namespace

bool AsciiLowerLess::operator()(std::string_view a, std::string_view b) const noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned bytes, so the order does not depend on the signedness of char.
        // "Git" and "git" count as equal.
        return static_cast<unsigned char>(to_ascii_lower(x)) < static_cast<unsigned char>(to_ascii_lower(y));
    });
}

std::optional<RunRouteCapability> init_vcs_route_capability(const RouteTable& table) {
    const auto found = std::find_if(table.begin(), table.end(), [](const RunRouteCapability& cap) {
        return cap.name == "vcs" || cap.route.route_group == "vcs";
    });
    if (found == table.end()) return std::nullopt;
    return *found;
}

VcsProgramTools build_vcs_program_tools(const std::map<std::string, std::string, std::less<>>& aliases) {
    VcsProgramTools tools;
    for (const auto& [alias, tool_name] : aliases) {
        if (const std::optional<VcsTool> tool = vcs_tool_from_name(tool_name)) {
            // Aliases that differ in case alone share a key and the last one wins: "Git" sorts
            // before "git", so the tool of "git" stays.
            tools.insert_or_assign(to_ascii_lower(alias), *tool);
        }
    }
    return tools;
}

const RunRouteCapability* vcs_route_capability() {
    const VcsRouteValues& values = vcs_route_values();
    return values.capability ? &*values.capability : nullptr;
}

const VcsProgramTools& vcs_program_tools() { return vcs_route_values().program_tools; }

std::optional<VcsTool> vcs_tool_from_program_name(std::string_view word) {
    const VcsProgramTools& tools = vcs_program_tools();
    // Aliases come first, so the table can override a built-in tool name.
    if (const auto found = tools.find(word); found != tools.end()) return found->second;
    return vcs_tool_from_name(word);
}

}  // namespace brevora

/*
 * Builds route tables from a directory and holds the process-wide one. Each matching file is read
 * and parsed on its own, so a bad file costs only its own capability; the survivors are completed
 * with a fallback and sorted. The shared table is filled through the same loader on first access,
 * and a counter tells holders of derived values when it has been replaced.
 */
#include "core/plugin_config_loader/route_table.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "core/plugin_config_loader/config_files.hpp"
#include "core/plugin_config_loader/plugins_config_dir.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/once.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "brevora::core::plugin_config_loader";

constinit Lazy<RouteTable> g_route_table([] { return load_route_dir(built_plugins_dir()); });
constinit std::atomic<std::uint64_t> g_generation{0};

// The match is case-sensitive: "git_route.json" and "git.route.json" pass, "route.json" does not.
bool is_route_file_name(std::string_view name) {
    return is_valid_utf8(name) && (name.ends_with("_route.json") || name.ends_with(".route.json"));
}

// The capability of one route file, or nothing when it is reported and skipped.
std::optional<RunRouteCapability> load_route_file(const fs::path& path) {
    std::string text;
    try {
        text = read_utf8_file(path);
    } catch (const FileReadError& err) {
        BV_WARN(kTarget, "{}:{}:{}", "E_PLUGIN_CONFIG_READ", path_display(path), err.what());
        return std::nullopt;
    }
    try {
        return parse_route_capability_json(text);
    } catch (const JsonError& err) {
        BV_WARN(kTarget, "{}:{}:{}", "E_PLUGIN_CONFIG_PARSE", path_display(path), err.what());
        return std::nullopt;
    }
}

}  // namespace

RouteTable load_route_dir(const std::optional<fs::path>& dir) {
    const DiagSpan span{kTarget, "load_route_dir"};
    std::error_code ec;
    fs::directory_iterator it(dir ? *dir : find_plugins_config_dir(), ec);
    // A directory that cannot be opened is not reported, unlike a bad file.
    if (ec) return fallback_capability();

    RouteTable table;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& path = it->path();
        if (!is_route_file_name(path.filename().native())) continue;
        std::optional<RunRouteCapability> cap = load_route_file(path);
        // Disabled capabilities are dropped before the fallback test below, so a disabled fallback
        // does not count as one.
        if (cap && cap->enabled) table.push_back(std::move(*cap));
    }
    if (table.empty()) return fallback_capability();
    if (std::none_of(table.begin(), table.end(), [](const auto& cap) { return cap.is_fallback; })) {
        table.push_back(fallback_capability().front());
    }
    // The built-in fallback has priority 0 and was added last, so the stable sort leaves it at the
    // end. Loaded capabilities of equal priority stay in the order the directory listed them,
    // which the file system decides.
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.priority > b.priority; });
    return table;
}

const RouteTable& route_table_once() {
    return *g_route_table;
}

// Assigns into the existing table, so references to the table itself stay valid while those to its
// elements do not.
void reload_route_table_for_testing(const fs::path& plugins_dir) {
    *g_route_table = load_route_dir(plugins_dir);
    // Raised after the replacement, with release order, so a thread that sees the new count
    // through the acquire load also sees the new table.
    g_generation.fetch_add(1, std::memory_order_release);
}

std::uint64_t route_table_generation() noexcept {
    return g_generation.load(std::memory_order_acquire);
}

}  // namespace brevora

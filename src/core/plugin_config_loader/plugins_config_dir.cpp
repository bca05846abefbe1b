/*
 * Picks configuration directories in two independent ways. One probes a fixed list of places
 * relative to the current directory and the executable, so its answer can change between calls;
 * the other starts from the binary that contains this code and falls back to a path compiled in.
 */
#include "core/plugin_config_loader/plugins_config_dir.hpp"

#include <dlfcn.h>

#include <optional>
#include <system_error>
#include <vector>

#include "core/plugin_config_loader/config_files.hpp"

namespace brevora {

namespace fs = std::filesystem;

namespace {

// The data directory installed with the extension module, next to the module's file.
std::optional<fs::path> installed_config_dir() {
    // The function's own address makes dladdr name the binary this code was linked into, which for
    // an extension module is not the host's executable.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&installed_config_dir), &info) == 0 || info.dli_fname == nullptr) {
        return std::nullopt;
    }
    fs::path dir = fs::path(info.dli_fname).parent_path() / "brevora" / "config";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return std::nullopt;
    return dir;
}

}  // namespace

fs::path find_plugins_config_dir() {
    std::vector<fs::path> candidates = {"./config/plugins", "config/plugins"};
    if (std::optional<fs::path> exe_dir = running_executable_dir()) {
        candidates.push_back(*exe_dir / "config/plugins");
        // A root directory has no relative part and is its own parent, so it would only repeat the
        // candidate above; /opt/app/bin adds /opt/app/config/plugins.
        if (exe_dir->has_relative_path() && exe_dir->has_parent_path()) {
            candidates.push_back(exe_dir->parent_path() / "config/plugins");
        }
    }
    candidates.emplace_back("../../config/plugins");
    for (const fs::path& candidate : candidates) {
        if (path_exists(candidate)) return candidate;
    }
    return "./config/plugins";
}

fs::path config_dir() {
    const fs::path plugins = find_plugins_config_dir();
    if (!plugins.has_parent_path()) return "config";
    return plugins.parent_path();
}

// Only the config directory was checked to exist; a missing "plugins" below it shows up when the
// directory is opened.
fs::path built_plugins_dir() {
    return installed_config_dir().value_or(fs::path(BREVORA_SOURCE_CONFIG_DIR)) / "plugins";
}

}  // namespace brevora

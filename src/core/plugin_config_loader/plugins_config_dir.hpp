#pragma once
// Where configuration files are looked up: the plugins directory found from the
// current directory or the executable, its parent `config_dir`, and the plugins
// directory fixed when the library is built, from which the route table is loaded.

#include <filesystem>

namespace brevora {

// The first of "./config/plugins", "config/plugins", the executable's directory joined
// with "config/plugins", that directory's parent joined with "config/plugins" and
// "../../config/plugins" that exists; "./config/plugins" when none does.
std::filesystem::path find_plugins_config_dir();

// The parent of find_plugins_config_dir(), or "config" when it has none. Looked at
// afresh on every call.
std::filesystem::path config_dir();

// The plugins directory of the library's own configuration: "brevora/config/plugins"
// beside the extension module when the package is installed, else the source tree's
// "config/plugins".
std::filesystem::path built_plugins_dir();

}  // namespace brevora

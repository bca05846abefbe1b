#pragma once
// Finding the configuration root and loading the framework and language detection
// files of its `frameworks` and `languages` directories into one list by priority.

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/text_slicer/config_loader/framework_config.hpp"

namespace brevora {

// A detection directory that could not be listed ("E_FRAMEWORK_CONFIG_READ_DIR:{}:{}")
// or an entry of a listing that could not be delivered
// ("E_FRAMEWORK_CONFIG_READ_ENTRY:{}").
class FrameworkConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "./config" when it exists; else "config" in the executable's directory (or ".")
// when that exists; else that directory joined with "../../config", untested.
std::filesystem::path find_framework_config_root();

// The configurations of root/frameworks and then root/languages (a missing
// directory contributes nothing; both missing is reported as an error event), sorted
// by priority, highest first, stably. Throws FrameworkConfigError.
std::vector<FrameworkConfig> load_framework_configs(const std::filesystem::path& root);

// The configurations of the directory's "*.json" files, in listing order. Files that
// cannot be read or parsed are reported as warning events and skipped; each loaded
// file is reported as an info event. Throws FrameworkConfigError.
std::vector<FrameworkConfig> load_framework_config_dir(const std::filesystem::path& dir);

// The text slicer's configuration list: the configurations of the found root, or an
// empty list when loading fails. Reports the outcome as an event. Never fails.
std::vector<FrameworkConfig> framework_config_summary();

}  // namespace brevora

/*
 * Locates the configuration root, reads its detection files and hands the slicer one list ordered
 * by priority. Failures are handled at two levels: a bad file becomes a FileOutcome with a text
 * and costs only that file, while a directory that cannot be listed throws and ends the whole
 * load. framework_config_summary is the outer step that turns such an exception into a warning and
 * an empty list, so detection then runs without configurations.
 */
#include "core/text_slicer/config_loader/framework_config_loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "core/messages/localized_message.hpp"
#include "core/plugin_config_loader/config_files.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"

namespace brevora {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "brevora::core::text_slicer::config_loader";
// Used for the summary events, while kTarget marks the events about directories and single files.
constexpr std::string_view kSlicerTarget = "brevora::core::text_slicer::methods";

// Whether the file name's extension (the text after its last ".", none when that is
// its first character) is exactly "json"; the rest of the name may be any bytes.
bool has_json_extension(std::string_view name) {
    // Examples: "a.b.json" passes, while ".json" (dot at position 0), "a.JSON" and "json" do not.
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// The configuration of one file, or the failure text that reports it.
struct FileOutcome {
    // Set on success; when it is empty, `failure` holds the text to report.
    std::optional<FrameworkConfig> config;
    std::string failure;
};

// Converts read and parse errors into a returned value so that the directory loop can go on with
// the next file. The two prefixes tell which of the steps failed.
FileOutcome load_config_file(const fs::path& path) {
    std::string text;
    try {
        text = read_utf8_file(path);
    } catch (const FileReadError& err) {
        return {std::nullopt, fmt::format("E_FRAMEWORK_CONFIG_READ_FILE:{}:{}", path_display(path), err.what())};
    }
    try {
        return {FrameworkConfig::from_file(parse_framework_config_json(text)), {}};
    } catch (const JsonError& err) {
        return {std::nullopt, fmt::format("E_FRAMEWORK_CONFIG_PARSE_JSON:{}:{}", path_display(path), err.what())};
    }
}

[[noreturn]] void throw_entry_error(const std::error_code& ec) {
    throw FrameworkConfigError(fmt::format("E_FRAMEWORK_CONFIG_READ_ENTRY:{}", os_error_text(ec)));
}

}  // namespace

fs::path find_framework_config_root() {
    if (path_exists("./config")) return "./config";
    const fs::path base = running_executable_dir().value_or(".");
    if (fs::path beside = base / "config"; path_exists(beside)) return beside;
    return base / "../../config";
}

std::vector<FrameworkConfig> load_framework_configs(const fs::path& root) {
    const DiagSpan span{kTarget, "load_framework_configs"};
    const fs::path frameworks = root / "frameworks";
    const fs::path languages = root / "languages";
    const bool has_frameworks = path_exists(frameworks);
    const bool has_languages = path_exists(languages);
    if (!has_frameworks && !has_languages) {
        // Only reported, not thrown: the function goes on and returns an empty list.
        BV_ERROR(kTarget,
                 "E_FRAMEWORK_CONFIG_DIR_MISSING:{} (frameworks/ and languages/ both absent;"
                 "                  framework/language detection will run with ZERO configs)",
                 path_display(root));
    }
    std::vector<FrameworkConfig> configs;
    if (has_frameworks) configs = load_framework_config_dir(frameworks);
    if (has_languages) {
        std::vector<FrameworkConfig> loaded = load_framework_config_dir(languages);
        std::move(loaded.begin(), loaded.end(), std::back_inserter(configs));
    }
    // The order decides which configuration wins, because detection takes the first match.
    // Stability keeps frameworks ahead of languages at equal priority: frameworks 5 and 9 with a
    // language 9 give framework 9, language 9, framework 5.
    std::stable_sort(configs.begin(), configs.end(),
                     [](const FrameworkConfig& a, const FrameworkConfig& b) { return a.priority > b.priority; });
    return configs;
}

std::vector<FrameworkConfig> load_framework_config_dir(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        throw FrameworkConfigError(
            fmt::format("E_FRAMEWORK_CONFIG_READ_DIR:{}:{}", path_display(dir), os_error_text(ec)));
    }
    std::vector<FrameworkConfig> configs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw_entry_error(ec);
        const fs::path& path = it->path();
        if (!has_json_extension(path.filename().native())) continue;
        FileOutcome outcome = load_config_file(path);
        if (outcome.config) {
            // The event has to come before the move, which takes the name away from the outcome.
            BV_INFO(kTarget, "{}", localized_message("core_framework_config_loaded", outcome.config->name, path));
            configs.push_back(std::move(*outcome.config));
        } else {
            BV_WARN(kTarget, "{}", localized_message("core_framework_config_load_failed", path, outcome.failure));
        }
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop before
    // the test inside it can run. Without this second test, a partly listed directory would pass
    // for a complete one.
    if (ec) throw_entry_error(ec);
    return configs;
}

std::vector<FrameworkConfig> framework_config_summary() {
    try {
        std::vector<FrameworkConfig> configs = load_framework_configs(find_framework_config_root());
        BV_INFO(kSlicerTarget, "{}", localized_message("core_framework_config_summary_loaded", configs.size()));
        return configs;
    } catch (const FrameworkConfigError& err) {
        BV_WARN(kSlicerTarget, "{}", localized_message("core_framework_config_summary_failed", err.what()));
        return {};
    }
}

}  // namespace brevora

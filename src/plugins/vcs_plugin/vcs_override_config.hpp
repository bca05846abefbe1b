#pragma once
// The override files of the "vcs" plugin: the record one file describes (`VcsOverrideConfig`),
// its JSON and TOML forms, and the reading of one file, chosen by its extension.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/plugin_config_loader/watched_file.hpp"

namespace brevora {

// Tool name (as written in the file) to a list of words, in the order of the file; a name
// given twice keeps its first place and its last list.
using VcsOverrideLists = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One override file. Absent options leave the plugin's value; the lists replace a tool's
// whole list. The key names, in this order, are the names of the members.
struct VcsOverrideConfig {
    std::optional<bool> dictionaryize_paths;
    std::optional<bool> compact_leading_ws;
    std::optional<bool> collapse_blank_lines;
    std::optional<std::uint64_t> max_blank_lines;
    VcsOverrideLists command_whitelists;
    VcsOverrideLists signatures;
    bool replace_command_whitelists = false;  // empty every tool's word list first
    bool replace_signatures = false;          // empty every tool's phrase list first

    bool operator==(const VcsOverrideConfig&) const = default;
};

// A record, or the error text of a file that cannot be used.
using VcsOverrideResult = std::variant<VcsOverrideConfig, std::string>;

// The JSON form: an object with any of the eight keys (unknown keys skipped, a key given
// twice an error; null for the three flags and max_blank_lines means absent), or an array of
// up to eight values in key order; only white space after it. Throws JsonError, whose text
// names the line and column.
VcsOverrideConfig parse_vcs_override_json(std::string_view text);

// The TOML form: the same keys at the top level, the two lists as tables of arrays of
// strings. The error (a syntax error or a value of the wrong type) is a text that begins
// "TOML parse error at line {}, column {}", shows the line with a marker under the column
// and ends with the message.
VcsOverrideResult parse_vcs_override_toml(std::string_view text);

// Reads one override file. Errors: "E_VCS_OVERRIDE_READ:{path}:{system error}" when the
// file cannot be read as UTF-8 text (missing, a directory, a FIFO or device, not UTF-8);
// "Unsupported VCS config format" unless the extension, in any ASCII case, is json or toml;
// the reader's own error text otherwise.
VcsOverrideResult read_vcs_override_config(const std::filesystem::path& path);

// The same for what one look at the file found (look_at_file). An unchanged file gives the record
// read from it before, without reading it again.
VcsOverrideResult vcs_override_of(const std::filesystem::path& path, const WatchedFile& file);

}  // namespace brevora

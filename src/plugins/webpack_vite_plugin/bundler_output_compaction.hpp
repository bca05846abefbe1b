#pragma once
// The walk of the webpack_vite plugin over a bundler's output: banner noise dropped, runs of HMR
// updates, warnings, module groups, asset tables, transformed and built modules folded into
// counted records, long content hashes moved into the dictionary, and a "[BUILD_SUMMARY]" line
// at the end when errors or warnings were seen.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {
class DictionaryManager;
}  // namespace brevora

namespace brevora::webpack_vite_plugin {

// The compacted text, every line ending in "\n" (before the no-inflation guard).
std::string compact_bundler_output(std::string_view text, DictionaryManager* manager);

// Banner lines of no use to a reader: 'Version: webpack 4.46.0', 'Time: 1523ms' (unless it says
// "compiled"), 'Built at: ...', and short 'Hash: ...' lines.
bool is_noise_line(std::string_view line);

// The size of an asset line in KiB: its first '143.36 kB', '1.5 KiB' or '2 MiB' ("MB" and "MiB"
// count 1024 KiB); nothing when the line holds none.
std::optional<double> extract_size_kb(std::string_view line);

// Whether the line holds a run of at least 20 lower-case hexadecimal digits between word
// boundaries: a content hash.
bool has_asset_hash(std::string_view line);

// The text with content hashes and durations masked: 'main.[HASH].js built in [TIME]'.
std::string normalize_bundler_output(std::string_view text);

}  // namespace brevora::webpack_vite_plugin

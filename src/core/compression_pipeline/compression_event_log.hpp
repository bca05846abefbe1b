#pragma once
// The compression event log: one compact JSON record per compression, appended as one line
// to the configured file, with the input, the tokens and the attribution redacted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error_isolation/effect_capture.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"

namespace brevora {

class RedactionRules;

// The version written in every record.
inline constexpr std::uint8_t kEventSchemaVersion = 4;

// One plugin of the dispatcher's list.
struct PluginChainEntry {
    std::string plugin_id;
    std::uint8_t priority = 0;
};

// What a record tells of the run besides its input and output.
struct CompressionEventRun {
    std::vector<PluginChainEntry> plugin_chain;  // the dispatcher's plugins, in its order
    std::vector<PluginEffect> plugin_effects;     // in capture order
    std::vector<std::pair<std::string, std::uint64_t>> plugin_fallback;
    std::uint64_t ansi_strip_bytes_removed = 0;
};

// "md5:" and the 32 lower-case hexadecimal digits of the MD5 digest of the text.
std::string md5_fingerprint(std::string_view text);

// The plugins' names and priorities as "name@priority", joined with "|".
std::string plugin_chain_text(const std::vector<PluginChainEntry>& chain);

// The share of the input that plugins other than "generic_text" changed: the input bytes of
// the effects that changed their text, at most the input's length, divided by it; 0 for an
// empty input.
float event_coverage(const std::vector<PluginEffect>& effects, std::uint64_t input_bytes);

// The record as one line of compact JSON ending in "\n", redacted with `rules`; nothing,
// with the reason in `failure`, when the redacted token list no longer reads as JSON.
std::optional<std::string> compression_event_record(const RedactionRules& rules,
                                                    const std::optional<std::filesystem::path>& source_path,
                                                    std::string_view input, const CompressionOutput& output,
                                                    const EventAttribution& attribution,
                                                    const CompressionEventRun& run, std::string& failure);

// Appends the record to the file at `path` in one write, creating the file and its missing
// directories. Nothing on success, else the operating system's message.
std::optional<std::string> append_event_record(const std::filesystem::path& path, std::string_view record);

// Builds the record with redaction rules of its own (reading the redaction files now) and
// appends it. Nothing on success, else what failed; a failure writes nothing.
std::optional<std::string> write_compression_event(const std::filesystem::path& path,
                                                   const std::optional<std::filesystem::path>& source_path,
                                                   std::string_view input, const CompressionOutput& output,
                                                   const EventAttribution& attribution,
                                                   const CompressionEventRun& run);

}  // namespace brevora

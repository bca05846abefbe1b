#pragma once
// The settings of one compression run. `compress` fills them with fixed values for
// every call; the pipeline keeps a copy and hands the parts on to its stages.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brevora {

// Who asked for a compression, written whole into the event log.
struct EventAttribution {
    std::optional<std::string> client_app;
    std::optional<std::string> gateway_kind;
    std::optional<std::string> endpoint_class;
    std::optional<std::string> model_family;
    std::optional<std::string> requested_model;
    std::optional<std::string> resolved_model;
    std::optional<std::string> provider_id_hash;
    std::optional<std::string> config_fingerprint;
    std::optional<std::string> ruleset_revision;
    std::optional<std::string> reviewer_model_id;
};

struct LogReorderConfig {
    std::uint64_t max_buffered_lines = 100000;
    bool enabled = false;
    bool sticky_stream = true;
    bool sort_streams = true;
};

struct BlockDedupConfig {
    std::uint64_t min_block_units = 3;
    std::uint64_t max_seen = 1000000;
    std::uint64_t max_entries = 200000;
};

// Slicing modes: 0 one slice per line, 1 paragraphs, any other value blocks.
inline constexpr std::uint8_t kSlicingModeLine = 0;
inline constexpr std::uint8_t kSlicingModeParagraph = 1;

// Default-constructed, it holds exactly the values `compress` uses.
struct PipelineConfig {
    std::optional<std::filesystem::path> event_log_path;
    EventAttribution attribution;
    LogReorderConfig reorder;
    BlockDedupConfig dedup;
    std::uint64_t parallel_threshold = 1048576;
    bool omit_separator_slices = true;
    std::uint8_t slicing_mode = kSlicingModeParagraph;
};

}  // namespace brevora

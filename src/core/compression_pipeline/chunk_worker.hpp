#pragma once
// The body that the parallel path runs once per input chunk on a pool worker: unwraps
// envelopes, offers every line to the shared block cache, slices the rest and dispatches it.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/compression_pipeline/parse_stats.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/utils/datetime.hpp"

namespace brevora {

class SharedBlockDedup;

// What every chunk worker of a run shares, read-only (the dispatcher, the manager and the
// block cache are safe to use from several threads).
struct ChunkSettings {
    const DictionaryHandle& dict_manager;
    const BlockDedupConfig& dedup;
    bool omit_separator_slices;
    std::uint8_t slicing_mode;
    StickySlot seed;
    const PluginDispatcher& dispatcher;
    SharedBlockDedup& shared_dedup;
    // The run's timestamp base, taken from the input before the chunks run; every chunk's
    // converter starts from it, so that the offsets of all chunks share one base.
    std::optional<UtcTime> run_timestamp_base;
};

struct ChunkResult {
    std::vector<Token> tokens;
    std::optional<UtcTime> timestamp_base;  // set when a plugin converted a time stamp
    DispatchStats stats;
    std::uint64_t line_count = 0;  // input lines read, as the sequential body counts them
};

ChunkResult compress_chunk(const InputChunk& chunk, const ChunkSettings& settings);

}  // namespace brevora

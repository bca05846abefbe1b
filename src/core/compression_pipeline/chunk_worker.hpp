#pragma once
// The body that the parallel path runs once per input chunk on a pool worker, after the
// ordered pass has settled which of the chunk's lines are repeated blocks: puts their
// references in place, slices the other lines and dispatches the slices.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/compression_pipeline/chunk_blocks.hpp"
#include "core/compression_pipeline/parse_stats.hpp"
#include "core/compression_pipeline/reused_texts.hpp"
#include "core/compression_pipeline/token_json.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/output_record/pipeline_config.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/utils/datetime.hpp"

namespace brevora {

// What every chunk worker of a run shares, read-only (the dispatcher and the manager are safe
// to use from several threads).
struct ChunkSettings {
    // The run's manager; a chunk registers in its chunk_registry.
    const DictionaryHandle& dict_manager;
    const BlockDedupConfig& dedup;
    bool omit_separator_slices;
    std::uint8_t slicing_mode;
    StickySlot seed;
    const PluginDispatcher& dispatcher;
    SharedBlockDedup& shared_dedup;
    // Whether every chunk's converter starts from the timestamp base of the run `settled`, so
    // that the offsets of all chunks share one base. It is asked for when a chunk first converts
    // a time stamp: a chunk that converts none does not wait for the later chunks' passes.
    bool shares_run_timestamp_base = false;
    // The parallel body's passes over its chunks; without them, a chunk settles its own lines
    // against the shared cache, holding it while it does.
    const ChunkRun* settled = nullptr;
    // Write the chunk's tokens as JSON (ChunkResult::json) rather than keep them.
    bool tokens_as_json = false;
    // The whole input of the run, which the plugins of every chunk's slices read as theirs.
    const WholeInput* whole_input = nullptr;
    // Where a chunk written as JSON asks for the room of its JSON first (tokens_as_json).
    ReusedTexts* reused_json = nullptr;
};

struct ChunkResult {
    std::vector<Token> tokens;
    std::optional<UtcTime> timestamp_base;  // set when a plugin converted a time stamp
    DispatchStats stats;
    std::uint64_t line_count = 0;  // input lines read, as the sequential body counts them
    TokenJsonPiece json;  // with tokens_as_json, in place of `tokens`
};

// The chunk `chunk`, which is chunk `index` of settings.settled when there is one, once that
// run has settled it.
ChunkResult compress_chunk(const InputChunk& chunk, const ChunkSettings& settings, std::size_t index = 0);

}  // namespace brevora

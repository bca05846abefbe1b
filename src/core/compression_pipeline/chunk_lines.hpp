// The lines of one input chunk as both compression bodies read them: envelopes unwrapped
// first, each line without its terminator, offsets and line numbers counted in the whole input.
#pragma once

#include <optional>
#include <string_view>

#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/utils/cow_text.hpp"

namespace brevora {

class PluginDispatcher;

// The chunk's text with its envelopes unwrapped: owned when one was removed, else borrowed
// from the chunk.
CowText unwrapped_chunk_text(const PluginDispatcher& dispatcher, const InputChunk& chunk);

// The sequential body's reader of a chunk: over the unwrapped text, which it owns, or over
// the chunk's own text, which it borrows.
StreamReader chunk_stream_reader(const PluginDispatcher& dispatcher, const InputChunk& chunk);

// Calls `visit(const StreamLine&)` for every line that `lines` reads from the chunk's text or
// its unwrapped copy, with its offset and number in the whole input.
template <class Visit>
void visit_chunk_lines(LineIter lines, const InputChunk& chunk, Visit&& visit) {
    while (std::optional<StreamLine> line = lines.next()) {
        line->offset += chunk.start_offset;
        line->line_number += chunk.first_line - 1;
        visit(static_cast<const StreamLine&>(*line));
    }
}

// The chunk worker's walk: the same lines, read without a reader of their own. They borrow
// the chunk's text or its unwrapped copy, which lives only until this function returns.
template <class Visit>
void for_each_chunk_line(const PluginDispatcher& dispatcher, const InputChunk& chunk, Visit&& visit) {
    const CowText text = unwrapped_chunk_text(dispatcher, chunk);
    visit_chunk_lines(LineIter(text.view()), chunk, visit);
}

}  // namespace brevora

// The lines of one input chunk as both compression bodies read them: envelopes unwrapped
// first, each line with its CRLF kept, offsets and line numbers counted in the whole input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_line.hpp"

namespace brevora {

// Calls `visit(const StreamLine&)` for every line of the chunk, in order. The lines borrow
// the chunk's text or its unwrapped copy, which lives only until this function returns.
template <class Visit>
void for_each_chunk_line(const PluginDispatcher& dispatcher, const InputChunk& chunk, Visit&& visit) {
    const std::optional<std::string> unwrapped = unwrap_envelopes(dispatcher, chunk.text);
    const std::string_view text = unwrapped ? std::string_view(*unwrapped) : chunk.text;
    LineIter lines(text);
    while (std::optional<StreamLine> read = lines.next()) {
        StreamLine line = with_crlf_kept(*read, text);
        line.offset += chunk.start_offset;
        line.line_number += chunk.first_line - 1;
        visit(static_cast<const StreamLine&>(line));
    }
}

}  // namespace brevora

/*
 * Yields a chunk's text, or a reader over it, that borrows from the chunk unless unwrapping
 * produced a new string.
 */
#include "core/compression_pipeline/chunk_lines.hpp"

#include <string>
#include <utility>

#include "core/compression_pipeline/envelope_unwrapping.hpp"

namespace brevora {

CowText unwrapped_chunk_text(const PluginDispatcher& dispatcher, const InputChunk& chunk) {
    std::optional<std::string> unwrapped = unwrap_envelopes(dispatcher, chunk.text);
    if (!unwrapped) return CowText::borrowed(chunk.text);
    return CowText::owned(std::move(*unwrapped));
}

StreamReader chunk_stream_reader(const PluginDispatcher& dispatcher, const InputChunk& chunk) {
    CowText text = unwrapped_chunk_text(dispatcher, chunk);
    // The view refers to the chunk's text, not to the local `text`, so it outlasts this function.
    if (!text.is_owned()) return StreamReader::from_str_borrowed(text.view());
    // The unwrapped string would die with `text`, so the reader takes it over.
    return StreamReader::from_str_owned(std::move(text).into_string());
}

}  // namespace brevora

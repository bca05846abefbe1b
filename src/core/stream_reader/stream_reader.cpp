/*
 * Creates readers over owned or borrowed text and starts line iteration, recording a stage with
 * the text's size each time.
 */
#include "core/stream_reader/stream_reader.hpp"

#include "core/observability/stage_monitor.hpp"

namespace brevora {

StreamReader StreamReader::from_str_owned(std::string text) {
    StageRecord stage = stage_monitor_begin("stream_reader", "from_str_owned");
    // The string goes to the heap before the view is taken, so moving the reader moves only the
    // pointer. A short string held directly could carry its bytes along and leave the view
    // dangling.
    auto owned = std::make_unique<const std::string>(std::move(text));
    const std::string_view view = *owned;
    StreamReader reader(std::move(owned), view);
    push_field_pair(stage, "input_bytes", view.size());
    return reader;
}

StreamReader StreamReader::from_str_borrowed(std::string_view text) {
    StageRecord stage = stage_monitor_begin("stream_reader", "from_str_owned");
    StreamReader reader(nullptr, text);
    push_field_pair(stage, "input_bytes", text.size());
    return reader;
}

LineIter StreamReader::iter_lines() const {
    StageRecord stage = stage_monitor_begin("stream_reader", "iter_lines");
    push_field_pair(stage, "source_size", text_.size());
    // Each call starts a fresh pass from byte 0; iterators share no position.
    return LineIter(text_);
}

}  // namespace brevora

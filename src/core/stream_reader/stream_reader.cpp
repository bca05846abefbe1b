#include "core/stream_reader/stream_reader.hpp"

#include "core/observability/stage_monitor.hpp"

namespace brevora {

StreamReader StreamReader::from_str_owned(std::string text) {
    StageRecord stage = stage_monitor_begin("stream_reader", "from_str_owned");
    const std::uint64_t input_bytes = text.size();
    StreamReader reader(std::move(text));
    push_field_pair(stage, "input_bytes", input_bytes);
    return reader;
}

LineIter StreamReader::iter_lines() const {
    StageRecord stage = stage_monitor_begin("stream_reader", "iter_lines");
    push_field_pair(stage, "source_size", text_->size());
    return LineIter(*text_);
}

}  // namespace brevora

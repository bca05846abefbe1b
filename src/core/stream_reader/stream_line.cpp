#include "core/stream_reader/stream_line.hpp"

#include <cstring>

namespace brevora {

std::optional<StreamLine> LineIter::next() noexcept {
    const std::size_t n = text_.size();
    const std::size_t p = position_;
    if (p >= n) return std::nullopt;
    const char* begin = text_.data() + p;
    const std::size_t rest = n - p;
    StreamLine line{{}, p, next_line_number_, true};
    const void* lf = no_line_feed_left_ ? nullptr : std::memchr(begin, '\n', rest);
    if (lf != nullptr) {
        std::size_t length = static_cast<const char*>(lf) - begin;
        position_ = p + length + 1;
        if (length > 0 && begin[length - 1] == '\r') --length;
        line.text = std::string_view(begin, length);
    } else {
        no_line_feed_left_ = true;
        const void* cr = std::memchr(begin, '\r', rest);
        if (cr != nullptr) {
            const std::size_t length = static_cast<const char*>(cr) - begin;
            line.text = std::string_view(begin, length);
            position_ = p + length + 1;
        } else {
            line.text = std::string_view(begin, rest);
            line.terminated = false;
            position_ = n;
        }
    }
    ++next_line_number_;
    return line;
}

std::string_view line_block(const StreamLine& line, std::string& scratch) {
    if (!line.terminated) return line.text;
    if (line.text.data()[line.text.size()] == '\n') return {line.text.data(), line.text.size() + 1};
    scratch.assign(line.text);
    scratch += '\n';
    return scratch;
}

std::string text_of_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        out += line->text;
        if (line->terminated) out += '\n';
    }
    return out;
}

}  // namespace brevora

/*
 * Reads the lines that follow a text's last "\n", and turns lines back into text in which every
 * line terminator is a single "\n".
 */
#include "core/stream_reader/stream_line.hpp"

#include <algorithm>

namespace brevora {

StreamLine LineIter::after_last_line_feed(StreamLine line, const char* begin, std::size_t rest) noexcept {
    // Once set, next() skips its search for "\n", so a tail of many "\r" lines is not scanned to
    // its end again for each line.
    no_line_feed_left_ = true;
    const void* const cr = std::memchr(begin, '\r', rest);
    const std::size_t length = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : rest;
    line.text = std::string_view(begin, length);
    line.terminated = cr != nullptr;
    position_ = cr != nullptr ? position_ + length + 1 : text_.size();
    return line;
}

std::string_view line_block(const StreamLine& line, std::string& scratch) {
    if (!line.terminated) return line.text;
    // The byte just past the view is the terminator, so this read stays inside the iterated text.
    // For "\r" the block has to be built in scratch, and the result lasts only until scratch
    // changes.
    if (line.text.data()[line.text.size()] == '\n') return {line.text.data(), line.text.size() + 1};
    scratch.assign(line.text);
    scratch += '\n';
    return scratch;
}

std::string text_of_lines(std::string_view text, std::size_t limit) {
    // Only a "\r" makes the lines read otherwise than the text stands.
    if (text.find('\r') == std::string_view::npos) return std::string(text.substr(0, limit));
    std::string out;
    out.reserve(std::min(text.size(), limit));
    LineIter lines(text);
    while (out.size() < limit) {
        const std::optional<StreamLine> line = lines.next();
        if (!line) break;
        out += line->text;
        if (line->terminated) out += '\n';
    }
    // The last line added can overshoot: with a limit of 4, "ab\r\ncd" grows to "ab\n", then
    // "ab\ncd", and is cut to "ab\nc".
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace brevora

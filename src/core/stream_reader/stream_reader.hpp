#pragma once
// The reader of a compression's input text, or of one chunk of it: hands out its lines and is
// the text that every input chunk and stream line borrows.

#include <memory>
#include <string>
#include <string_view>

#include "core/stream_reader/stream_line.hpp"

namespace brevora {

class StreamReader {
public:
    // Takes the text over without copying it. Views of the text stay valid when the reader is
    // moved, as long as it lives.
    static StreamReader from_str_owned(std::string text);
    // A reader over a text that outlives it, such as an input chunk: what from_str_owned of a
    // copy would give, without the copy, and recorded as the same stage.
    static StreamReader from_str_borrowed(std::string_view text);

    // Lines from byte 0, numbered from 1.
    LineIter iter_lines() const;

    std::string_view text() const noexcept { return text_; }

private:
    StreamReader(std::unique_ptr<const std::string> owned, std::string_view text)
        : owned_(std::move(owned)), text_(text) {}

    std::unique_ptr<const std::string> owned_;  // null when the text is borrowed
    std::string_view text_;
};

}  // namespace brevora

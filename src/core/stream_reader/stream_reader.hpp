#pragma once
// The owner of one compression's input text: hands out its lines and is the text that every
// input chunk and stream line borrows.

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

    // Lines from byte 0, numbered from 1.
    LineIter iter_lines() const;

    std::string_view text() const noexcept { return *text_; }

private:
    explicit StreamReader(std::string text) : text_(std::make_unique<const std::string>(std::move(text))) {}

    std::unique_ptr<const std::string> text_;
};

}  // namespace brevora

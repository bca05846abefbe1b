#pragma once
// The error kind of the stream stage: seven kinds, each with a stable "E_STREAM_..." display
// text, which the pipeline's error shows after "E_PIPELINE_STREAM:".

#include <stdexcept>
#include <string_view>

#include "core/utils/utf8.hpp"

namespace brevora {

class StreamError : public std::runtime_error {
public:
    enum class Kind { Io, Utf8, BinaryDetected, InvalidPath, UnsupportedEncoding, LineTooLong, InvalidArgument };

    // A kind without payload (every kind except Io and Utf8).
    explicit StreamError(Kind kind);
    // "E_STREAM_IO:" and the operating system's error text.
    static StreamError io(std::string_view os_error_text);
    // "E_STREAM_UTF8:" and the position and length of the bad sequence.
    static StreamError utf8(const Utf8Error& error);

    Kind kind() const noexcept { return kind_; }

private:
    StreamError(Kind kind, const std::string& display);

    Kind kind_;
};

}  // namespace brevora

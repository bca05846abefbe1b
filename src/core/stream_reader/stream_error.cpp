/*
 * Builds the exceptions of the stream stage, whose message is a fixed code and, for Io and Utf8, a
 * detail after a colon. The factories and the public constructor both end in the private
 * constructor, which hands the text to std::runtime_error and keeps the kind for callers that
 * branch on it.
 */
#include "core/stream_reader/stream_error.hpp"

#include <fmt/format.h>

namespace brevora {

namespace {

std::string_view display_of(StreamError::Kind kind) {
    switch (kind) {
        case StreamError::Kind::Io: return "E_STREAM_IO";
        case StreamError::Kind::Utf8: return "E_STREAM_UTF8";
        case StreamError::Kind::BinaryDetected: return "E_STREAM_BINARY_DETECTED";
        case StreamError::Kind::InvalidPath: return "E_STREAM_INVALID_PATH";
        case StreamError::Kind::UnsupportedEncoding: return "E_STREAM_UNSUPPORTED_ENCODING";
        case StreamError::Kind::LineTooLong: return "E_STREAM_LINE_TOO_LONG";
        case StreamError::Kind::InvalidArgument: return "E_STREAM_INVALID_ARGUMENT";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn about a kind added without its text.
    return "E_STREAM_INVALID_ARGUMENT";
}

}  // namespace

StreamError::StreamError(Kind kind) : StreamError(kind, std::string(display_of(kind))) {}

StreamError::StreamError(Kind kind, const std::string& display) : std::runtime_error(display), kind_(kind) {}

StreamError StreamError::io(std::string_view os_error_text) {
    return StreamError(Kind::Io, fmt::format("E_STREAM_IO:{}", os_error_text));
}

StreamError StreamError::utf8(const Utf8Error& error) {
    // With a length of 2 and an index of 7 the detail reads "invalid utf-8 sequence of 2 bytes
    // from index 7"; without a length, the sequence is reported as incomplete.
    const std::string detail =
        error.error_len ? fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error.error_len,
                                      error.valid_up_to)
                        : fmt::format("incomplete utf-8 byte sequence from index {}", error.valid_up_to);
    return StreamError(Kind::Utf8, "E_STREAM_UTF8:" + detail);
}

}  // namespace brevora

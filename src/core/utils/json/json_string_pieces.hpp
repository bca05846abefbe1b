#pragma once
// A long JSON string read side by side on the pool: its body is cut before escaped line feeds
// into pieces that are measured, checked and written out at their places at the same time.

#include <cstddef>
#include <string>
#include <string_view>

namespace brevora {

class ThreadPool;

// Bodies shorter than this are not worth cutting.
inline constexpr std::size_t kJsonStringPiecesMinBytes = std::size_t{8} << 20;

// Writes the text of the JSON string body `body` (the bytes between its quotes) into `out`, which
// must be empty, and returns true; or returns false with `out` left empty when the body holds
// anything but plain bytes and the escapes of one letter or of a quote, slash or backslash ("\u"
// escapes, a quote, a control character), is not valid UTF-8, or finds no place to be cut. The
// caller then reads the string in order, which gives the same text or the reader's own error.
bool unescape_json_string_in_pieces(std::string_view body, std::string& out, ThreadPool& pool);

}  // namespace brevora

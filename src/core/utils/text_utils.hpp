// Text helpers shared by the dispatcher and the plugins: removal of terminal escape sequences
// and location of a JSON object embedded in a log line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

// Removes terminal escape sequences (ESC followed by one byte "@".."Z", "-" or "_", or a
// complete control sequence "ESC [ params intermediates final") and then bare colour codes
// "[<digits and ;>m" that lost their ESC. A bare code directly followed by "]" that is not
// itself followed by "[" stays (so 'timeout [5m]' survives). Other escapes (ESC ] ..., ESC ( ...)
// stay untouched. Always returns an owned copy.
std::string strip_ansi(std::string_view text);
// The same, borrowing the input unchanged (no allocation) when nothing is removed.
CowText strip_ansi_cow(std::string_view text);

// A balanced JSON object found in a line: its bytes and its byte range (end exclusive).
struct JsonObjectSpan {
  std::string_view text;
  size_t start = 0;
  size_t end = 0;
};

// The first balanced "{...}" of a line, skipping braces inside double-quoted strings (with
// backslash escapes). Starts at the first "{" outside a string, or at the first "{" at all when
// every brace lies inside a string. Nothing when the line has no "{" or the object is not closed.
std::optional<JsonObjectSpan> find_json_object(std::string_view line);

}  // namespace brevora

#pragma once
// The markers of Python traceback text, found by substring tests on the line's own words: a
// marker escaped into a quoted string value (a JSON log record's "exception" field) is no trace.

#include <string_view>

#include "plugins/plugin_common/quoted_strings.hpp"

namespace brevora::python_traceback {

inline constexpr std::string_view kHeader = "Traceback (most recent call last):";
inline constexpr std::string_view kFrameMarker = "  File ";
inline constexpr std::string_view kChainMarker = "During handling of the above exception";

// A line that holds the traceback header anywhere outside a quoted string.
inline bool is_header_line(std::string_view line) noexcept { return occurs_outside_quoted_strings(line, kHeader); }
// A line that holds the frame marker anywhere outside a quoted string.
inline bool is_frame_line(std::string_view line) noexcept {
    return occurs_outside_quoted_strings(line, kFrameMarker);
}
// A line that holds the chained-exception marker anywhere outside a quoted string.
inline bool is_chain_line(std::string_view line) noexcept { return occurs_outside_quoted_strings(line, kChainMarker); }

}  // namespace brevora::python_traceback

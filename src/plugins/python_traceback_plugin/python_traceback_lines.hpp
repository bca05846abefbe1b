#pragma once
// The markers of Python traceback text, found by plain substring tests.

#include <string_view>

#include "core/utils/text_utils.hpp"

namespace brevora::python_traceback {

inline constexpr std::string_view kHeader = "Traceback (most recent call last):";
inline constexpr std::string_view kFrameMarker = "  File ";
inline constexpr std::string_view kChainMarker = "During handling of the above exception";

// A line that holds the traceback header anywhere.
inline bool is_header_line(std::string_view line) noexcept { return contains(line, kHeader); }
// A line that holds the frame marker anywhere.
inline bool is_frame_line(std::string_view line) noexcept { return contains(line, kFrameMarker); }

}  // namespace brevora::python_traceback

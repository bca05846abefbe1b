#pragma once
// A GitLab section marker whose header a reader put on a line of its own: the erase sequence that
// opens the header's line is all that tells it, so it stays until the CI plugin has read it.

#include <string_view>

namespace brevora {

// The erase-line sequence with which GitLab's runner begins the text it shows over a marker.
inline constexpr std::string_view kEraseLine = "\x1b[0K";

// Whether `next` is the header of the GitLab section marker `line`, parted from it: the runner
// writes "section_start:<time>:<name>[options]\r\e[0K<header>", and a reader that takes the
// carriage return for a line end (Python's text mode) puts the header, from its erase sequence
// on, on a line of its own. So `line` is a section marker (with its time) and nothing else, and
// `next` begins with "\e[0K".
bool is_parted_section_header(std::string_view line, std::string_view next);

}  // namespace brevora

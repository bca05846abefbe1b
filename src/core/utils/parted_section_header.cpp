/*
 * Checks the erase sequence first, then that the trimmed line is a bare marker with a time.
 */
#include "core/utils/parted_section_header.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

bool is_parted_section_header(std::string_view line, std::string_view next) {
    if (!next.starts_with(kEraseLine)) return false;
    const std::string_view t = trim(line);
    std::string_view time;
    for (const std::string_view marker : {"section_start:", "section_end:"}) {
        if (t.starts_with(marker)) time = t.substr(marker.size());
    }
    // The rest includes the name, so white space inside it rejects the line.
    return !time.empty() && is_ascii_digit(time.front()) && time.find_first_of(" \t\r") == std::string_view::npos;
}

}  // namespace brevora

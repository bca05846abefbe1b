// The clock time that opens a log line ("2024-05-01 10:00:00.123 ", "9:05:00,5 ") with the white
// space after it, read by hand on ASCII bytes and by its pattern wherever Unicode classes decide.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/regex.hpp"

namespace brevora {

// The pattern of the time at the start of a line: an optional date "YYYY-MM-DD" followed by "T"
// or a blank, a time "H:MM:SS" or "HH:MM:SS", an optional fraction ("." or "," and digits), then
// white space. Digits are any decimal digits, white space any White_Space character.
const Regex& leading_timestamp_pattern();

// Where the pattern's match at the start of `line` ends, or nothing when it does not match.
// Lines whose deciding bytes are ASCII are read by hand; the others are left to the pattern.
std::optional<std::size_t> leading_timestamp_end(std::string_view line);

}  // namespace brevora

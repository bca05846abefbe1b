#pragma once
// The POSIX prompt that opens a transcript line ("user@host:~/dir$ ", a trace line's "+ "),
// read by hand on ASCII bytes and by its pattern wherever Unicode classes could decide.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/regex.hpp"

namespace brevora {

// The pattern of a POSIX prompt at the start of a line, trailing white space included.
const Regex& posix_prompt_pattern();

// Where the pattern's match at the start of `line` ends, or nothing when it does not match.
// Lines whose deciding bytes are ASCII are read by hand; the others are left to the pattern.
std::optional<std::size_t> posix_prompt_end(std::string_view line);

}  // namespace brevora

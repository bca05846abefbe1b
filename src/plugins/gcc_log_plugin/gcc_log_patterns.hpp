#pragma once
// The patterns that the gcc_log detection and its line compaction share: make directory lines,
// compiler diagnostics, Ninja steps (compiled once per process, on first use) and the severity words.

#include <cstddef>
#include <string_view>

#include "core/utils/regex.hpp"

namespace brevora {

// 'make[2]: Entering directory '/src/x'' at the start of the text or after a "]", with the
// groups lv and dir.
const Regex& make_dir_regex();

// 'file:line:col: severity: message' ending the text, at its start or after a "]", with the
// groups file, line, col, lvl and msg.
const Regex& diagnostic_regex();

// '[3/10] message' as the whole text, with the groups step and msg.
const Regex& ninja_step_regex();

// Where `part` (two bytes or more, beginning with a common byte such as a space) first occurs in
// `text`, npos when nowhere: its rest is searched for and the byte before each find compared, so
// the search stops at far fewer places than one that stops at every space.
std::size_t find_after_common_byte(std::string_view text, std::string_view part) noexcept;

// Whether the text holds a severity word with its colon: "error:", "warning:", "note:" or
// "fatal error:" (case-sensitive).
bool has_gcc_severity(std::string_view text) noexcept;

// The length of the severity word ("error", "warning" or "note") that ends right before the
// colon at `colon`, 0 when none does.
std::size_t severity_word_before(std::string_view text, std::size_t colon) noexcept;

}  // namespace brevora

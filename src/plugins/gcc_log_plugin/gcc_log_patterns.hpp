#pragma once
// The patterns that the gcc_log detection and its line compaction share: make directory lines,
// compiler diagnostics, Ninja steps (compiled once per process, on first use) and the severity words.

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

// Whether the text holds a severity word with its colon: "error:", "warning:", "note:" or
// "fatal error:" (case-sensitive).
bool has_gcc_severity(std::string_view text) noexcept;

}  // namespace brevora

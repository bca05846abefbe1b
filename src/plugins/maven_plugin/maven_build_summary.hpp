#pragma once
// The one-line build summary that closes a compacted Maven log: "[MAVEN] BUILD SUCCESS: 12 classes
// compiled, 3 warnings, 5 tests (1 failed) (3.456 s)", read from the whole log.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/lines.hpp"

namespace brevora {

// The summary line (ending in "\n") of a log with "BUILD SUCCESS" or "BUILD FAILURE"; nothing for
// a log without either. Every count is the last one the log prints; test totals count only from
// "[INFO] Tests run:" lines after a "Results:" line, and a compile followed by an "[ERROR]" line
// holding "COMPILATION ERROR" or "Compilation failure" counts no classes compiled.
std::optional<std::string> extract_build_summary(std::string_view text);
// The same, with the log's lines as given (read from a slice's line table).
std::optional<std::string> extract_build_summary(const LineRange& text_lines);

}  // namespace brevora

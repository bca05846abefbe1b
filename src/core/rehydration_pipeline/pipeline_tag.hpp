#pragma once
// Restores the "[Pipeline]" tag that the timestamp converter shortened to "$PL" at the
// start of a log line.

#include <string>

namespace brevora {

// Replaces "$PL" by "[Pipeline]" where the converter writes it: at the start of a line,
// or right after a leading "[T+{n}ms] " prefix, and not followed by an ASCII letter, digit
// or "_" (so "$PLATFORM" stays). Returns the text itself when nothing is restored.
std::string restore_pipeline_tags(std::string text);

}  // namespace brevora

#pragma once
// The folding passes of JVM stack traces, run in this order before the records are written: the
// repeats of a trace, deep stacks, suppressed exceptions, and a summary of the exception types.
// Each takes a text and returns a new one whose every line ends in "\n".

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/lines.hpp"

// The Python traceback plugin has passes of the same names with rules of its own.
namespace brevora::java_stack {

// Keeps the first occurrence of each trace (a thread-header line and the non-blank lines after
// it; a blank line ends it and is dropped) and writes the second as "[DUPLICATE] Same exception
// occurred N times (first shown)", N being its occurrences in the text; later ones go. Every
// trace is written where it ends, so the text keeps its order.
std::string dedupe_same_stack(std::string_view text);
// The same, with the text's lines as given (read from a slice's line table).
std::string dedupe_same_stack(std::string_view text, const LineRange& text_lines);

// Keeps the first 20 frames of each section (from a thread-header, cause or exception line to
// the next one or a blank line) and writes "[STACK] N frames (first 20 shown, M omitted)" in
// place of the 21st, N being the frames of that section; frames before any section stay.
std::string truncate_deep_stack(std::string_view text);

// Keeps the first "Suppressed:" block and writes "[SUPPRESSED] N exceptions (details omitted)"
// in place of the second, N being the "Suppressed:" lines not written; after it the frames of
// later blocks go, and the blank line that ends one. A block ends at its first line that is no
// frame; other lines stay.
std::string compress_suppressed_exceptions(std::string_view text);

// The text followed by "[SUMMARY] N exceptions: c1 Name1, c2 Name2" counting the simple class
// names of the thread-header lines, by count and then by name; nothing added when none counts.
std::string extract_exception_summary(std::string_view text);

// The simple name of the class a thread-header line names: from the first "java." to the
// first ":" after it (or the end), the part after the last "."; nothing without "java.".
std::optional<std::string_view> extract_exception_type(std::string_view line);

}  // namespace brevora::java_stack

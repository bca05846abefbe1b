#pragma once
// The folding of Python tracebacks before their records are written: at most one step per slice,
// chosen by fold_tracebacks. Each step returns a new text whose every line ends in "\n".

#include <optional>
#include <string>
#include <string_view>

// The Java stack-trace plugin has passes of the same names with rules of its own.
namespace brevora::python_traceback {

// Whether a type name is one of Python's built-in exception names or ends in "Error",
// "Exception" or "Warning".
bool is_well_known_exception_type(std::string_view name) noexcept;

// The exception type a line names: the text before its first ":", trimmed, when it is well
// known; nothing otherwise ('sqlite3.OperationalError: x' gives 'sqlite3.OperationalError').
std::optional<std::string_view> extract_exception_type(std::string_view line);

// Folds tracebacks that end in the same type: the first whole, each later one as "[DUPLICATE]
// Similar <type> #<n>: <exception line>", written where it ends; a traceback without a type stays
// whole. Ends with "[SUMMARY] N exceptions: " and the types of all lines by count.
std::string dedupe_similar_exceptions(std::string_view text);

// Keeps the first 15 frame lines of a traceback and writes "[STACK] N frames (first 15 shown, M
// omitted)" in place of the 16th, N being the frame lines of the whole text; the lines beneath the
// dropped frames stay.
std::string truncate_deep_stack(std::string_view text);

// Keeps the first "During handling of the above exception" line, writes "[CHAINED] N exceptions
// (see details below)" in place of the second, N being all such lines of the text, drops the rest.
std::string compress_chained_exceptions(std::string_view text);

// The folded text of a slice: dedupe_similar_exceptions for two or more traceback headers, else
// truncate_deep_stack for more than 15 frame markers, else compress_chained_exceptions for a chain
// marker; nothing when no step applies.
std::optional<std::string> fold_tracebacks(std::string_view text);

}  // namespace brevora::python_traceback

#pragma once
// The "$ND|" records of Node.js error output, one per line, fields separated by "|":
//
//   $ND|EX|<class>|<message>                                  'TypeError: x is not a function'
//   $ND|FL|<indentation>|<function>|<file>|<line>|<column>    '    at f (/app/a.js:10:5)'
//   $ND|FL|<indentation>|<function>|<file>                    '  at f (<anonymous>)'
//
// The indentation is "4" for four blanks, else the leading white space between double quotes.
// Warning classes other than DeprecationWarning and UnhandledPromiseRejectionWarning become package
// references and files path references when a manager is at hand; a warning's "(node:N) " prefix
// is not kept.

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;

// Whether a line is an error line ('TypeError: msg', '(node:7) ExperimentalWarning: msg').
bool is_node_error_line(std::string_view line);
// Whether a line is a V8 frame with a parenthesised location ('    at f (/app/a.js:1:2)').
bool is_node_frame_line(std::string_view line);

// Appends the record of an error or frame line (no line end) and answers true; answers false,
// appending nothing, for any other line and for one whose fields would not read back (a "|" in
// a function or file, a line break inside the line).
bool append_node_record(std::string_view line, DictionaryManager* manager, std::string& out);

// Appends the line an "$ND|EX|" or "$ND|FL|" record stands for, its references expanded, and
// answers true; false for any other line and for a record without all its fields.
bool restore_node_record(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora

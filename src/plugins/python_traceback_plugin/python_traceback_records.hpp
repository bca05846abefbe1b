#pragma once
// The "$PY|" records of Python tracebacks, one per line, fields separated by "|":
//
//   $PY|TB                                  'Traceback (most recent call last):'
//   $PY|FL|<line number>|<function>|<file>  '  File "/app/main.py", line 12, in run'
//   $PY|EX|<type>|<message>                 'ValueError: invalid literal'
//
// Files hold path references and types that are not well known a package reference when a
// manager is at hand. A frame comes back with two blanks before "File".

#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;

// Writes the records of the tracebacks of a text: a line that holds a header opens a traceback and
// becomes the header record when it is the header alone; the traceback's frame lines that begin
// with "  File" become frame records and its exception line an exception record that closes it;
// every other line stays as written (a header or frame with a log prefix or more indentation
// too). Every line ends in "\n".
std::string write_traceback_records(std::string_view text, DictionaryManager* manager);

// Appends the lines a "$PY|TB" line or a "$PY|FL|" or "$PY|EX|" record stands for, its references
// expanded, and answers true; false for any other line and for a record without all its fields.
bool restore_traceback_record(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora

#pragma once
// The "$XC|" records of xcodebuild logs, one per line, fields separated by "|":
//
//   $XC|C|<command>|<destination>|<source or empty>|<"(in target ..." rest>   a build step
//   $XC|B|<indentation bytes>|<tool>|<arguments>                               a tool invocation
//   $XC|CD|<indentation characters>|<directory>                                 a "cd" line
//   $XC|RF|<indentation characters>|<file>                                      "Using response file: "
//   $XC|PROBE|x<n>                                                              n compiler probe lines
//
// Paths become dictionary references and the last field a macro reference when a manager is at
// hand. restore_xcode_record writes a record back as its line; probe runs are not restored.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;
class Regex;

// 'CodeSign <dest> [<src>] (in target ...' with the groups cmd, dest, src (optional) and rest.
const Regex& xcode_build_step_regex();
// '<indent>/Applications/Xcode.app/... args' or '<indent>/usr/bin/... args', with the groups
// indent, bin and args.
const Regex& xcode_tool_invocation_regex();

// Whether a line runs clang or libtool against /dev/null: a probe of the compiler's settings.
bool is_compiler_probe_line(std::string_view line) noexcept;

// Appends the record of a build-step, tool-invocation, "cd" or "Using response file: " line (no
// line end) and answers true; answers false, appending nothing, for any other line and for a line
// whose fields would not read back (a "|" before the last field).
bool append_xcode_record(std::string_view line, DictionaryManager* manager, std::string& out);

// Appends the line a "$XC|C|", "$XC|B|", "$XC|CD|" or "$XC|RF|" record stands for, its references
// expanded, and answers true; false for any other line or a record without all its fields.
// Indentation counts are written within the thread's expansion limit: an oversized count throws
// ExpansionLimitExceeded before anything is allocated.
bool restore_xcode_record(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora

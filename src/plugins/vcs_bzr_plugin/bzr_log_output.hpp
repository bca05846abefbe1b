#pragma once
// The long form of "bzr log" condensed to one line per revision.

#include <string>
#include <string_view>

namespace brevora {

// The header line (the first non-blank line, trimmed) and one line per revision: "r{revno}",
// the timestamp, "OW:@{committer before its first "<", trimmed}" and "CM:{message}" (its
// indented lines, and unindented lines without ":" once it has begun, joined by blanks). A
// revision runs from its "revno:" line to the next blank line, "revno:" line or ruling of more
// than two "-", which the scan then reads again; every line is read at most twice. Without any
// revision: the lines, trimmed, less rulings of more than two "-" and progress lines.
std::string compact_bzr_log_output(std::string_view text);

}  // namespace brevora

#pragma once
// The reversible compact form of source code: a header line "$CODE|{n}" and the n compact lines
// it covers, in which "$$" stands for "$", "$S|{count}" for a run of spaces and "$PK{id}" for a
// long identifier held in the dictionary's packages. Every compact line ends in "\n".
//
// Restoring reads the compact form only inside such regions, so "$$" or "$S|12" in text that
// other plugins wrote stays as it is.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/output_record/compression_output.hpp"

namespace brevora {

class DictionaryManager;

inline constexpr std::string_view kCodeRegionTag = "$CODE|";

// The header and the compact lines of a text's lines (cut after each "\n", one "\r" before it
// dropped): "$" doubled; a run of two or more spaces written "$S|{count}", unless an ASCII digit
// follows it (that run stays spaces); identifiers of nine bytes or more that encode_identifier
// replaces, as "$PK" references where the character after them cannot continue one.
std::string compact_code_region(std::string_view text, DictionaryManager* manager);

// The identifier itself when it is at most eight bytes long, "implements", "protected" or
// "interface", a name of an error type, or ends in "Error", "Exception", "Warning" or "Fault";
// otherwise its package reference.
std::string encode_identifier(std::string_view identifier, DictionaryManager& manager);

// Whether the text holds a line that begins with "$CODE|", which restoring could read as a header.
bool holds_code_region_tag(std::string_view text) noexcept;

// The text with every region expanded and its header dropped. A header is a line "$CODE|" and
// ASCII digits; one with fewer lines after it than it counts stays as it is, and so does every
// byte outside regions. Held to the thread's expansion limit.
std::string restore_code_regions(std::string_view text, const Dictionary& dictionary);

// Appends one compact line (without its "\n") with its compact form undone: "$$" is "$",
// "$S|" and digits that many spaces (none when the count overflows 64 bits), "$PK" and digits
// the identifier the dictionary holds (or the reference when it holds none); any other "$" is
// copied. Throws ExpansionLimitExceeded rather than exceed the thread's expansion limit.
void expand_identifier_refs(std::string_view line, const Dictionary& dictionary, std::string& out);

}  // namespace brevora

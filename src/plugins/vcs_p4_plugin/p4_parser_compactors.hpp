#pragma once
// The compactors that run one Perforce parser object (p4_parsers.hpp) through process_parser and
// put the echoed command line back in front of its lines. A text the parser does not recognise
// comes back unchanged.

#include <string>
#include <string_view>

namespace brevora {

std::string compact_p4_info(std::string_view text);      // P4InfoParser
std::string compact_p4_where(std::string_view text);     // P4WhereParser
std::string compact_p4_unshelve(std::string_view text);  // P4UnshelveParser
std::string compact_p4_resolve(std::string_view text);   // P4ResolveParser
std::string compact_p4_revert(std::string_view text);    // P4RevertParser

// P4DirsParser, then the depot prefix that the path lines share (cut after a "/" beyond the
// leading "//") factored out: "root: //depot/" and "main", "rel", "dev" under it, a path that is
// the prefix itself as "." and an empty line; kept only when shorter than the parsed lines.
std::string compact_p4_dirs(std::string_view text);

// P4LabelsParser, then in lines of four words or more whose second word holds "/" a third word
// "10:20:30" cut to "10:20" (a line whose cut would fall inside a character stays). The whole
// text when that is not shorter than it.
std::string compact_p4_labels(std::string_view text);

}  // namespace brevora

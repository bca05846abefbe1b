#pragma once
// The text forms of VcsLine: four renderings (Subversion; Mercurial; Perforce and Darcs;
// Bazaar, CVS and Fossil) that differ in the tags of a few kinds, and the joining of lines.

#include <cstdint>
#include <string>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

enum class VcsRendering : std::uint8_t { Subversion, Mercurial, PerforceDarcs, BazaarCvsFossil };

// Appends the text form of `line` to `out`, without a line end (a DiffHeader is two lines
// joined by "\n"). Fields are written as they stand, except:
// - Author: Mercurial "OW:{}" with the text unchanged; the others first remove every "Author:"
//   at the very start and then trim ("au:{}" for Perforce and Darcs, "OW:@{}" otherwise), and
//   Subversion keeps, of a text whose first "<" stands before its first ">", only the part
//   between them up to its first "@" ("Ann <ann@x.org>" gives "OW:@ann"); a text with the
//   brackets the other way round is written whole.
// - Date: Subversion rearranges a date of five words or more, "[weekday] month day time year
//   ...", into "DT:{year}-{month}-{day} {time}" (the month number for a month abbreviation,
//   the day without trailing "," and padded to two characters with "0"), and writes a shorter
//   one trimmed.
void render_vcs_line(const VcsLine& line, VcsRendering rendering, std::string& out);

// Every line rendered and followed by "\n", in list order; the empty text for an empty list.
std::string join_vcs_lines(const VcsLines& lines, VcsRendering rendering);

}  // namespace brevora

#pragma once
// Byte counts in VCS output written short, in powers of 1024 ("2048 bytes" to "2K",
// "size: 1,048,576" to "size: 1M"), as the compaction mode does to a compactor's result.

#include <string>
#include <string_view>

namespace brevora {

// Three passes, each over the result of the one before, matches found left to right without
// overlapping (a number's size text is what parse_grouped_number gives):
// - a number ("2048", "1,048,576") followed by "b", "byte" or "bytes" in either case becomes
//   its size text ("512 b" gives "512B"); a number without one (beyond 64 bits, other digits
//   than ASCII) stays with its unit;
// - a size key (size, file size, filesize, content length, payload size, blob size; two-word
//   keys joined, with a blank or with "-"; either case) with ":" or "=" and a number: the
//   number becomes its size text when that is not longer ("size: 512" stays, "size: 1,000"
//   gives "size: 1000B");
// - the same keys as a JSON member name in double quotes, with ":" and a number, likewise (the
//   value becomes a bare token such as 2M).
// Words are delimited as Unicode letters, digits and marks are ("2048 bytesé" is no size), and
// the white space a match may hold never includes a line feed or a carriage return, so a
// number never takes a unit or a key from another line.
std::string normalize_sizes(std::string_view text);

}  // namespace brevora

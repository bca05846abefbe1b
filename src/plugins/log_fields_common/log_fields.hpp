#pragma once
// Field helpers shared by the readers of server and cloud log lines: the cells of a CSV line,
// white-space folding, the short form of a log stream name and values cut to a byte count.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The cells of one CSV line. "," separates cells outside double quotes; a double quote opens
// or closes a quoted stretch anywhere in a cell and is dropped; inside quotes a doubled quote
// stands for one. Each cell is trimmed of white space after its quotes are removed. The last
// cell is always added: an empty line gives one empty cell, a line ending in "," an empty
// last cell. A quote left open runs to the end of the line.
std::vector<std::string> split_csv_line(std::string_view line);
// The number of cells split_csv_line gives the line, counted without making them.
std::size_t csv_cell_count(std::string_view line) noexcept;
// Whether `row` may open the rows under a CSV header of `columns` columns: a line with "," of as
// many cells, or of no more where it ends inside a quoted cell that runs on into the next lines.
// A header is one only as the first line of such rows.
bool opens_csv_rows(std::size_t columns, std::string_view row) noexcept;

// The words of the text (runs between white space) joined by single spaces.
std::string compact_spaces(std::string_view text);

// A stream or source name cut at "/": with three parts or more, the first part, the second
// and the first 8 bytes of the last ("a/b/12345678"); the whole last part when byte 8 falls
// inside a character. Fewer parts: the name unchanged.
std::string compact_stream(std::string_view name);

// The text when it is at most `limit` bytes long; else its first `limit` bytes, cut back to the
// last character boundary, followed by "...".
std::string trim_to(std::string_view text, std::size_t limit);

}  // namespace brevora

#pragma once
// Whether a text is the output of a binary utility (objdump, readelf, nm, size, ar) and which one:
// one pass over the lines gathers the signs that both the detection and the routing read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/lines.hpp"

namespace brevora {

struct BinutilsSigns {
    // A "Disassembly of section" line, two function labels or three instruction lines.
    bool objdump_disasm_block = false;
    // A relocation header and at least one relocation row.
    bool objdump_reloc_block = false;
    // The longest runs of consecutive objdump symbol rows and nm symbol lines.
    std::size_t objdump_symbol_run = 0;
    std::size_t nm_symbol_run = 0;
    // Lines that are a size header, and lines that are a section-table header.
    std::size_t size_header_lines = 0;
    std::size_t section_header_lines = 0;
    // Lines that read as a size row.
    std::size_t size_rows = 0;
    // An 'a - member' line and an 'ar ...rcs' command or 'ar: creating' notice.
    bool ar_create_block = false;
    // Three or more member file names among fewer than three other lines.
    bool ar_member_block = false;
};

BinutilsSigns scan_binutils_signs(std::string_view text);
// The same, with the text's lines as given (read from a slice's line table) and told whether the
// text holds "R_", which every relocation row does.
BinutilsSigns scan_binutils_signs(const LineRange& text_lines, bool holds_relocation_type);

// Whether a line (and the line trimmed) may be a listing line of a kind other than a relocation
// row, which may open with any byte. Every other kind opens, after its blanks, with a hex digit
// (addresses, sizes, labels), "R" (relocation heads), "t" (the size head), "T", "S", "I" or "[Nr]"
// (section-table heads), "a" (ar lines) or a byte beyond ASCII (a size row's Unicode digit), or
// stands behind 16 blanks (an nm symbol without an address); a line that opens with a digit has
// white space or a byte beyond ASCII right after its run of hex digits. The scan skips the tests
// of those kinds for any other line.
bool may_open_listing_line(std::string_view line, std::string_view trimmed) noexcept;

// The text with its binary-utility listings compacted, nothing for a text without one. The first
// kind found in the order disassembly, relocations, objdump symbols, nm symbols, size table,
// section table, ar creation, ar member list gives the listing: each run of its own lines (with the
// blank lines and file heads before them) goes to its compactor. Every other line is none of its
// own and keeps its place: the listings among those lines are compacted in turn, the other lines
// pass as they stand.
std::optional<std::string> compress_binutils_block(std::string_view text);

}  // namespace brevora

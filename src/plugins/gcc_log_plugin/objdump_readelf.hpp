#pragma once
// objdump and readelf output as line records: a disassembly as "$FUNC"/"$ASM" without addresses and
// machine bytes, relocations as "$RELOC type symbol", a symbol table as "$OBJ kind name" with the
// local symbols counted, section tables as "$SECTION name size=N". Also the row tests that tell
// these blocks apart.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora {

// One row of an objdump symbol table, as views into the line.
struct ObjdumpSymbolRow {
    std::string_view scope;  // "l", "g" or "w"
    std::string_view kind;   // the token after the scope, or empty
    std::string_view name;
};

// A relocation row's type and its symbol without the addend, as views into the line.
struct RelocationRow {
    std::string_view type;
    std::string_view symbol;
};

// Tokens of 2, 4, 6 or 8 hex digits.
bool is_machine_byte_token(std::string_view token) noexcept;

// "Disassembly of section ..." (a trimmed line).
bool is_disasm_section_line(std::string_view trimmed);
// A function label '0000000000000012 <tiny_main>:' (a trimmed line).
bool is_disasm_function_label(std::string_view trimmed);
// The instruction of a disassembly line '  1c:\te8 df ff ff ff \tcall 0 <bump>': the line from its
// first token after the address that is no machine byte to its last token ('call 0 <bump>', spacing
// as found); nothing for other lines and for lines of machine bytes only.
std::optional<std::string_view> parse_objdump_disasm_instruction(std::string_view line);
// A disassembly line as objdump prints it: the address and its colon, then a tab ('  1c:\tcall 0
// <bump>', also without the bytes). A numbered list or a backtrace's frames ('   0: rust_begin_unwind')
// have a blank there.
bool is_objdump_instruction_line(std::string_view line);
// A disassembly line in objdump's own shape: the address, then the instruction's bytes, then the
// instruction ('  1c:\te8 df ff ff ff \tcall 0 <bump>'). A numbered list ('   2: test') or the
// frames of a backtrace ('   0: rust_begin_unwind') have no bytes after the number.
bool is_objdump_instruction_with_bytes(std::string_view line);

// A line that holds the rest of the bytes of a long instruction alone, under the next address,
// as objdump prints it below the instruction's line ('  19:\t00 00 00 00 '): the address and its
// colon, a tab, then bytes of two hex digits.
bool is_objdump_byte_continuation(std::string_view line);

// "RELOCATION RECORDS FOR [.text]:" or "Relocation section '.rela.text' at offset ..." (trimmed).
bool is_reloc_header_line(std::string_view trimmed);
std::optional<RelocationRow> parse_objdump_reloc_row(std::string_view line);

std::optional<ObjdumpSymbolRow> parse_objdump_symbol_row(std::string_view line);

// A section-table header of objdump ("Sections:", "Idx Name Size", ...) or readelf ("Section
// Headers:", "[Nr] Name Type"), at the first column of the line.
bool is_section_table_header_line(std::string_view line);
// A section row as objdump prints it ('  0 .text  0000003e  0000000000000000  ...': index, name,
// size, address) or as readelf does in its wide form ('[ 1] .text  PROGBITS  0000000000000000
// 000040 00003e ...'), a trimmed line.
bool is_section_row_line(std::string_view trimmed);

// The compactors take a whole text and return their records, each ending in "\n"; lines they
// cannot use are dropped.
std::string compact_objdump_disasm(std::string_view text);
std::string compact_objdump_relocations(std::string_view text);
std::string compact_objdump_symbols(std::string_view text);
std::string compact_binutils_sections(std::string_view text);

}  // namespace brevora

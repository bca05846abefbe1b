#pragma once
// nm, size and ar output as line records: global symbols as "$NM type name" with the local ones
// counted, a size table as "$SIZE file text= data= bss= dec=", archive creation as "$AR_CREATE"
// lines, and a list of archive members as one "$AR archive N members (ext=count, ...)" line. Also
// the line tests that tell these blocks apart.

#include <string>
#include <string_view>

namespace brevora {

// '0000000000000012 T tiny_main' or '                 U printf' (16 blanks for the address).
bool is_nm_symbol_line(std::string_view line);
// One byte, an ASCII letter or "?".
bool is_nm_type_token(std::string_view token) noexcept;

// '   text    data     bss     dec     hex filename'.
bool is_size_header_line(std::string_view line);
// '    104       4       4     112      70 tiny.o'.
bool is_size_row_line(std::string_view line);

// 'a - tiny.o', the verbose line of a member that ar adds (a trimmed line).
bool is_ar_add_line(std::string_view trimmed) noexcept;
// An object, archive or source file name such as 'lib/tiny.o' (a trimmed line).
bool is_ar_member_file(std::string_view trimmed);

// The compactors take a whole text. All but compact_ar_members end each record in "\n".
std::string compact_nm_symbols(std::string_view text);
std::string compact_size_table(std::string_view text);
std::string compact_ar_create(std::string_view text);
std::string compact_ar_members(std::string_view text);

}  // namespace brevora

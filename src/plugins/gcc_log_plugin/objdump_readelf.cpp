/*
 * Turns objdump and readelf listings (disassembly, relocations, symbol tables and section tables)
 * into short records that open with "$FUNC", "$ASM", "$RELOC", "$OBJ" or "$SECTION". Line tests
 * and row parsers judge one line at a time; the compactors walk the text line by line, call them
 * and append the columns worth keeping, so a line that no test or parser accepts leaves nothing in
 * the output. An instruction is known partly by its indent, so its parser needs the untrimmed
 * line, while label and header tests expect the text at the very start. Nothing is carried from
 * one call to the next.
 */
#include "plugins/gcc_log_plugin/objdump_readelf.hpp"

#include <algorithm>
#include <map>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/binutils_tokens.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

constinit const LazyRegex kFunctionLabel{R"(^[0-9a-f]{4,16}\s+<(\S+)>:$)"};
constinit const LazyRegex kInstruction{R"(^\s+[0-9a-f]{1,8}:[ \t])"};
constinit const LazyRegex kRelocHeader{R"(^(?:RELOCATION RECORDS FOR \[\S+\]:|Relocation section '\S+' at offset))"};
constinit const LazyRegex kObjdumpSectionsHeader{R"(^(?:Sections:|Idx\s+Name\s+Size|Symbol table|[Tt]he \S+ sections are))"};
constinit const LazyRegex kReadelfSectionHeaders{R"(^(?:Section Headers:|\[Nr\]\s+Name\s+Type))"};
// Group 1 is the name and group 2 the size: between them stand the type, the address and the
// offset, which are matched but not captured. compact_binutils_sections relies on these group
// numbers.
constinit const LazyRegex kReadelfSectionRow{
    R"(^\[\s*\d+\]\s+(\S+)\s+\S+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-fA-F]+))"};

constexpr std::string_view kDisasmSection = "Disassembly of section ";

// The search starts at 4, just past "The ", so it finds the blank that ends the section's name. On
// a shorter line it finds nothing, and the check for npos keeps substr from being called with it.
bool is_objdump_sections_header_line(std::string_view line) {
    // 'The .text sections are': one word, then the words.
    const std::size_t word_end = line.find(' ', 4);
    const bool sections_are = (line.starts_with("The ") || line.starts_with("the ")) &&
                              word_end != std::string_view::npos && line.substr(word_end).starts_with(" sections are");
    // The prefixes only rule lines out cheaply; the pattern still decides, so a line that starts
    // with "Idx" also needs the Name and Size columns.
    return (sections_are || line.starts_with("Sections:") || line.starts_with("Idx") ||
            line.starts_with("Symbol table")) &&
           kObjdumpSectionsHeader->is_match(line);
}

bool is_readelf_section_headers_line(std::string_view line) {
    return (line.starts_with("Section Headers:") || line.starts_with("[Nr]")) && kReadelfSectionHeaders->is_match(line);
}

// Appends "$SECTION {name} size={size}\n".
void append_section(std::string& out, std::string_view name, std::string_view size) {
    out.append("$SECTION ").append(name).append(" size=").append(size).append("\n");
}

// Whether the text starts with the word "l", "g" or "w", a symbol's scope.
bool is_symbol_scope(std::string_view text) noexcept {
    return !text.empty() && (text.front() == 'l' || text.front() == 'g' || text.front() == 'w') &&
           (text.size() == 1 || white_space_length_at(text, 1) > 0);
}

// Whether a line's text after its leading white space opens as an instruction's address does:
// one to eight lower hex digits, a colon, then a blank or a tab.
bool opens_with_instruction_address(std::string_view start) noexcept {
    const auto digits =
        static_cast<std::size_t>(std::find_if_not(start.begin(), start.end(), is_lower_hex_digit) - start.begin());
    // The bound on digits + 1 comes before both index reads, so a line that ends at the colon is
    // refused rather than read past its end.
    return digits >= 1 && digits <= 8 && digits + 1 < start.size() && start[digits] == ':' &&
           (start[digits + 1] == ' ' || start[digits + 1] == '\t');
}

}  // namespace

// Hex digits in pairs, one to four bytes written together. The even length matters: "add" is all
// hex digits too, but its three letters keep it from being taken for bytes.
bool is_machine_byte_token(std::string_view token) noexcept {
    const std::size_t n = token.size();
    return (n == 2 || n == 4 || n == 6 || n == 8) && is_ascii_hex(token);
}

bool is_disasm_section_line(std::string_view trimmed) { return trimmed.starts_with(kDisasmSection); }

bool is_disasm_function_label(std::string_view trimmed) {
    return !trimmed.empty() && is_lower_hex_digit(trimmed.front()) && trimmed.ends_with(">:") &&
           kFunctionLabel->is_match(trimmed);
}

// The instruction without its address and machine bytes, as a view into the line. For "  4:\t48 89
// e5\tmov %rsp,%rbp" the words "4:", "48", "89" and "e5" are passed over and "mov %rsp,%rbp" comes
// back. A line without leading white space is refused.
std::optional<std::string_view> parse_objdump_disasm_instruction(std::string_view line) {
    const std::string_view start = trim_start(line);
    if (start.size() == line.size() || !opens_with_instruction_address(start)) return std::nullopt;
    if (!kInstruction->is_match(line)) return std::nullopt;
    WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end() || !(*word).ends_with(':')) return std::nullopt;
    for (++word; word != words.end(); ++word) {
        if (is_machine_byte_token(*word)) continue;
        // The words are views into the line, so the pointer difference is the word's offset.
        // Cutting from there keeps the operands and their spacing, which a single word would lose.
        const std::size_t from = static_cast<std::size_t>((*word).data() - line.data());
        return trim_end(line.substr(from));
    }
    // Only bytes followed the address, as on the line where objdump continues a long instruction;
    // is_objdump_byte_continuation recognises those.
    return std::nullopt;
}

// Stricter than the parser, which also takes a blank after the address: here the first colon must
// be followed by a tab. That cheap test runs before the full parse.
bool is_objdump_instruction_line(std::string_view line) {
    const std::string_view start = trim_start(line);
    const std::size_t colon = start.find(':');
    return colon != std::string_view::npos && colon + 1 < start.size() && start[colon + 1] == '\t' &&
           parse_objdump_disasm_instruction(line).has_value();
}

bool is_objdump_instruction_with_bytes(std::string_view line) {
    if (!parse_objdump_disasm_instruction(line)) return false;
    // The first word is the address; a line with an instruction has a word after it.
    WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    ++word;
    return is_machine_byte_token(*word);
}

bool is_objdump_byte_continuation(std::string_view line) {
    const std::string_view start = trim_start(line);
    if (start.size() == line.size() || !opens_with_instruction_address(start)) return false;
    // The address test above has proved that a colon follows the digits and that a character
    // follows the colon, so neither the search nor the index can miss.
    const std::size_t colon = start.find(':');
    if (start[colon + 1] != '\t') return false;
    std::size_t bytes = 0;
    for (const std::string_view word : whitespace_words(start.substr(colon + 1))) {
        if (word.size() != 2 || !is_ascii_hex(word)) return false;
        ++bytes;
    }
    // An address with nothing after it passes the loop without a word, so the count is what
    // refuses it.
    return bytes > 0;
}

bool is_reloc_header_line(std::string_view trimmed) {
    return (trimmed.starts_with("RELOCATION RECORDS FOR [") || trimmed.starts_with("Relocation section '")) &&
           kRelocHeader->is_match(trimmed);
}

// Reads objdump and readelf rows alike. "000000000000000b R_X86_64_PLT32 puts-0x4" gives the type
// R_X86_64_PLT32 and the symbol puts. Until the type is found, each word is remembered as the one
// before it; after that, the first word that is not all hex digits is the symbol.
std::optional<RelocationRow> parse_objdump_reloc_row(std::string_view line) {
    if (!contains(line, "R_")) return std::nullopt;
    RelocationRow row;
    std::string_view previous;
    bool first = true;
    for (const std::string_view word : whitespace_words(line)) {
        if (row.type.empty()) {
            if (word.size() >= 2 && word.starts_with("R_")) {
                // The offset column stands right before the type.
                if (first || previous.size() < 8 || previous.size() > 16 || !is_ascii_hex(previous)) return std::nullopt;
                row.type = word;
            }
            previous = word;
            first = false;
            continue;
        }
        // Hex-only columns (readelf's symbol value) stand before the symbol.
        if (is_ascii_hex(word)) continue;
        // The addend is cut off, so ".text+0x10" becomes ".text". Without an addend the cut stays
        // npos and substr keeps the whole word; a word that is nothing but an addend leaves an
        // empty symbol and the row is refused.
        std::size_t cut = word.find("-0x");
        if (cut == std::string_view::npos) cut = word.find("+0x");
        row.symbol = word.substr(0, cut);
        if (row.symbol.empty()) return std::nullopt;
        return row;
    }
    return std::nullopt;
}

std::optional<ObjdumpSymbolRow> parse_objdump_symbol_row(std::string_view line) {
    // The address comes first: a word of four to sixteen hex digits (a run of them that white
    // space ends), then the scope, both looked at before the words of the line are read.
    const std::string_view start = trim_start(line);
    const auto address_size =
        static_cast<std::size_t>(std::find_if_not(start.begin(), start.end(), is_ascii_hex_digit) - start.begin());
    if (address_size < 4 || address_size > 16 || white_space_length_at(start, address_size) == 0 ||
        !is_symbol_scope(trim_start(start.substr(address_size)))) {
        return std::nullopt;
    }
    const WhitespaceWords words = whitespace_words(start);
    std::string_view first, second, third, before_last, last;
    std::size_t count = 0;
    // The last two words slide along with the loop, because the number of columns varies while the
    // size and the name are always looked for at the end.
    for (const std::string_view word : words) {
        if (count == 0) first = word;
        if (count == 1) second = word;
        if (count == 2) third = word;
        before_last = last;
        last = word;
        ++count;
    }
    if (count < 5 || first.size() < 4 || first.size() > 16 || !is_ascii_hex(first)) return std::nullopt;
    if (second != "l" && second != "g" && second != "w") return std::nullopt;
    if (before_last.size() < 2 || before_last.size() > 16 || !is_ascii_hex(before_last)) return std::nullopt;
    const char lead = last.front();
    if (!is_ascii_alpha(lead) && lead != '$' && lead != '_') return std::nullopt;
    // "0000000000001139 g F .text 0000000000000016 main" has six words, so the third, "F", is the
    // kind. With five words there is no kind column and the third is already the section, so the
    // kind stays empty.
    return ObjdumpSymbolRow{second, count > 5 ? third : std::string_view{}, last};
}

bool is_section_table_header_line(std::string_view line) {
    return is_objdump_sections_header_line(line) || is_readelf_section_headers_line(line);
}

bool is_section_row_line(std::string_view trimmed) {
    // A row that opens with "[" is judged as readelf's alone and never falls through to the
    // objdump columns.
    if (trimmed.starts_with('[')) return kReadelfSectionRow->is_match(trimmed);
    std::string_view words[4];
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(trimmed)) {
        words[count] = word;
        // Stopping at four keeps the index inside the array; later columns do not matter to the
        // test.
        if (++count == 4) break;
    }
    return count == 4 && parse_u64(words[0]).has_value() && words[2].size() >= 2 && is_ascii_hex(words[2]) &&
           words[3].size() >= 2 && is_ascii_hex(words[3]);
}

std::string compact_objdump_disasm(std::string_view text) {
    const DiagSpan span{kTarget, "compact_objdump_disasm", DiagLevel::Trace};
    std::string out;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || is_disasm_section_line(trimmed) || contains(trimmed, "file format") ||
            trimmed.ends_with("$(END)")) {
            continue;
        }
        // The label is tested on the trimmed line, but the instruction parser gets the original
        // one, since trimming would remove the indent it requires.
        if (is_disasm_function_label(trimmed)) {
            out.append("$FUNC ").append(*kFunctionLabel->captures(trimmed)->get(1)).append("\n");
        } else if (const std::optional<std::string_view> instruction = parse_objdump_disasm_instruction(line)) {
            out.append("$ASM ");
            append_joined_tokens(out, *instruction);
            out.append("\n");
        }
    }
    return out;
}

std::string compact_objdump_relocations(std::string_view text) {
    const DiagSpan span{kTarget, "compact_objdump_relocations", DiagLevel::Trace};
    std::string out;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || is_reloc_header_line(trimmed) || contains(trimmed, "file format") ||
            trimmed.starts_with("OFFSET") || contains(trimmed, "Sym. Name")) {
            continue;
        }
        if (const std::optional<RelocationRow> row = parse_objdump_reloc_row(line)) {
            out.append("$RELOC ").append(row->type).append(" ").append(row->symbol).append("\n");
        }
    }
    return out;
}

std::string compact_objdump_symbols(std::string_view text) {
    const DiagSpan span{kTarget, "compact_objdump_symbols", DiagLevel::Trace};
    std::string out;
    std::map<std::string_view, std::uint64_t> locals;  // by kind, in byte order
    for (const std::string_view line : lines(text)) {
        const std::optional<ObjdumpSymbolRow> row = parse_objdump_symbol_row(line);
        if (!row) continue;
        // An absent kind is shown as "?", so that the record keeps its three columns and local
        // symbols without a kind still share one count.
        const std::string_view kind = row->kind.empty() ? "?" : row->kind;
        if (row->scope == "l") {
            ++locals[kind];
        } else {
            out.append("$OBJ ").append(kind).append(" ").append(row->name).append("\n");
        }
    }
    append_count_line(out, "$OBJ local:", locals);
    return out;
}

std::string compact_binutils_sections(std::string_view text) {
    const DiagSpan span{kTarget, "compact_binutils_sections", DiagLevel::Trace};
    std::string out;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty() || is_section_table_header_line(trimmed)) continue;
        if (trimmed.starts_with('[')) {
            if (const std::optional<Captures> caps = kReadelfSectionRow->captures(trimmed)) {
                // The unnamed first section shows its type where the name stands.
                if (*caps->get(1) != "NULL") append_section(out, *caps->get(1), *caps->get(2));
                continue;
            }
        }
        // An objdump row: 'index name size ...'.
        std::string_view index, name, size;
        std::size_t count = 0;
        for (const std::string_view word : whitespace_words(trimmed)) {
            if (count == 0) index = word;
            if (count == 1) name = word;
            if (count == 2) size = word;
            if (++count > 2) break;
        }
        // The decimal index tells a section row from the line of flags below it: "CONTENTS, ALLOC,
        // LOAD" has three words too, but its first is no number. The size is written as it stands,
        // leading zeros included.
        if (count > 2 && parse_u64(index)) append_section(out, name, size);
    }
    return out;
}

}  // namespace brevora

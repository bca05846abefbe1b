#include "plugins/gcc_log_plugin/binutils_block.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/binutils_tokens.hpp"
#include "plugins/gcc_log_plugin/nm_size_ar.hpp"
#include "plugins/gcc_log_plugin/objdump_readelf.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

// A run of consecutive lines that pass a test, and the longest one so far.
struct LineRun {
    std::size_t current = 0;
    std::size_t longest = 0;
    void add(bool passes) {
        current = passes ? current + 1 : 0;
        longest = std::max(longest, current);
    }
};

// The counters behind the signs, one line at a time.
class BinutilsScan {
public:
    // Every relocation row names its type "R_...": without one in the text no relocation block can
    // form, and the scan leaves out the relocation tests.
    explicit BinutilsScan(bool may_hold_relocations) : may_hold_relocations_(may_hold_relocations) {}

    void add_line(std::string_view line) {
        const std::string_view trimmed = trim(line);
        if (!may_open_listing_line(line, trimmed)) {
            add_reloc_line(line, trimmed);
            objdump_symbols_.add(false);
            nm_symbols_.add(false);
            add_ar_member_line(trimmed);
            return;
        }
        // Each kind is tested only on a line that opens with a byte its own lines may open with; a
        // line behind 16 blanks or opening beyond ASCII is given every test.
        const auto lead = static_cast<unsigned char>(trimmed.empty() ? ' ' : trimmed.front());
        const bool every = lead >= 0x80 || line.starts_with(kSixteenBlanks);
        const auto opens_with = [&](bool may) { return every || may; };
        if (opens_with(lead == 'D' || is_lower_hex_digit(static_cast<char>(lead)))) add_disasm_line(line, trimmed);
        add_reloc_line(line, trimmed);
        objdump_symbols_.add(opens_with(is_ascii_hex_digit(static_cast<char>(lead))) &&
                             parse_objdump_symbol_row(line).has_value());
        nm_symbols_.add(opens_with(is_lower_hex_digit(static_cast<char>(lead))) && is_nm_symbol_line(line));
        if (opens_with(lead == 't') && is_size_header_line(line)) ++signs_.size_header_lines;
        if (opens_with(lead == 'T' || lead == 't' || lead == 'S' || lead == 'I' || lead == '[') &&
            is_section_table_header_line(line)) {
            ++signs_.section_header_lines;
        }
        if (opens_with(is_ascii_digit(static_cast<char>(lead))) && is_size_row_line(line)) ++signs_.size_rows;
        if (opens_with(lead == 'a')) add_ar_create_line(trimmed);
        add_ar_member_line(trimmed);
    }

    BinutilsSigns finish() {
        signs_.objdump_disasm_block = disasm_section_ || disasm_labels_ >= 2 || disasm_instructions_ >= 3;
        signs_.objdump_reloc_block = reloc_header_ && reloc_rows_ >= 1;
        signs_.objdump_symbol_run = objdump_symbols_.longest;
        signs_.nm_symbol_run = nm_symbols_.longest;
        signs_.ar_create_block = ar_adds_ >= 1 && ar_command_;
        signs_.ar_member_block = ar_members_ >= 3 && ar_others_ < 3;
        return signs_;
    }

private:
    void add_disasm_line(std::string_view line, std::string_view trimmed) {
        if (is_disasm_section_line(trimmed)) disasm_section_ = true;
        if (is_disasm_function_label(trimmed)) {
            ++disasm_labels_;
        } else if (is_objdump_instruction_with_bytes(line)) {
            ++disasm_instructions_;
        }
    }

    void add_reloc_line(std::string_view line, std::string_view trimmed) {
        if (!may_hold_relocations_) return;
        if (is_reloc_header_line(trimmed)) {
            reloc_header_ = true;
        } else if (parse_objdump_reloc_row(line)) {
            ++reloc_rows_;
        }
    }

    void add_ar_create_line(std::string_view trimmed) {
        if (is_ar_add_line(trimmed)) {
            ++ar_adds_;
        } else if ((trimmed.starts_with("ar ") && trimmed.find("rcs") != std::string_view::npos) ||
                   trimmed.starts_with("ar: creating ")) {
            ar_command_ = true;
        }
    }

    void add_ar_member_line(std::string_view trimmed) {
        // Past three other lines no member list is possible, so the names need no more tests.
        if (trimmed.empty() || ar_others_ >= 3) return;
        if (is_ar_member_file(trimmed)) {
            ++ar_members_;
        } else {
            ++ar_others_;
        }
    }

    bool may_hold_relocations_;
    BinutilsSigns signs_;
    bool disasm_section_ = false;
    std::size_t disasm_labels_ = 0;
    std::size_t disasm_instructions_ = 0;
    bool reloc_header_ = false;
    std::size_t reloc_rows_ = 0;
    LineRun objdump_symbols_;
    LineRun nm_symbols_;
    std::size_t ar_adds_ = 0;
    bool ar_command_ = false;
    std::size_t ar_members_ = 0;
    std::size_t ar_others_ = 0;
};

enum class ListingKind : std::uint8_t {
    Disassembly,
    Relocations,
    ObjdumpSymbols,
    NmSymbols,
    SizeTable,
    SectionTable,
    ArCreation,
    ArMembers,
};

// The first kind whose signs the text shows, in the order disassembly, relocations, objdump
// symbols, nm symbols, size table, section table, ar creation, ar member list.
std::optional<ListingKind> listing_kind(const BinutilsSigns& signs) {
    if (signs.objdump_disasm_block) return ListingKind::Disassembly;
    if (signs.objdump_reloc_block) return ListingKind::Relocations;
    if (signs.objdump_symbol_run >= 2) return ListingKind::ObjdumpSymbols;
    if (signs.nm_symbol_run >= 2) return ListingKind::NmSymbols;
    if (signs.size_header_lines > 0) return ListingKind::SizeTable;
    if (signs.section_header_lines > 0) return ListingKind::SectionTable;
    if (signs.ar_create_block) return ListingKind::ArCreation;
    if (signs.ar_member_block) return ListingKind::ArMembers;
    return std::nullopt;
}

std::string compact_listing(ListingKind kind, std::string_view listing) {
    switch (kind) {
        case ListingKind::Disassembly: return compact_objdump_disasm(listing);
        case ListingKind::Relocations: return compact_objdump_relocations(listing);
        case ListingKind::ObjdumpSymbols: return compact_objdump_symbols(listing);
        case ListingKind::NmSymbols: return compact_nm_symbols(listing);
        case ListingKind::SizeTable: return compact_size_table(listing);
        case ListingKind::SectionTable: return compact_binutils_sections(listing);
        case ListingKind::ArCreation: return compact_ar_create(listing);
        case ListingKind::ArMembers: break;
    }
    return compact_ar_members(listing);
}

// The head that objdump prints above each listing ('tiny.o:     file format elf64-x86-64'), the
// name of an archive member or of one of several files ('tiny.o:'), a trimmed line.
bool is_file_head_line(std::string_view t) {
    return contains(t, "file format") || t.starts_with("In archive ") ||
           (t.ends_with(':') && contains(t, '.') && t.find_first_of(" \t") == std::string_view::npos);
}

// A line that only continues the section-table line above it: objdump's flags under a section
// ('CONTENTS, ALLOC, LOAD, READONLY, CODE') and readelf's key to the flags ('W (write), A (alloc),').
bool is_section_table_continuation(std::string_view t) {
    const bool flags = std::all_of(t.begin(), t.end(), [](char c) {
        return is_ascii_upper(c) || c == '_' || c == ',' || c == ' ';
    });
    const bool key = t.size() > 3 && is_ascii_alpha(t[0]) && t.substr(1).starts_with(" (");
    return flags || key;
}

// A row of an objdump symbol table, also one the compactor passes over (a section symbol, an
// undefined symbol without scope): an address first, a size before the name.
bool is_symbol_table_row(std::string_view line) {
    std::string_view first, before_last, last;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(line)) {
        if (count++ == 0) first = word;
        before_last = last;
        last = word;
    }
    const auto hex_of = [](std::string_view word, std::size_t least) {
        return word.size() >= least && word.size() <= 16 && is_ascii_hex(word);
    };
    return count >= 4 && hex_of(first, 4) && hex_of(before_last, 2);
}

// A line of an nm listing, also one the compactor passes over (a name such as ".LC0" that its
// pattern does not take): an address of 8 to 16 hex digits or 16 blanks, a type letter, a name.
bool is_nm_listing_row(std::string_view line) {
    std::string_view words[4];
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(line)) {
        words[count] = word;
        if (++count == 4) break;
    }
    if (count == 2) return line.starts_with(kSixteenBlanks) && is_nm_type_token(words[0]);
    return count == 3 && words[0].size() >= 8 && words[0].size() <= 16 && is_ascii_hex(words[0]) &&
           is_nm_type_token(words[1]);
}

// What a line is to a listing of a kind.
enum class LineRole : std::uint8_t {
    Row,      // a line its compactor reads, or passes over as one of the listing's own heads
    Head,     // a file head: the listing's when a row follows, else that of some other output
    Blank,    // spacing: it goes with the lines that follow it
    Foreign,  // any other line: no line of the listing
};

// The role of a line: a row is a line its compactor reads, or passes over as a head of the
// listing (a column head, readelf's count of section headers); a file head ('tiny.o:', objdump's
// 'file format' line) names what follows, which may be other output ('build/app:' above ldd's
// lines). `after_row` tells whether the last line that was not blank is the listing's.
LineRole line_role(ListingKind kind, std::string_view line, std::string_view t, bool after_row) {
    if (t.empty()) return LineRole::Blank;
    if (is_file_head_line(t)) return LineRole::Head;
    bool row = false;
    switch (kind) {
        case ListingKind::Disassembly:
            // The rest of a long instruction's bytes is the listing's own right under its lines.
            row = is_disasm_section_line(t) || is_disasm_function_label(t) || t.ends_with("$(END)") ||
                  is_objdump_instruction_line(line) || (after_row && is_objdump_byte_continuation(line));
            break;
        case ListingKind::Relocations:
            row = is_reloc_header_line(t) || t.starts_with("OFFSET") || contains(t, "Sym. Name") ||
                  parse_objdump_reloc_row(line).has_value();
            break;
        case ListingKind::ObjdumpSymbols: row = t == "SYMBOL TABLE:" || is_symbol_table_row(line); break;
        case ListingKind::NmSymbols: row = is_nm_listing_row(line); break;
        case ListingKind::SizeTable: row = is_size_header_line(line) || is_size_row_line(line); break;
        case ListingKind::SectionTable:
            // A section table's flag and key lines are its own right under its own lines.
            row = is_section_table_header_line(t) || is_section_row_line(t) || t.starts_with("Key to Flags:") ||
                  (t.starts_with("There are ") && contains(t, " section headers")) ||
                  (after_row && is_section_table_continuation(t));
            break;
        case ListingKind::ArCreation:
            row = is_ar_add_line(t) || t.starts_with("ar: creating ") || (t.starts_with("ar ") && contains(t, "rcs"));
            break;
        case ListingKind::ArMembers: row = is_ar_member_file(t); break;
    }
    return row ? LineRole::Row : LineRole::Foreign;
}

// How many levels deep listings beside a listing are looked for; deeper, the lines pass as they
// stand. The pieces of one level are apart, so each level reads the text at most once.
constexpr int kMaxListingDepth = 16;

std::optional<std::string> compress_listings(std::string_view text, int budget);

// Appends a piece of text beside a listing: its own listings compacted, or the piece as it is.
// A piece of blank lines is the listing's spacing and goes with it.
void append_beside_listing(std::string& out, std::string_view piece, int budget) {
    if (is_blank(piece)) return;
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    if (std::optional<std::string> compacted = compress_listings(piece, budget)) {
        out += *compacted;
    } else {
        out.append(piece);
    }
}

// Appends a piece of the listing's own lines, compacted.
void append_listing(std::string& out, ListingKind kind, std::string_view piece) {
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    out += compact_listing(kind, piece);
}

// The text cut into the runs of the listing's lines, compacted, and the runs of other lines, which
// stay in their places (with their own listings compacted in turn). Blank lines and file heads go
// with the lines that follow them; those at the end stay as they are.
std::string compress_listing_runs(ListingKind kind, std::string_view text, int budget) {
    std::string out;
    std::size_t run_start = 0;    // where the current run begins
    std::size_t pending = 0;      // where the blank lines and heads that wait for a row or other line begin
    bool pending_open = false;
    bool in_listing = false;      // whether the current run is the listing's
    bool after_row = false;
    const auto close_run = [&](std::size_t end) {
        if (end == run_start) return;
        const std::string_view run = text.substr(run_start, end - run_start);
        if (in_listing) {
            append_listing(out, kind, run);
        } else {
            append_beside_listing(out, run, budget - 1);
        }
        run_start = end;
    };
    const LineRange range = lines(text);
    for (auto it = range.begin(); it != range.end(); ++it) {
        const std::string_view t = trim(*it);
        const LineRole role = line_role(kind, *it, t, after_row);
        if (role == LineRole::Blank || role == LineRole::Head) {
            if (!pending_open) pending = it.offset();
            pending_open = true;
            if (role == LineRole::Head) after_row = false;
            continue;
        }
        const bool own = role == LineRole::Row;
        const std::size_t start = pending_open ? pending : it.offset();
        if (own != in_listing && start > run_start) close_run(start);
        in_listing = own;
        pending_open = false;
        after_row = own;
    }
    // Heads after the listing's last row name no part of it.
    if (in_listing && pending_open) {
        close_run(pending);
        in_listing = false;
    }
    close_run(text.size());
    return out;
}

std::optional<std::string> compress_listings(std::string_view text, int budget) {
    if (budget == 0) return std::nullopt;
    const std::optional<ListingKind> kind = listing_kind(scan_binutils_signs(text));
    if (!kind) return std::nullopt;
    return compress_listing_runs(*kind, text, budget);
}

// Whether a line that opens with a digit may be a listing line: its address, size or count is
// a run of hex digits that white space (or a byte beyond ASCII, maybe a Unicode space) ends.
// A timestamp such as "2015-10-18" or "17/06/09" ends its run with another byte.
bool may_open_with_number(std::string_view line) noexcept {
    const auto run = static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_ascii_hex_digit) - line.begin());
    return run < line.size() && (static_cast<unsigned char>(line[run]) >= 0x80 || white_space_length_at(line, run) > 0);
}

}  // namespace

bool may_open_listing_line(std::string_view line, std::string_view trimmed) noexcept {
    if (line.starts_with(kSixteenBlanks)) return true;
    if (trimmed.empty()) return false;
    const char lead = trimmed.front();
    if (lead == '[') return line.starts_with("[Nr]");
    if (is_ascii_digit(line.front())) return may_open_with_number(line);
    return is_ascii_hex_digit(lead) || static_cast<unsigned char>(lead) >= 0x80 || lead == 'R' || lead == 't' ||
           lead == 'T' || lead == 'S' || lead == 'I';
}

BinutilsSigns scan_binutils_signs(std::string_view text) { return scan_binutils_signs(lines(text), contains(text, "R_")); }

BinutilsSigns scan_binutils_signs(const LineRange& text_lines, bool holds_relocation_type) {
    BinutilsScan scan(holds_relocation_type);
    for (const std::string_view line : text_lines) scan.add_line(line);
    return scan.finish();
}

std::optional<std::string> compress_binutils_block(std::string_view text) {
    const DiagSpan span{kTarget, "compress_binutils_block", DiagLevel::Trace};
    return compress_listings(text, kMaxListingDepth);
}

}  // namespace brevora

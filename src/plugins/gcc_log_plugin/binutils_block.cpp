#include "plugins/gcc_log_plugin/binutils_block.hpp"

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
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
    void add_line(std::string_view line) {
        const std::string_view trimmed = trim(line);
        add_disasm_line(line, trimmed);
        add_reloc_line(line, trimmed);
        objdump_symbols_.add(parse_objdump_symbol_row(line).has_value());
        nm_symbols_.add(is_nm_symbol_line(line));
        if (is_size_header_line(line)) ++signs_.size_header_lines;
        if (is_section_table_header_line(line)) ++signs_.section_header_lines;
        if (is_size_row_line(line)) ++signs_.size_rows;
        add_ar_create_line(trimmed);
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

}  // namespace

BinutilsSigns scan_binutils_signs(std::string_view text) {
    BinutilsScan scan;
    for (const std::string_view line : lines(text)) scan.add_line(line);
    return scan.finish();
}

std::optional<std::string> compress_binutils_block(std::string_view text) {
    const DiagSpan span{kTarget, "compress_binutils_block", DiagLevel::Trace};
    const BinutilsSigns signs = scan_binutils_signs(text);
    if (signs.objdump_disasm_block) return compact_objdump_disasm(text);
    if (signs.objdump_reloc_block) return compact_objdump_relocations(text);
    if (signs.objdump_symbol_run >= 2) return compact_objdump_symbols(text);
    if (signs.nm_symbol_run >= 2) return compact_nm_symbols(text);
    if (signs.size_header_lines > 0) return compact_size_table(text);
    if (signs.section_header_lines > 0) return compact_binutils_sections(text);
    if (signs.ar_create_block) return compact_ar_create(text);
    if (signs.ar_member_block) return compact_ar_members(text);
    return std::nullopt;
}

}  // namespace brevora

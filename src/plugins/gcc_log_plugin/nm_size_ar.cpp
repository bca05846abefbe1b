#include "plugins/gcc_log_plugin/nm_size_ar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/binutils_tokens.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

constinit const LazyRegex kNmSymbolLine{
    R"(^(?:[0-9a-f]{8,16}| {16})\s+[AaBbCcDdGgIiNnRrSsTtUuVvWw?]\s+[A-Za-z_$][\w.$@]*)"};
constinit const LazyRegex kSizeHeader{R"(^\s*text\s+data\s+bss\s+dec\s+hex\s+(?:filename|file)\s*$)"};
constinit const LazyRegex kSizeRow{R"(^\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s+([0-9a-fA-F]+)\s+(.+)$)"};
constinit const LazyRegex kArMemberFile{R"(^[A-Za-z0-9_$][A-Za-z0-9_.$@/-]*\.(?:o|obj|a|c|cc|cpp|s|lib)$)"};

constexpr std::string_view kArAdd = "a - ";

// A byte the pattern takes after a member name's first: a letter, a digit or one of "_.$@/-".
constexpr bool is_member_name_byte(char c) noexcept {
    return is_ascii_word_byte(c) || c == '.' || c == '$' || c == '@' || c == '/' || c == '-';
}
constexpr std::string_view kArCreating = "ar: creating ";

// The extension an archive member is counted under: lower case, empty for a name like ".o".
std::string member_extension(std::string_view member) {
    const std::string_view component = member.substr(member.rfind('/') + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return to_ascii_lower(component.substr(dot + 1));
}

// Whether the line can open with the four number columns of a size row: digits, then white
// space, four times. A byte beyond ASCII where a digit could stand leaves the answer to the
// pattern, whose digits are Unicode ones.
bool may_open_with_number_columns(std::string_view line) {
    std::size_t at = 0;
    for (int column = 0; column < 4; ++column) {
        while (const std::size_t space = white_space_length_at(line, at)) at += space;
        while (at < line.size() && is_ascii_digit(line[at])) ++at;
        // White space was skipped before the digits, so white space here follows at least one.
        if (white_space_length_at(line, at) == 0) {
            return at < line.size() && static_cast<unsigned char>(line[at]) >= 0x80;
        }
    }
    return true;
}

}  // namespace

bool is_nm_symbol_line(std::string_view line) {
    // An address is a run of 8 to 16 lower hex digits that white space ends.
    const auto hex =
        static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_lower_hex_digit) - line.begin());
    const bool address = hex >= 8 && hex <= 16 && white_space_length_at(line, hex) > 0;
    return (address || line.starts_with(kSixteenBlanks)) && kNmSymbolLine->is_match(line);
}

bool is_nm_type_token(std::string_view token) noexcept {
    return token.size() == 1 && (is_ascii_alpha(token.front()) || token.front() == '?');
}

bool is_size_header_line(std::string_view line) {
    return trim_start(line).starts_with("text") && kSizeHeader->is_match(line);
}

bool is_size_row_line(std::string_view line) { return may_open_with_number_columns(line) && kSizeRow->is_match(line); }

bool is_ar_add_line(std::string_view trimmed) noexcept { return trimmed.starts_with(kArAdd); }

bool is_ar_member_file(std::string_view trimmed) {
    constexpr std::string_view kLastLetters = "ojacpsb";  // of o, obj, a, c, cc, cpp, s, lib
    constexpr std::string_view kExtensions[] = {"o", "obj", "a", "c", "cc", "cpp", "s", "lib"};
    // A name opens with a letter, a digit, "_" or "$", which rules out most other lines before the
    // pattern; so do an extension after the last dot that is none of the pattern's, and a byte
    // (such as a blank) that no name holds.
    if (trimmed.empty() || !(is_ascii_word_byte(trimmed.front()) || trimmed.front() == '$') ||
        !contains(kLastLetters, trimmed.back())) {
        return false;
    }
    const std::size_t dot = trimmed.rfind('.');
    return dot != std::string_view::npos && dot > 0 && is_one_of(trimmed.substr(dot + 1), kExtensions) &&
           std::all_of(trimmed.begin(), trimmed.end(), is_member_name_byte) && kArMemberFile->is_match(trimmed);
}

std::string compact_nm_symbols(std::string_view text) {
    const DiagSpan span{kTarget, "compact_nm_symbols", DiagLevel::Trace};
    std::string out;
    std::map<std::string_view, std::uint64_t> locals;  // by type, in byte order
    for (const std::string_view line : lines(text)) {
        if (!is_nm_symbol_line(line)) continue;
        std::string_view words[3];
        std::size_t count = 0;
        for (const std::string_view word : whitespace_words(line)) {
            if (count < 3) words[count] = word;
            if (++count > 3) break;
        }
        std::string_view type, name;
        if (count == 3) {
            type = words[1];
            name = words[2];
        } else if (count == 2 && is_nm_type_token(words[0])) {
            type = words[0];
            name = words[1];
        } else {
            continue;
        }
        if (is_ascii_upper(type.front()) || type.front() == '?') {
            out.append("$NM ").append(type).append(" ").append(name).append("\n");
        } else {
            ++locals[type];
        }
    }
    append_count_line(out, "$NM local:", locals);
    return out;
}

std::string compact_size_table(std::string_view text) {
    const DiagSpan span{kTarget, "compact_size_table", DiagLevel::Trace};
    std::string out = "$SIZE\n";
    for (const std::string_view line : lines(text)) {
        if (is_size_header_line(line)) continue;
        const std::optional<Captures> caps = kSizeRow->captures(line);
        if (!caps) continue;
        fmt::format_to(std::back_inserter(out), "$SIZE {} text={} data={} bss={} dec={}\n", trim(*caps->get(6)),
                       *caps->get(1), *caps->get(2), *caps->get(3), *caps->get(4));
    }
    return out;
}

std::string compact_ar_create(std::string_view text) {
    const DiagSpan span{kTarget, "compact_ar_create", DiagLevel::Trace};
    std::string out;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.size() < kArAdd.size()) continue;
        if (is_ar_add_line(trimmed)) {
            out.append("$AR_CREATE ").append(trim(trimmed.substr(kArAdd.size()))).append("\n");
        } else if (trimmed.starts_with(kArCreating)) {
            out.append("$AR_CREATE archive ").append(trim(trimmed.substr(kArCreating.size()))).append("\n");
        }
    }
    return out;
}

std::string compact_ar_members(std::string_view text) {
    const DiagSpan span{kTarget, "compact_ar_members", DiagLevel::Trace};
    std::map<std::string, std::uint64_t> by_extension;
    std::uint64_t members = 0;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (!is_ar_member_file(trimmed)) continue;
        ++members;
        ++by_extension[member_extension(trimmed)];
    }
    std::string out = fmt::format("$AR archive {} members", members);
    if (by_extension.empty()) return out;
    out += " (";
    bool first = true;
    for (const auto& [extension, count] : by_extension) {
        fmt::format_to(std::back_inserter(out), "{}{}={}", first ? "" : ", ", extension, count);
        first = false;
    }
    out += ')';
    return out;
}

}  // namespace brevora

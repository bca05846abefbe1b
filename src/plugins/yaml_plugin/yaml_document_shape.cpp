#include "plugins/yaml_plugin/yaml_document_shape.hpp"

#include <algorithm>
#include <optional>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::size_t kProseWords = 3;

// A line that holds neither only white space nor a comment.
bool is_content_line(std::string_view line) noexcept {
    const std::string_view rest = trim(line);
    return !rest.empty() && !rest.starts_with('#');
}

std::string_view first_content_line(const LineRange& text_lines) noexcept {
    for (const std::string_view line : text_lines) {
        if (is_content_line(line)) return line;
    }
    return {};
}

std::string_view last_content_line(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t newline = text.rfind('\n', end - 1);
        const std::size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
        const std::string_view line = text.substr(begin, end - begin);
        if (is_content_line(line)) return line;
        if (newline == std::string_view::npos) break;
        end = newline;
    }
    return {};
}

// "|" or ">", then at most an indentation digit and a chomping sign, in either order.
bool is_block_scalar_header(std::string_view text) noexcept {
    if (text.empty() || (text.front() != '|' && text.front() != '>')) return false;
    text.remove_prefix(1);
    bool digit = false;
    bool chomping = false;
    for (const char c : text) {
        if (is_ascii_digit(c) && !digit) {
            digit = true;
        } else if ((c == '+' || c == '-') && !chomping) {
            chomping = true;
        } else {
            return false;
        }
    }
    return true;
}

// The line without its indentation, its item markers ("- ", "- - ") and a trailing comment.
std::string_view entry_of(std::string_view line) noexcept {
    std::string_view rest = trim(line);
    for (const std::string_view comment : {std::string_view(" #"), std::string_view("\t#")}) {
        if (const std::size_t at = rest.find(comment); at != std::string_view::npos) rest = trim_end(rest.substr(0, at));
    }
    while (rest.starts_with('-') && (rest.size() == 1 || rest[1] == ' ' || rest[1] == '\t')) {
        rest = trim_start(rest.substr(1));
    }
    return rest;
}

// A word of prose: a letter first, then letters, digits and the marks that words of a sentence
// carry ("don't", "(optional)", "end."); not an option, a path, an assignment or a reference.
bool is_prose_word(std::string_view token) noexcept {
    const DecodedChar first = decode_utf8(token, 0);
    if (!is_alphabetic(first.value)) return false;
    for (std::size_t i = first.length; i < token.size();) {
        const DecodedChar c = decode_utf8(token, i);
        const bool mark = c.value < 0x80 && std::string_view("_'.,;!?()-").find(static_cast<char>(c.value)) !=
                                                std::string_view::npos;
        if (!mark && !is_alphanumeric(c.value) && c.value != U'\u2019') return false;
        i += c.length;
    }
    return true;
}

// Whether the text holds kProseWords words of prose before its first colon that a blank or
// the end follows.
bool has_prose_words(std::string_view text) noexcept {
    for (std::size_t at = text.find(':'); at != std::string_view::npos; at = text.find(':', at + 1)) {
        if (at + 1 == text.size() || is_ascii_white_space(text[at + 1])) {
            text = text.substr(0, at);
            break;
        }
    }
    std::size_t words = 0;
    for (const std::string_view token : whitespace_words(text)) {
        if (is_prose_word(token) && ++words == kProseWords) return true;
    }
    return false;
}

// Whether a line's entry (behind its indentation and item markers) is "key:" or "key: value" (a
// key of letters, digits, "_" and "-") laid out for reading: white space between the key and its
// colon ("pr     : Manage pull requests."), or more than one blank, or a tab, between the colon and
// the value ("Tests:       1 failed", "Date:   Tue Apr 9"); none for any other line. Reads the line
// only up to its value.
std::optional<bool> is_aligned_key_line(std::string_view line) noexcept {
    std::size_t at = 0;
    while (at < line.size() && (is_blank_or_tab(line[at]) ||
                                (line[at] == '-' && (at + 1 == line.size() || is_blank_or_tab(line[at + 1]))))) {
        ++at;
    }
    const std::size_t key = at;
    while (at < line.size() && (is_ascii_alphanumeric(line[at]) || line[at] == '_' || line[at] == '-')) ++at;
    if (at == key) return std::nullopt;
    const std::size_t key_end = at;
    while (at < line.size() && is_blank_or_tab(line[at])) ++at;
    if (at == line.size() || line[at] != ':') return std::nullopt;
    if (at + 1 < line.size() && !is_ascii_white_space(line[at + 1])) return std::nullopt;
    if (at > key_end) return true;
    const std::size_t gap = at + 1;  // the white space after the colon
    std::size_t value = gap;
    while (value < line.size() && is_blank_or_tab(line[value])) ++value;
    if (value == line.size() || line[value] == '\r' || line[value] == '#') return false;
    return value - gap > 1 || line[gap] == '\t';
}

bool is_prose_item(const YamlValue& item) noexcept {
    const YamlValue& value = item.untagged();
    if (value.is_string()) return has_prose_words(value.as_string());
    if (value.type() != YamlValue::Type::Mapping || value.as_mapping().empty()) return false;
    const auto& [key, entry] = value.as_mapping().front();
    const YamlValue& name = key.untagged();
    if (name.is_string() && has_prose_words(name.as_string())) return true;
    const YamlValue& message = entry.untagged();
    return value.as_mapping().size() == 1 && message.is_string() && has_prose_words(message.as_string());
}

}  // namespace

bool begins_inside_structure(const LineRange& text_lines) noexcept {
    const std::string_view line = first_content_line(text_lines);
    return trim_start(line).size() != line.size();
}

bool opens_with_plain_scalar(std::string_view text) noexcept {
    const std::string_view line = text.substr(0, text.find('\n'));
    if (line.empty() || !(is_ascii_alphanumeric(line.front()) || line.front() == '$')) return false;
    for (std::size_t at = 1; at < line.size(); ++at) {
        if (line[at] == '\r' && at + 1 < line.size()) return false;
        if (line[at] == ':' && (at + 1 == line.size() || is_ascii_white_space(line[at + 1]))) return false;
    }
    return true;
}

bool ends_before_its_value(std::string_view text) noexcept {
    const std::string_view entry = entry_of(last_content_line(text));
    if (entry.empty() || entry.ends_with(':')) return true;
    const std::size_t colon = entry.rfind(": ");
    return is_block_scalar_header(colon == std::string_view::npos ? entry : trim_start(entry.substr(colon + 2)));
}

bool is_aligned_listing(const LineRange& text_lines) noexcept {
    std::size_t keys = 0;
    std::size_t aligned = 0;
    for (const std::string_view line : text_lines) {
        if (const std::optional<bool> laid_out = is_aligned_key_line(line)) {
            ++keys;
            if (*laid_out) ++aligned;
        }
    }
    return 2 * aligned > keys;
}

bool is_flat_mapping(const YamlValue& document) noexcept {
    if (document.type() != YamlValue::Type::Mapping) return false;
    return std::all_of(document.as_mapping().begin(), document.as_mapping().end(), [](const auto& entry) {
        const YamlValue::Type type = entry.second.type();
        return type != YamlValue::Type::Sequence && type != YamlValue::Type::Mapping && type != YamlValue::Type::Tagged;
    });
}

bool is_prose_list(const YamlValue& document) noexcept {
    std::size_t items = 0;
    std::size_t prose = 0;
    const auto count = [&](const YamlValue::Sequence& sequence) {
        for (const YamlValue& item : sequence) {
            ++items;
            if (is_prose_item(item)) ++prose;
        }
    };
    const YamlValue& value = document.untagged();
    if (value.type() == YamlValue::Type::Sequence) {
        count(value.as_sequence());
    } else if (value.type() == YamlValue::Type::Mapping) {
        for (const auto& [key, entry] : value.as_mapping()) {
            if (entry.untagged().type() != YamlValue::Type::Sequence) return false;
        }
        for (const auto& [key, entry] : value.as_mapping()) count(entry.untagged().as_sequence());
    }
    return 2 * prose > items;
}

std::optional<std::size_t> key_colon_end(std::string_view rest) noexcept {
    std::size_t at = 0;
    while (at < rest.size() && (is_ascii_alphanumeric(rest[at]) || rest[at] == '_' || rest[at] == '-')) ++at;
    if (at == 0) return std::nullopt;
    while (const std::size_t length = white_space_length_at(rest, at)) at += length;
    if (at == rest.size() || rest[at] != ':') return std::nullopt;
    return at + 1;
}

}  // namespace brevora

#include "core/redaction/line_prefixes.hpp"

#include "core/redaction/assignment_windows.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The end of the run of digits that starts at `at`.
std::size_t digits_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    return at;
}

}  // namespace

std::size_t shape_length(std::string_view line, std::string_view shape) noexcept {
    std::size_t at = 0;
    for (std::size_t i = 0; i < shape.size();) {
        if (at == line.size()) return std::string_view::npos;
        if (is_ascii_digit(shape[i])) {
            if (!is_ascii_digit(line[at])) return std::string_view::npos;
            i = digits_end(shape, i);
            at = digits_end(line, at);
            continue;
        }
        if (line[at] != shape[i]) return std::string_view::npos;
        ++at;
        ++i;
    }
    return at;
}

std::size_t repeated_line_prefix(std::string_view earlier, std::string_view line) noexcept {
    std::size_t prefix = 0;    // the length in `line` of the longest prefix found so far
    bool filled = false;       // a byte of the stretch so far is no blank
    std::size_t i = 0;
    std::size_t at = 0;
    while (i < earlier.size() && at < line.size()) {
        if (is_ascii_digit(earlier[i]) && is_ascii_digit(line[at])) {
            i = digits_end(earlier, i);
            at = digits_end(line, at);
            filled = true;
            continue;
        }
        if (earlier[i] != line[at]) break;
        filled = filled || !is_line_blank(line[at]);
        ++i;
        ++at;
        if (filled && !is_secret_name_byte(line[at - 1])) prefix = at;
    }
    return prefix;
}

}  // namespace brevora

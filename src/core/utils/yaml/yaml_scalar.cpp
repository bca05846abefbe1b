/*
 * Turns the text of an unquoted or core-tagged YAML scalar into a typed value. The word lists are
 * tried first, then the integer forms, then the float forms, and resolve_plain_scalar keeps as a
 * string whatever none of them accepts. resolve_core_tagged_scalar runs the same checks but tries
 * just the kind its tag names, and reports failure instead of falling back to a string. The
 * parsers signal "not this form" with nullopt, which lets them be chained.
 */
#include "core/utils/yaml/yaml_scalar.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::array<std::string_view, 5> kNullWords{"", "~", "null", "Null", "NULL"};
constexpr std::array<std::string_view, 3> kTrueWords{"true", "True", "TRUE"};
constexpr std::array<std::string_view, 3> kFalseWords{"false", "False", "FALSE"};
// Spelled without a sign, because parse_float compares these with the text after strip_sign; the
// NaN words are compared with the whole text, so "-.nan" stays a string.
constexpr std::array<std::string_view, 3> kInfWords{".inf", ".Inf", ".INF"};
constexpr std::array<std::string_view, 3> kNanWords{".nan", ".NaN", ".NAN"};

// Removes one sign at most, so "+-5" leaves "-5", which all_digits then rejects.
std::string_view strip_sign(std::string_view text, bool& negative) {
    negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    return text;
}

bool all_digits(std::string_view text, int base) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool ok = base == 16 ? (is_ascii_digit(c) || (to_ascii_lower(c) >= 'a' && to_ascii_lower(c) <= 'f'))
                                   : (c >= '0' && c < static_cast<char>('0' + base));
        if (!ok) return false;
    }
    return true;
}

JsonNumber unsigned_number(std::uint64_t value) { return JsonNumber{JsonNumber::Kind::U64, value, 0, 0.0}; }
JsonNumber float_number(double value) { return JsonNumber{JsonNumber::Kind::F64, 0, 0, value}; }

// Checks the digits first, so the conversion below can map any non-decimal character straight to a
// letter value of 10 to 15.
std::optional<JsonNumber> parse_radix(std::string_view digits, int base) {
    if (!all_digits(digits, base)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = is_ascii_digit(c) ? c - '0' : to_ascii_lower(c) - 'a' + 10;
        // Tests before multiplying, since unsigned overflow would wrap silently. Sixteen hex "f"
        // digits still fit: before the last one, value is 2^60-1, exactly the limit
        // (2^64-1-15)/16. A seventeenth digit is refused, and a plain scalar of that length ends
        // up a string, because parse_float stops at the "x".
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) /
                        static_cast<std::uint64_t>(base)) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    return unsigned_number(value);
}

// "[-+]?[0-9]+", "0o[0-7]+", "0x[0-9a-fA-F]+"; a decimal beyond 64 bits becomes a float.
std::optional<JsonNumber> parse_int(std::string_view text) {
    if (text.starts_with("0o")) return parse_radix(text.substr(2), 8);
    if (text.starts_with("0x")) return parse_radix(text.substr(2), 16);
    bool negative = false;
    if (!all_digits(strip_sign(text, negative), 10)) return std::nullopt;
    // Unsigned text is stored as U64 and text with a minus as I64, so "5" and "-5" differ in kind
    // as well as value.
    if (!negative) {
        if (auto value = parse_u64(text)) return unsigned_number(*value);
    } else if (auto value = parse_i64(text)) {
        return JsonNumber{JsonNumber::Kind::I64, 0, *value, 0.0};
    }
    // Reached when the digits do not fit the integer type, as with 18446744073709551616 (2^64).
    return float_number(*parse_f64(text));
}

// "[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?", "[-+]?\.inf" and ".nan" in their
// three spellings.
std::optional<JsonNumber> parse_float(std::string_view text) {
    bool negative = false;
    const std::string_view body = strip_sign(text, negative);
    if (is_one_of(body, kInfWords)) {
        return float_number(negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity());
    }
    if (is_one_of(text, kNanWords)) return float_number(std::numeric_limits<double>::quiet_NaN());
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_ascii_digit(body[i])) ++i, ++digits;
    }
    // Digits on both sides of the point share one count, so "1." and ".5" pass while "." alone
    // fails.
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        const std::size_t first = i;
        while (i < body.size() && is_ascii_digit(body[i])) ++i;
        // An exponent mark needs a digit after it: "1e3" passes, "1e" and "1e+" do not.
        if (i == first) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    return float_number(*parse_f64(text));
}

}  // namespace

YamlValue resolve_plain_scalar(std::string_view text) {
    if (is_one_of(text, kNullWords)) return YamlValue();
    if (is_one_of(text, kTrueWords)) return YamlValue(true);
    if (is_one_of(text, kFalseWords)) return YamlValue(false);
    // Integers must be tried before floats, because parse_float also accepts "8080" and would make
    // it an F64.
    if (auto number = parse_int(text)) return YamlValue(*number);
    if (auto number = parse_float(text)) return YamlValue(*number);
    return YamlValue(std::string(text));
}

// A known tag whose text does not fit drops out of its branch to the final nullopt. The tag also
// decides the number kind: "1" under "float" becomes an F64, though as a plain scalar it is a U64.
std::optional<YamlValue> resolve_core_tagged_scalar(std::string_view suffix, std::string_view text) {
    if (suffix == "null") {
        if (is_one_of(text, kNullWords)) return YamlValue();
    } else if (suffix == "bool") {
        if (is_one_of(text, kTrueWords)) return YamlValue(true);
        if (is_one_of(text, kFalseWords)) return YamlValue(false);
    } else if (suffix == "int") {
        if (auto number = parse_int(text)) return YamlValue(*number);
    } else if (suffix == "float") {
        if (auto number = parse_float(text)) return YamlValue(*number);
    }
    return std::nullopt;
}

}  // namespace brevora

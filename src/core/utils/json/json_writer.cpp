#include "core/utils/json/json_writer.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/json/json_reader.hpp"
#include "core/utils/json/json_value.hpp"

namespace brevora {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Escape of each byte below 0x80: 0 = written as is, 'u' = \u00XX, else the letter after '\'.
constexpr std::array<char, 128> make_escape_table() {
    std::array<char, 128> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 128> kEscape = make_escape_table();

// The first byte in [p, end) that needs an escape ('"', '\\', below 0x20), or end. Sixteen
// bytes at a time with SSE2; the rest as the JSON reader skips string bytes.
const char* find_escaped_byte(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A byte is below 0x20 exactly when its unsigned minimum with 0x1F is itself.
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes);
        const __m128i hits =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    return p + skip_string_bytes(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
}

// Shortest round-trip decimal digits of a finite non-zero magnitude: value = d1.d2...dn × 10^exponent.
struct ShortestDigits {
    char digits[24];
    int count = 0;
    int exponent = 0;
};

template <class Float>
ShortestDigits shortest_digits(Float magnitude) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    ShortestDigits d;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p != '.') d.digits[d.count++] = *p;
    }
    // Trailing zeros of the mantissa never occur in shortest form except for one digit ("1e+00").
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    // p is at 'e', followed by the sign and at least two digits.
    const bool negative = p[1] == '-';
    int exponent = 0;
    std::from_chars(p + 2, res.ptr, exponent);
    d.exponent = negative ? -exponent : exponent;
    return d;
}

// Lays out digits: plain when min_exp <= E <= max_exp, otherwise d[.ddd]e±X.
// `whole_suffix` follows a plain whole number (".0" or nothing).
void layout_digits(std::string& out, const ShortestDigits& d, int min_exp, int max_exp,
                   std::string_view whole_suffix) {
    const int e = d.exponent;
    const std::string_view digits(d.digits, static_cast<std::size_t>(d.count));
    if (e < min_exp || e > max_exp) {
        out += digits[0];
        if (d.count > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += 'e';
        out += e < 0 ? '-' : '+';
        out += std::to_string(e < 0 ? -e : e);
    } else if (d.count <= e + 1) {
        out.append(digits);
        out.append(static_cast<std::size_t>(e + 1 - d.count), '0');
        out.append(whole_suffix);
    } else if (e >= 0) {
        out.append(digits.substr(0, static_cast<std::size_t>(e + 1)));
        out += '.';
        out.append(digits.substr(static_cast<std::size_t>(e + 1)));
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out.append(digits);
    }
}

template <class Float>
void write_float(std::string& out, Float value, int min_exp, int max_exp, std::string_view whole_suffix) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (std::signbit(value)) out += '-';
    if (value == 0) {
        out += '0';
        out.append(whole_suffix);
        return;
    }
    // A whole number below 2^24 is exact in either width and its shortest digits are its own, laid
    // out plain: written as an integer.
    constexpr Float kExactWholeBelow = 16777216;
    const Float magnitude = std::fabs(value);
    if (magnitude < kExactWholeBelow && magnitude == std::floor(magnitude)) {
        write_json_u64(out, static_cast<std::uint64_t>(magnitude));
        out.append(whole_suffix);
        return;
    }
    layout_digits(out, shortest_digits(std::fabs(value)), min_exp, max_exp, whole_suffix);
}

}  // namespace

void write_json_string_body(std::string& out, std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* start = text.data();
    // Escapes are rare: room for the text as it is and a closing quote, made once.
    out.reserve(out.size() + text.size() + 1);
    for (const char* p = find_escaped_byte(start, end); p != end; p = find_escaped_byte(start, end)) {
        out.append(start, p);
        const auto c = static_cast<unsigned char>(*p);
        if (kEscape[c] == 'u') {
            const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            out.append(escape, sizeof escape);
        } else {
            const char escape[2] = {'\\', kEscape[c]};
            out.append(escape, sizeof escape);
        }
        start = p + 1;
    }
    out.append(start, end);
}

void write_json_string(std::string& out, std::string_view text) {
    out += '"';
    write_json_string_body(out, text);
    out += '"';
}

void write_json_key(std::string& out, std::string_view key) {
    write_json_string(out, key);
    out += ':';
}

void write_json_u64(std::string& out, std::uint64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void write_json_i64(std::string& out, std::int64_t value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

void write_json_u128(std::string& out, unsigned __int128 value) {
    char buf[40];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    out.append(p, buf + sizeof buf);
}

void write_json_f32(std::string& out, float value) {
    write_float(out, value, -6, 12, ".0");
}

void write_json_f64(std::string& out, double value) {
    write_float(out, value, -5, 15, ".0");
}

std::string format_plain_double(double value) {
    std::string out;
    write_float(out, value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "");
    return out;
}

void write_json_value(std::string& out, const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::Null:
            out += "null";
            break;
        case JsonValue::Type::Bool:
            out += value.as_bool() ? "true" : "false";
            break;
        case JsonValue::Type::Number: {
            const JsonNumber& n = value.number();
            if (n.kind == JsonNumber::Kind::U64) {
                write_json_u64(out, n.u);
            } else if (n.kind == JsonNumber::Kind::I64) {
                write_json_i64(out, n.i);
            } else {
                write_json_f64(out, n.f);
            }
            break;
        }
        case JsonValue::Type::String:
            write_json_string(out, value.as_string());
            break;
        case JsonValue::Type::Array: {
            out += '[';
            bool first = true;
            for (const JsonValue& item : value.as_array()) {
                if (!first) out += ',';
                first = false;
                write_json_value(out, item);
            }
            out += ']';
            break;
        }
        case JsonValue::Type::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.as_object()) {
                if (!first) out += ',';
                first = false;
                write_json_string(out, key);
                out += ':';
                write_json_value(out, item);
            }
            out += '}';
            break;
        }
    }
}

std::string to_json(const JsonValue& value) {
    std::string out;
    write_json_value(out, value);
    return out;
}

}  // namespace brevora

/*
 * Reads JSON from one text by typed calls that advance a shared position, pos_. A container is
 * opened, its members are stepped through with Seq or Map, and it is closed last, since stepping
 * stops in front of the closing bracket. Numbers pass from an integer significand through the
 * decimal and exponent parsers to one scaling step, f64_from_parts. Values nobody wants go through
 * skip_value, which checks syntax without building them. Syntax errors take line and column from
 * pos_ when raised, while mapping errors start without a position and get one from fix_position.
 */
#include "core/utils/json/json_reader.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "core/utils/json/json_writer.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t kI32Max = std::numeric_limits<std::int32_t>::max();

// True for the bytes that end the fast scan of a string: control characters, '"' and '\'.
constexpr std::array<bool, 256> make_string_stop_table() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}
constexpr std::array<bool, 256> kStringStop = make_string_stop_table();

// Takes an int so that the -1 standing for the end of the text can be passed in and is no digit.
bool is_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}

int hex_value(unsigned char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether acc * 10 + digit exceeds max.
template <class T>
bool overflows(T acc, T digit, T max) noexcept {
    // Tests before multiplying, so nothing wraps. For 64 bits max / 10 is 1844674407370955161 and
    // max % 10 is 5: with that acc a digit 5 still fits and a 6 does not.
    return acc >= max / 10 && (acc > max / 10 || digit > max % 10);
}

// 1e0 .. 1e308, each the double nearest to the power of ten.
const std::array<double, 309>& powers_of_ten() {
    // Filled once, on the first call. Converting each power on its own avoids the rounding errors
    // that repeated multiplication by ten would pile up.
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int i = 0; i < 309; ++i) t[static_cast<std::size_t>(i)] = std::strtod(fmt::format("1e{}", i).c_str(), nullptr);
        return t;
    }();
    return table;
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) noexcept {
    std::int32_t r;
    // A sum overflows only when both signs agree, so the sign of b alone tells which limit was
    // passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int32_t>::max()
                                                       : std::numeric_limits<std::int32_t>::min();
    return r;
}

std::int32_t saturating_sub(std::int32_t a, std::int32_t b) noexcept {
    std::int32_t r;
    // Subtracting a positive b can only overflow downwards, hence the limits are swapped against
    // saturating_add.
    if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int32_t>::min()
                                                       : std::numeric_limits<std::int32_t>::max();
    return r;
}

// Characters that type errors show escaped inside a quoted string: everything that is not
// printable (controls, format and private-use characters, separators other than the space,
// unassigned code points) and combining characters that extend a grapheme.
bool needs_debug_escape(char32_t c) noexcept {
    // Space to '~' needs no table lookup. DEL (0x7F) goes on to the switch, where it is a control
    // character, and so do other spaces such as U+00A0, which are escaped although the plain space
    // is not.
    if (c < 0x7F) return c < 0x20;
    const auto ch = static_cast<UChar32>(c);
    switch (u_charType(ch)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return u_hasBinaryProperty(ch, UCHAR_GRAPHEME_EXTEND) != 0;
    }
}

}  // namespace

// Eight bytes at a time.
std::size_t skip_string_bytes(std::string_view text, std::size_t pos) noexcept {
    const std::size_t n = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        constexpr std::uint64_t kHighs = 0x8080808080808080ull;
        // The lowest flagged byte of each test is exact (later ones may be false alarms).
        const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        // Whole words only; the last seven bytes or fewer go to the table loop below, as does the
        // entire text on a big-endian machine.
        for (; pos + 8 <= n; pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + pos, 8);
            // XOR turns a byte equal to the wanted one into zero, which zero_bytes flags in its
            // top bit. The third test flags bytes below 0x20, and ~word keeps bytes from 0x80 up,
            // the parts of multi-byte characters, from counting as stops.
            const std::uint64_t stops = zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\')) |
                                        ((word - kOnes * 0x20) & ~word & kHighs);
            // On little-endian the lowest set bit belongs to the earliest byte. A stop in byte 3
            // sets bit 31, and 31 / 8 is 3. Borrows only travel upwards, so this lowest flag is a
            // real stop.
            if (stops != 0) return pos + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        }
    }
    while (pos < n && !kStringStop[static_cast<unsigned char>(text[pos])]) ++pos;
    // Equals the text's size when no stop was found, which callers test before reading the byte.
    return pos;
}

// ---------------------------------------------------------------------------------------
// Messages

std::string json_one_of(std::span<const std::string_view> names) {
    // The wording depends on the count: two names give "`a` or `b`", three give "one of `a`, `b`,
    // `c`".
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += '`';
        out.append(names[i]);
        out += '`';
    }
    return out;
}

std::string json_describe_number(const JsonNumber& number) {
    switch (number.kind) {
        case JsonNumber::Kind::U64:
            return fmt::format("integer `{}`", number.u);
        case JsonNumber::Kind::I64:
            return fmt::format("integer `{}`", number.i);
        case JsonNumber::Kind::F64:
            break;
    }
    return fmt::format("floating point `{}`", format_plain_double(number.f));
}

std::string json_describe_string(std::string_view text) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar ch = decode_utf8(text, i);
        // A length of zero still moves on by one byte, so the loop ends on malformed input too.
        const std::size_t len = ch.length == 0 ? 1 : ch.length;
        switch (ch.value) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case 0: out += "\\0"; break;
            default:
                if (ch.valid && needs_debug_escape(ch.value)) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(ch.value));
                } else {
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

// Like the other message builders here, returns an error without a position; the reader that knows
// where it stands adds one through fix_position. A null read as u64 gives "invalid type: null,
// expected u64".
JsonError json_invalid_type(std::string_view found, std::string_view expected) {
    return JsonError::unpositioned(fmt::format("invalid type: {}, expected {}", found, expected));
}

JsonError json_invalid_value(std::string_view found, std::string_view expected) {
    return JsonError::unpositioned(fmt::format("invalid value: {}, expected {}", found, expected));
}

JsonError json_invalid_length(std::size_t length, std::string_view expected) {
    return JsonError::unpositioned(fmt::format("invalid length {}, expected {}", length, expected));
}

JsonError json_missing_field(std::string_view field) {
    return JsonError::unpositioned(fmt::format("missing field `{}`", field));
}

JsonError json_duplicate_field(std::string_view field) {
    return JsonError::unpositioned(fmt::format("duplicate field `{}`", field));
}

JsonError json_unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
    return JsonError::unpositioned(
        fmt::format("unknown variant `{}`, expected {}", variant, json_one_of(expected)));
}

// ---------------------------------------------------------------------------------------
// Positions

namespace {

struct LineColumn {
    std::size_t line = 1;
    std::size_t column = 0;
};

LineColumn position_of(std::string_view text, std::size_t index) noexcept {
    LineColumn pos;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            line_start = i + 1;
        }
    }
    pos.column = index - line_start;
    return pos;
}

}  // namespace

// The column covers the bytes already consumed. Callers that eat the offending byte first
// therefore point at it.
JsonError JsonReader::error(std::string message) const {
    const LineColumn pos = position_of(text_, pos_);
    return JsonError(std::move(message), pos.line, pos.column);
}

// For an offending byte that was looked at but not consumed: one is added so that the column
// matches that of error() after eating it. At the end of the text there is no such byte, and the
// minimum keeps the index in range.
JsonError JsonReader::peek_error(std::string message) const {
    const LineColumn pos = position_of(text_, std::min(text_.size(), pos_ + 1));
    return JsonError(std::move(message), pos.line, pos.column);
}

// A position set deeper inside is more exact and is kept. Otherwise message() is wrapped anew, and
// the constructor appends the line and column to it.
JsonError JsonReader::fix_position(JsonError err) const {
    if (err.has_position()) return err;
    return error(err.message());
}

// ---------------------------------------------------------------------------------------
// Bytes, whitespace, identifiers

int JsonReader::skip_whitespace() noexcept {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // These four bytes are all the white space JSON has. The byte found stays unconsumed and
        // is returned unsigned, so that 0x80 and above cannot be mistaken for the -1 of the end.
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++pos_;
    }
    return -1;
}

// To be called after the outermost value: anything but white space behind it is an error.
void JsonReader::finish() {
    if (skip_whitespace() >= 0) throw peek_error("trailing characters");
}

// The caller has eaten the first letter, so `rest` is "ull" for null. What follows the word is not
// looked at: "nullx" passes here and leaves the x to the next check.
void JsonReader::parse_ident(std::string_view rest) {
    for (const char expected : rest) {
        if (pos_ >= text_.size()) throw error("EOF while parsing a value");
        if (text_[pos_++] != expected) throw error("expected ident");
    }
}

// ---------------------------------------------------------------------------------------
// Strings

std::string_view JsonReader::parse_str(std::string& scratch) {
    // Starts behind the opening quote. Without escapes the result is a view into text_ and nothing
    // is copied; with them it is a view of `scratch`, which the next read into the same scratch
    // overwrites.
    scratch.clear();
    std::size_t start = pos_;
    const std::size_t n = text_.size();
    for (;;) {
        pos_ = skip_string_bytes(text_, pos_);
        if (pos_ == n) throw error("EOF while parsing a string");
        const char c = text_[pos_];
        if (c == '"') {
            std::string_view result;
            // Escapes append what they decode to, so an empty scratch means that the string is one
            // unbroken run.
            if (scratch.empty()) {
                result = text_.substr(start, pos_ - start);
            } else {
                scratch.append(text_.substr(start, pos_ - start));
                result = scratch;
            }
            ++pos_;
            // Checked once over the finished string, after the closing quote is consumed, so the
            // error's position lies behind the string and not at the bad byte.
            if (!is_valid_utf8(result)) throw error("invalid unicode code point");
            return result;
        }
        if (c == '\\') {
            // Copies the run before the backslash, and `start` moves behind the escape afterwards,
            // so each run is copied once. For a\nb the scratch grows from "a" to "a" and a
            // newline, and the closing quote adds "b".
            scratch.append(text_.substr(start, pos_ - start));
            ++pos_;
            parse_escape(scratch);
            start = pos_;
        } else {
            // Consumed before raising so that the column includes the control character.
            ++pos_;
            throw error("control character (\\u0000-\\u001F) found while parsing a string");
        }
    }
}

std::uint16_t JsonReader::decode_hex_escape() {
    if (pos_ + 4 > text_.size()) {
        // With fewer than four bytes left the error is placed at the end of the text, whatever
        // those bytes are.
        pos_ = text_.size();
        throw error("EOF while parsing a string");
    }
    std::uint16_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const int digit = hex_value(static_cast<unsigned char>(text_[pos_]));
        ++pos_;
        if (digit < 0) throw error("invalid escape");
        // Each digit shifts the earlier ones up by four bits: 00e9 runs through 0, 0, 0xe and
        // 0xe9.
        value = static_cast<std::uint16_t>((value << 4) + digit);
    }
    return value;
}

void JsonReader::parse_escape(std::string& scratch) {
    if (pos_ >= text_.size()) throw error("EOF while parsing a string");
    const char c = text_[pos_++];
    switch (c) {
        case '"': scratch += '"'; return;
        case '\\': scratch += '\\'; return;
        case '/': scratch += '/'; return;
        case 'b': scratch += '\b'; return;
        case 'f': scratch += '\f'; return;
        case 'n': scratch += '\n'; return;
        case 'r': scratch += '\r'; return;
        case 't': scratch += '\t'; return;
        case 'u': break;
        default: throw error("invalid escape");
    }
    const std::uint16_t first = decode_hex_escape();
    // 0xDC00 to 0xDFFF can only be the second half of a pair.
    if (first >= 0xDC00 && first <= 0xDFFF) throw error("lone leading surrogate in hex escape");
    // Outside the surrogate range the unit is a whole code point.
    if (first < 0xD800 || first > 0xDBFF) {
        push_utf8(scratch, first);
        return;
    }
    for (const char expected : {'\\', 'u'}) {
        if (pos_ >= text_.size()) throw error("EOF while parsing a string");
        const char next = text_[pos_++];
        if (next != expected) throw error("unexpected end of hex escape");
    }
    const std::uint16_t second = decode_hex_escape();
    if (second < 0xDC00 || second > 0xDFFF) throw error("lone leading surrogate in hex escape");
    // Each half carries ten bits above 0x10000. For D83D DE00 they are 0x3D << 10 = 0xF400 and
    // 0x200, together 0xF600, which gives U+1F600.
    push_utf8(scratch, 0x10000 + ((static_cast<char32_t>(first - 0xD800) << 10) | (second - 0xDC00)));
}

// Walks the same stops as parse_str but checks just the closing quote, control characters and the
// form of escapes. UTF-8 and surrogate pairs are examined only where the text is built.
void JsonReader::ignore_str() {
    const std::size_t n = text_.size();
    for (;;) {
        pos_ = skip_string_bytes(text_, pos_);
        if (pos_ == n) throw error("EOF while parsing a string");
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return;
        }
        if (c != '\\') throw error("control character (\\u0000-\\u001F) found while parsing a string");
        ++pos_;
        ignore_escape();
    }
}

void JsonReader::ignore_escape() {
    if (pos_ >= text_.size()) throw error("EOF while parsing a string");
    switch (text_[pos_++]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            return;
        case 'u':
            // The value is dropped; the call is made for its check of the four digits.
            decode_hex_escape();
            return;
        default:
            throw error("invalid escape");
    }
}

// ---------------------------------------------------------------------------------------
// Numbers

JsonNumber JsonReader::parse_integer(bool positive) {
    if (pos_ >= text_.size()) throw error("EOF while parsing a value");
    const char c = text_[pos_++];
    // A zero must stand alone before the point or exponent: "01" is refused, "0.5" goes on with a
    // significand of 0.
    if (c == '0') {
        if (is_digit(peek())) throw peek_error("invalid number");
        return parse_number(positive, 0);
    }
    if (c < '1' || c > '9') throw error("invalid number");
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    for (;;) {
        const int p = peek();
        if (!is_digit(p)) return parse_number(positive, significand);
        const auto digit = static_cast<std::uint64_t>(p - '0');
        // The digit that does not fit stays unread, so parse_long_integer counts it.
        // 18446744073709551616 stops at significand 1844674407370955161 with the 6 pending and
        // becomes that significand times 10^1 as a double.
        if (overflows(significand, digit, kU64Max)) {
            JsonNumber number;
            number.kind = JsonNumber::Kind::F64;
            number.f = parse_long_integer(positive, significand);
            return number;
        }
        eat();
        significand = significand * 10 + digit;
    }
}

// Picks the kind from what follows the integer digits: a point or exponent makes a double even for
// 1.0 or 1e2, and otherwise the sign decides between unsigned and signed.
JsonNumber JsonReader::parse_number(bool positive, std::uint64_t significand) {
    JsonNumber number;
    const int p = peek();
    if (p == '.') {
        number.kind = JsonNumber::Kind::F64;
        number.f = parse_decimal(positive, significand, 0);
    } else if (p == 'e' || p == 'E') {
        number.kind = JsonNumber::Kind::F64;
        number.f = parse_exponent(positive, significand, 0);
    } else if (positive) {
        number.kind = JsonNumber::Kind::U64;
        number.u = significand;
    } else {
        // Negates modulo 2^64: 5 becomes -5 and 2^63 the smallest int64, both negative as needed.
        // 2^63 + 1 wraps to the positive 2^63 - 1, which shows that it does not fit.
        const auto negated = static_cast<std::int64_t>(0 - significand);
        if (negated >= 0) {  // -0 and magnitudes beyond the signed range become floats
            number.kind = JsonNumber::Kind::F64;
            number.f = -static_cast<double>(significand);
        } else {
            number.kind = JsonNumber::Kind::I64;
            number.i = negated;
        }
    }
    return number;
}

// Appends the fraction digits to the significand and lowers the exponent by one for each: "12.50"
// becomes 1250 with exponent -2, that is 12.5.
double JsonReader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before_point) {
    eat();  // '.'
    // Digits after the point count separately: an integer part too long for 64 bits
    // arrives with a positive exponent, and the point still needs a digit after it.
    std::int32_t exponent_after_point = 0;
    for (int p = peek(); is_digit(p); p = peek()) {
        const auto digit = static_cast<std::uint64_t>(p - '0');
        if (overflows(significand, digit, kU64Max)) {
            // Further digits cannot change the value.
            while (is_digit(peek())) eat();
            // Fraction digits dropped here leave the exponent alone, while integer digits dropped
            // in parse_long_integer each stand for a factor of ten and raise it.
            const std::int32_t exponent = saturating_add(exponent_before_point, exponent_after_point);
            const int q = peek();
            if (q == 'e' || q == 'E') return parse_exponent(positive, significand, exponent);
            return f64_from_parts(positive, significand, exponent);
        }
        eat();
        significand = significand * 10 + digit;
        --exponent_after_point;
    }
    // No digit came after the point: "1.x" is an invalid number, and "1." at the end of the text
    // is reported as cut off.
    if (exponent_after_point == 0) {
        if (peek() >= 0) throw peek_error("invalid number");
        throw peek_error("EOF while parsing a value");
    }
    const std::int32_t exponent = saturating_add(exponent_before_point, exponent_after_point);
    const int p = peek();
    if (p == 'e' || p == 'E') return parse_exponent(positive, significand, exponent);
    return f64_from_parts(positive, significand, exponent);
}

// Adds the written exponent to the one that the point left behind: "1.5e3" arrives as 15 with -1
// and leaves as 15 with 2, which is 1500.
double JsonReader::parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exp) {
    eat();  // 'e' or 'E'
    bool positive_exp = true;
    if (peek() == '+') {
        eat();
    } else if (peek() == '-') {
        eat();
        positive_exp = false;
    }
    if (pos_ >= text_.size()) throw error("EOF while parsing a value");
    const char first = text_[pos_++];
    if (!is_digit(first)) throw error("invalid number");
    std::int32_t exp = first - '0';
    for (int p = peek(); is_digit(p); p = peek()) {
        eat();
        const std::int32_t digit = p - '0';
        // Past the 32-bit range the exact exponent no longer matters; the result is zero or out of
        // range.
        if (overflows(exp, digit, kI32Max)) return parse_exponent_overflow(positive, significand == 0, positive_exp);
        exp = exp * 10 + digit;
    }
    // Both parts can be near the 32-bit limits, and a wrapped sum would turn a huge exponent into
    // a tiny one.
    const std::int32_t final_exp = positive_exp ? saturating_add(starting_exp, exp) : saturating_sub(starting_exp, exp);
    return f64_from_parts(positive, significand, final_exp);
}

// Only a nonzero number with a positive exponent is out of range. "0e9999999999" and
// "1e-9999999999" are zero with the sign kept, and the remaining digits are eaten so that the
// reader stands behind the number.
double JsonReader::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exp) {
    if (!zero_significand && positive_exp) throw error("number out of range");
    while (is_digit(peek())) eat();
    return positive ? 0.0 : -0.0;
}

// Eats the integer digits that no longer fit into 64 bits, counting each as a power of ten, then
// hands over to the point or exponent if there is one.
double JsonReader::parse_long_integer(bool positive, std::uint64_t significand) {
    std::int32_t exponent = 0;
    for (;;) {
        const int p = peek();
        if (is_digit(p)) {
            eat();
            exponent = saturating_add(exponent, 1);
        } else if (p == '.') {
            return parse_decimal(positive, significand, exponent);
        } else if (p == 'e' || p == 'E') {
            return parse_exponent(positive, significand, exponent);
        } else {
            return f64_from_parts(positive, significand, exponent);
        }
    }
}

// The range check of a number: the significand scaled by its power of ten must stay finite.
double JsonReader::f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
    const auto& pow10 = powers_of_ten();
    double f = static_cast<double>(significand);
    for (;;) {
        // Computed unsigned because the smallest int32, which saturation can produce, has no
        // positive counterpart.
        const std::uint32_t magnitude =
            exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent) : static_cast<std::uint32_t>(exponent);
        if (magnitude < pow10.size()) {
            if (exponent >= 0) {
                f *= pow10[magnitude];
                if (std::isinf(f)) throw error("number out of range");
            } else {
                f /= pow10[magnitude];
            }
            break;
        }
        // Stops at zero before the range check, so "0e999" is 0 and not an error, and a value
        // divided down to zero does not loop on.
        if (f == 0.0) break;
        if (exponent >= 0) throw error("number out of range");
        // Exponents below the table are taken in steps of 308: 1 with -320 is divided by 1e308,
        // then by 1e12 for the remaining -12.
        f /= 1e308;
        exponent += 308;
    }
    return positive ? f : -f;
}

// Needs pos_ on the first byte of the number. The sign is carried as a flag because the digits are
// gathered unsigned.
JsonNumber JsonReader::read_number() {
    if (peek() == '-') {
        eat();
        return parse_integer(false);
    }
    return parse_integer(true);
}

// Starts behind any minus sign, which skip_value eats. Checks the grammar only, not the range, so
// 1e999 can be skipped although reading it raises an error.
void JsonReader::ignore_integer() {
    // At the end of the text 0 stands in for the byte; it matches no digit and ends in the error
    // below.
    const int c = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : 0;
    if (c == '0') {
        if (is_digit(peek())) throw peek_error("invalid number");
    } else if (c >= '1' && c <= '9') {
        while (is_digit(peek())) eat();
    } else {
        throw error("invalid number");
    }
    const int p = peek();
    if (p == '.') {
        ignore_decimal();
    } else if (p == 'e' || p == 'E') {
        ignore_exponent();
    }
}

void JsonReader::ignore_decimal() {
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
        eat();
        any_digit = true;
    }
    // As in parse_decimal, a point needs a digit after it.
    if (!any_digit) throw peek_error("invalid number");
    const int p = peek();
    if (p == 'e' || p == 'E') ignore_exponent();
}

void JsonReader::ignore_exponent() {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    const int c = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : 0;
    if (!is_digit(c)) throw error("invalid number");
    while (is_digit(peek())) eat();
}

// ---------------------------------------------------------------------------------------
// Typed reads

JsonError JsonReader::invalid_number_type(const JsonNumber& number, std::string_view expected) const {
    // The number is already consumed, so the position lies behind it.
    return fix_position(json_invalid_type(json_describe_number(number), expected));
}

// Builds the error for a value of the wrong type. Scalars are read in full to be named in the
// message, which puts the position behind them, and a malformed one raises its own syntax error
// instead. Containers are only named and stay unread.
JsonError JsonReader::peek_invalid_type(std::string_view expected) {
    JsonError err = JsonError::unpositioned("");
    switch (peek()) {
        case 'n':
            eat();
            parse_ident("ull");
            err = json_invalid_type("null", expected);
            break;
        case 't':
            eat();
            parse_ident("rue");
            err = json_invalid_type("boolean `true`", expected);
            break;
        case 'f':
            eat();
            parse_ident("alse");
            err = json_invalid_type("boolean `false`", expected);
            break;
        case '-': case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            err = json_invalid_type(json_describe_number(read_number()), expected);
            break;
        case '"':
            eat();
            // Overwrites scratch_, so a key still viewed there is lost.
            err = json_invalid_type(json_describe_string(parse_str(scratch_)), expected);
            break;
        case '[':
            err = json_invalid_type("sequence", expected);
            break;
        case '{':
            err = json_invalid_type("map", expected);
            break;
        default:
            // A byte that begins no value is a syntax error and not a type mismatch.
            return peek_error("expected value");
    }
    return fix_position(std::move(err));
}

// Moves on only when the whole literal matches. substr shortens at the end of the text, so a
// partial literal compares unequal.
bool JsonReader::consume(std::string_view literal) noexcept {
    if (text_.substr(pos_, literal.size()) != literal) return false;
    pos_ += literal.size();
    return true;
}

// The view follows the rules of parse_str: it may point into `scratch`, so it must be used or
// copied before that string is reused.
std::string_view JsonReader::read_str(std::string& scratch, std::string_view expected) {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c != '"') throw peek_invalid_type(expected);
    eat();
    return parse_str(scratch);
}

std::string JsonReader::read_string(std::string_view expected) {
    return std::string(read_str(scratch_, expected));
}

bool JsonReader::read_bool() {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c == 't') {
        eat();
        parse_ident("rue");
        return true;
    }
    if (c == 'f') {
        eat();
        parse_ident("alse");
        return false;
    }
    throw peek_invalid_type("a boolean");
}

void JsonReader::read_unit() {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c != 'n') throw peek_invalid_type("unit");
    eat();
    parse_ident("ull");
}

// False leaves the value unread, with just the white space before it skipped, so another read can
// follow. The end of the text gives false too and is reported by that read.
bool JsonReader::read_null() {
    if (skip_whitespace() != 'n') return false;
    eat();
    parse_ident("ull");
    return true;
}

std::optional<std::string> JsonReader::read_optional_string() {
    if (read_null()) return std::nullopt;
    return read_string();
}

JsonNumber JsonReader::read_number_checked(std::string_view expected, std::size_t& start) {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c != '-' && !is_digit(c)) throw peek_invalid_type(expected);
    // Taken after the white space, so that text_ from `start` to pos_ is exactly the number;
    // read_f64 and read_f32 convert it again from there.
    start = pos_;
    return read_number();
}

std::uint64_t JsonReader::read_u64() {
    return read_uint(kU64Max, "u64");
}

// Fractions and exponents count as a wrong type, even 1.0, while integers that are negative or
// above `max` count as a wrong value. With max 255, 300 gives "invalid value: integer `300`".
std::uint64_t JsonReader::read_uint(std::uint64_t max, std::string_view type_name) {
    std::size_t start = 0;
    const JsonNumber n = read_number_checked(type_name, start);
    if (n.kind == JsonNumber::Kind::U64 && n.u <= max) return n.u;
    if (n.kind == JsonNumber::Kind::F64) throw invalid_number_type(n, type_name);
    throw fix_position(json_invalid_value(json_describe_number(n), type_name));
}

std::int64_t JsonReader::read_i64() {
    std::size_t start = 0;
    const JsonNumber n = read_number_checked("i64", start);
    if (n.kind == JsonNumber::Kind::I64) return n.i;
    // Numbers without a minus sign arrive as U64, so the upper bound is tested here:
    // 9223372036854775807 is the last one accepted.
    if (n.kind == JsonNumber::Kind::U64) {
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(n.u);
        }
        throw fix_position(json_invalid_value(json_describe_number(n), "i64"));
    }
    throw invalid_number_type(n, "i64");
}

// Gathers the digits itself because JsonNumber holds integers of 64 bits at most. A point or
// exponent is not consumed and is left to whatever reads next.
unsigned __int128 JsonReader::read_u128() {
    const int c = skip_whitespace();
    if (c == '-') throw peek_error("number out of range");
    if (c < 0) throw peek_error("EOF while parsing a value");
    const int first = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : 0;
    if (first == '0') {
        if (is_digit(peek())) throw peek_error("invalid number");
        return 0;
    }
    if (first < '1' || first > '9') throw error("invalid number");
    const auto max = ~static_cast<unsigned __int128>(0);
    auto value = static_cast<unsigned __int128>(first - '0');
    bool overflow = false;
    for (int p = peek(); is_digit(p); p = peek()) {
        eat();
        const auto digit = static_cast<unsigned __int128>(p - '0');
        if (overflow || overflows(value, digit, max)) {
            // Goes on eating digits after the overflow, so that the error is placed behind the
            // whole number.
            overflow = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (overflow) throw error("number out of range");
    return value;
}

double JsonReader::read_f64() {
    std::size_t start = 0;
    const JsonNumber n = read_number_checked("f64", start);
    if (n.kind == JsonNumber::Kind::U64) return static_cast<double>(n.u);
    if (n.kind == JsonNumber::Kind::I64) return static_cast<double>(n.i);
    double value = 0;
    // f64_from_parts rounds more than once, in the cast and in the scaling, so the digits are
    // converted again in one correctly rounded step. Its value n.f serves only when from_chars
    // reports an error, as it may for values too small for a double.
    const auto res = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    return res.ec == std::errc() ? value : n.f;
}

float JsonReader::read_f32() {
    std::size_t start = 0;
    const JsonNumber n = read_number_checked("f32", start);
    if (n.kind == JsonNumber::Kind::U64) return static_cast<float>(n.u);
    if (n.kind == JsonNumber::Kind::I64) return static_cast<float>(n.i);
    float value = 0;
    // Converted straight to float, since going through double would round twice.
    const auto res = std::from_chars(text_.data() + start, text_.data() + pos_, value);
    return res.ec == std::errc() ? value : static_cast<float>(n.f);
}

// ---------------------------------------------------------------------------------------
// Skipping

void JsonReader::skip_value() {
    // Runs without recursion: skip_stack_ holds the outer open brackets, so deep nesting uses heap
    // memory and not the call stack. Entries below `base` were there before this call and are left
    // alone.
    const std::size_t base = skip_stack_.size();
    char enclosing = 0;  // innermost open container whose next member or element is due
    for (;;) {
        const int c = skip_whitespace();
        if (c < 0) throw peek_error("EOF while parsing a value");
        char frame = 0;
        switch (c) {
            case 'n': eat(); parse_ident("ull"); break;
            case 't': eat(); parse_ident("rue"); break;
            case 'f': eat(); parse_ident("alse"); break;
            case '-': eat(); ignore_integer(); break;
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                ignore_integer();
                break;
            case '"': eat(); ignore_str(); break;
            case '[': case '{':
                // A container opening inside another one sets the outer bracket aside. In
                // [1,{"a":2}] the '[' is pushed at the brace and comes back once the '}' is eaten.
                if (enclosing != 0) skip_stack_.push_back(enclosing);
                enclosing = 0;
                eat();
                frame = static_cast<char>(c);
                break;
            default:
                throw peek_error("expected value");
        }
        // A comma may follow a finished value but not an opening bracket, so "[,1]" ends in
        // "expected value".
        bool accept_comma = frame == 0;
        if (frame == 0) {
            if (enclosing != 0) {
                frame = enclosing;
                enclosing = 0;
            } else if (skip_stack_.size() > base) {
                frame = skip_stack_.back();
                skip_stack_.pop_back();
            } else {
                return;
            }
        }
        // Close every container that ends here, then expect the next element or member.
        for (;;) {
            const int p = skip_whitespace();
            if (p == ',' && accept_comma) {
                eat();
                break;
            }
            const bool closes = (p == ']' && frame == '[') || (p == '}' && frame == '{');
            if (p < 0) throw peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
            if (!closes) {
                // Right after an opening bracket any other byte starts the first element and is
                // judged by the next round; after a value it means that a comma is missing.
                if (accept_comma) throw peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
                break;
            }
            eat();
            // An empty stack, counted from `base`, means that the container just closed was the
            // value to skip.
            if (skip_stack_.size() == base) return;
            frame = skip_stack_.back();
            skip_stack_.pop_back();
            accept_comma = true;
        }
        // Key and colon are taken here, so the outer loop finds a value next in objects and arrays
        // alike.
        if (frame == '{') {
            const int k = skip_whitespace();
            if (k < 0) throw peek_error("EOF while parsing an object");
            if (k != '"') throw peek_error("key must be a string");
            eat();
            ignore_str();
            const int colon = skip_whitespace();
            if (colon < 0) throw peek_error("EOF while parsing an object");
            if (colon != ':') throw peek_error("expected `:`");
            eat();
        }
        enclosing = frame;
    }
}

// ---------------------------------------------------------------------------------------
// Containers

std::optional<int> JsonReader::next_member(bool& first, char close, const char* missing_comma,
                                           const char* eof_inside) {
    // Returns the first byte of the next member without consuming it, or nothing at the closing
    // bracket, which is left for close_container.
    int c = skip_whitespace();
    if (c == close) return std::nullopt;
    // A comma before the first member is not accepted as a separator; it is returned as the
    // member's first byte, and the caller's next step rejects it.
    if (c == ',' && !first) {
        eat();
        c = skip_whitespace();
    } else if (c >= 0) {
        if (!first) throw peek_error(missing_comma);
        first = false;
    } else {
        throw peek_error(eof_inside);
    }
    // An empty container has returned above, so a closing bracket seen here follows a comma.
    if (c == close) throw peek_error("trailing comma");
    return c;
}

// Only moves to the next element; the caller has to read or skip it before calling again, or the
// element is taken for a missing comma.
bool JsonReader::Seq::next() {
    const std::optional<int> c = reader_.next_member(first_, ']', "expected `,` or `]`", "EOF while parsing a list");
    if (!c) return false;
    if (*c < 0) throw reader_.peek_error("EOF while parsing a value");
    return true;
}

bool JsonReader::Map::next_key(std::string_view& key) {
    JsonReader& r = reader_;
    const std::optional<int> c = r.next_member(first_, '}', "expected `,` or `}`", "EOF while parsing an object");
    if (!c) return false;
    if (*c == '"') {
        r.eat();
        // The key may be a view of scratch_, so it must be matched or copied before the next read
        // that uses this scratch.
        key = r.parse_str(r.scratch_);
        return true;
    }
    if (*c >= 0) throw r.peek_error("key must be a string");
    throw r.peek_error("EOF while parsing a value");
}

// To be called between next_key and the read of the value, as next_key stops behind the key.
void JsonReader::Map::value() {
    reader_.read_colon();
}

void JsonReader::read_colon() {
    const int c = skip_whitespace();
    if (c == ':') {
        eat();
        return;
    }
    if (c >= 0) throw peek_error("expected `:`");
    throw peek_error("EOF while parsing an object");
}

void JsonReader::enter_nesting() {
    // Lowered before the test: with 3 remaining, two containers can be open and the third raises
    // the error, its bracket still unread.
    if (--remaining_depth_ == 0) throw peek_error("recursion limit exceeded");
}

void JsonReader::open_container(char open, std::string_view expected) {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c != open) throw peek_invalid_type(expected);
    enter_nesting();
    eat();
}

// Accepts a record written as an object or as an array and returns the bracket, which tells the
// caller whether keys or bare elements follow and which bracket closes them.
int JsonReader::open_record(std::string_view expected) {
    const int c = skip_whitespace();
    if (c < 0) throw peek_error("EOF while parsing a value");
    if (c != '{' && c != '[') throw peek_invalid_type(expected);
    enter_nesting();
    eat();
    return c;
}

// Runs after the last member was read. A list may be left early, when a reader takes a fixed
// number of elements, so leftovers have to be told apart from a stray comma.
void JsonReader::close_container(char close) {
    leave_nesting();
    const int c = skip_whitespace();
    if (c == close) {
        eat();
        return;
    }
    if (close == ']') {
        if (c == ',') {
            // Looks past the comma: "]" behind it makes a trailing comma, anything else is an
            // element too many.
            eat();
            if (skip_whitespace() == ']') throw peek_error("trailing comma");
            throw peek_error("trailing characters");
        }
        if (c >= 0) throw peek_error("trailing characters");
        throw peek_error("EOF while parsing a list");
    }
    if (c == ',') throw peek_error("trailing comma");
    if (c >= 0) throw peek_error("trailing characters");
    throw peek_error("EOF while parsing an object");
}

// A mapping error raised inside a container takes the position reached after the reader
// has looked for the container's end (consuming the closing bracket, or a comma and the
// white space after it), as if the container had been closed.
JsonError JsonReader::close_after_error(const JsonError& err, char close) {
    // A position from deeper inside is kept, and the text is not advanced.
    if (err.has_position()) return err;
    const int c = skip_whitespace();
    if (c == close) {
        eat();
    } else if (c == ',' && close == ']') {
        eat();
        skip_whitespace();
    }
    return fix_position(err);
}

// Ends an object that may hold no further member, so even a comma raises "expected value".
void JsonReader::close_enum_object() {
    const int c = skip_whitespace();
    if (c == '}') {
        eat();
        return;
    }
    if (c >= 0) throw error("expected value");
    throw error("EOF while parsing an object");
}

// Returns the index in `variants`, compared byte for byte; with equal names the first one wins.
std::size_t JsonReader::read_variant(std::span<const std::string_view> variants) {
    const std::string_view name = read_str(scratch_, "variant identifier");
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (variants[i] == name) return i;
    }
    throw fix_position(json_unknown_variant(name, variants));
}

std::size_t JsonReader::find_field(const JsonRecordShape& shape, std::string_view key) const noexcept {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (shape.fields[i].name == key) return i;
    }
    // The number of fields stands for an unknown key, so callers must compare before using the
    // result as an index.
    return shape.fields.size();
}

// Bit i of `seen` stands for field i, which limits a shape to 64 fields. With seen = 0b101, field
// 1 is reported missing unless it is optional. The error has no position yet.
void JsonReader::check_required(const JsonRecordShape& shape, std::uint64_t seen) const {
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        if (!shape.fields[i].optional && !(seen & (std::uint64_t{1} << i))) {
            throw json_missing_field(shape.fields[i].name);
        }
    }
}

JsonError JsonReader::record_length_error(const JsonRecordShape& shape, std::size_t length) {
    const std::size_t n = shape.fields.size();
    // For a shape named "Point" with two fields and one element given: "invalid length 1, expected
    // Point with 2 elements".
    return json_invalid_length(length, fmt::format("{} with {} element{}", shape.name, n, n == 1 ? "" : "s"));
}

}  // namespace brevora

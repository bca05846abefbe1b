// Compact JSON writing: strings, unsigned integers, 32- and 64-bit floats and generic values,
// appended to a growing buffer with no white space between tokens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora {

class JsonValue;

// A string between double quotes; escapes only '"', '\\', \b \t \n \f \r and, as
// \u00XX with lower-case hex, the other characters below U+0020. Everything else,
// U+007F and non-ASCII included, is written as it is.
void write_json_string(std::string& out, std::string_view text);
// The same without the quotes: texts written one after the other make the body of the string
// of their concatenation.
void write_json_string_body(std::string& out, std::string_view text);

// An object member's key and its colon.
void write_json_key(std::string& out, std::string_view key);

void write_json_u64(std::string& out, std::uint64_t value);
void write_json_i64(std::string& out, std::int64_t value);
void write_json_u128(std::string& out, unsigned __int128 value);

// Shortest digits that read back as the same value, plain for decimal exponents from -6
// to 12 (floats) or -5 to 15 (doubles) with ".0" after whole numbers ("1500.0", "0.0000015"),
// otherwise in exponent form ("1e-7", "3.4028235e+38"); not-finite values are written null.
void write_json_f32(std::string& out, float value);
void write_json_f64(std::string& out, double value);

// A double in its shortest round-trip digits without an exponent and without a fraction
// for whole numbers ("100", "0.0000001", "-0"), as type errors show found numbers.
std::string format_plain_double(double value);

// Compact text of a generic value; object members come in key order.
void write_json_value(std::string& out, const JsonValue& value);
std::string to_json(const JsonValue& value);

}  // namespace brevora

// Strict parsing of decimal numbers and the fixed and shortest forms of floats.
// Parsers take the whole text (no white space around it) and answer nothing when it is not a number.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/unicode.hpp"

namespace brevora {

__extension__ typedef unsigned __int128 UInt128;

// The number of ASCII digits in a row from `from` (0 when none is there, or `from` is past the end).
inline std::size_t count_digits(std::string_view text, std::size_t from = 0) noexcept {
    if (from >= text.size()) return 0;
    const auto first = text.begin() + static_cast<std::ptrdiff_t>(from);
    return static_cast<std::size_t>(std::find_if_not(first, text.end(), is_ascii_digit) - first);
}

// a + b, or the largest value when the sum would not fit.
inline constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// a × b, or the largest value when the product would not fit.
inline constexpr std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) noexcept {
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                         : a * b;
}

// Whether the text is one or more ASCII digits and nothing else.
inline bool is_ascii_number(std::string_view text) noexcept {
    return !text.empty() && count_digits(text) == text.size();
}

// Unsigned: one optional leading "+", then one or more ASCII digits, nothing
// else; a value beyond the type's range is no number. "+" alone, "-0" and
// "" are no numbers; leading zeros are fine.
std::optional<std::uint8_t> parse_u8(std::string_view text) noexcept;
std::optional<std::uint16_t> parse_u16(std::string_view text) noexcept;
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;
std::optional<std::uint64_t> parse_u64(std::string_view text) noexcept;
std::optional<std::size_t> parse_usize(std::string_view text) noexcept;
std::optional<UInt128> parse_u128(std::string_view text) noexcept;

// Signed: one optional "+" or "-", then one or more ASCII digits, within range.
std::optional<std::int32_t> parse_i32(std::string_view text) noexcept;
std::optional<std::int64_t> parse_i64(std::string_view text) noexcept;

// Decimal float: optional sign, digits with an optional "." (a leading or
// trailing point is fine, but at least one digit), optional exponent "e"/"E"
// with optional sign and digits; or "inf", "infinity", "nan" in any letter
// case after the optional sign. Correctly rounded; too large gives infinity,
// too small gives zero.
std::optional<double> parse_f64(std::string_view text) noexcept;

// Exactly `precision` digits after the point, rounding the exact binary value
// (ties to even): 1.25 -> "1.2", 3.75 -> "3.8", 0.05 -> "0.1".
// Not finite: "NaN", "inf", "-inf".
std::string format_fixed(double value, int precision);

// A byte count in powers of 1024: the count divided by 1024 until it is below 1024 (at most
// four times, so "T" is the largest unit), written without decimals when it lies within 0.05
// above a whole number, else with one ("1280" -> "1.2K", "2048" -> "2K", "2047" -> "2.0K").
// Counts below 1024 give "1K" and less ("0.5K"): callers write those as they want.
std::string format_binary_size(std::uint64_t bytes);

// The shortest digits that read back as the same value, never in exponent
// form and without a fraction when the value is whole: 0.1 -> "0.1",
// 1e-7 -> "0.0000001", 1e21 -> "1000000000000000000000", 2.0 -> "2",
// -0.0 -> "-0". Not finite: "NaN", "inf", "-inf".
std::string format_shortest(double value);

}  // namespace brevora

/*
 * Turns decimal text into integers and doubles, and writes doubles and byte counts as text. The
 * integer parsers strip the sign and share one digit loop that checks each step against a limit.
 * Float text passes a syntax check of its own before std::from_chars converts it, and the
 * magnitude found by that check settles a range error. Both float formatters send infinities and
 * NaN to one helper, and format_shortest reads the exponent written by std::to_chars back through
 * parse_i32.
 */
#include "core/utils/numbers.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

// Accumulates ASCII digits into `value` without passing `limit`.
template <typename T>
bool accumulate_digits(std::string_view digits, T limit, T& value) noexcept {
    if (digits.empty()) return false;
    value = 0;
    for (const char c : digits) {
        if (!is_ascii_digit(c)) return false;
        const auto digit = static_cast<T>(c - '0');
        // Tested before multiplying, so the product cannot wrap. With limit 255 and value 25,
        // digit 5 passes (250 / 10 = 25) and gives 255, while digit 6 fails (249 / 10 = 24).
        if (value > (limit - digit) / 10) return false;
        value = static_cast<T>(value * 10 + digit);
    }
    return true;
}

template <typename T>
std::optional<T> parse_unsigned(std::string_view text) noexcept {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T value = 0;
    // All bits set is the type's largest value; the cast undoes the promotion to int that ~ brings
    // to the narrow types.
    if (!accumulate_digits(text, static_cast<T>(~T{0}), value)) return std::nullopt;
    return value;
}

template <typename T>
std::optional<T> parse_signed(std::string_view text) noexcept {
    using Unsigned = std::make_unsigned_t<T>;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
    const auto max = static_cast<Unsigned>(std::numeric_limits<T>::max());
    Unsigned magnitude = 0;
    // The negative side reaches one further: for 32 bits, 2147483648 is accepted only after a "-".
    if (!accumulate_digits(text, static_cast<Unsigned>(negative ? max + 1 : max), magnitude)) {
        return std::nullopt;
    }
    if (!negative) return static_cast<T>(magnitude);
    // Negated in the unsigned type, where wrapping is defined; the smallest value has no positive
    // counterpart in T.
    return static_cast<T>(Unsigned{0} - magnitude);
}

std::optional<double> parse_special_float(std::string_view word, bool negative) noexcept {
    if (eq_ignore_ascii_case(word, "inf") || eq_ignore_ascii_case(word, "infinity")) {
        const double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    // The sign is dropped here: "-nan" gives the same value as "nan".
    if (eq_ignore_ascii_case(word, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// Checks the decimal syntax of an unsigned float text and returns the rough
// decimal magnitude of its value (used only to tell overflow from underflow).
std::optional<long long> decimal_magnitude(std::string_view body) noexcept {
    const std::size_t int_digits = count_digits(body, 0);
    std::size_t i = int_digits;
    std::size_t frac_digits = 0;
    if (i < body.size() && body[i] == '.') {
        frac_digits = count_digits(body, i + 1);
        i += 1 + frac_digits;
    }
    // A lone "." or an exponent without digits before it, such as ".e5", is no number.
    if (int_digits + frac_digits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        const bool negative = i < body.size() && body[i] == '-';
        if (i < body.size() && (body[i] == '+' || negative)) ++i;
        const std::size_t exp_digits = count_digits(body, i);
        if (exp_digits == 0) return std::nullopt;
        for (std::size_t k = i; k < i + exp_digits; ++k) {
            // Capped at each step, so an exponent of any length cannot overflow.
            exponent = std::min(exponent * 10 + (body[k] - '0'), 1'000'000'000LL);
        }
        if (negative) exponent = -exponent;
        i += exp_digits;
    }
    if (i != body.size()) return std::nullopt;
    const std::size_t first_nonzero = body.find_first_not_of("0.");
    const std::size_t point = int_digits;
    long long position = 0;
    // Counts the places from the first nonzero digit to the point: "123.4" gives 3, "0.0012" gives
    // -2. The exponent is added to that, so "1e400" comes to 401 and "1e-400" to -399.
    if (first_nonzero < point) {
        position = static_cast<long long>(point - first_nonzero);
    } else if (first_nonzero != std::string_view::npos) {
        position = -static_cast<long long>(first_nonzero - point - 1);
    }
    return position + exponent;
}

std::string format_not_finite(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::optional<std::uint8_t> parse_u8(std::string_view text) noexcept {
    return parse_unsigned<std::uint8_t>(text);
}
std::optional<std::uint16_t> parse_u16(std::string_view text) noexcept {
    return parse_unsigned<std::uint16_t>(text);
}
std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept {
    return parse_unsigned<std::uint32_t>(text);
}
std::optional<std::uint64_t> parse_u64(std::string_view text) noexcept {
    return parse_unsigned<std::uint64_t>(text);
}
std::optional<std::size_t> parse_usize(std::string_view text) noexcept {
    return parse_unsigned<std::size_t>(text);
}
std::optional<UInt128> parse_u128(std::string_view text) noexcept {
    return parse_unsigned<UInt128>(text);
}
std::optional<std::int32_t> parse_i32(std::string_view text) noexcept {
    return parse_signed<std::int32_t>(text);
}
std::optional<std::int64_t> parse_i64(std::string_view text) noexcept {
    return parse_signed<std::int64_t>(text);
}

std::optional<double> parse_f64(std::string_view text) noexcept {
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || negative)) body.remove_prefix(1);
    if (const auto special = parse_special_float(body, negative)) return special;
    const std::optional<long long> magnitude = decimal_magnitude(body);
    if (!magnitude) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // std::from_chars reports too large and too small with the same error and leaves the value
    // untouched, so the sign of the magnitude chooses between infinity and zero.
    if (error == std::errc::result_out_of_range) {
        value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // The sign goes on last, which keeps "-0" as negative zero.
    return negative ? -value : value;
}

std::string format_fixed(double value, int precision) {
    if (!std::isfinite(value)) return format_not_finite(value);
    return fmt::format("{:.{}f}", value, precision);
}

std::string format_shortest(double value) {
    if (!std::isfinite(value)) return format_not_finite(value);
    // Shortest round-trip digits in the form "d.ddde+x", laid out without exponent.
    std::array<char, 32> buffer{};
    // Without a precision argument, std::to_chars writes the fewest digits that read back exactly;
    // 32 bytes hold the longest such double.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = scientific.find('e');
    std::string digits(scientific.substr(0, e));
    if (digits.size() > 1) digits.erase(1, 1);  // drop the point
    // Skips a "+" but leaves a "-" for parse_i32: "e+21" gives 21, "e-07" gives -7.
    const int exponent = parse_i32(scientific.substr(e + 1 + (scientific[e + 1] == '+'))).value_or(0);

    std::string out = std::signbit(value) ? "-" : "";
    const auto count = static_cast<int>(digits.size());
    // The exponent places the point among the digits. Digits "15" with exponent -3 give "0.0015",
    // with 3 they give "1500", and "125" with exponent 1 gives "12.5".
    if (exponent < 0) {
        out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else if (exponent + 1 >= count) {
        out.append(digits).append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1))
            .append(".")
            .append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return out;
}

std::string format_binary_size(std::uint64_t bytes) {
    constexpr std::array<std::string_view, 4> kUnits = {"K", "M", "G", "T"};
    double quotient = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // Stops at the last unit, so larger counts just grow in "T".
    while (quotient >= 1024.0 && unit + 1 < kUnits.size()) {
        quotient /= 1024.0;
        ++unit;
    }
    // Below 0.05 the single decimal would round to 0, so it is left out: 1075 bytes (1.0498) give
    // "1K", 1076 (1.0508) give "1.1K".
    const int decimals = quotient - std::floor(quotient) < 0.05 ? 0 : 1;
    return format_fixed(quotient, decimals) + std::string(kUnits[unit]);
}

}  // namespace brevora

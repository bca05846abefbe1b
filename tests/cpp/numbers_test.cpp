/*
 * Holds the number parsers and formatters to exact answers, mostly through tables of inputs and
 * expected results. A parser gives an optional: a value when the whole text is a number of its
 * type, nothing for stray characters or an integer out of range. Floats differ at the edges, where
 * too large becomes infinity and too small becomes zero. Formatted values are compared as text,
 * and the shortest form is also fed back through parse_f64, which ties the two directions
 * together. The tests share no state.
 */
#include "core/utils/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace brevora {
namespace {

TEST(ParseUnsigned, AcceptsDigitsWithOneOptionalPlus) {
    // A plus is allowed but a minus is refused even before zero, so "-0" fails here while the
    // signed parsers take it. The last two rows both exceed 64 bits: the first by exactly one, the
    // second by far more at the same length of 20 digits, so counting digits cannot stand in for
    // an overflow check.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"5", 5},
        {"+5", 5},
        {"007", 7},
        {"+0", 0},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"++5", std::nullopt},
        {"+-5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1_000", std::nullopt},
        {"1,000", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // Arabic-Indic digit
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_u64(text), expected) << text;
        // Sharing the table expects std::size_t to hold 64 bits; with a narrower one the row for
        // the 64-bit maximum would fail.
        EXPECT_EQ(parse_usize(text), expected) << text;
    }
}

TEST(ParseUnsigned, EachWidthStopsAtItsMaximum) {
    EXPECT_EQ(parse_u8("255"), 255);
    EXPECT_EQ(parse_u8("256"), std::nullopt);
    // A leading zero does not switch to octal: "+031" is 31, not 25.
    EXPECT_EQ(parse_u8("+031"), 31);
    EXPECT_EQ(parse_u16("65535"), 65535);
    EXPECT_EQ(parse_u16("65536"), std::nullopt);
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("+"), std::nullopt);

    // Flipping all the bits of zero gives 2^128 - 1, the largest value; the text refused below is
    // one more.
    const UInt128 max128 = ~UInt128{0};
    EXPECT_TRUE(parse_u128("340282366920938463463374607431768211455") == max128);
    EXPECT_FALSE(parse_u128("340282366920938463463374607431768211456").has_value());
    // The text is 2^64, the first value that needs the upper half of the 128 bits. The one is
    // widened before the shift, since shifting a 64-bit value by 64 is undefined.
    EXPECT_TRUE(parse_u128("+18446744073709551616") == (UInt128{1} << 64));
    EXPECT_FALSE(parse_u128("-1").has_value());
}

TEST(ParseSigned, AcceptsOneSignAndStaysInRange) {
    // The negative side reaches one further than the positive: 9223372036854775808 is refused, but
    // with a minus it is the minimum. A parser that built the positive value first and then
    // negated it would overflow on that row.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0", 0},
        {"-0", 0},
        {"+7", 7},
        {"-7", -7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1-", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_i64(text), expected) << text;
    }
    EXPECT_EQ(parse_i32("2147483647"), 2147483647);
    EXPECT_EQ(parse_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(parse_i32("2147483648"), std::nullopt);
    EXPECT_EQ(parse_i32("-2147483649"), std::nullopt);
}

TEST(ParseFloat, AcceptsTheUsualDecimalSyntax) {
    const double inf = std::numeric_limits<double>::infinity();
    // Rows near the limits fix how out-of-range decimals end. An exponent too long for 64 bits
    // still gives infinity, yet with a zero mantissa the result stays 0, so the exponent alone
    // must not decide. The two 309-digit rows lie on either side of the halfway point between the
    // largest finite double and 2^1024.
    const std::vector<std::pair<std::string, double>> accepted = {
        {"0", 0.0},
        {"1.5", 1.5},
        {"-2", -2.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"-.25", -0.25},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {"-1.5e+2", -150.0},
        {"0.1", 0.1},
        {"007.50", 7.5},
        {"inf", inf},
        {"+INF", inf},
        {"-Infinity", -inf},
        {"infinity", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e99999999999999999999", inf},
        {"1e-400", 0.0},
        {"0e99999999999", 0.0},
        {"17976931348623157" + std::string(292, '0'), std::numeric_limits<double>::max()},
        {"17976931348623159" + std::string(292, '0'), inf},  // rounds past the largest finite value
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
    };
    for (const auto& [text, expected] : accepted) {
        const auto value = parse_f64(text);
        // Stops the test here on an empty result, because reading through an empty optional below
        // would be undefined.
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(*value, expected) << text;
    }
    // Equality treats -0.0 and 0.0 as the same, so the table cannot see a lost sign; the sign bit
    // is read directly, also for a negative value that underflows to zero.
    EXPECT_TRUE(std::signbit(*parse_f64("-0.0")));
    EXPECT_TRUE(std::signbit(*parse_f64("-1e-400")));

    // NaN is unequal to itself, which keeps these texts out of the table above. Case and sign make
    // no difference.
    for (const std::string text : {"nan", "NaN", "-nan", "+NAN"}) {
        const auto value = parse_f64(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
}

TEST(ParseFloat, RejectsEverythingElse) {
    // Near misses: a sign, point or exponent without its digits, words cut short or run on, and
    // text left over after a valid number. The last entry is a multi-byte character, not an ASCII
    // digit.
    for (const std::string text :
         {"", "+", "-", ".", "+.", "e5", ".e5", "1e", "1e+", "1e-", "1.2.3", " 1", "1 ", "1,5", "1_0",
          "0x10", "infinit", "infinityy", "nana", "in", "--1", "+-1", "1e5.0", "1ee5", "1e5e5",
          "\xEF\xBC\x91"}) {
        EXPECT_FALSE(parse_f64(text).has_value()) << text;
    }
}

TEST(FormatFixed, RoundsTheExactBinaryValue) {
    struct Case {
        double value;
        int precision;
        std::string expected;
    };
    // Rounding works on the double as stored, not on the decimal typed in the source, and ties go
    // to the even digit: 2.5 gives "2" and 3.5 gives "4". A negative value that rounds to zero
    // keeps its minus, precision 0 drops the point, and non-finite values ignore the precision.
    const std::vector<Case> cases = {
        {1.25, 1, "1.2"},       // exact tie: to even
        {3.75, 1, "3.8"},       // exact tie: to even
        {0.05, 1, "0.1"},       // 0.05 is slightly above a half
        {0.15, 1, "0.1"},       // 0.15 is slightly below a half
        {0.125, 2, "0.12"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.0, 3, "0.000"},
        {-0.04, 1, "-0.0"},
        {-1.5, 1, "-1.5"},
        {1234.5678, 3, "1234.568"},
        {0.97314, 4, "0.9731"},
        {1e21, 1, "1000000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "NaN"},
        {std::numeric_limits<double>::infinity(), 2, "inf"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.precision), c.expected) << c.value << " " << c.precision;
    }
}

TEST(FormatShortest, WritesShortestDigitsWithoutExponent) {
    // Digits stop as soon as they identify the double, and zeros fill the remaining places. The
    // largest double therefore shows 17 digits and 292 zeros instead of its exact expansion, and
    // the smallest ends in a single 5 although its value is nearer 4.94e-324.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1, "0.1"},
        {0.3, "0.3"},
        {1e-7, "0.0000001"},
        {1.5e-6, "0.0000015"},
        {1e21, "1000000000000000000000"},
        {1.5e13, "15000000000000"},
        {2.0, "2"},
        {100.0, "100"},
        {1234.0, "1234"},
        {1234.5, "1234.5"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
        {std::numeric_limits<double>::denorm_min(), "0." + std::string(323, '0') + "5"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(format_shortest(value), expected) << value;
    }
}

TEST(FormatShortest, ReadsBackAsTheSameValue) {
    // The fixed seed gives the same 5000 patterns on each run, so a failure can be repeated.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t bits = rng();
        double value;
        // Copying the bytes turns random bits into a double without breaking aliasing rules.
        // Random bits spread over all exponents, so very large and very small values turn up
        // often.
        std::memcpy(&value, &bits, sizeof value);
        // Patterns with all exponent bits set are infinities or NaN; they have no digits to check,
        // and NaN would fail the comparison.
        if (!std::isfinite(value)) continue;
        const std::string text = format_shortest(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        const auto back = parse_f64(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, value) << text;
    }
}

TEST(FormatBinarySize, PowersOf1024WithOneDecimalAtMost) {
    // The unit is picked before rounding: 1048575 is still below 1M and shows as "1024.0K". The
    // decimal goes away just above a whole number but not just below, so 2047 (1.999K) keeps its
    // ".0". Ties go to even, 1.25 to "1.2K" and 1.75 to "1.8K". T is the largest unit, hence 1024T
    // and beyond.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {1024, "1K"},
        {1075, "1K"},  // 1.0498: within 0.05 of a whole number
        {1076, "1.1K"},
        {1280, "1.2K"},
        {1792, "1.8K"},
        {2047, "2.0K"},
        {1048575, "1024.0K"},
        {1048576, "1M"},
        {5368709120, "5G"},
        {1ull << 50, "1024T"},
        {std::numeric_limits<std::uint64_t>::max(), "16777216T"},
    };
    for (const auto& [bytes, size] : cases) EXPECT_EQ(format_binary_size(bytes), size) << bytes;
}

TEST(CountDigits, CountsTheAsciiDigitsInARowFromAPlace) {
    // Counting ends at the first character that is no digit, so "a12 3" from 1 gives 2. A start at
    // or past the end gives 0, which frees callers from checking the range first.
    const struct {
        std::string_view text;
        std::size_t from;
        std::size_t digits;
    } cases[] = {
        {"123abc", 0, 3}, {"a12 3", 1, 2}, {"a12", 0, 0}, {"12", 2, 0}, {"12", 5, 0},
        {"\xD9\xA2\xD9\xA0", 0, 0},  // digits of another script
        {"", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(count_digits(c.text, c.from), c.digits) << c.text << " at " << c.from;
}

}  // namespace
}  // namespace brevora

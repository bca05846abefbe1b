/*
 * Checks the conversion between date texts and UTC time points, and the difference between two
 * such points in whole milliseconds. Strict RFC 3339 parsing and formatting are tested as
 * inverses, alongside a parser that takes a format string. The tables concentrate on limits: leap
 * seconds, times before 1970, and four-digit years too far away for a 64-bit nanosecond count.
 */
#include "core/utils/datetime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace brevora {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The date becomes a UtcTime before the nanoseconds are added, so the sum is made in that type's
// range. This matters for years such as 9999, which 64-bit nanoseconds since 1970 cannot hold.
UtcTime at(year_month_day date, nanoseconds since_midnight) {
    return UtcTime(sys_days(date)) + since_midnight;
}

constexpr year_month_day kDay = 2024y / January / 15d;

TEST(Rfc3339Parse, AcceptsTheDateTimeForms) {
    const UtcTime base = at(kDay, 10h + 30min);
    // An offset is subtracted to reach UTC: 12:30 at +02:00 is 10:30, and 05:00 at -05:30 is also
    // 10:30. Second 60 is accepted and rolls over into the next minute, here into a new year.
    const std::vector<std::pair<std::string, UtcTime>> cases = {
        {"2024-01-15T10:30:00Z", base},
        {"2024-01-15t10:30:00z", base},
        {"2024-01-15 10:30:00Z", base},
        {"2024-01-15T10:30:01.250Z", base + 1250ms},
        {"2024-01-15T10:30:00.1Z", base + 100ms},
        {"2024-01-15T10:30:00.000000001Z", base + 1ns},
        {"2024-01-15T10:30:00.123456789987Z", base + 123456789ns},  // digits past nine ignored
        {"2024-01-15T12:30:00+02:00", base},
        {"2024-01-15T05:00:00-05:30", base},
        {"2024-01-15T10:30:00+00:00", base},
        {"2024-01-15T10:30:00-00:00", base},
        {"2024-02-29T00:00:00Z", at(2024y / February / 29d, 0s)},
        {"2016-12-31T23:59:60Z", at(2017y / January / 1d, 0s)},  // leap second
        {"1969-12-31T23:59:59.5Z", UtcTime(-500ms)},
        {"1970-01-01T00:00:00Z", UtcTime(0ns)},
        // Every four-digit year, also far outside a 64-bit nanosecond count.
        {"9999-12-31T23:59:59.5Z", at(9999y / December / 31d, 23h + 59min + 59s + 500ms)},
        {"1600-01-01T00:00:00Z", at(1600y / January / 1d, 0s)},
        {"0000-01-01T00:00:00Z", at(0y / January / 1d, 0s)},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parse_rfc3339(text);
        // Stops the test on a failed parse, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(Rfc3339Parse, RejectsMalformedAndUnrepresentableTexts) {
    // The whole text must match, so stray spaces and extra characters are refused at both ends.
    // Fields need their full width and range, and the day must exist in that month: 29 February
    // passes for 2024 but not for 2023. The last literal is split so that the hex escape does not
    // take in the digits after it.
    for (const std::string text : {
             "",
             "2024-01-15T10:30:00",          // no zone
             "2024-01-15T10:30:00ZZ",
             "2024-01-15T10:30:00+02:00Z",   // offset with an appended Z
             "2024-01-15T10:30:00 Z",
             " 2024-01-15T10:30:00Z",
             "2024-01-15T10:30:00Z ",
             "2024-1-15T10:30:00Z",
             "24-01-15T10:30:00Z",
             "2024-01-15_10:30:00Z",
             "2024-01-15T10:30Z",
             "2024-01-15T1:30:00Z",
             "2024-01-15T10:30:00.Z",
             "2024-01-15T10:30:00,5Z",
             "2024-01-15T10:30:00+0200",
             "2024-01-15T10:30:00+2:00",
             "2024-01-15T10:30:00+24:00",
             "2024-01-15T10:30:00+02:60",
             "2024-13-01T00:00:00Z",
             "2024-00-01T00:00:00Z",
             "2024-01-32T00:00:00Z",
             "2023-02-29T00:00:00Z",
             "2024-01-15T24:00:00Z",
             "2024-01-15T10:60:00Z",
             "2024-01-15T10:30:61Z",
             "\xEF\xBC\x92" "024-01-15T10:30:00Z",
         }) {
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
    }
}

TEST(Rfc3339Format, WritesTheFewestExactFractionDigitsAndAnOffset) {
    const UtcTime base = at(2024y / January / 2d, 3h + 4min + 5s);
    // The fraction has zero, three, six or nine digits, whichever is the shortest that loses
    // nothing: 120 ms is written .120 and 1500 ns is written .000001500. Before 1970 the fraction
    // still counts forward, so -1 ms is 23:59:59.999 of the previous day.
    const std::vector<std::pair<UtcTime, std::string>> cases = {
        {base, "2024-01-02T03:04:05+00:00"},
        {base + 500ms, "2024-01-02T03:04:05.500+00:00"},
        {base + 1us, "2024-01-02T03:04:05.000001+00:00"},
        {base + 1ns, "2024-01-02T03:04:05.000000001+00:00"},
        {base + 120ms, "2024-01-02T03:04:05.120+00:00"},
        {base + 1500ns, "2024-01-02T03:04:05.000001500+00:00"},
        {base + 123456us, "2024-01-02T03:04:05.123456+00:00"},
        {UtcTime(0ns), "1970-01-01T00:00:00+00:00"},
        {UtcTime(-1ms), "1969-12-31T23:59:59.999+00:00"},
        {at(2262y / January / 1d, 0s), "2262-01-01T00:00:00+00:00"},
        {at(2263y / January / 1d, 0s), "2263-01-01T00:00:00+00:00"},
        {at(9999y / December / 31d, 23h + 59min + 59s + 999999999ns), "9999-12-31T23:59:59.999999999+00:00"},
        {at(1y / January / 1d, 1ms), "0001-01-01T00:00:00.001+00:00"},
    };
    for (const auto& [time, expected] : cases) {
        EXPECT_EQ(format_rfc3339(time), expected);
        // Parsing the expected text must give back the same instant, which shows that no precision
        // is lost.
        const auto back = parse_rfc3339(expected);
        ASSERT_TRUE(back.has_value()) << expected;
        EXPECT_EQ(*back, time) << expected;
    }
}

TEST(FormatStringParse, ReadsWholeTextsWithTheGivenFormat) {
    struct Case {
        std::string text;
        std::string format;
        std::optional<UtcTime> expected;
    };
    // A text without a zone is read as UTC and one without a time as midnight. With %z the offset
    // is applied, so 10:30 +0200 becomes 08:30. %S also takes a fraction. Trailing text, an
    // impossible day or a missing date gives nullopt.
    const std::vector<Case> cases = {
        {"15/Jan/2024:10:30:00 +0200", "%d/%b/%Y:%H:%M:%S %z", at(kDay, 8h + 30min)},
        {"2024-01-15 10:30:00.250", "%Y-%m-%d %H:%M:%S", at(kDay, 10h + 30min + 250ms)},
        {"2024-01-15", "%Y-%m-%d", at(kDay, 0s)},
        {"2024-01-15 10:30:00 trailing", "%Y-%m-%d %H:%M:%S", std::nullopt},
        {"15.01.2024", "%Y-%m-%d", std::nullopt},
        {"2024-02-30", "%Y-%m-%d", std::nullopt},
        {"", "%Y-%m-%d", std::nullopt},
        {"10:30:00", "%H:%M:%S", std::nullopt},  // no date
    };
    for (const auto& c : cases) {
        // Comparing the optionals covers accepted and rejected texts with one check.
        EXPECT_EQ(parse_datetime_with_format(c.text, c.format), c.expected) << c.text << " / " << c.format;
    }
}

TEST(MillisBetween, TruncatesTowardZeroWithoutOverflow) {
    const UtcTime base = at(kDay, 10h + 30min);
    struct Case {
        UtcTime to;
        std::int64_t millis;
    };
    // The negative cases tell truncation from rounding down: -999999 ns gives 0 and -1000001 ns
    // gives -1, where rounding down would give -1 and -2.
    const std::vector<Case> cases = {
        {base, 0},
        {base + 1250ms, 1250},
        {base - 1500ms, -1500},
        {base + 999999ns, 0},
        {base - 999999ns, 0},
        {base - 1000001ns, -1},
        {base + 2500us, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whole_millis_between(base, c.to), c.millis);
    }
    // Nearly 500 years apart: the nanosecond difference exceeds 64 bits.
    const UtcTime early = *parse_rfc3339("1700-01-01T00:00:00Z");
    const UtcTime late = *parse_rfc3339("2200-01-01T00:00:00Z");
    // Counts whole days through the calendar, so the expected value is found without forming the
    // large nanosecond difference. A day has 86,400,000 ms.
    const std::int64_t days = (sys_days(2200y / January / 1d) - sys_days(1700y / January / 1d)).count();
    EXPECT_EQ(whole_millis_between(early, late), days * 86'400'000);
    // Swapping the arguments only changes the sign: the result is the second time minus the first.
    EXPECT_EQ(whole_millis_between(late, early), -days * 86'400'000);
    // From the first to the last instant of four-digit years.
    const UtcTime first = *parse_rfc3339("0000-01-01T00:00:00Z");
    const UtcTime last = *parse_rfc3339("9999-12-31T23:59:59.999Z");
    // Counts up to the start of year 10000, which is one millisecond after last, hence the -1
    // below.
    const std::int64_t all_days = (sys_days(10000y / January / 1d) - sys_days(0y / January / 1d)).count();
    EXPECT_EQ(whole_millis_between(first, last), all_days * 86'400'000 - 1);
}

TEST(UtcNow, IsAfterTheYear2020) {
    // Only a lower bound is tested, because the exact time cannot be known in advance.
    EXPECT_GT(utc_now(), at(2020y / January / 1d, 0s));
}

}  // namespace
}  // namespace brevora

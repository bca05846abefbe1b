/*
 * Turns text into UTC instants and back. The RFC 3339 reader is written by hand: small helpers
 * each take one piece of the text at a shared position and move it forward, and the first mismatch
 * ends the reading with no value. The reader with a format string leaves the matching to the date
 * library. Both then add up days, time of day and offset in whole seconds, and make_time joins
 * that sum with the nanoseconds.
 */
#include "core/utils/datetime.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

#include <date/date.h>
#include <fmt/format.h>

#include "core/utils/unicode.hpp"

namespace brevora {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Reads exactly `width` ASCII digits at `pos`, advancing it.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t width) noexcept {
    // The length is checked before any byte is read, and `pos` moves only on success.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const char c = text[pos + k];
        if (!is_ascii_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += width;
    return value;
}

// Steps past one byte if it is among `accepted`; otherwise, or at the end of the text, `pos`
// stays.
bool read_char(std::string_view text, std::size_t& pos, std::string_view accepted) noexcept {
    if (pos >= text.size() || accepted.find(text[pos]) == std::string_view::npos) return false;
    ++pos;
    return true;
}

// Fraction after the point: one or more digits, the first nine significant.
std::optional<std::int64_t> read_fraction(std::string_view text, std::size_t& pos) noexcept {
    const std::size_t start = pos;
    std::int64_t nanos = 0;
    while (pos < text.size() && is_ascii_digit(text[pos])) {
        // Later digits are passed over, not rounded, so the result stays below one second.
        if (pos - start < 9) nanos = nanos * 10 + (text[pos] - '0');
        ++pos;
    }
    const std::size_t digits = pos - start;
    if (digits == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" reads as 25 with two digits, and seven more
    // factors of ten give 250000000.
    for (std::size_t k = digits; k < 9; ++k) nanos *= 10;
    return nanos;
}

// Offset east of UTC in seconds: "Z", "z" or "+hh:mm" / "-hh:mm".
std::optional<std::int64_t> read_offset(std::string_view text, std::size_t& pos) noexcept {
    if (read_char(text, pos, "Zz")) return 0;
    if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
    const bool negative = text[pos] == '-';
    ++pos;
    const auto hours = read_digits(text, pos, 2);
    if (!hours || !read_char(text, pos, ":")) return std::nullopt;
    const auto minutes = read_digits(text, pos, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    const std::int64_t offset = *hours * 3600 + *minutes * 60;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
    return negative ? -offset : offset;
}

// The instant `total_seconds` after the epoch plus `nanos`.
UtcTime make_time(std::int64_t total_seconds, std::int64_t nanos) noexcept {
    // Widened before the multiplication, since 64 bits of nanoseconds reach only about 292 years
    // either side of 1970.
    return UtcTime(UtcNanoseconds(static_cast<UtcNanosRep>(total_seconds) * 1'000'000'000 + nanos));
}

}  // namespace

UtcTime utc_now() noexcept {
    return std::chrono::time_point_cast<UtcNanoseconds>(std::chrono::system_clock::now());
}

std::int64_t whole_millis_between(UtcTime from, UtcTime to) noexcept {
    constexpr auto kMax = static_cast<UtcNanosRep>(std::numeric_limits<std::int64_t>::max());
    const UtcNanosRep millis = (to - from).count() / 1'000'000;
    // Clamped while still 128 bits wide, so the narrowing cannot wrap; -kMax - 1 is the smallest
    // 64-bit value.
    return static_cast<std::int64_t>(std::clamp(millis, -kMax - 1, kMax));
}

std::optional<UtcTime> parse_rfc3339(std::string_view text) noexcept {
    std::size_t pos = 0;
    const auto year = read_digits(text, pos, 4);
    if (!year || !read_char(text, pos, "-")) return std::nullopt;
    const auto month = read_digits(text, pos, 2);
    if (!month || !read_char(text, pos, "-")) return std::nullopt;
    const auto day = read_digits(text, pos, 2);
    if (!day || !read_char(text, pos, "Tt ")) return std::nullopt;
    const auto hour = read_digits(text, pos, 2);
    if (!hour || !read_char(text, pos, ":")) return std::nullopt;
    const auto minute = read_digits(text, pos, 2);
    if (!minute || !read_char(text, pos, ":")) return std::nullopt;
    const auto second = read_digits(text, pos, 2);
    if (!second) return std::nullopt;
    std::int64_t nanos = 0;
    if (read_char(text, pos, ".")) {
        const auto fraction = read_fraction(text, pos);
        if (!fraction) return std::nullopt;
        nanos = *fraction;
    }
    const auto offset = read_offset(text, pos);
    // The offset is mandatory, and anything left after it rejects the whole text.
    if (!offset || pos != text.size()) return std::nullopt;
    // read_digits yields no negative numbers, so upper bounds suffice. Second 60 is accepted in
    // any minute, and the sum below carries it over.
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Month lengths and leap years are checked here: 2024-02-29 passes, 2023-02-29 does not.
    if (!date.ok()) return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    // Local time east of UTC is ahead, so the offset is subtracted: 1970-01-01T02:00:00+02:00
    // gives 7200 - 7200 = 0. Before 1970 the total is negative while the nanoseconds still count
    // forward: 1969-12-31T23:59:59.5Z is -1 s plus 500000000 ns.
    const std::int64_t total = days * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
    return make_time(total, nanos);
}

std::string format_rfc3339(UtcTime time) {
    // Rounding down, not toward zero, keeps instants before 1970 right: half a second before the
    // epoch falls on 1969-12-31 at 23:59:59, with 500000000 nanoseconds left over.
    const auto day_start = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day_start);
    const std::chrono::hh_mm_ss clock(std::chrono::floor<seconds>(time - day_start));
    const auto nanos = static_cast<std::int64_t>((time - std::chrono::floor<seconds>(time)).count());

    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    // Tried from the shortest form to the longest: 120000000 gives ".120", 120500000 gives
    // ".120500", and 1 gives ".000000001".
    if (nanos % 1'000'000 == 0 && nanos != 0) {
        out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1000 == 0 && nanos != 0) {
        out += fmt::format(".{:06}", nanos / 1000);
    } else if (nanos != 0) {
        out += fmt::format(".{:09}", nanos);
    }
    out += "+00:00";
    return out;
}

std::optional<UtcTime> parse_datetime_with_format(std::string_view text, const std::string& format) {
    std::istringstream in{std::string(text)};
    // Keeps month and day names independent of the global locale, which a new stream would
    // otherwise take.
    in.imbue(std::locale::classic());
    date::fields<nanoseconds> fields{};
    std::chrono::minutes offset{0};
    date::from_stream(in, format.c_str(), fields, static_cast<std::string*>(nullptr), &offset);
    // fail() must be tested first, because peek() on a stream already at its end sets the fail bit
    // itself.
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    if (!fields.ymd.ok() || !fields.tod.in_conventional_range()) return std::nullopt;
    const std::int64_t days = date::sys_days(fields.ymd).time_since_epoch().count();
    const std::int64_t day_nanos = fields.tod.to_duration().count();
    // The time of day carries the fraction, so it is split into whole seconds here and the
    // remainder below.
    const std::int64_t total = days * 86400 + day_nanos / 1'000'000'000 -
                               std::chrono::duration_cast<seconds>(offset).count();
    return make_time(total, day_nanos % 1'000'000'000);
}

}  // namespace brevora

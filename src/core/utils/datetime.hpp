// UTC instants with nanoseconds: RFC 3339 reading and writing, reading with a format string.
// The count is 128 bits wide, so every four-digit year (0000 to 9999) is representable.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

__extension__ typedef __int128 UtcNanosRep;
using UtcNanoseconds = std::chrono::duration<UtcNanosRep, std::nano>;
using UtcTime = std::chrono::sys_time<UtcNanoseconds>;

UtcTime utc_now() noexcept;

// (to - from) in whole milliseconds, truncated toward zero (saturating at the
// 64-bit limits, which no two instants of four-digit years come near).
std::int64_t whole_millis_between(UtcTime from, UtcTime to) noexcept;

// "YYYY-MM-DD", then "T", "t" or " ", then "hh:mm:ss" (two digits each), an
// optional "." with one or more digits (those after the ninth are ignored),
// then "Z", "z" or "+hh:mm"/"-hh:mm"; nothing before or after. The date must
// exist; hours 00-23, minutes 00-59, seconds 00-60 (a leap second 60 is read
// as the first second of the next minute); offsets up to 23:59.
std::optional<UtcTime> parse_rfc3339(std::string_view text) noexcept;

// "YYYY-MM-DDThh:mm:ss", then "." and 3, 6 or 9 digits (the fewest that are
// exact) when the fraction is not zero, then "+00:00".
std::string format_rfc3339(UtcTime time);

// Reads the whole text with a strftime-style format (as understood by
// date::parse: %Y, %m, %d, %b, %H, %M, %S with fractions, %z, ...); the
// instant is UTC unless the format reads an offset. Nothing when the text
// does not match or has anything left over.
std::optional<UtcTime> parse_datetime_with_format(std::string_view text, const std::string& format);

}  // namespace brevora

#pragma once
// The textual date of Mercurial ("Mon Jan 15 10:30:00 2024 +0100"), which svn log shows too:
// its word tests and its compaction to "2024-01-15 10:30:00". Each helper reports its span
// under the calling module's path (`span_target`; empty: no span).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// 1 to 12 for exactly "Jan" … "Dec"; none for any other word ("jan", "January").
std::optional<std::uint32_t> hg_month_number(std::string_view word, std::string_view span_target = {});

// Exactly "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" or "Sun".
bool looks_like_hg_weekday(std::string_view word, std::string_view span_target = {});

// Four ASCII digits, any value ("0000" too).
bool looks_like_hg_year(std::string_view word, std::string_view span_target = {});

// Three ":"-separated parts of two ASCII digits each, any value ("99:99:99" too).
bool looks_like_hg_time_token(std::string_view word, std::string_view span_target = {});

// "{year}-{month:02}-{day:02} {time}" of a value of at least five words: an optional weekday,
// then a month abbreviation, a day (optional "+" and ASCII digits within 32 bits, no range
// check: "007" gives "07", "123" stays), a time and a year passing the tests above; words
// after the year are dropped. None when any of them does not pass.
std::optional<std::string> compact_hg_date_value(std::string_view value, std::string_view span_target = {});

}  // namespace brevora

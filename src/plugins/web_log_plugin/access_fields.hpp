#pragma once
// Field helpers of the access-record reader: CSV and W3C header lines, look-up of a value by
// a list of column aliases, JSON members, and the shortening of times, escapes and durations.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugins/web_log_plugin/access_record.hpp"

namespace brevora {

class JsonValue;

// The ordered names tried for one field; the first that gives a value wins.
using Aliases = std::initializer_list<std::string_view>;

// The lower-cased columns of a CSV export's header line: none for a line that begins (after
// white space) with "{" or "[", has fewer than two cells, or has no column containing
// "message" and none containing "status" beside one containing "method" or "request".
std::optional<CsvHeader> csv_header(std::string_view line);

// The lower-cased names of a "#Fields:" line (after leading white space, case-sensitive),
// when they include "cs-method" and "sc-status"; none otherwise.
std::optional<W3cFields> w3c_header(std::string_view line);

// The cell of the first alias equal to a column, else of the first alias contained in a
// column; none when no alias matches or the row has no cell at that column.
std::optional<std::string_view> csv_value(const CsvHeader& header, std::span<const std::string> cells,
                                          Aliases aliases);

// The value of the first alias equal to a field name; none when no alias is a field or the
// values stop before it.
std::optional<std::string_view> w3c_value(const W3cFields& fields, std::span<const std::string_view> values,
                                          Aliases aliases);

// The string reached through the members of `path`; none for a missing member, a value on
// the way that is not an object, or an end value that is not a string.
std::optional<std::string_view> json_string(const JsonValue& value, Aliases path);

// The member as text: an integer within the signed 64-bit range in decimal, a string as it
// is; none for any other value or a missing member.
std::optional<std::string> json_status(const JsonValue& value, std::string_view key);

// A time without quotes, zone and fraction: an ISO time "dateThms[.frac|Z|+zone]" (a "T"
// right after a digit) becomes "date hms"; any other text loses every " +0000", " +0800" and
// " UTC".
std::string compact_time(std::string_view text);

// compact_time's result as a piece of `text` when it is one: nothing to shorten, or a single
// zone at the very end (the usual "10/Oct/2025:13:55:36 +0000"); none when it must be built.
std::optional<std::string_view> compact_time_in_place(std::string_view text);

// A W3C value with "%20", "%2F", "%3A", "%3F", "%3D" decoded and "+" read as a space.
std::string compact_w3c_text(std::string_view text);

// A duration in seconds (an optional trailing "s", quotes and white space around) in whole
// milliseconds, halves rounded away from zero; negative and not-a-number give 0, values
// beyond the 64-bit range its largest value. None for empty text, "-" and non-numbers.
std::optional<std::uint64_t> parse_duration_ms(std::string_view text);

// Whether a line is blank, a table border ("-" and "+" only, or beginning "|---") or the
// column header row of a table: a line between "|" borders naming "timestamp" and "message".
bool is_cloudwatch_table_noise(std::string_view line);

// The path of a URL: the trimmed text, or for "http://" and "https://" URLs everything from
// the first "/" after the host on ("/" when there is none).
std::string_view path_from_url(std::string_view text);

// The reason phrase of fifteen well-known statuses; empty for any other text.
std::string_view status_reason(std::string_view status);

}  // namespace brevora

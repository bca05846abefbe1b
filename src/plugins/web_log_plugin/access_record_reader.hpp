#pragma once
// The reader of one access-log line in every layout the web log plugin knows: the five line
// layouts, W3C and CSV rows under a header seen earlier, wrapped and CloudWatch export lines,
// and three shapes of JSON access records.

#include <optional>
#include <string_view>

#include "plugins/web_log_plugin/access_line_patterns.hpp"
#include "plugins/web_log_plugin/access_record.hpp"
#include "plugins/web_log_plugin/combined_matches.hpp"

namespace brevora {

// Reads `line` (trimmed before matching) as a load balancer, Envoy, uvicorn-style, combined
// or common line, tried in this order. `source` is kept for the last three layouts; `time`,
// when given, replaces the line's own time. None when no layout matches. The record views
// `line`; other texts are copied into it.
std::optional<AccessRecord> parse_access_message(const AccessLinePatterns& patterns, std::string_view line,
                                                 std::string_view source, std::optional<std::string_view> time,
                                                 std::string_view raw);

// Reads one input line (untrimmed, without its terminator) as a W3C row (when `w3c` is
// given), a CSV row (when `csv` is given), a wrapped or CloudWatch line, a JSON record or a
// plain access line, in this order. None for blank, "#" and table-noise lines and for lines
// no reading fits. Header lines are the caller's: it keeps the last header of each kind.
// The record views `line`, which must outlive it. A plain line the combined layout reads has its
// match kept in `found`, when given.
std::optional<AccessRecord> parse_access_record(const AccessLinePatterns& patterns, std::string_view line,
                                                const std::optional<CsvHeader>& csv,
                                                const std::optional<W3cFields>& w3c,
                                                CombinedMatches* found = nullptr);

// Whether parse_access_record reads a record from the line; the plain line's layouts are only
// matched, and no record is made of it.
bool reads_access_record(const AccessLinePatterns& patterns, std::string_view line,
                         const std::optional<CsvHeader>& csv, const std::optional<W3cFields>& w3c);

// Whether `line` (a line end at its end is ignored) is a request that the aggregation counts
// without any header: a line of the five layouts, a wrapped or CloudWatch line, a JSON record.
bool is_access_record_line(std::string_view line);

}  // namespace brevora

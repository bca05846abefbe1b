#pragma once
// The first stage of the access-log aggregation: a text split into its access records (each
// with its normalised route) and the lines kept as they stand, and the check that refuses it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_line_patterns.hpp"
#include "plugins/web_log_plugin/access_record.hpp"
#include "plugins/web_log_plugin/combined_matches.hpp"

namespace brevora {

// The records of an access log in input order. Everything built from it refers to a record by
// its index. Views into the text it was read from, which must outlive it.
struct AccessLog {
    std::vector<AccessRecord> records;
    std::vector<std::string_view> routes;       // normalize_route of each record's path
    std::vector<std::string_view> passthrough;  // lines neither records nor dropped, untrimmed
    TextStore route_texts;                      // one copy of each distinct route

    std::size_t size() const noexcept { return records.size(); }
};

// Reads the text line by line: "#Fields:" and CSV header lines set the header state, other "#"
// lines, table borders and blank lines are dropped, lines the record reader accepts become
// records, and every other line is passed through.
AccessLog parse_access_records_and_passthrough(const AccessLinePatterns& patterns, std::string_view text,
                                               CombinedMatches* found = nullptr);

// Whether the log is not aggregated: fewer than two records, or a record whose status begins
// with "1", or with "3" without being "304".
bool refuses_aggregation(const AccessLog& log);

}  // namespace brevora

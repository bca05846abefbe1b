#pragma once
// The statistics of an access log that its summary lines, top lists and error lines are written
// from, gathered in one pass over the records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"

namespace brevora {

// Record references are indices into the log's records.
struct AccessSummaryStats {
    std::vector<std::size_t> slow;  // records of 1000 ms or more, in input order
    CountMap status_buckets;        // status_bucket of the status
    CountMap methods;
    CountMap urls;                  // "method route"
    CountMap ips;
    CountMap uas;
    CountMap referers;              // only referers that are neither empty nor "-"
    CountMap sources;
    CountMap statuses;
    TextSet routes;
    // "status method route" of every record whose status begins with "4" or "5", to its records.
    std::map<std::string, std::vector<std::size_t>, std::less<>> anomalies;
    std::uint64_t bytes_total = 0;  // sum of the byte counts that read as numbers, saturating
    TextStore url_texts;            // the keys of `urls`
};

AccessSummaryStats collect_access_summary_stats(const AccessLog& log);

}  // namespace brevora

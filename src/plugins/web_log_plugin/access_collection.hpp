#pragma once
// The traffic patterns of an access log: groups of ordinary requests ("routines"), clients that
// scan for files with 403 and 404 answers, repeated server errors, and the counts the address
// and agent tokens are chosen from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"

namespace brevora {

// Requests of one kind, status, method and route whose status begins with neither "4" nor "5".
struct RoutineGroup {
    std::string_view status;
    std::string_view method;
    std::string_view route;
    std::string_view kind;  // routine_kind
    std::uint64_t count = 0;
    DistinctTexts ips;
    DistinctTexts uas;
    std::uint64_t duration_sum_ms = 0;  // saturating
    std::uint64_t duration_count = 0;   // members that have a duration
};

// A suspected scanner: its 403 and 404 requests in input order and their distinct routes.
struct ScanGroup {
    std::vector<std::size_t> records;
    TextSet targets;
};

// Record references are indices into the log's records.
struct AccessV3Collection {
    std::vector<RoutineGroup> routines;  // count descending, then kind, then route ascending
    std::vector<ScanGroup> scans;
    std::vector<std::vector<std::size_t>> server_error_groups;  // 3 or more records each
    CountMap ip_counts;
    CountMap ua_counts;
    CountMap status_buckets;
    std::uint64_t health_count = 0;
    std::uint64_t static_count = 0;
    std::uint64_t bot_count = 0;
    TextSet attacker_ips;
};

// The answers a scanning client collects: "403" and "404".
bool is_scan_status(std::string_view status);

// The scan group of one client's 403 and 404 requests (input order): kept when they are 5 or
// more and ask for 4 or more distinct routes or hit a sensitive route at least twice.
std::optional<ScanGroup> keep_scan_candidate(const AccessLog& log, std::span<const std::size_t> candidate);

// One pass over the records builds the groups and counts; a second picks the probes (403 and
// 404 answers on sensitive routes). Probes from 2 or more addresses, 6 or more in all, make
// one distributed scan in place of the per-client groups, with every probing address an
// attacker; otherwise the attackers are the addresses of the per-client groups.
AccessV3Collection collect_access_v3_collection(const AccessLog& log);

}  // namespace brevora

#pragma once
// The closing lines of an aggregated access log, marked "!" for attention: one "!$W|ANOMALY|"
// line per group of 4xx and 5xx answers sharing status, method and route, and one "!$W|SLOW|"
// line per slowest request. Addresses and agents stand as written, never as tokens.

#include <string>

#include "plugins/web_log_plugin/access_collection.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"
#include "plugins/web_log_plugin/access_summary_stats.hpp"

namespace brevora {

// The eight largest error groups (ties by key), each
//   !$W|ANOMALY|404 GET /.env|hits=6|ips=203.0.113.9:6|r=Not Found|sample="first record"
// with the first record's line, white space folded, cut to 36 bytes and '"' written as "'".
// With `v3` and attackers known, a group of "403" or "404" answers made only of attacker
// requests is left out (the scan lines stand for it) and the next group takes its place.
void emit_access_anomaly_lines(std::string& out, const AccessLog& log, const AccessSummaryStats& stats,
                               const AccessV3Collection& collection, bool v3);

// The five slowest requests, longest first (equal durations in input order), each
//   !$W|SLOW|GET /report|status=200|ms=2400|ip=10.0.0.7|ua=curl/8.5.0   (agent cut to 60 bytes)
void emit_access_slow_lines(std::string& out, const AccessLog& log, const AccessSummaryStats& stats);

}  // namespace brevora

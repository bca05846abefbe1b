#pragma once
// The summary lines of an aggregated access log: one "$W|SUMMARY|" line for traffic to a single
// route without errors or slow requests, else the summary, the ranked URLs, and the ranked
// addresses, agents and referers (addresses and agents as tokens when the v3 block is written).

#include <string>

#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"
#include "plugins/web_log_plugin/access_summary_stats.hpp"

namespace brevora {

// Appends "$W|SUMMARY|records=..|2xx=..|3xx=..|4xx=0|5xx=0|TOP_URL=..|TOP_IP=..|TOP_UA=.." and
// answers true when the log has no 4xx or 5xx answer, no slow request and one route; appends
// nothing and answers false otherwise.
bool try_emit_compact_health_summary(std::string& out, const AccessLog& log, const AccessSummaryStats& stats);

// Appends the "$W|SUMMARY|" line (counts, time window, byte total, top statuses, methods and
// sources), the "$W|TOP_URL|" line and the "$W|TOP_IP|..|$W|TOP_UA|..[|$W|TOP_REF|..]" line;
// with `v3` the addresses and agents that have tokens are written as their tokens.
void emit_access_summary_block(std::string& out, const AccessLog& log, const AccessSummaryStats& stats, bool v3,
                               const TokenMap& ip_tokens, const TokenMap& ua_tokens);

}  // namespace brevora

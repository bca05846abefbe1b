#pragma once
// The v3 block of an aggregated access log: the address and agent token dictionaries
// ("$W|DICT_IP|", "$W|DICT_UA|"), the error rate ("$W|DIAG|"), the busiest request groups
// ("$W|ROUTINE|"), suspected scanners ("!$W|SCAN|") and bursts of server errors ("!$W|BURST|").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/web_log_plugin/access_collection.hpp"
#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"

namespace brevora {

// Whether the block is written: for more than 23 records, or when forced (by a scan group).
bool should_emit_access_v3(std::uint64_t record_count, bool forced);

// "$W|" kind "|" and the entries joined by ",", with a line feed; none without entries.
std::optional<std::string> render_access_dict_line(std::string_view kind, std::vector<std::string> entries);

// Appends the block when should_emit_access_v3 holds for the record count and a non-empty scan
// list, each line ending in "\n":
//   $W|DICT_IP|$IP1=10.0.0.7(Internal),$IP_ATK=203.0.113.9(Documentation/Scanner)
//   $W|DICT_UA|$UA_KUBE=kube-probe/1.29(Health/Kubernetes)       (agents cut to 42 bytes)
//   $W|DIAG|err_rate=7.5%|4xx=6|5xx=3                            (more than 23 records only)
//   $W|ROUTINE|kind=health|200 OK|GET /healthz|count=90|ips=$IP1|ua=$UA_KUBE|avg_ms=2   (8 at most)
//   !$W|SCAN|source=$IP_ATK|ua=$UA_CLI|window=t1..t2|hits=6|targets=6|sample=/.env,...  (5 at most)
//   !$W|BURST|503 Service Unavailable|POST /api/orders|window=t1..t2|count=3|ips=1|sample_ip=$IP1  (5 at most)
// The dictionary lines list the ten busiest addresses and agents that have tokens; the address
// of "$IP_ATK" follows them when it is not among the ten, so every token written has an entry.
void append_access_v3_ir(std::string& out, const AccessLog& log, const AccessV3Collection& collection,
                         const TokenMap& ip_tokens, const TokenMap& ua_tokens);

}  // namespace brevora

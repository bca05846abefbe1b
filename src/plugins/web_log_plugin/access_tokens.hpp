#pragma once
// The short tokens of the busiest client addresses ("$IP_ATK" for the scanner, "$IP1", "$IP2",
// ...) and user agents ("$UA_BROWSER", "$UA_CLI", ...) that the aggregated form writes in
// place of the values and names once in its dictionary lines.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "plugins/web_log_plugin/access_collection.hpp"
#include "plugins/web_log_plugin/access_counts.hpp"

namespace brevora {

// "$IP_ATK" for the smallest attacker address (byte order), then "$IP1", "$IP2", ... for the
// ten busiest addresses (sorted_counts) that have no token yet.
TokenMap build_ip_tokens(const AccessV3Collection& collection);

// For the ten busiest user agents, in rank order, unique_token of their base and rank.
TokenMap build_ua_tokens(const AccessV3Collection& collection);

// The family token of an agent, ASCII case ignored, first that holds: "$UA_KUBE", "$UA_ELB",
// "$UA_BOT_GOOGLE", "$UA_BOT_BING", "$UA_REQ" (python-requests), "$UA_CLI" (curl, wget),
// "$UA_BROWSER" ("mozilla/"), else "$UA".
std::string_view ua_token_base(std::string_view user_agent);

// The base when no earlier agent took it, else the base followed by the 1-based rank; the token
// given is added to `used`.
std::string unique_token(std::string_view base, std::size_t rank, std::set<std::string, std::less<>>& used);

}  // namespace brevora

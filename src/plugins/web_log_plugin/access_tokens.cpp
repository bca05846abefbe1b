/*
 * Builds the maps from addresses and agents to the short tokens written in their place. Both walk
 * the ranked counts, so a token depends on how busy its value is within this collection and not on
 * the value alone. Address tokens are numbered in sequence, while agent tokens start from a family
 * base and take a rank only when that base is already used.
 */
#include "plugins/web_log_plugin/access_tokens.hpp"

#include <array>
#include <optional>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/once.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

// Row order is precedence: an agent holding both "googlebot" and "mozilla/" gets the Googlebot
// row, because the broad "mozilla/" row comes last.
constinit const Lazy<KeywordTable> kAgentTokenWords{[] {
    return KeywordTable({{"kube-probe"},
                         {"elb-healthchecker"},
                         {"googlebot"},
                         {"bingbot"},
                         {"python-requests"},
                         {"curl/", "wget/"},
                         {"mozilla/"}},
                        KeywordCase::AsciiInsensitive);
}};
// Indexed by the row numbers of the table above, so a row added or moved there needs the same
// change here.
constexpr std::array<std::string_view, 7> kAgentTokenBases = {"$UA_KUBE",    "$UA_ELB", "$UA_BOT_GOOGLE",
                                                               "$UA_BOT_BING", "$UA_REQ", "$UA_CLI",
                                                               "$UA_BROWSER"};

}  // namespace

TokenMap build_ip_tokens(const AccessV3Collection& collection) {
    DiagSpan span{kTarget, "build_ip_tokens", DiagLevel::Trace};
    TokenMap tokens;
    // Only the first attacker address gets this token; others are numbered below like ordinary
    // addresses if they are ranked.
    if (!collection.attacker_ips.empty()) tokens.emplace(*collection.attacker_ips.begin(), "$IP_ATK");
    std::size_t number = 1;
    for (const RankedEntry& entry : sorted_counts(collection.ip_counts)) {
        // The number rises only when a token is given, so skipping the scanner leaves no gap: if
        // it is the busiest, the next address is still $IP1.
        if (tokens.contains(entry.key)) continue;
        tokens.emplace(entry.key, "$IP" + std::to_string(number++));
    }
    return tokens;
}

TokenMap build_ua_tokens(const AccessV3Collection& collection) {
    DiagSpan span{kTarget, "build_ua_tokens", DiagLevel::Trace};
    TokenMap tokens;
    std::set<std::string, std::less<>> used;
    std::size_t rank = 0;
    for (const RankedEntry& entry : sorted_counts(collection.ua_counts)) {
        // The rank rises for every agent, even one that keeps its bare base: browser, curl,
        // browser become $UA_BROWSER, $UA_CLI, $UA_BROWSER3.
        tokens.emplace(entry.key, unique_token(ua_token_base(entry.key), ++rank, used));
    }
    return tokens;
}

std::string_view ua_token_base(std::string_view user_agent) {
    DiagSpan span{kTarget, "ua_token_base", DiagLevel::Trace};
    const std::optional<std::size_t> row = kAgentTokenWords->first_row(user_agent);
    return row ? kAgentTokenBases[*row] : "$UA";
}

std::string unique_token(std::string_view base, std::size_t rank, std::set<std::string, std::less<>>& used) {
    DiagSpan span{kTarget, "unique_token", DiagLevel::Trace};
    std::string token(base);
    if (used.contains(base)) token += std::to_string(rank);
    used.insert(token);
    return token;
}

}  // namespace brevora

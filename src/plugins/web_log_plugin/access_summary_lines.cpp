/*
 * Turns counted access statistics into "$W|" text appended to the caller's string. Both writers
 * only read the log and the statistics gathered from it beforehand, so the two must belong
 * together. The compact writer decides for itself whether its single line can stand for the log
 * and answers with a bool; the block writer has no such test and appends its lines for whatever it
 * is given, an empty log included.
 */
#include "plugins/web_log_plugin/access_summary_lines.hpp"

#include <fmt/format.h>

#include <iterator>

#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

}  // namespace

bool try_emit_compact_health_summary(std::string& out, const AccessLog& log, const AccessSummaryStats& stats) {
    DiagSpan span{kTarget, "try_emit_compact_health_summary", DiagLevel::Trace};
    // Every test comes before the first append, so a false answer leaves `out` untouched. No
    // anomalies means no status beginning with 4 or 5, which is what lets the line below print
    // 4xx=0 and 5xx=0 as fixed text. An empty log has no route and is refused too.
    if (!stats.anomalies.empty() || !stats.slow.empty() || stats.routes.size() != 1) return false;
    fmt::format_to(std::back_inserter(out),
                   "$W|SUMMARY|records={}|2xx={}|3xx={}|4xx=0|5xx=0|TOP_URL={}|TOP_IP={}|TOP_UA={}\n", log.size(),
                   count_of(stats.status_buckets, "2xx"), count_of(stats.status_buckets, "3xx"),
                   top_entries(stats.urls, 3), top_entries(stats.ips, 5), top_entries(stats.uas, 3));
    return true;
}

void emit_access_summary_block(std::string& out, const AccessLog& log, const AccessSummaryStats& stats, bool v3,
                               const TokenMap& ip_tokens, const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "emit_access_summary_block", DiagLevel::Trace};
    // The window is taken from the first and last record in input order, not from the smallest and
    // largest time.
    const std::string_view first_time = log.records.empty() ? "-" : log.records.front().time;
    const std::string_view last_time = log.records.empty() ? "-" : log.records.back().time;
    const auto bucket = [&](std::string_view name) { return count_of(stats.status_buckets, name); };
    auto to = std::back_inserter(out);
    // The urls figure counts distinct routes, while TOP_URL ranks "method route" keys: GET /a and
    // POST /a give urls=1 but two ranked entries.
    fmt::format_to(to,
                   "$W|SUMMARY|records={}|window={}..{}|2xx={}|3xx={}|4xx={}|5xx={}|other={}|ips={}|urls={}|ua={}|"
                   "bytes={}|st={}|m={}|src={}\n",
                   log.size(), first_time, last_time, bucket("2xx"), bucket("3xx"), bucket("4xx"), bucket("5xx"),
                   bucket("other"), stats.ips.size(), stats.routes.size(), stats.uas.size(), stats.bytes_total,
                   top_entries(stats.statuses, 8), top_entries(stats.methods, 6), top_entries(stats.sources, 4));
    fmt::format_to(to, "$W|TOP_URL|{}\n", top_entries(stats.urls, 8));
    // No line feed yet, because the referers, when there are any, continue this line.
    fmt::format_to(to, "$W|TOP_IP|{}|$W|TOP_UA|{}",
                   v3 ? top_entries_tok(stats.ips, 8, ip_tokens) : top_entries(stats.ips, 8),
                   v3 ? top_entries_tok(stats.uas, 6, ua_tokens) : top_entries(stats.uas, 6));
    if (!stats.referers.empty()) fmt::format_to(to, "|$W|TOP_REF|{}", top_entries(stats.referers, 6));
    out += '\n';
}

}  // namespace brevora

/*
 * Gathers all counts in one walk over the log, pairing each record with the route at the same
 * index. Anomalies and slow requests are kept as record indices, so they stay meaningful only
 * alongside the log they came from. One key buffer serves both composite keys of a record, which
 * makes the order of the steps matter.
 */
#include "plugins/web_log_plugin/access_summary_stats.hpp"

#include <optional>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::uint64_t kSlowMs = 1000;

// The key (reused buffer) of the parts joined by single spaces.
void join_key(std::string& key, std::string_view a, std::string_view b) {
    // The assign overwrites the buffer, so neither part may be a view of it.
    key.assign(a).append(1, ' ').append(b);
}

}  // namespace

AccessSummaryStats collect_access_summary_stats(const AccessLog& log) {
    DiagSpan span{kTarget, "collect_access_summary_stats", DiagLevel::Trace};
    AccessSummaryStats stats;
    std::string key;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const AccessRecord& record = log.records[i];
        const std::string_view route = log.routes[i];
        inc(stats.status_buckets, status_bucket(record.status));
        inc(stats.statuses, record.status);
        inc(stats.methods, record.method);
        join_key(key, record.method, route);
        // The buffer is rewritten below and for the next record, so the count is made under the
        // text kept in the store.
        inc(stats.urls, stats.url_texts.keep(key));
        inc(stats.ips, record.ip);
        inc(stats.uas, record.ua);
        if (!record.referer.empty() && record.referer != "-") inc(stats.referers, record.referer);
        inc(stats.sources, record.source);
        stats.routes.insert(route);
        // A byte field that is no number, such as "-", adds nothing to the total.
        if (const std::optional<std::uint64_t> bytes = parse_u64(record.bytes)) {
            stats.bytes_total = saturating_add(stats.bytes_total, *bytes);
        }
        if (record.status.starts_with('4') || record.status.starts_with('5')) {
            // Builds for example "404 GET /a"; the url key held here before is no longer needed.
            join_key(key, record.status, record.method);
            key.append(1, ' ').append(route);
            // Looking up first creates a group only for a new key. Indices are pushed in loop
            // order, so each group is ascending.
            auto group = stats.anomalies.find(key);
            if (group == stats.anomalies.end()) group = stats.anomalies.emplace(key, std::vector<std::size_t>{}).first;
            group->second.push_back(i);
        }
        // 1000 ms counts as slow, 999 does not, and a record without a duration is left out. A
        // failed request can be listed here as well.
        if (record.duration_ms && *record.duration_ms >= kSlowMs) stats.slow.push_back(i);
    }
    return stats;
}

}  // namespace brevora

/*
 * Ranks the error groups and slow requests gathered in the summary statistics and appends one
 * formatted text line for each that makes the cut. The statistics hold indices rather than
 * records, so they must come from the same log that is passed in, where records and routes are
 * read at the same index. Each entry point orders pointers or a copied index list, leaves log and
 * statistics untouched, and writes straight to the end of the caller's string.
 */
#include "plugins/web_log_plugin/access_attention_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
constexpr std::size_t kAnomalyLines = 8;
constexpr std::size_t kSlowLines = 5;

using AnomalyGroup = std::pair<const std::string, std::vector<std::size_t>>;

// The groups by size, largest first; the map's key order breaks ties.
std::vector<const AnomalyGroup*> ranked_anomalies(const AccessSummaryStats& stats) {
    std::vector<const AnomalyGroup*> groups;
    groups.reserve(stats.anomalies.size());
    // These pointers refer to the map's own entries, so the statistics must stay unchanged while
    // they are in use. AnomalyGroup has to match the map's element type, const key included;
    // otherwise the loop would bind to temporaries and leave the pointers dangling.
    for (const AnomalyGroup& group : stats.anomalies) groups.push_back(&group);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const AnomalyGroup* a, const AnomalyGroup* b) { return a->second.size() > b->second.size(); });
    return groups;
}

// A group that the scan lines stand for: scan answers, every one to an attacker. An attacker's
// server error is no scan answer and keeps its line.
bool scanned_by_attackers(const AccessLog& log, const std::vector<std::size_t>& records, const TextSet& attackers) {
    // The first record's status speaks for the whole group, because a group shares one status. The
    // group must not be empty.
    return is_scan_status(log.records[records.front()].status) &&
           std::all_of(records.begin(), records.end(),
                       [&](std::size_t i) { return attackers.contains(log.records[i].ip); });
}

std::string anomaly_sample(std::string_view raw) {
    // White space is folded before the cut, so runs of blanks do not use up the 36 bytes. The
    // quote swap keeps the length and stops a quote in the record from ending the quoted sample
    // early.
    std::string sample = trim_to(compact_spaces(raw), 36);
    std::replace(sample.begin(), sample.end(), '"', '\'');
    return sample;
}

std::vector<std::size_t> sort_slow_access_records(const AccessLog& log, const AccessSummaryStats& stats) {
    DiagSpan span{kTarget, "sort_slow_access_records", DiagLevel::Trace};
    std::vector<std::size_t> slow = stats.slow;
    std::stable_sort(slow.begin(), slow.end(), [&](std::size_t a, std::size_t b) {
        // A request without a duration counts as 0 and so sorts behind every positive one.
        return log.records[a].duration_ms.value_or(0) > log.records[b].duration_ms.value_or(0);
    });
    return slow;
}

std::string render_slow_identity(const AccessLog& log, std::size_t i) {
    DiagSpan span{kTarget, "render_slow_identity", DiagLevel::Trace};
    return fmt::format("{} {}", log.records[i].method, log.routes[i]);
}

void render_access_slow_line(std::string& out, const AccessLog& log, std::size_t i) {
    DiagSpan span{kTarget, "render_access_slow_line", DiagLevel::Trace};
    const AccessRecord& record = log.records[i];
    fmt::format_to(std::back_inserter(out), "!$W|SLOW|{}|status={}|ms={}|ip={}|ua={}\n", render_slow_identity(log, i),
                   record.status, record.duration_ms.value_or(0), record.ip, trim_to(record.ua, 60));
}

}  // namespace

void emit_access_anomaly_lines(std::string& out, const AccessLog& log, const AccessSummaryStats& stats,
                               const AccessV3Collection& collection, bool v3) {
    DiagSpan span{kTarget, "emit_access_anomaly_lines", DiagLevel::Trace};
    const bool suppress = v3 && !collection.attacker_ips.empty();
    const std::vector<const AnomalyGroup*> groups = ranked_anomalies(stats);
    std::size_t written = 0;
    for (const AnomalyGroup* group : groups) {
        if (written == kAnomalyLines) break;
        const auto& [key, records] = *group;
        // The skip comes before the counter, so a group left out uses up no slot: with nine groups
        // and the largest suppressed, the other eight are all written.
        if (suppress && scanned_by_attackers(log, records, collection.attacker_ips)) continue;
        ++written;
        CountMap ips;
        for (const std::size_t i : records) inc(ips, log.records[i].ip);
        const AccessRecord& first = log.records[records.front()];
        fmt::format_to(std::back_inserter(out), "!$W|ANOMALY|{}|hits={}|ips={}|r={}|sample=\"{}\"\n", key,
                       records.size(), top_entries(ips, 5), first.reason, anomaly_sample(first.raw));
    }
}

void emit_access_slow_lines(std::string& out, const AccessLog& log, const AccessSummaryStats& stats) {
    DiagSpan span{kTarget, "emit_access_slow_lines", DiagLevel::Trace};
    const std::vector<std::size_t> slow = sort_slow_access_records(log, stats);
    for (std::size_t n = 0; n < std::min(kSlowLines, slow.size()); ++n) render_access_slow_line(out, log, slow[n]);
}

}  // namespace brevora

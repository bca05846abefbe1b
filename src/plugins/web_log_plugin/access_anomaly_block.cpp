/*
 * Writes the token-based block of an access summary: dictionaries, a diagnostic line, routines,
 * scans and bursts. append_access_v3_ir drives it and puts the dictionaries first, so that a token
 * is defined before the lines of this block that use it. Fixed limits keep the routine, scan and
 * burst lists short. Scans and bursts hold indexes into log.records, so the collection has to come
 * from the same log that is passed beside it.
 */
#include "plugins/web_log_plugin/access_anomaly_block.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";
// The same bound as in should_emit_access_v3 (more than 23), but tested alone: a shorter log that
// is shown because of a scan gets no DIAG line.
constexpr std::uint64_t kDiagMinRecords = 24;
constexpr std::size_t kRoutineLines = 8;
constexpr std::size_t kScanLines = 5;
constexpr std::size_t kBurstLines = 5;
constexpr std::size_t kScanSampleTargets = 8;
constexpr std::string_view kAttackerToken = "$IP_ATK";

void append_line(std::string& out, const std::optional<std::string>& line) {
    if (line) out += *line;
}

std::string dict_entry(std::string_view token, std::string_view value, std::string_view cls) {
    return fmt::format("{}={}({})", token, value, cls);
}

// Lists the addresses in the order of sorted_counts and leaves out those without a token.
std::optional<std::string> render_access_ip_dict_line(const AccessV3Collection& collection,
                                                      const TokenMap& ip_tokens) {
    DiagSpan span{kTarget, "render_access_ip_dict_line", DiagLevel::Trace};
    std::vector<std::string> entries;
    bool attacker_listed = false;
    for (const RankedEntry& entry : sorted_counts(collection.ip_counts)) {
        const auto token = ip_tokens.find(entry.key);
        if (token == ip_tokens.end()) continue;
        attacker_listed = attacker_listed || token->second == kAttackerToken;
        entries.push_back(dict_entry(token->second, entry.key, ip_class(entry.key)));
    }
    // The attacker's token may belong to an address that ip_counts lacks; it is then added last,
    // so that lines naming the token can be resolved. At most one entry is added this way.
    if (!attacker_listed) {
        const auto attacker = std::find_if(ip_tokens.begin(), ip_tokens.end(),
                                           [](const auto& pair) { return pair.second == kAttackerToken; });
        if (attacker != ip_tokens.end()) {
            entries.push_back(dict_entry(attacker->second, attacker->first, ip_class(attacker->first)));
        }
    }
    return render_access_dict_line("DICT_IP", std::move(entries));
}

std::optional<std::string> render_access_ua_dict_line(const AccessV3Collection& collection,
                                                      const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "render_access_ua_dict_line", DiagLevel::Trace};
    std::vector<std::string> entries;
    for (const RankedEntry& entry : sorted_counts(collection.ua_counts)) {
        const auto token = ua_tokens.find(entry.key);
        if (token == ua_tokens.end()) continue;
        // Only the shown text is cut; the class comes from the full agent, whose deciding word
        // could lie past the cut.
        entries.push_back(dict_entry(token->second, trim_to(entry.key, 42), ua_class(entry.key)));
    }
    return render_access_dict_line("DICT_UA", std::move(entries));
}

bool has_noise_source(const AccessLog& log) {
    return std::any_of(log.records.begin(), log.records.end(), [](const AccessRecord& record) {
        return record.source == "Envoy" || record.source == "IIS_W3C" || record.source == "CloudFront";
    });
}

void emit_access_diag(std::string& out, const AccessLog& log, const AccessV3Collection& collection) {
    DiagSpan span{kTarget, "emit_access_diag", DiagLevel::Trace};
    if (log.size() < kDiagMinRecords) return;
    const std::uint64_t c4 = count_of(collection.status_buckets, "4xx");
    const std::uint64_t c5 = count_of(collection.status_buckets, "5xx");
    const double errors = static_cast<double>(c4) + static_cast<double>(c5);
    // With 25 records, two 4xx and one 5xx, this is 3 * 100 / 25, shown as 12.0. The size check
    // above also rules out a division by zero.
    const std::string err_rate = format_fixed(errors * 100.0 / static_cast<double>(log.size()), 1);
    auto to = std::back_inserter(out);
    fmt::format_to(to, "$W|DIAG|err_rate={}%|4xx={}|5xx={}", err_rate, c4, c5);
    // One record from a matching source is enough to add the noise counts.
    if (has_noise_source(log)) {
        fmt::format_to(to, "|noise=health:{},static:{},bot:{}", collection.health_count, collection.static_count,
                       collection.bot_count);
    }
    out += '\n';
}

// Divides by duration_count rather than by the group's count; when it is zero, "-" takes the place
// of a division by zero.
std::string render_routine_avg_ms(const RoutineGroup& group) {
    return group.duration_count == 0 ? "-" : std::to_string(group.duration_sum_ms / group.duration_count);
}

void render_access_routine_line(std::string& out, const RoutineGroup& group, const TokenMap& ip_tokens,
                                const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "render_access_routine_line", DiagLevel::Trace};
    fmt::format_to(std::back_inserter(out), "$W|ROUTINE|kind={}|{} {}|{} {}|count={}|ips={}|ua={}|avg_ms={}\n",
                   group.kind, group.status, status_reason(group.status), group.method, group.route, group.count,
                   token_set_ref(group.ips, ip_tokens), token_set_ref(group.uas, ua_tokens),
                   render_routine_avg_ms(group));
}

void emit_access_routines(std::string& out, const AccessV3Collection& collection, const TokenMap& ip_tokens,
                          const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "emit_access_routines", DiagLevel::Trace};
    std::size_t printed = 0;
    for (const RoutineGroup& group : collection.routines) {
        if (printed == kRoutineLines) break;
        // A single hit of kRoutineKind is skipped, while other kinds show even with one. Since
        // printed grows only after a line is written, skipped groups do not use up the limit of
        // eight.
        if (group.count <= 1 && group.kind == kRoutineKind) continue;
        render_access_routine_line(out, group, ip_tokens, ua_tokens);
        ++printed;
    }
}

std::string render_scan_target_sample(const TextSet& targets) {
    std::string sample;
    std::size_t taken = 0;
    for (std::string_view target : targets) {
        // Eight targets are taken and the ninth ends the loop; the SCAN line still gives the full
        // number in its targets field.
        if (taken++ == kScanSampleTargets) break;
        if (!sample.empty()) sample += ',';
        sample += target;
    }
    return sample;
}

// Needs a group with at least one record, because front() and back() supply the window. The times
// come from the first and last index as stored, not from a search for the earliest and latest.
void render_access_scan_line(std::string& out, const AccessLog& log, const ScanGroup& group,
                             const TokenMap& ip_tokens, const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "render_access_scan_line", DiagLevel::Trace};
    DistinctTexts ips;
    DistinctTexts uas;
    for (const std::size_t i : group.records) {
        ips.push_back(log.records[i].ip);
        uas.push_back(log.records[i].ua);
    }
    keep_distinct(ips);
    keep_distinct(uas);
    fmt::format_to(std::back_inserter(out),
                   "!$W|SCAN|source={}|ua={}|window={}..{}|hits={}|targets={}|sample={}\n",
                   token_set_ref(ips, ip_tokens), token_set_ref(uas, ua_tokens),
                   log.records[group.records.front()].time, log.records[group.records.back()].time,
                   group.records.size(), group.targets.size(), render_scan_target_sample(group.targets));
}

void render_access_burst_line(std::string& out, const AccessLog& log, const std::vector<std::size_t>& burst,
                              const TokenMap& ip_tokens) {
    DiagSpan span{kTarget, "render_access_burst_line", DiagLevel::Trace};
    DistinctTexts ips;
    for (const std::size_t i : burst) ips.push_back(log.records[i].ip);
    // Duplicates go first, as ips.size() is printed: three records from two addresses give count=3
    // and ips=2.
    keep_distinct(ips);
    // The first record's status, method and route stand for the whole burst, which must not be
    // empty.
    const AccessRecord& first = log.records[burst.front()];
    fmt::format_to(std::back_inserter(out),
                   "!$W|BURST|{} {}|{} {}|window={}..{}|count={}|ips={}|sample_ip={}\n", first.status,
                   status_reason(first.status), first.method, log.routes[burst.front()], first.time,
                   log.records[burst.back()].time, burst.size(), ips.size(), token_set_ref(ips, ip_tokens));
}

}  // namespace

// Without a scan, 23 records give false and 24 give true.
bool should_emit_access_v3(std::uint64_t record_count, bool forced) { return forced || record_count > 23; }

// An empty list gives none, so no heading is printed without entries. Entries "A=1(x)" and
// "B=2(y)" under DICT_UA give "$W|DICT_UA|A=1(x),B=2(y)" and a line end.
std::optional<std::string> render_access_dict_line(std::string_view kind, std::vector<std::string> entries) {
    if (entries.empty()) return std::nullopt;
    std::string line = "$W|";
    line.append(kind).append(1, '|');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) line += ',';
        line += entries[i];
    }
    line += '\n';
    return line;
}

void append_access_v3_ir(std::string& out, const AccessLog& log, const AccessV3Collection& collection,
                         const TokenMap& ip_tokens, const TokenMap& ua_tokens) {
    DiagSpan span{kTarget, "append_access_v3_ir", DiagLevel::Trace};
    if (!should_emit_access_v3(log.size(), !collection.scans.empty())) return;
    if (!ip_tokens.empty()) append_line(out, render_access_ip_dict_line(collection, ip_tokens));
    if (!ua_tokens.empty()) append_line(out, render_access_ua_dict_line(collection, ua_tokens));
    emit_access_diag(out, log, collection);
    emit_access_routines(out, collection, ip_tokens, ua_tokens);
    // Scans beyond the fifth are dropped without a note in this block, so the order of
    // collection.scans decides which are seen; the bursts below are treated alike.
    for (std::size_t i = 0; i < std::min(kScanLines, collection.scans.size()); ++i) {
        render_access_scan_line(out, log, collection.scans[i], ip_tokens, ua_tokens);
    }
    for (std::size_t i = 0; i < std::min(kBurstLines, collection.server_error_groups.size()); ++i) {
        render_access_burst_line(out, log, collection.server_error_groups[i], ip_tokens);
    }
}

}  // namespace brevora

/*
 * Sorts the records of a log into routine, scan and server-error groups and tallies addresses,
 * agents and status buckets. The main loop collects candidates in maps under joined keys;
 * afterwards the routines are ranked, small error groups dropped, and scans chosen either across
 * all clients or per client. Groups refer to records by index and routine groups hold views of the
 * log's texts, so the log must stay alive and unchanged while the result is used.
 */
#include "plugins/web_log_plugin/access_collection.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

// Groups by a key of parts joined with "|", in byte order of the key.
template <class Group>
using KeyedGroups = std::map<std::string, Group, std::less<>>;

// The group of `key`, made empty at its first use.
template <class Group>
Group& group_of(KeyedGroups<Group>& groups, const std::string& key) {
    // Looking up first avoids copying the key for a group that exists. Map nodes do not move, so
    // the returned reference survives later insertions.
    auto found = groups.find(key);
    if (found == groups.end()) found = groups.emplace(key, Group{}).first;
    return found->second;
}

// The parts joined with "|" into `key` (a reused buffer).
void join_parts(std::string& key, std::initializer_list<std::string_view> parts) {
    key.clear();
    // A flag rather than a test for an empty key, so that an empty first part still gets its
    // separator: "" and "GET" give "|GET".
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) key += '|';
        key.append(part);
        first = false;
    }
}

// Adds a text to a group's texts, made distinct once the pass is over; runs of one value are
// common in a log and stored once.
void add_text(DistinctTexts& texts, std::string_view text) {
    // Only the last text is compared, so A, A, B, A is stored as A, B, A. The list's size is no
    // count of distinct texts until keep_distinct has run.
    if (texts.empty() || texts.back() != text) texts.push_back(text);
}

void add_to_routine(RoutineGroup& group, const AccessRecord& record) {
    ++group.count;
    add_text(group.ips, record.ip);
    add_text(group.uas, record.ua);
    if (record.duration_ms) {
        // Adding at most the remaining room pins the sum at the maximum instead of wrapping: with
        // 5 left, a duration of 9 adds 5. Records without a duration touch neither the sum nor its
        // count, so an average must divide by duration_count, not count.
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - group.duration_sum_ms;
        group.duration_sum_ms += std::min(*record.duration_ms, room);
        ++group.duration_count;
    }
}

// The groups taken out of their map in key order, each made final, then sorted.
std::vector<RoutineGroup> sorted_routines(KeyedGroups<RoutineGroup>& groups) {
    std::vector<RoutineGroup> routines;
    routines.reserve(groups.size());
    while (!groups.empty()) {
        // Extracting the node lets the group be moved out and frees its map entry at once; the map
        // is empty afterwards.
        RoutineGroup& group = routines.emplace_back(std::move(groups.extract(groups.begin()).mapped()));
        keep_distinct(group.ips);
        keep_distinct(group.uas);
    }
    // Groups that tie on count, kind and route differ in status or method; the stable sort leaves
    // them in key order, so 200 comes before 304.
    std::stable_sort(routines.begin(), routines.end(), [](const RoutineGroup& a, const RoutineGroup& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.route < b.route;
    });
    return routines;
}

// The probes of the second pass: 403 and 404 answers on sensitive routes.
struct Probes {
    std::vector<std::size_t> records;
    TextSet addresses;
    TextSet routes;
};

Probes collect_probes(const AccessLog& log) {
    Probes probes;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Both tests must hold: "/.env" answered with 404 is a probe, answered with 200 it is not.
        if (!is_scan_status(log.records[i].status) || !is_sensitive_probe(log.routes[i])) continue;
        probes.records.push_back(i);
        probes.addresses.insert(log.records[i].ip);
        probes.routes.insert(log.routes[i]);
    }
    return probes;
}

}  // namespace

bool is_scan_status(std::string_view status) { return status == "404" || status == "403"; }

std::optional<ScanGroup> keep_scan_candidate(const AccessLog& log, std::span<const std::size_t> candidate) {
    DiagSpan span{kTarget, "keep_scan_candidate", DiagLevel::Trace};
    ScanGroup group;
    std::size_t sensitive = 0;
    for (const std::size_t i : candidate) {
        group.targets.insert(log.routes[i]);
        if (is_sensitive_probe(log.routes[i])) ++sensitive;
    }
    // Sensitive hits count requests, not routes: five requests for "/admin" alone are kept, while
    // six for one ordinary missing page are dropped.
    if (candidate.size() < 5 || (group.targets.size() < 4 && sensitive < 2)) return std::nullopt;
    group.records.assign(candidate.begin(), candidate.end());
    return group;
}

AccessV3Collection collect_access_v3_collection(const AccessLog& log) {
    DiagSpan span{kTarget, "collect_access_v3_collection", DiagLevel::Trace};
    AccessV3Collection collection;
    KeyedGroups<std::vector<std::size_t>> scan_candidates;
    KeyedGroups<std::vector<std::size_t>> error_candidates;
    KeyedGroups<RoutineGroup> routine_groups;
    std::string key;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const AccessRecord& record = log.records[i];
        const std::string_view route = log.routes[i];
        const std::string_view kind = routine_kind(route, record.ua);
        inc(collection.ip_counts, record.ip);
        inc(collection.ua_counts, record.ua);
        inc(collection.status_buckets, status_bucket(record.status));
        if (kind == kBotKind) ++collection.bot_count;
        if (kind == kHealthKind) ++collection.health_count;
        if (kind == kStaticKind) ++collection.static_count;
        if (is_scan_status(record.status)) {
            join_parts(key, {record.ip, record.ua});
            group_of(scan_candidates, key).push_back(i);
        }
        if (record.status.starts_with('5')) {
            join_parts(key, {record.status, record.method, route});
            group_of(error_candidates, key).push_back(i);
        }
        // Answers starting with 4 or 5 stay out of the routines; among them, those that are
        // neither 403, 404 nor 5xx appear only in the counts.
        if (!record.status.starts_with('4') && !record.status.starts_with('5')) {
            join_parts(key, {kind, record.status, record.method, route});
            RoutineGroup& group = group_of(routine_groups, key);
            // A count of 0 marks a group just created. Its identity is filled in before
            // add_to_routine raises the count, and later members share it through the key.
            if (group.count == 0) {
                group.status = record.status;
                group.method = record.method;
                group.route = route;
                group.kind = kind;
            }
            add_to_routine(group, record);
        }
    }
    collection.routines = sorted_routines(routine_groups);
    for (auto& [error_key, records] : error_candidates) {
        if (records.size() >= 3) collection.server_error_groups.push_back(std::move(records));
    }

    Probes probes = collect_probes(log);
    // Two addresses with three probes each reach the limit and form one scan. A single address
    // with ten probes does not, and is judged with the per-client candidates below.
    if (probes.addresses.size() >= 2 && probes.records.size() >= 6) {
        collection.scans.push_back(ScanGroup{std::move(probes.records), std::move(probes.routes)});
        collection.attacker_ips = std::move(probes.addresses);
        // Returning here keeps the per-client groups out, so the same requests are not reported
        // twice.
        return collection;
    }
    // The key joins address and agent, so one address using two agents gives two candidates, and
    // each must meet the limits alone.
    for (const auto& [scan_key, records] : scan_candidates) {
        if (std::optional<ScanGroup> group = keep_scan_candidate(log, records)) {
            // The address is read before the group is moved away on the next line. A kept group
            // has at least five records, so the first one exists.
            collection.attacker_ips.insert(log.records[group->records.front()].ip);
            collection.scans.push_back(std::move(*group));
        }
    }
    return collection;
}

}  // namespace brevora

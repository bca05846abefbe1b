/*
 * Condenses cloud records that are all HTTP access lines into one summary line per distinct
 * request. Collection is all or nothing, so a single record that does not parse discards those
 * already gathered. Grouping then takes over the collected vector and moves its records into
 * groups, and formatting reads one group at a time. The formatter relies on that grouping: it
 * takes the shared fields from the first record without checking the others.
 */
#include "plugins/cloud_log_plugin/cloud_access_summary.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The view points into the record, so it must be used before the record is moved or destroyed. A
// missing source and a literal "-" yield the same key.
std::string_view source_or_dash(const CloudAccessRecord& record) {
    return record.source ? std::string_view(*record.source) : std::string_view("-");
}

bool is_health_check(const CloudAccessRecord& record) {
    return record.method == "GET" && record.path == "/health" && record.status == "200" &&
           eq_ignore_ascii_case(record.reason, "ok");
}

}  // namespace

std::optional<std::vector<CloudAccessRecord>> collect_strict_access_records(std::span<const CloudRecord> records) {
    std::vector<CloudAccessRecord> access;
    access.reserve(records.size());
    for (const CloudRecord& record : records) {
        std::optional<CloudAccessRecord> entry = parse_access_record(record);
        if (!entry) return std::nullopt;
        access.push_back(std::move(*entry));
    }
    return access;
}

std::vector<std::vector<CloudAccessRecord>> group_access_records(std::vector<CloudAccessRecord> records) {
    std::map<std::string, std::vector<CloudAccessRecord>> by_key;
    for (CloudAccessRecord& record : records) {
        std::string key = fmt::format("{}|{}|{}|{}|{}|{}", record.provider, source_or_dash(record), record.method,
                                      record.path, record.status, record.reason);
        // The key is built before this move because it reads the record's fields.
        by_key[std::move(key)].push_back(std::move(record));
    }
    std::vector<std::vector<CloudAccessRecord>> groups;
    groups.reserve(by_key.size());
    for (auto& [key, group] : by_key) groups.push_back(std::move(group));
    // No group is empty, so front() is valid; groups with equal first times stay in key order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.front().time < b.front().time; });
    return groups;
}

std::optional<std::string> format_access_summary_line(std::span<const CloudAccessRecord> group) {
    if (group.empty()) return std::nullopt;
    const CloudAccessRecord& first = group.front();
    std::map<std::string_view, std::size_t> ips;
    for (const CloudAccessRecord& record : group) ++ips[record.ip];
    std::string ip_counts;
    for (const auto& [ip, count] : ips) {
        if (!ip_counts.empty()) ip_counts += ',';
        fmt::format_to(std::back_inserter(ip_counts), "{}:{}", ip, count);
    }
    // Level is not part of the grouping key, so later records may differ from the one shown.
    return fmt::format("{}|{}|provider={}|{}..{}|source={}|{} {}|{} {}|hits={}|ips={}|level={}\n",
                       is_error_status(first.status) ? "!$CL" : "$CL", is_health_check(first) ? "WEB_HEALTH" : "WEB_ACCESS",
                       first.provider, first.time, group.back().time, source_or_dash(first), first.method, first.path,
                       first.status, first.reason, group.size(), ip_counts, first.level);
}

}  // namespace brevora

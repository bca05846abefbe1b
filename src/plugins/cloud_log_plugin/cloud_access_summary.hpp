#pragma once
// The summary form of a cloud log whose records are all HTTP access lines: one line per kind of
// request (provider, source, method, path, status, reason) with its hits, client addresses and
// time range, "WEB_HEALTH" for health checks, "!$CL" for statuses from 400 on.
//
//   $CL|WEB_ACCESS|provider=gcp|2024-05-01 10:00:01..2024-05-01 10:00:09|source=-|GET /api|200 OK|hits=3|ips=10.0.0.7:2,10.0.0.8:1|level=INFO

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plugins/cloud_log_plugin/cloud_record.hpp"
#include "plugins/cloud_log_plugin/cloud_text_records.hpp"

namespace brevora {

// The access view of every record, in record order; none as soon as one record is no access line.
std::optional<std::vector<CloudAccessRecord>> collect_strict_access_records(std::span<const CloudRecord> records);

// The records grouped by provider, source, method, path, status and reason (input order inside a
// group), the groups ordered by their key, then stably by the time of their first record.
std::vector<std::vector<CloudAccessRecord>> group_access_records(std::vector<CloudAccessRecord> records);

// The summary line of a group, ending in "\n"; none for an empty group. The first record gives
// the fields and the level, the first and the last the time range.
std::optional<std::string> format_access_summary_line(std::span<const CloudAccessRecord> group);

}  // namespace brevora

#pragma once
// One line of a cloud log text read as a record: structured first (a JSON object, a CSV row
// under a remembered header, a pipe-table row), then four plain-text shapes of cloud function
// and service logs. And a record's message read as an HTTP access line.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_record.hpp"

namespace brevora {

// The record of a line, or none for a blank line, table noise, an echoed log command and a line
// no reader fits; a pipe-table row read by its shape alone needs a time-like cell. Text shapes,
// in order: "<ISO time> <LEVEL> <source> <message>" (provider
// inferred from the line), "<ISO time> <source> <message>" when the source looks like a log
// stream and the message like a log line ("aws"), "[LEVEL] <ISO time>Z <request id> <message>"
// ("aws") and "[<date> <time>,<ms>] LEVEL: <message>" ("cloud"). `json_records` says which JSON
// objects are records. When `plain_log_line` is given, it tells whether the line is a plain log
// line that names no cloud provider: one of the text shapes read it, with the provider "cloud". A
// line like it is written by every program that logs time, level and message; alone it tells of
// no cloud envelope.
std::optional<CloudRecord> parse_cloud_record(std::string_view line,
                                              std::optional<std::span<const std::string>> csv_headers,
                                              JsonRecordScope json_records = JsonRecordScope::AnyMessage,
                                              bool* plain_log_line = nullptr);
// The same for a trimmed line already known to be neither blank, table noise nor a log command.
std::optional<CloudRecord> parse_cloud_record_line(std::string_view trimmed,
                                                   std::optional<std::span<const std::string>> csv_headers,
                                                   JsonRecordScope json_records, bool* plain_log_line = nullptr);
// Whether parse_cloud_record_line may find a record in a trimmed line without CSV headers: a
// JSON object begins with "{", a pipe-table row with "|", and each text shape with what its
// pattern needs first (an ISO date and its "T", "[" and capitals and "]", or "[" and a date).
bool may_be_cloud_record_line(std::string_view trimmed);

// The access view of a record whose trimmed message reads
// `LEVEL: <address>:<port> - "<METHOD> <path> HTTP/<v>" <status> <reason>`.
struct CloudAccessRecord {
    std::string provider;
    std::string time;  // compact_cloud_time of the record's time
    std::string level;
    std::string ip;
    std::string method;
    std::string path;
    std::string status;  // three digits
    std::string reason;  // white space folded
    std::optional<std::string> source;  // compact_stream of the record's source

    bool operator==(const CloudAccessRecord&) const = default;
};

// None when the message is no such access line.
std::optional<CloudAccessRecord> parse_access_record(const CloudRecord& record);

// Whether an access status tells of a failed request: a number from 400 on.
bool is_error_status(std::string_view status);

}  // namespace brevora

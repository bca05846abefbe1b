#pragma once
// One record of a cloud log text (provider, time, message, source, level), and what reading a
// whole text gives: the echoed log commands, the records and the other lines, in input order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

struct CloudRecord {
    // "aws", "gcp", "azure", "aliyun", "tencent", "huawei", "oci", "cloudflare", or "cloud" when
    // the line names no provider.
    std::string provider;
    std::string time;     // as written; may be empty
    std::string message;  // may be a synthetic access line or carry other columns as key=value
    std::optional<std::string> source;  // log group, stream, resource, logger or request id
    std::optional<std::string> level;   // as written

    bool operator==(const CloudRecord&) const = default;
};

// The kind of a line that a collection keeps.
enum class CloudLineKind { Command, Record, Passthrough };

// The lines of a text that a collection keeps, each list in input order; `order` gives the kind
// of every kept line in input order, so the lists can be woven back together. Command and
// passthrough lines, and the line each record was read from, view the text that was read
// (without line ends).
struct CloudCollection {
    std::vector<std::string_view> command_lines;
    std::vector<CloudRecord> records;
    std::vector<std::string_view> record_lines;  // one per record
    // One per record: whether a plain log line that names no provider gave it (parse_cloud_record).
    std::vector<bool> plain_log_lines;
    std::vector<std::string_view> passthrough_lines;
    std::vector<CloudLineKind> order;
};

}  // namespace brevora

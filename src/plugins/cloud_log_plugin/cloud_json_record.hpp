#pragma once
// Cloud log entries written as one JSON object per line (AWS, Google Cloud, Azure, Alibaba,
// Tencent, Huawei, Cloudflare, OCI and plain structured logs) read as records, and the helpers
// shared with the tabular records: the first usable value along JSON paths, a key's value in an
// object literal written inside a message, and a message widened by a row's other columns.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugins/cloud_log_plugin/cloud_record.hpp"

namespace brevora {

class JsonValue;

// JSON pointers ("/jsonPayload/message"), tried in order.
using JsonPaths = std::span<const std::string_view>;

// The value at the first path that leads to a string (as it is, even empty), a number or a
// boolean (its JSON text); null, arrays and objects go on with the next path.
std::optional<std::string> first_json_string(const JsonValue& value, JsonPaths paths);

// Which JSON lines are records. A line that a cloud provider's log service writes carries one of
// that provider's own members ("logName", "insertId", "textPayload", "logStream", "@message",
// "TimeGenerated", "__time__", "logsetName", "logGroupName", "RayID", an OCI identifier as its
// source ...); an application's own JSON log carries none, and its lines are records only where
// a cloud log tool printed them.
enum class JsonRecordScope { ProviderMembers, AnyMessage };

// The record of a line that is exactly one JSON object: its message from the first of 21
// message paths, else the synthetic access line of its request fields; provider, time, source
// and level from their own paths and keys. None for anything else, a line nested beyond the
// reader's depth limit included, and, in the scope of provider members, an object without one.
std::optional<CloudRecord> parse_json_record(std::string_view line,
                                             JsonRecordScope scope = JsonRecordScope::AnyMessage);

// The value of `key` in an object literal inside a text, found by plain search ('key': first,
// then "key":): a quoted value up to its closing quote, else the text up to the first "," (or
// "}", or the end), trimmed. None when the key is absent or its quoted value never closes.
std::optional<std::string> extract_object_field(std::string_view text, std::string_view key);

// Whether a column name (ASCII case ignored) is one of the 38 envelope columns (time, level,
// message, source and the like) whose content a record carries in its own fields.
bool is_cloud_envelope_header(std::string_view header);

// The trimmed message followed by the row's other columns as "header=value" parts, joined by
// " | ". Blank cells, cells equal to the message and envelope columns are left out; a cell
// without a header stands alone when it holds "=", else it extends the previous part with " / ".
std::string merge_structured_message_fields(std::span<const std::string> headers, std::span<const std::string> cells,
                                            std::string_view message);

}  // namespace brevora

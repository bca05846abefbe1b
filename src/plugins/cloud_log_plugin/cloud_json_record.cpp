/*
 * Turns a log line that is one JSON object into a CloudRecord by trying fixed tables of paths and
 * keys in order, the first usable entry winning. In the scope of provider members,
 * parse_json_record rejects by rising cost: a literal scan of the raw line, the parse, then a look
 * for the members themselves. The message comes from a message path or, failing that, from HTTP
 * request fields; with neither there is no record. The helpers for object literals and table cells
 * work on plain text and never parse JSON. Shared state is constant tables and one lazily built
 * matcher.
 */
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/synthetic_access_line.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";

// Order decides between several candidates, and names are case-sensitive, hence both "/message"
// and "/Message". An object at a path is passed over: {"message":{"a":1},"msg":"up"} gives "up". A
// bare request URL comes last, as the weakest description of an event.
constexpr std::array<std::string_view, 21> kMessagePaths = {
    "/message",          "/@message",         "/log",
    "/msg",              "/content",          "/textPayload",
    "/jsonPayload/message", "/jsonPayload/msg", "/protoPayload/status/message",
    "/properties/message", "/LogMessage",     "/ResultDescription",
    "/Message",          "/data/message",     "/data/logContent",
    "/data/content",     "/logContent",       "/log_content",
    "/Content",          "/event",            "/request/url",
};
// An entry's own "timestamp" is taken before "receiveTimestamp" when both are present.
constexpr std::array<std::string_view, 12> kTimePaths = {
    "/timestamp", "/time",      "/@timestamp", "/datetime",  "/TimeGenerated", "/__time__",
    "/receiveTimestamp", "/eventTime", "/timeLocal", "/Timestamp", "/timeUnixNano", "/EdgeStartTimestamp",
};
// A log stream comes before "logGroupName", so an entry carrying both is labelled with the stream.
constexpr std::array<std::string_view, 18> kSourcePaths = {
    "/logStream",    "/@logStream",  "/logStreamName", "/logName",       "/resource/labels/container_name",
    "/resourceId",   "/Category",    "/__source__",    "/source",        "/resourceName",
    "/topic",        "/logsetName",  "/logGroupName",  "/containerName", "/cloud_RoleName",
    "/scriptName",   "/rayID",       "/RayID",
};
// Explicit level names precede the more general "type" and "status":
// {"severity":"ERROR","status":500} yields "ERROR", not "500".
constexpr std::array<std::string_view, 8> kLevelPaths = {
    "/level", "/severity", "/SeverityLevel", "/LogLevel", "/priority", "/type", "/status", "/levelName",
};
constexpr std::array<std::string_view, 2> kOciPaths = {"/source", "/type"};

// Where a request object is looked for, and under which keys its fields are.
struct AccessAttempt {
    std::string_view path;
    std::array<std::string_view, 5> address;
    std::array<std::string_view, 3> method;
    // The two spans view the key arrays below, which therefore need static storage; the address
    // and method keys are held by value.
    std::span<const std::string_view> url;
    std::span<const std::string_view> status;
};
constexpr std::array<std::string_view, 4> kRequestUrlKeys = {"requestUrl", "requestUri", "url", "ClientRequestURI"};
constexpr std::array<std::string_view, 5> kPayloadUrlKeys = {"requestUrl", "requestUri", "path", "url",
                                                             "ClientRequestURI"};
constexpr std::array<std::string_view, 5> kTopUrlKeys = {"ClientRequestURI", "requestUrl", "requestUri", "path",
                                                         "url"};
constexpr std::array<std::string_view, 3> kStatusKeys = {"status", "statusCode", "EdgeResponseStatus"};
constexpr std::array<std::string_view, 4> kTopStatusKeys = {"EdgeResponseStatus", "status", "statusCode",
                                                            "elb_status_code"};
// Tried from the most specific place to the least. The empty path is, as a JSON pointer, the whole
// document, so top-level fields are considered only after both nested objects gave no line.
constexpr std::array<AccessAttempt, 3> kAccessAttempts = {{
    {"/httpRequest",
     {"remoteIp", "clientIp", "ClientIP", "sourceIp", "ip"},
     {"requestMethod", "method", "ClientRequestMethod"},
     kRequestUrlKeys,
     kStatusKeys},
    {"/jsonPayload",
     {"remoteIp", "clientIp", "ClientIP", "sourceIp", "ip"},
     {"requestMethod", "method", "ClientRequestMethod"},
     kPayloadUrlKeys,
     kStatusKeys},
    {"",
     {"ClientIP", "remoteIp", "clientIp", "sourceIp", "ip"},
     {"ClientRequestMethod", "requestMethod", "method"},
     kTopUrlKeys,
     kTopStatusKeys},
}};

// Top-level keys that name a provider, in test order.
struct JsonProvider {
    std::array<std::string_view, 5> keys;  // empty keys never match
    std::string_view provider;
};
// Rows are tested top to bottom and the first with a present key wins, so an object with both
// "logStream" and "logGroupName" is "aws", not "huawei". Rows with fewer than five keys are padded
// with empty ones.
constexpr std::array<JsonProvider, 7> kJsonProviders = {{
    {{"logGroup", "logStream", "logStreamName", "@logStream", "@message"}, "aws"},
    {{"textPayload", "jsonPayload", "protoPayload", "logName"}, "gcp"},
    {{"TimeGenerated", "resourceId"}, "azure"},
    {{"__time__", "__source__"}, "aliyun"},
    {{"logsetName", "topic"}, "tencent"},
    {{"logGroupName", "log_content"}, "huawei"},
    {{"scriptName", "rayID", "RayID", "EdgeStartTimestamp", "ClientRequestURI"}, "cloudflare"},
}};

// Top-level members that only cloud providers' log services write: those of the provider table
// but "topic", which applications' own logs name too, and Google Cloud's entry ids and receive
// times. A "resource" object with a "type" (Google Cloud's monitored resource) and an OCI
// identifier as source count as well.
constexpr std::array<std::string_view, 25> kProviderMembers = {
    "logGroup",   "logStream",        "logStreamName", "@logStream",       "@message",
    "textPayload", "jsonPayload",     "protoPayload",  "logName",          "insertId",
    "receiveTimestamp", "httpRequest", "TimeGenerated", "resourceId",      "__time__",
    "__source__", "__topic__",        "logsetName",    "logGroupName",     "log_content",
    "logContent", "scriptName",       "rayID",         "RayID",            "EdgeStartTimestamp",
};

// The 38 envelope columns, lower case.
constexpr std::array<std::string_view, 38> kEnvelopeHeaders = {
    "msg",        "log",          "time",          "type",          "topic",         "rayid",       "level",
    "source",     "status",       "message",       "content",       "__time__",      "datetime",    "@message",
    "resource",   "category",     "severity",      "loglevel",      "timestamp",     "logstream",   "levelname",
    "@timestamp", "logmessage",   "logcontent",    "@logstream",    "resourceid",    "__source__",  "logsetname",
    "scriptname", "textpayload",  "log_content",   "resourcename",  "loggroupname",  "timegenerated",
    "logstreamname", "containername", "severitylevel", "cloud_rolename",
};
// These two bounds must match the shortest and longest names above ("msg" with 3, "cloud_rolename"
// with 14). A longer name added to the table would never match until the upper bound is raised.
constexpr std::size_t kShortestEnvelopeHeader = 3;
constexpr std::size_t kLongestEnvelopeHeader = 14;

// Whether the first value of "source" and "type" names an OCI resource.
bool names_oci_resource(const JsonValue& value) {
    // Only the first usable value is examined: a string, number or boolean in "source" hides
    // "type", even when the source is an empty string.
    const std::string oci = to_ascii_lower(first_json_string(value, kOciPaths).value_or(""));
    return contains(oci, "ocid1.") || contains(oci, "oraclecloud");
}

// Decides by the presence of a key, not its value. An object can pass has_provider_member and
// still match no row here, for example with only "insertId"; it then goes on to the OCI test and
// last to infer_provider on the raw line.
std::string_view infer_provider_from_json(const JsonValue& value, std::string_view line) {
    for (const JsonProvider& row : kJsonProviders) {
        for (const std::string_view key : row.keys) {
            // Without the test for an empty key, the padding would match a member named "": {"":1}
            // would be taken for "gcp".
            if (!key.empty() && value.find(key) != nullptr) return row.provider;
        }
    }
    if (names_oci_resource(value)) return "oci";
    return infer_provider(line);
}

// What a line holding a provider member holds in any ASCII case: a member's name in quotes, the
// "resource" object's name, an OCI identifier's piece, or a "\u" escape (a name spelt with
// escapes: the other escapes spell quotes, slashes and control bytes, which none of these holds).
constinit const Lazy<LiteralMatcher> kProviderMemberSigns{[] {
    std::vector<std::string> signs = {"\"resource\"", "ocid1.", "oraclecloud", "\\u"};
    for (const std::string_view key : kProviderMembers) signs.push_back("\"" + std::string(key) + "\"");
    return LiteralMatcher(signs, LiteralMatcherOptions{.ascii_case_insensitive = true});
}};

bool has_provider_member(const JsonValue& value) {
    if (std::any_of(kProviderMembers.begin(), kProviderMembers.end(),
                    [&](std::string_view key) { return value.find(key) != nullptr; })) {
        return true;
    }
    const JsonValue* resource = value.find("resource");
    // A "resource" that is a plain string, or an object without "type", does not count:
    // {"resource":"db"} is no provider entry, {"resource":{"type":"x"}} is one.
    return (resource != nullptr && resource->is_object() && resource->find("type") != nullptr) ||
           names_oci_resource(value);
}

std::optional<std::string> synthesize_http_access_message(const JsonValue& value) {
    for (const AccessAttempt& attempt : kAccessAttempts) {
        if (std::optional<std::string> line = synthesize_http_access_from_path(
                value, attempt.path, attempt.address, attempt.method, attempt.url, attempt.status)) {
            return line;
        }
    }
    return std::nullopt;
}

// The parsed object of a line that is exactly one JSON object; none for anything else.
std::optional<JsonValue> parse_json_object_line(std::string_view line) {
    // An object begins with "{" and ends with "}"; other lines cost no parse.
    const std::string_view json = trim_any(line, " \t\r\n");
    // A cheap test that keeps ordinary text away from the parser and its exceptions. It proves
    // nothing about what lies between the braces, so a malformed line still reaches the parse and
    // comes back as none through the catch.
    if (!json.starts_with('{') || !json.ends_with('}')) return std::nullopt;
    try {
        JsonValue value = JsonValue::parse(line);
        if (value.is_object()) return value;
    } catch (const JsonError&) {
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> first_json_string(const JsonValue& value, JsonPaths paths) {
    for (const std::string_view path : paths) {
        const JsonValue* node = value.pointer(path);
        if (node == nullptr) continue;
        if (node->is_string()) return node->as_string();
        // Numbers and booleans are kept as their JSON text, so a numeric timestamp 1700000000
        // becomes "1700000000" and a level 30 becomes "30".
        if (node->is_number() || node->is_bool()) return to_json(*node);
    }
    return std::nullopt;
}

std::optional<CloudRecord> parse_json_record(std::string_view line, JsonRecordScope scope) {
    // A line without any sign of a provider member costs no parse where one is needed.
    if (scope == JsonRecordScope::ProviderMembers && !kProviderMemberSigns->is_match(line)) return std::nullopt;
    const std::optional<JsonValue> value = parse_json_object_line(line);
    if (!value) return std::nullopt;
    if (scope == JsonRecordScope::ProviderMembers && !has_provider_member(*value)) return std::nullopt;
    const DiagSpan span{kTarget, "parse_json_record", DiagLevel::Trace};
    std::optional<std::string> message = first_json_string(*value, kMessagePaths);
    // Reached only when no message path holds a scalar. An empty string counts as a message, so
    // {"message":""} yields a record with empty text and no synthesis.
    if (!message) message = synthesize_http_access_message(*value);
    if (!message) return std::nullopt;
    // A missing time becomes an empty string, while a missing source or level stays nullopt, so
    // callers can tell those from empty values.
    return CloudRecord{
        .provider = std::string(infer_provider_from_json(*value, line)),
        .time = first_json_string(*value, kTimePaths).value_or(""),
        .message = std::move(*message),
        .source = first_json_string(*value, kSourcePaths),
        .level = first_json_string(*value, kLevelPaths),
    };
}

std::optional<std::string> extract_object_field(std::string_view text, std::string_view key) {
    std::string needle = "'";
    needle.append(key).append("':");
    std::size_t at = text.find(needle);
    if (at == std::string_view::npos) {
        // Turns 'key': into "key": in place; the second quote sits just before the final colon,
        // hence size minus 2.
        needle.front() = '"';
        needle[needle.size() - 2] = '"';
        at = text.find(needle);
        if (at == std::string_view::npos) return std::nullopt;
    }
    const std::string_view rest = trim_start(text.substr(at + needle.size()));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const std::size_t close = rest.find(rest.front(), 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(1, close - 1));
    }
    std::size_t end = rest.find(',');
    // With neither "," nor "}" the end stays npos and the rest of the text is the value. For key
    // "code", both {'code': 7, 'x': 1} and {'code': 7} give "7".
    if (end == std::string_view::npos) end = rest.find('}');
    return std::string(trim(rest.substr(0, end)));
}

bool is_cloud_envelope_header(std::string_view header) {
    if (header.size() < kShortestEnvelopeHeader || header.size() > kLongestEnvelopeHeader) return false;
    return std::any_of(kEnvelopeHeaders.begin(), kEnvelopeHeaders.end(),
                       [&](std::string_view name) { return eq_ignore_ascii_case(header, name); });
}

// Headers and cells are paired by index, and cells beyond the last header count as having none.
// With message "boot ok", headers timestamp and host, and cells "10:00", "web1", "boot ok",
// "extra", the result is "boot ok | host=web1 / extra".
std::string merge_structured_message_fields(std::span<const std::string> headers, std::span<const std::string> cells,
                                            std::string_view message) {
    const std::string_view m = trim(message);
    std::string out(m);
    bool has_extra = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string_view v = trim(cells[i]);
        if (v.empty() || v == m) continue;
        const std::string_view h = i < headers.size() ? std::string_view(headers[i]) : std::string_view();
        if (is_cloud_envelope_header(h)) continue;
        // The first extra always opens its own part after " | ", even without a header, because
        // there is no earlier part to extend.
        if (h.empty() && !contains(v, '=') && has_extra) {
            out.append(" / ").append(v);
            continue;
        }
        has_extra = true;
        out.append(" | ");
        if (!h.empty()) out.append(h).append(1, '=');
        out.append(v);
    }
    return out;
}

}  // namespace brevora

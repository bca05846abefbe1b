#include "plugins/cloud_log_plugin/cloud_text_records.hpp"

#include <cstdint>

#include "core/utils/ascii_run.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/cloud_record_rendering.hpp"
#include "plugins/cloud_log_plugin/cloud_table_records.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";

constinit const LazyRegex kIsoTimeSource{
    R"re(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<source>\S+)\s+(?P<message>.+)$)re"};
constinit const LazyRegex kIsoTimeLevel{
    R"re(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<level>INFO|WARN|WARNING|ERROR|DEBUG|TRACE|CRITICAL|NOTICE)\s+(?P<source>\S+)\s+(?P<message>.+)$)re"};
constinit const LazyRegex kAccessLine{
    R"re(^(?P<level>[A-Z]+):\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+-\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<reason>.*)$)re"};
constinit const LazyRegex kBracketLevel{
    R"re(^\[(?P<level>[A-Z]+)\]\s+(?P<time>\d{4}-\d{2}-\d{2}T\S+Z)\s+(?P<source>[a-f0-9\-]+)\s+(?P<message>.+)$)re"};
constinit const LazyRegex kBracketTime{
    R"re(^\[(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2},\d+)\]\s+(?P<level>[A-Z]+):\s+(?P<message>.+)$)re"};

// "2024-05-01T": a date and the "T" that the ISO-time shapes put after it.
constexpr std::size_t kDateLength = 10;
constexpr std::size_t kIsoDateLength = kDateLength + 1;

// The byte at `at` of a date and its "T": a hyphen, the "T", or else a digit.
bool fits_iso_date_at(std::size_t at, char c) {
    if (at == 4 || at == 7) return c == '-';
    return at == kDateLength ? c == 'T' : is_ascii_digit(c);
}

// Whether a line may begin with the first `length` bytes of a date and its "T". Its first bytes
// decide while they are ASCII, one character each; a byte beyond ASCII may start a digit of
// another script (the patterns' \d takes every decimal digit), so from there on a pattern decides.
bool may_begin_with_date(std::string_view line, std::size_t length) {
    // Most lines that are no such date are told by the last byte alone (a blank where the "T"
    // would stand) once every byte before it is ASCII.
    if (line.size() >= length && !fits_iso_date_at(length - 1, line[length - 1]) &&
        is_ascii_text(line.substr(0, length))) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (i == line.size()) return false;
        if (static_cast<unsigned char>(line[i]) >= 0x80) return true;
        if (!fits_iso_date_at(i, line[i])) return false;
    }
    return true;
}

bool may_begin_with_iso_date(std::string_view line) { return may_begin_with_date(line, kIsoDateLength); }

// Whether a line may be of the shape "[LEVEL] ...": "[", ASCII capitals, "]".
bool may_begin_with_bracketed_level(std::string_view line) {
    if (!line.starts_with('[')) return false;
    std::size_t end = 1;
    while (end < line.size() && is_ascii_upper(line[end])) ++end;
    return end != 1 && end != line.size() && line[end] == ']';
}

// Whether a line may be of the shape "[<date> <time>,<ms>] ...".
bool may_begin_with_bracketed_date(std::string_view line) {
    return line.starts_with('[') && may_begin_with_date(line.substr(1), kDateLength);
}

std::string group(const Captures& caps, std::string_view name) { return std::string(caps.name(name).value_or("")); }

std::optional<CloudRecord> parse_cloud_record_from_structured(std::string_view t,
                                                              std::optional<std::span<const std::string>> csv_headers,
                                                              JsonRecordScope json_records) {
    if (std::optional<CloudRecord> record = parse_json_record(t, json_records)) return record;
    if (csv_headers) {
        if (std::optional<CloudRecord> record = parse_csv_record(*csv_headers, t)) return record;
    }
    // A table row read by its shape alone is a log record only with a time: the rows of other
    // tables (a stack's events, a query result) keep their cells.
    std::optional<CloudRecord> row = parse_pipe_table_record(t);
    if (row && row->time.empty()) return std::nullopt;
    return row;
}

std::optional<CloudRecord> parse_cloud_record_from_text_patterns(std::string_view t) {
    Captures caps;
    if (may_begin_with_iso_date(t)) {
        if (kIsoTimeLevel->captures_at(t, 0, caps)) {
            return CloudRecord{std::string(infer_provider(t)), group(caps, "time"), group(caps, "message"),
                               group(caps, "source"), group(caps, "level")};
        }
        if (kIsoTimeSource->captures_at(t, 0, caps)) {
            const std::string_view source = caps.name("source").value_or("");
            const std::string_view message = caps.name("message").value_or("");
            if (looks_like_cloud_source(source) && looks_like_inner_log(message)) {
                return CloudRecord{"aws", group(caps, "time"), std::string(message), std::string(source), std::nullopt};
            }
        }
    }
    if (may_begin_with_bracketed_level(t) && kBracketLevel->captures_at(t, 0, caps)) {
        return CloudRecord{"aws", group(caps, "time"), group(caps, "message"), group(caps, "source"),
                           group(caps, "level")};
    }
    if (may_begin_with_bracketed_date(t) && kBracketTime->captures_at(t, 0, caps)) {
        return CloudRecord{"cloud", group(caps, "time"), group(caps, "message"), std::nullopt, group(caps, "level")};
    }
    return std::nullopt;
}

}  // namespace

bool may_be_cloud_record_line(std::string_view trimmed) {
    if (trimmed.starts_with('{') || trimmed.starts_with('|')) return true;
    return may_begin_with_iso_date(trimmed) || may_begin_with_bracketed_level(trimmed) ||
           may_begin_with_bracketed_date(trimmed);
}

std::optional<CloudRecord> parse_cloud_record(std::string_view line,
                                              std::optional<std::span<const std::string>> csv_headers,
                                              JsonRecordScope json_records, bool* plain_log_line) {
    if (plain_log_line != nullptr) *plain_log_line = false;
    const std::string_view t = trim(line);
    if (t.empty() || is_table_noise(t) || is_cloud_command_line(t)) return std::nullopt;
    return parse_cloud_record_line(t, csv_headers, json_records, plain_log_line);
}

std::optional<CloudRecord> parse_cloud_record_line(std::string_view t,
                                                   std::optional<std::span<const std::string>> csv_headers,
                                                   JsonRecordScope json_records, bool* plain_log_line) {
    const DiagSpan span{kTarget, "parse_cloud_record", DiagLevel::Trace};
    if (plain_log_line != nullptr) *plain_log_line = false;
    if (std::optional<CloudRecord> record = parse_cloud_record_from_structured(t, csv_headers, json_records)) {
        return record;
    }
    std::optional<CloudRecord> record = parse_cloud_record_from_text_patterns(t);
    if (plain_log_line != nullptr) *plain_log_line = record && record->provider == "cloud";
    return record;
}

std::optional<CloudAccessRecord> parse_access_record(const CloudRecord& record) {
    const std::string_view message = trim(record.message);
    if (message.empty() || !is_ascii_upper(message.front())) return std::nullopt;
    Captures caps;
    if (!kAccessLine->captures_at(message, 0, caps)) return std::nullopt;
    return CloudAccessRecord{
        .provider = record.provider,
        .time = compact_cloud_time(record.time),
        .level = group(caps, "level"),
        .ip = group(caps, "ip"),
        .method = group(caps, "method"),
        .path = group(caps, "path"),
        .status = group(caps, "status"),
        .reason = compact_spaces(caps.name("reason").value_or("")),
        .source = record.source ? std::optional<std::string>(compact_stream(*record.source)) : std::nullopt,
    };
}

bool is_error_status(std::string_view status) {
    constexpr std::uint64_t kFirstErrorStatus = 400;
    const std::optional<std::uint64_t> value = parse_u64(status);
    return value && *value <= UINT16_MAX && *value >= kFirstErrorStatus;
}

}  // namespace brevora

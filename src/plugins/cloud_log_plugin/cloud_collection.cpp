#include "plugins/cloud_log_plugin/cloud_collection.hpp"

#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_detection.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/cloud_table_records.hpp"
#include "plugins/cloud_log_plugin/cloud_text_records.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";

constexpr std::array<std::string_view, 4> kPipeHints = {"azure", "aliyun", "tencent", "huawei"};
const Lazy<KeywordTable> g_pipe_hints{[] {
    return KeywordTable({{"timegenerated", "logmessage"},
                         {"__time__", "__source__"},
                         {"logsetname", "tencent"},
                         {"loggroupname", "log_content"}},
                        KeywordCase::AsciiInsensitive);
}};

// The hint a table heading gives: its provider keyword, else "cloud" for a line naming both
// "timestamp" and "message"; none otherwise.
std::optional<std::string_view> infer_provider_hint_from_pipe_line(std::string_view trimmed) {
    if (const std::optional<std::size_t> row = g_pipe_hints->first_row(trimmed)) return kPipeHints[*row];
    if (contains_ignore_ascii_case(trimmed, "timestamp") && contains_ignore_ascii_case(trimmed, "message")) {
        return "cloud";
    }
    return std::nullopt;
}

// Whether a trimmed line belongs to a pipe table: a row that begins and ends with "|", or a rule.
bool is_pipe_table_line(std::string_view trimmed) {
    if (trimmed.empty()) return false;
    return (trimmed.front() == '|' && trimmed.back() == '|') || is_table_noise(trimmed);
}

std::optional<CloudRecord> parse_pipe_record_with_headers(const std::vector<std::string>& headers,
                                                          std::string_view trimmed) {
    const std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed);
    if (!cells) return std::nullopt;
    return record_from_table_row(headers, *cells, trimmed);
}

}  // namespace

bool update_collect_state_from_line(std::string_view line, std::string_view trimmed, std::string_view next_line,
                                    CloudCollectState& state, std::vector<std::string_view>& command_lines) {
    if (is_cloud_command_line(trimmed)) {
        command_lines.push_back(line);
        return true;
    }
    if (std::optional<std::vector<std::string>> headers = parse_csv_table_header(trimmed, trim(next_line))) {
        state.provider_hint = infer_provider_from_headers(*headers);
        state.csv_headers = std::move(headers);
        return true;
    }
    // A table is one block of rows: its header reads no line after the first line that is no row
    // (blank, or without a "," in a CSV export; neither a row between "|" nor a rule in a pipe
    // table), so a later paragraph of other output is not taken for rows of it.
    if (state.csv_headers && !contains(trimmed, ',')) state.csv_headers.reset();
    if (state.pipe_headers && !is_pipe_table_line(trimmed)) state.pipe_headers.reset();
    if (!contains(trimmed, '|')) return false;
    if (std::optional<std::vector<std::string>> cells = split_pipe_cells(trimmed); cells && is_table_header_row(*cells)) {
        state.provider_hint = infer_provider_from_headers(*cells);
        state.pipe_headers = std::move(cells);
        return true;
    }
    if (const std::optional<std::string_view> hint = infer_provider_hint_from_pipe_line(trimmed)) {
        state.provider_hint = hint;
    }
    return false;
}

std::optional<CloudRecord> try_collect_record_from_line(const CloudCollectState& state, std::string_view trimmed,
                                                        bool& plain_log_line) {
    plain_log_line = false;
    if (state.pipe_headers) {
        if (std::optional<CloudRecord> record = parse_pipe_record_with_headers(*state.pipe_headers, trimmed)) {
            return record;
        }
    }
    if (trimmed.empty()) return std::nullopt;
    return parse_cloud_record_line(
        trimmed, state.csv_headers ? std::optional<std::span<const std::string>>(*state.csv_headers) : std::nullopt,
        state.json_records, &plain_log_line);
}

void apply_provider_hint(CloudRecord& record, std::optional<std::string_view> hint) {
    if (hint && record.provider == "cloud") record.provider = *hint;
}

CloudCollection collect_cloud_records(std::string_view text) { return collect_cloud_records(text, lines(text)); }

CloudCollection collect_cloud_records(std::string_view text, const LineRange& text_lines) {
    const DiagSpan span{kTarget, "collect_cloud_records", DiagLevel::Trace};
    CloudCollection collection;
    CloudCollectState state;
    bool scope_known = false;  // the JSON record scope is asked at the first JSON line
    for (auto at = text_lines.begin(); at != text_lines.end();) {
        const std::string_view line = *at;
        const std::string_view next_line = ++at == text_lines.end() ? std::string_view() : *at;
        const std::string_view trimmed = trim(line);
        const std::size_t commands = collection.command_lines.size();
        if (update_collect_state_from_line(line, trimmed, next_line, state, collection.command_lines)) {
            if (collection.command_lines.size() > commands) collection.order.push_back(CloudLineKind::Command);
            continue;
        }
        if (state.pipe_headers && is_table_noise(trimmed)) continue;
        if (!scope_known && trimmed.starts_with('{')) {
            state.json_records = json_record_scope(text, text_lines);
            scope_known = true;
        }
        bool plain_log_line = false;
        if (std::optional<CloudRecord> record = try_collect_record_from_line(state, trimmed, plain_log_line)) {
            apply_provider_hint(*record, state.provider_hint);
            collection.records.push_back(std::move(*record));
            collection.record_lines.push_back(line);
            collection.plain_log_lines.push_back(plain_log_line);
            collection.order.push_back(CloudLineKind::Record);
        } else {
            // Blank lines too: they are the text's, not the records'.
            collection.passthrough_lines.push_back(line);
            collection.order.push_back(CloudLineKind::Passthrough);
        }
    }
    return collection;
}

namespace {

// Whether a line opens with a byte that trimming keeps and that no record shape opens with
// (may_be_cloud_record_line): a visible ASCII byte other than "{", "|", "[" and a digit. Blanks,
// control bytes and bytes beyond ASCII (white space or a digit of another script) leave the
// answer to the trimmed line.
bool opens_no_record(std::string_view line) noexcept {
    if (line.empty()) return false;
    const char first = line.front();
    if (first <= ' ' || static_cast<unsigned char>(first) >= 0x7F) return false;
    return first != '{' && first != '|' && first != '[' && !is_ascii_digit(first);
}

}  // namespace

bool may_hold_cloud_record(std::string_view text) {
    // The next comma and the next quote are found across the text, not line by line: a line
    // without a comma is no CSV header, and most lines need no search of their own. Most lines
    // open with a letter, which tells without trimming them that they are no record.
    std::size_t comma = text.find(',');
    std::size_t quote = text.find('"');
    for (const std::string_view line : lines(text)) {
        if (!opens_no_record(line) && may_be_cloud_record_line(trim(line))) return true;
        const auto start = static_cast<std::size_t>(line.data() - text.data());
        const std::size_t end = start + line.size();
        if (comma < start) comma = text.find(',', start);
        if (comma >= end) continue;
        if (quote < start) quote = text.find('"', start);
        if (parse_csv_header(trim(line), quote < end)) return true;
    }
    return false;
}

}  // namespace brevora

#include "plugins/cloud_log_plugin/cloud_detection.hpp"

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/cloud_table_records.hpp"
#include "plugins/cloud_log_plugin/cloud_text_records.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::cloud_log_plugin::methods";
constexpr std::size_t kProbeLines = 12;
constexpr float kCliScore = 0.45f;
constexpr float kFieldScore = 0.45f;
constexpr float kTableScore = 0.35f;
constexpr float kParseRatioWeight = 0.5f;

constexpr std::array<std::string_view, 8> kCliWords = {
    "aws logs tail", "gcloud logging", "az monitor", "aliyun", "oci logging", "tccli cls", "hcloud lts", "wrangler tail",
};
// Quoted JSON field names, and "__time__" as it stands.
constexpr std::array<std::string_view, 13> kFieldWords = {
    "\"textPayload\"", "\"jsonPayload\"",   "\"httpRequest\"", "\"logGroup\"",   "\"logStream\"",
    "\"logStreamName\"", "\"TimeGenerated\"", "\"@message\"",    "\"timeLocal\"",  "\"logContent\"",
    "\"rayID\"",         "\"RayID\"",         "__time__",
};
constexpr std::array<std::string_view, 4> kTableWords = {"| timestamp", "| TimeGenerated", "| @timestamp", "| datetime"};
constexpr std::array<std::string_view, 4> kCsvWords = {"timestamp,", "TimeGenerated,", "@timestamp,", "datetime,"};
constexpr std::array<std::string_view, 1> kTailWords = {"logs tail"};
// Cloud log field names in any ASCII case; "timestamp" and "message" count only together.
constexpr std::array<std::string_view, 10> kFoldedWords = {
    "timegenerated", "logmessage", "__time__", "__source__", "logsetname",
    "loggroupname",  "log_content", "logstream", "ocid1.",    "oraclecloud",
};
constexpr std::array<std::string_view, 1> kTimestampWord = {"timestamp"};
constexpr std::array<std::string_view, 1> kMessageWord = {"message"};
constexpr auto kSignalWords = joined_literals(kCliWords, kFieldWords, kTableWords, kCsvWords, kTailWords, kFoldedWords,
                                              kTimestampWord, kMessageWord);
// The words of which a signal needs one: "timestamp" counts only beside "message".
constexpr auto kNeededWords = joined_literals(kCliWords, kFieldWords, kTableWords, kCsvWords, kTailWords, kFoldedWords,
                                              kMessageWord);

// One row of every word of the given lists.
KeywordTable table_of(std::initializer_list<std::span<const std::string_view>> lists,
                      KeywordCase letter_case = KeywordCase::Exact) {
    std::vector<std::string_view> row;
    for (const std::span<const std::string_view> list : lists) row.insert(row.end(), list.begin(), list.end());
    return KeywordTable(std::vector<std::vector<std::string_view>>{row}, letter_case);
}

const Lazy<KeywordTable> g_cli_words{[] { return table_of({kCliWords}); }};
const Lazy<KeywordTable> g_field_words{[] { return table_of({kFieldWords}); }};
const Lazy<KeywordTable> g_table_words{[] { return table_of({kTableWords}); }};
const Lazy<KeywordTable> g_csv_words{[] { return table_of({kCsvWords}); }};
// Every case-sensitive word of the gate in one scan: the words of the scores and "logs tail".
const Lazy<KeywordTable> g_exact_signals{
    [] { return table_of({kCliWords, kFieldWords, kTableWords, kCsvWords, kTailWords}); }};
// Rows: the field names, "timestamp", "message".
const Lazy<KeywordTable> g_folded_signals{[] {
    return KeywordTable(std::vector<std::vector<std::string_view>>{{kFoldedWords.begin(), kFoldedWords.end()},
                                                                   {kTimestampWord.begin(), kTimestampWord.end()},
                                                                   {kMessageWord.begin(), kMessageWord.end()}},
                        KeywordCase::AsciiInsensitive);
}};
// Every word of the gate in any ASCII case: a text without any of them has no signal but
// perhaps a JSON line, so one scan settles most texts.
const Lazy<KeywordTable> g_any_signal{[] { return KeywordTable(kSignalWords, KeywordCase::AsciiInsensitive); }};

}  // namespace

std::span<const std::string_view> cloud_signal_words() noexcept { return kNeededWords; }

namespace {

bool has_folded_signal(std::string_view text) {
    const std::optional<std::size_t> row = g_folded_signals->first_row(text);
    if (!row || *row == 2) return false;
    return *row == 0 || contains_ignore_ascii_case(text, "message");
}

// Whether one of the first lines is a JSON record that names a provider.
bool has_provider_json_line(std::string_view text) {
    std::size_t seen = 0;
    for (const std::string_view line : lines(text)) {
        if (seen++ == kProbeLines) break;
        const std::string_view t = trim(line);
        if (!t.starts_with('{')) continue;
        const std::optional<CloudRecord> record = parse_json_record(t, JsonRecordScope::ProviderMembers);
        if (record && !record->provider.empty() && record->provider != "cloud") return true;
    }
    return false;
}

}  // namespace

bool has_cloud_shell_signal(std::string_view text) {
    if (g_any_signal->contains_any(text) && (g_exact_signals->contains_any(text) || has_folded_signal(text))) {
        return true;
    }
    return has_provider_json_line(text);
}

float detect_cloud_cli_hint_score(std::string_view text) { return g_cli_words->contains_any(text) ? kCliScore : 0.0f; }

float detect_structured_field_hint_score(std::string_view text) {
    return g_field_words->contains_any(text) ? kFieldScore : 0.0f;
}

float detect_table_or_csv_hint_score(std::string_view text) {
    float score = g_table_words->contains_any(text) ? kTableScore : 0.0f;
    if (g_csv_words->contains_any(text)) score += kTableScore;
    return score;
}

float detect_parse_ratio_score(std::string_view text) {
    const DiagSpan span{kTarget, "detect_parse_ratio_score", DiagLevel::Trace};
    std::optional<std::vector<std::string>> headers;
    std::optional<JsonRecordScope> json_records;  // asked at the first JSON line
    std::size_t considered = 0;
    std::size_t parsed = 0;
    std::size_t seen = 0;
    for (const std::string_view line : lines(text)) {
        if (seen++ == kProbeLines) break;
        const std::string_view t = trim(line);
        if (t.empty()) continue;
        ++considered;
        if (std::optional<std::vector<std::string>> header = parse_csv_header(t)) {
            headers = std::move(header);
            ++parsed;
            continue;
        }
        if (!json_records && t.starts_with('{')) json_records = json_record_scope(text);
        if (parse_cloud_record(t, headers ? std::optional<std::span<const std::string>>(*headers) : std::nullopt,
                               json_records.value_or(JsonRecordScope::ProviderMembers))) {
            ++parsed;
        }
    }
    if (considered == 0) return 0.0f;
    return static_cast<float>(parsed) / static_cast<float>(considered) * kParseRatioWeight;
}

bool has_cloud_tool_marker(std::string_view text) {
    if (g_cli_words->contains_any(text) || contains(text, kTailWords[0])) return true;
    for (const std::string_view line : lines(text)) {
        if (is_cloud_command_line(trim(line))) return true;
    }
    return false;
}

JsonRecordScope json_record_scope(std::string_view text) {
    return has_cloud_tool_marker(text) ? JsonRecordScope::AnyMessage : JsonRecordScope::ProviderMembers;
}

}  // namespace brevora

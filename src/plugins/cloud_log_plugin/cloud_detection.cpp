#include "plugins/cloud_log_plugin/cloud_detection.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/literal_matcher.hpp"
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
// The gate's words: the field names (in any case) first, then those that count as written, then
// "timestamp" and "message".
constexpr auto kGateWords = joined_literals(kFoldedWords, kCliWords, kFieldWords, kTableWords, kCsvWords, kTailWords,
                                            kTimestampWord, kMessageWord);
constexpr std::size_t kFirstWrittenWord = kFoldedWords.size();
constexpr std::size_t kTimestampIndex = kGateWords.size() - 2;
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
// Every word of the gate in any ASCII case, in one automaton.
const Lazy<LiteralMatcher> g_gate_words{[] {
    return LiteralMatcher(std::vector<std::string_view>(kGateWords.begin(), kGateWords.end()),
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

}  // namespace

std::span<const std::string_view> cloud_signal_words() noexcept { return kNeededWords; }

namespace {

// Whether a word that counts as written occurs, as written, where the case-blind word `index`
// ends at `end` (words alike but for case share one index in the automaton).
bool written_word_at(std::string_view text, std::size_t index, std::size_t end) {
    const std::string_view found = kGateWords[index];
    const std::string_view at = text.substr(end - found.size(), found.size());
    return std::any_of(kGateWords.begin() + kFirstWrittenWord, kGateWords.begin() + kTimestampIndex,
                       [&](std::string_view word) { return word == at; });
}

// Whether the text holds a field name in any case, a word that counts as written, or both
// "timestamp" and "message" in any case: one pass over it.
bool has_signal_word(std::string_view text) {
    bool found = false;
    bool timestamp = false;
    bool message = false;
    g_gate_words->for_each_occurrence(text, [&](std::size_t index, std::size_t end) {
        if (found) return;
        if (index < kFirstWrittenWord) {
            found = true;
        } else if (index < kTimestampIndex) {
            found = written_word_at(text, index, end);
        } else {
            (index == kTimestampIndex ? timestamp : message) = true;
            found = timestamp && message;
        }
    });
    return found;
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
    return has_signal_word(text) || has_provider_json_line(text);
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

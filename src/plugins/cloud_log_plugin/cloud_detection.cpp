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
constexpr std::size_t kFirstFieldWord = kFirstWrittenWord + kCliWords.size();
constexpr std::size_t kFirstTableWord = kFirstFieldWord + kFieldWords.size();
constexpr std::size_t kFirstCsvWord = kFirstTableWord + kTableWords.size();
constexpr std::size_t kFirstTailWord = kFirstCsvWord + kCsvWords.size();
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
// Every word of the gate in any ASCII case, in one automaton.
const Lazy<LiteralMatcher> g_gate_words{[] {
    return LiteralMatcher(kGateWords,
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

}  // namespace

std::span<const std::string_view> cloud_signal_words() noexcept { return kNeededWords; }

namespace {

// Marks the words that count as written which occur, as written, where the case-blind word
// `index` ends at `end` (words alike but for case share one index in the automaton), with the
// score each belongs to.
void mark_written_words(std::string_view text, std::size_t index, std::size_t end, CloudWords& words) {
    const std::string_view found = kGateWords[index];
    const std::string_view at = text.substr(end - found.size(), found.size());
    for (std::size_t i = kFirstWrittenWord; i < kTimestampIndex; ++i) {
        if (kGateWords[i] != at) continue;
        words.signal = true;
        if (i < kFirstFieldWord) {
            words.cli = true;
        } else if (i < kFirstTableWord) {
            words.field = true;
        } else if (i < kFirstCsvWord) {
            words.table = true;
        } else if (i < kFirstTailWord) {
            words.csv = true;
        }
    }
}

// Whether the field name found in any case at [start, end) is no piece of a longer word: no letter
// or digit before it, and no lower-case letter after a name that ends in a letter ("logStreamName"
// and "log_content:" are field names, "LogStreaming" is an engine's log category).
bool stands_as_field_name(std::string_view text, std::size_t start, std::size_t end) noexcept {
    if (start > 0 && is_ascii_alphanumeric(text[start - 1])) return false;
    return end == text.size() || !is_ascii_alpha(text[end - 1]) || !(text[end] >= 'a' && text[end] <= 'z');
}

// Whether one of the first of a text's lines is a JSON record that names a provider.
bool has_provider_json_line(const LineRange& text_lines) {
    std::size_t seen = 0;
    for (const std::string_view line : text_lines) {
        if (seen++ == kProbeLines) break;
        const std::string_view t = trim(line);
        if (!t.starts_with('{')) continue;
        const std::optional<CloudRecord> record = parse_json_record(t, JsonRecordScope::ProviderMembers);
        if (record && !record->provider.empty() && record->provider != "cloud") return true;
    }
    return false;
}

}  // namespace

// One pass of the gate's words: a field name in any case, a word that counts as written, or both
// "timestamp" and "message" in any case make the signal.
CloudWords find_cloud_words(std::string_view text) {
    CloudWords words;
    bool timestamp = false;
    bool message = false;
    g_gate_words->for_each_occurrence(text, [&](std::size_t index, std::size_t end) {
        if (index < kTimestampIndex) {
            if (index < kFirstWrittenWord && stands_as_field_name(text, end - kGateWords[index].size(), end)) {
                words.signal = true;
            }
            mark_written_words(text, index, end, words);
        } else {
            (index == kTimestampIndex ? timestamp : message) = true;
        }
    });
    words.named = words.signal;
    words.signal = words.signal || (timestamp && message);
    return words;
}

bool has_cloud_shell_signal(std::string_view text) {
    return has_cloud_shell_signal(lines(text), find_cloud_words(text));
}

bool has_cloud_shell_signal(const LineRange& text_lines, const CloudWords& words) {
    return words.signal || has_provider_json_line(text_lines);
}

bool has_cloud_output_sign(const LineRange& text_lines, const CloudWords& words) {
    return words.named || has_provider_json_line(text_lines);
}

float detect_cloud_cli_hint_score(const CloudWords& words) { return words.cli ? kCliScore : 0.0f; }

float detect_cloud_cli_hint_score(std::string_view text) { return detect_cloud_cli_hint_score(find_cloud_words(text)); }

float detect_structured_field_hint_score(const CloudWords& words) { return words.field ? kFieldScore : 0.0f; }

float detect_structured_field_hint_score(std::string_view text) {
    return detect_structured_field_hint_score(find_cloud_words(text));
}

float detect_table_or_csv_hint_score(const CloudWords& words) {
    float score = words.table ? kTableScore : 0.0f;
    if (words.csv) score += kTableScore;
    return score;
}

float detect_table_or_csv_hint_score(std::string_view text) {
    return detect_table_or_csv_hint_score(find_cloud_words(text));
}

float detect_parse_ratio_score(std::string_view text) {
    return detect_parse_ratio_score(text, lines(text), find_cloud_words(text));
}

float detect_parse_ratio_score(std::string_view text, const LineRange& text_lines, const CloudWords& words) {
    const DiagSpan span{kTarget, "detect_parse_ratio_score", DiagLevel::Trace};
    std::optional<bool> signed_output;  // asked at the first plain log line that names no provider
    std::optional<std::vector<std::string>> headers;
    std::optional<JsonRecordScope> json_records;  // asked at the first JSON line
    std::size_t considered = 0;
    std::size_t parsed = 0;
    std::size_t seen = 0;
    for (auto at = text_lines.begin(); at != text_lines.end() && seen++ < kProbeLines;) {
        const std::string_view t = trim(*at);
        const std::string_view next_line = ++at == text_lines.end() ? std::string_view() : *at;
        if (t.empty()) continue;
        ++considered;
        if (std::optional<std::vector<std::string>> header = parse_csv_table_header(t, trim(next_line))) {
            headers = std::move(header);
            ++parsed;
            continue;
        }
        if (!json_records && t.starts_with('{')) json_records = json_record_scope(text, text_lines);
        bool plain_log_line = false;
        if (!parse_cloud_record(t, headers ? std::optional<std::span<const std::string>>(*headers) : std::nullopt,
                                json_records.value_or(JsonRecordScope::ProviderMembers), &plain_log_line)) {
            continue;
        }
        if (plain_log_line) {
            if (!signed_output) signed_output = has_cloud_output_sign(text_lines, words);
            if (!*signed_output) continue;
        }
        ++parsed;
    }
    if (considered == 0) return 0.0f;
    return static_cast<float>(parsed) / static_cast<float>(considered) * kParseRatioWeight;
}

bool has_cloud_tool_marker(std::string_view text, const LineRange& text_lines) {
    if (g_cli_words->contains_any(text) || contains(text, kTailWords[0])) return true;
    for (const std::string_view line : text_lines) {
        if (is_cloud_command_line(trim(line))) return true;
    }
    return false;
}

JsonRecordScope json_record_scope(std::string_view text) { return json_record_scope(text, lines(text)); }

JsonRecordScope json_record_scope(std::string_view text, const LineRange& text_lines) {
    return has_cloud_tool_marker(text, text_lines) ? JsonRecordScope::AnyMessage : JsonRecordScope::ProviderMembers;
}

}  // namespace brevora

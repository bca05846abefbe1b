#pragma once
// Whether a text is cloud log output at all (a gate of literal scans before a JSON probe of its
// first lines), and the four hint scores whose sum is the cloud log plugin's confidence.

#include <span>
#include <string_view>

#include "core/utils/lines.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"

namespace brevora {

// The words of cloud log output that one pass over a text finds.
struct CloudWords {
    bool signal = false;  // a word of the signal (as has_cloud_shell_signal describes them)
    bool named = false;   // a word of the signal other than "timestamp" and "message", which
                          // any text may hold
    bool cli = false;     // a word of the CLI score
    bool field = false;   // a word of the field score
    bool table = false;   // a pipe column of the table score
    bool csv = false;     // a CSV column of the table score
};
CloudWords find_cloud_words(std::string_view text);

// True when a hint score is above 0, the text holds "logs tail", names a cloud log field or
// both "timestamp" and "message" (ASCII case ignored), or one of its first 12 lines that begins
// with "{" is a JSON record carrying a cloud provider's own member.
bool has_cloud_shell_signal(std::string_view text);
// The same for a text whose lines and words are known.
bool has_cloud_shell_signal(const LineRange& text_lines, const CloudWords& words);
// Whether the text (its lines and words) bears a sign of cloud log output other than the words
// "timestamp" and "message", which any text may hold: another word of the signal, or a JSON line
// naming a provider (as in has_cloud_shell_signal). Only in such a text is a plain log line that
// names no provider a cloud record.
bool has_cloud_output_sign(const LineRange& text_lines, const CloudWords& words);
// The words of the signal of which it needs one, in any ASCII case; without one, only a JSON line
// ("{") can give a signal.
std::span<const std::string_view> cloud_signal_words() noexcept;

// 0.45 for an echoed cloud log command ("aws logs tail", "gcloud logging", "aliyun" ...), else 0.
float detect_cloud_cli_hint_score(std::string_view text);
float detect_cloud_cli_hint_score(const CloudWords& words);

// 0.45 for a quoted cloud log field name ("textPayload", "logStream", "@message" ...) or
// "__time__", else 0.
float detect_structured_field_hint_score(std::string_view text);
float detect_structured_field_hint_score(const CloudWords& words);

// 0.35 for a pipe column "| timestamp" (or TimeGenerated, @timestamp, datetime), 0.35 more for
// a CSV column "timestamp," and the like.
float detect_table_or_csv_hint_score(std::string_view text);
float detect_table_or_csv_hint_score(const CloudWords& words);

// Half the share of the non-blank lines among the first 12 that are CSV header rows heading a
// table (parse_csv_table_header) or records (JSON records in the scope that json_record_scope
// gives the text; plain log lines that name no provider only where has_cloud_output_sign holds).
float detect_parse_ratio_score(std::string_view text);
// The same for a text whose lines (read from a slice's line table) and words are known.
float detect_parse_ratio_score(std::string_view text, const LineRange& text_lines, const CloudWords& words);

// Whether a cloud log tool printed the text, whose lines are `text_lines`: it names one as the CLI
// score does, holds "logs tail", or holds an echoed log command line.
bool has_cloud_tool_marker(std::string_view text, const LineRange& text_lines);

// Every JSON line with a message is a record of a text that a cloud log tool printed; in any
// other text only the lines that carry a cloud provider's own members are.
JsonRecordScope json_record_scope(std::string_view text);
// The same for a text whose lines are known.
JsonRecordScope json_record_scope(std::string_view text, const LineRange& text_lines);

}  // namespace brevora

#pragma once
// Cloud log exports written as tables: CSV files under a header row, pipe-separated tables, and
// CSV exports whose quoted cells hold multi-line tracebacks. Header rows are recognised, rows
// become records with their fields picked by column name, and table borders are noise.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/cloud_log_plugin/cloud_record.hpp"

namespace brevora {

// Whether cells name a table's columns: one cell is a time word ("time", "__time__", "datetime",
// "timestamp", "@timestamp", "timegenerated") and one a message word ("msg", "log", "message",
// "content", "@message", "logmessage", "logcontent", "textpayload", "log_content"), whole cells,
// ASCII case ignored.
bool is_table_header_row(std::span<const std::string> cells);

// The cells of a CSV header row (a line with ",", cells as written), or none.
std::optional<std::vector<std::string>> parse_csv_header(std::string_view line);
// The same for a line known to hold a ",", where `quotes` tells whether it holds a '"'.
std::optional<std::vector<std::string>> parse_csv_header(std::string_view line, bool quotes);

// parse_csv_header of a line that heads a table: every column named, the line no list of quoted
// words (a quote, a comma, a blank and a quote: how code and prose write such a list, never a
// CSV writer), and `first_row`, the line after it, a row of as many cells (of no more where its
// last cell is a quoted one that runs on into the lines after it). None otherwise: a line that
// names the columns of a log export inside other text is no table.
std::optional<std::vector<std::string>> parse_csv_table_header(std::string_view line, std::string_view first_row);

// The record of a table row's cells under the header's columns: message, time, source and level
// picked by column name, the other columns appended to the message, the provider named by the
// columns or else by the row's text. None with fewer cells than min(columns, 2) or without a
// message cell.
std::optional<CloudRecord> record_from_table_row(std::span<const std::string> headers,
                                                 std::span<const std::string> cells, std::string_view row);

// The record of a CSV row under the header's columns: message, time, source and level picked by
// column name, the other columns appended to the message. None for a row without ",", with
// another number of cells than the header has columns (a line of another log under a header
// still in force), or without a message cell.
std::optional<CloudRecord> parse_csv_record(std::span<const std::string> headers, std::string_view row);

// The cell of the first name (in list order) whose first equal column (ASCII case ignored)
// holds a cell not blank once trimmed, trimmed; none when no name gives one.
std::optional<std::string> pick_field_by_header_names(std::span<const std::string> headers,
                                                      std::span<const std::string> cells,
                                                      std::span<const std::string_view> names);

// Column names tried for each field of a tabular record, in order.
inline constexpr std::array<std::string_view, 10> kMessageHeaderNames = {
    "message", "@message", "msg", "log", "content", "textPayload", "LogMessage", "logContent", "log_content", "Content",
};
inline constexpr std::array<std::string_view, 6> kTimeHeaderNames = {
    "timestamp", "time", "TimeGenerated", "__time__", "@timestamp", "datetime",
};
inline constexpr std::array<std::string_view, 17> kSourceHeaderNames = {
    "logStream",    "@logStream", "logStreamName", "resourceId",    "resource",       "Category",
    "source",       "__source__", "resourceName",  "topic",         "logsetName",     "logGroupName",
    "containerName", "cloud_RoleName", "scriptName", "rayID", "RayID",
};
inline constexpr std::array<std::string_view, 7> kLevelHeaderNames = {
    "level", "severity", "SeverityLevel", "LogLevel", "type", "status", "levelName",
};

// The trimmed non-blank cells between "|" of a line that begins and ends with "|"; none for
// any other line and for one made of "|" and white space only.
std::optional<std::vector<std::string>> split_pipe_cells(std::string_view line);

// Whether a line is no content of a table: blank, a rule of "-" and "+" only, a pipe rule
// ("|---", "|==="), or the header row of a pipe table that names "timestamp",
// "timegenerated", "message" or "logmessage". A data row that merely mentions such a word is
// content: "| 12:00 | message lost |" is kept.
bool is_table_noise(std::string_view line);

// The record of a pipe-table row read from the shape of its cells: the first time-like cell
// (more than nine digits, or a "T" and a ":"), the first level word, the last cell as message.
// None for fewer than two cells or a line not between "|".
std::optional<CloudRecord> parse_pipe_table_record(std::string_view line);

// The records of a CSV export whose quoted cells span lines, when the text holds a Python
// traceback marker and its first line is a header row: the lines of each row joined until its
// quotes balance, rendered as record lines. None otherwise.
std::optional<std::string> render_multiline_csv_records(std::string_view text);

}  // namespace brevora

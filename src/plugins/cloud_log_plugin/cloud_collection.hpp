#pragma once
// Reading a whole cloud log text line by line: echoed log commands and table header rows are
// consumed, table noise dropped, every other line becomes a record under the headers seen
// before it or stays a passthrough line. A provider named by a header or a table heading is
// given to the later records that name none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/lines.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_record.hpp"

namespace brevora {

// What a collection carries from line to line.
struct CloudCollectState {
    std::optional<std::vector<std::string>> csv_headers;   // of the last CSV header row
    std::optional<std::vector<std::string>> pipe_headers;  // cells of the last pipe header row
    std::optional<std::string_view> provider_hint;         // for records whose provider is "cloud"
    JsonRecordScope json_records = JsonRecordScope::AnyMessage;  // the JSON lines that are records
};

// Consumes a command line (into `command_lines`), a CSV header row that heads a table (its rows
// begin with `next_line`, the line after it: parse_csv_table_header) or a pipe header row,
// answering true; picks up a provider hint from any other line with "|" and answers false.
// A line without a "," ends a CSV table, a line that is neither a row between "|" nor a rule
// ends a pipe table: the table's remembered header is dropped.
bool update_collect_state_from_line(std::string_view line, std::string_view trimmed, std::string_view next_line,
                                    CloudCollectState& state, std::vector<std::string_view>& command_lines);

// The record of a line (`trimmed` without its white space) that update_collect_state_from_line
// did not consume and that is no table noise: a row of the remembered pipe table when it fits,
// else parse_cloud_record under the remembered CSV header (which sets `plain_log_line`).
std::optional<CloudRecord> try_collect_record_from_line(const CloudCollectState& state, std::string_view trimmed,
                                                        bool& plain_log_line);

// Gives a record whose provider is exactly "cloud" the hinted provider.
void apply_provider_hint(CloudRecord& record, std::optional<std::string_view> hint);

// The command lines, records and passthrough lines of a text, in input order; the noise of a
// pipe table is dropped, blank lines are passthrough lines. JSON lines are records in the scope
// json_record_scope gives the text. The lines view `text`.
CloudCollection collect_cloud_records(std::string_view text);
// The same, with the text's lines as given (read from a slice's line table).
CloudCollection collect_cloud_records(std::string_view text, const LineRange& text_lines);

// False only when collect_cloud_records finds no record in the text: no line may be one by its
// start (may_be_cloud_record_line) and none is a CSV header, under which other lines are rows.
// One cheap look at each line.
bool may_hold_cloud_record(std::string_view text);

}  // namespace brevora

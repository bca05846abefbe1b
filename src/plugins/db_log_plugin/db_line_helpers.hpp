#pragma once
// Text helpers of the database log records: the attention test of a level word, statement
// labels, compact JSON values and the record of a MongoDB structured log line.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

class JsonValue;

// Whether a level word (ASCII case ignored) is one of E, W, ERR, ERROR, FATAL, PANIC, SEVERE,
// WARNING: the levels that earn a record its "!". Warnings count.
bool is_db_error_level(std::string_view level);

// A string's own text; any other value as compact JSON, cut to 80 bytes and "..." when longer.
std::string compact_json_value(const JsonValue& value);

// The statement's words joined by single spaces; beyond 120 bytes its first 120 (never
// inside a character) and "...".
std::string compact_sql_statement(std::string_view statement);

// The statement of a PostgreSQL duration message: what follows "statement:" (else
// "execute <unnamed>:"), ASCII case ignored, or the whole message, through compact_sql_statement.
std::string compact_query_label(std::string_view message);

// The record of a MongoDB structured log line: "MONGO|ctx=..|component|severity|message" with
// the namespace, command, duration, error and code parts that the line has, tagged "!MONGO"
// for an error or warning severity or a message mentioning "error". None unless the line is
// a JSON object with a string "msg".
std::optional<std::string> compact_mongo_json_line(std::string_view line);

// What MongoDB's structured log makes of a line. `json_object` is false when the line is no
// whole JSON object (the pattern forms may still read it, cut short as it may be). A JSON object
// is MongoDB's only with its members, a "t" and "s" and "c" as strings: then `record` is that of
// compact_mongo_json_line; another program's JSON log line has none.
struct MongoJsonLine {
    bool json_object = false;
    std::optional<std::string> record;
};
MongoJsonLine read_mongo_json_line(std::string_view line);

}  // namespace brevora

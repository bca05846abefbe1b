/*
 * Shortens the parts of database log lines and builds whole records for MongoDB's structured
 * lines. A structured line passes a cheap shape test, then a full parse, and its members are then
 * joined with bars into one record. The two MongoDB entry points share that path but differ in
 * strictness: one asks only for a string "msg", the other also wants the members that mark the log
 * as MongoDB's own. The level, JSON value and SQL helpers serve these records and the text-pattern
 * records of the same plugin.
 */
#include "plugins/db_log_plugin/db_line_helpers.hpp"

#include <array>
#include <cstdint>

#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/json/json_writer.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::db_log_plugin::methods";

LiteralMatcher word_in_any_case(std::string_view word) {
    return LiteralMatcher({word}, LiteralMatcherOptions{.ascii_case_insensitive = true});
}

// The matchers are constant-initialised, so they do not depend on the order in which static
// objects of other source files are set up.
constinit const Lazy<LiteralMatcher> kStatementLabel{[] { return word_in_any_case("statement:"); }};
constinit const Lazy<LiteralMatcher> kExecuteLabel{[] { return word_in_any_case("execute <unnamed>:"); }};
constinit const Lazy<LiteralMatcher> kErrorWord{[] { return word_in_any_case("error"); }};

// "key=value" for the first of the usual command names the command object holds, else
// "cmd=" and its first key; none for a value that is not an object or an empty object.
std::optional<std::string> compact_mongo_command(const JsonValue& command) {
    DiagSpan span{kTarget, "compact_mongo_command", DiagLevel::Trace};
    if (!command.is_object()) return std::nullopt;
    constexpr std::array<std::string_view, 7> kCommands = {"find",  "aggregate", "insert",  "update",
                                                           "delete", "count",     "distinct"};
    // The order of this list decides, not the order in the object: with both "update" and "find"
    // present, the record shows "find=".
    for (std::string_view name : kCommands) {
        if (const JsonValue* value = command.find(name)) {
            return std::string(name) + "=" + compact_json_value(*value);
        }
    }
    const JsonValue::Object& members = command.as_object();
    // This check must come before begin() is dereferenced, which an empty object does not allow.
    if (members.empty()) return std::nullopt;
    return "cmd=" + members.begin()->first;
}

// The result is a view into the object or into `fallback`, so both must outlive it.
std::string_view string_member(const JsonValue& object, std::string_view key, std::string_view fallback) {
    const JsonValue* member = object.find(key);
    return member != nullptr && member->is_string() ? std::string_view(member->as_string()) : fallback;
}

// Whether the line, within JSON white space, begins and ends like an object: only an object
// can hold "msg", and a line cut short is not worth a parse.
bool is_object_shaped(std::string_view line) {
    constexpr std::string_view kJsonSpace = " \t\r\n";
    const std::size_t first = line.find_first_not_of(kJsonSpace);
    // The second search cannot fail once the first has found a byte. A lone "{" is refused because
    // the same byte would also have to be "}".
    return first != std::string_view::npos && line[first] == '{' && line[line.find_last_not_of(kJsonSpace)] == '}';
}

}  // namespace

bool is_db_error_level(std::string_view level) {
    DiagSpan span{kTarget, "is_db_error_level", DiagLevel::Trace};
    constexpr std::array<std::string_view, 8> kLevels = {"E",     "W",     "ERR",    "ERROR",
                                                         "FATAL", "PANIC", "SEVERE", "WARNING"};
    for (std::string_view known : kLevels) {
        // The whole word must match: "w" and "Warning" count, but "WARN" does not.
        if (eq_ignore_ascii_case(level, known)) return true;
    }
    return false;
}

std::string compact_json_value(const JsonValue& value) {
    DiagSpan span{kTarget, "compact_json_value", DiagLevel::Trace};
    // Strings return before the cut, so a long collection name or string code stays whole.
    if (value.is_string()) return value.as_string();
    return trim_to(to_json(value), 80);
}

std::string compact_sql_statement(std::string_view statement) {
    DiagSpan span{kTarget, "compact_sql_statement", DiagLevel::Trace};
    // Blanks are folded before the cut, so that indentation in a statement does not use up the 120
    // bytes.
    return trim_to(compact_spaces(statement), 120);
}

std::string compact_query_label(std::string_view message) {
    DiagSpan span{kTarget, "compact_query_label", DiagLevel::Trace};
    const std::string_view trimmed = trim(message);
    // "statement:" wins even where the other label stands earlier in the message. For "statement:
    // SELECT  1" the label ends at offset 10, and the rest becomes "SELECT 1".
    std::optional<LiteralMatch> label = kStatementLabel->find(trimmed);
    if (!label) label = kExecuteLabel->find(trimmed);
    return compact_sql_statement(label ? trim(trimmed.substr(label->end)) : trimmed);
}

namespace {

// The record of a parsed MongoDB structured line, as compact_mongo_json_line describes it.
std::optional<std::string> compact_mongo_json_value(const JsonValue& value) {
    const JsonValue* msg = value.find("msg");
    if (msg == nullptr || !msg->is_string()) return std::nullopt;
    const std::string_view message = msg->as_string();
    const std::string_view severity = string_member(value, "s", "?");
    // A missing "attr", or one that is no object, has no members to find.
    const JsonValue no_attributes;
    const JsonValue* attr = value.find("attr");
    if (attr == nullptr) attr = &no_attributes;

    // A message that mentions "error" earns the mark even at severity "I". The "?" of a missing
    // severity is no error level and earns none by itself.
    const bool attention = is_db_error_level(severity) || kErrorWord->is_match(message);
    // With ctx "conn1", c "NETWORK", s "I" and msg "Connection ended", the record begins
    // "MONGO|ctx=conn1|NETWORK|I|Connection ended". The first four parts are always written, with
    // "-" or "?" for a missing one, so their places stay fixed; the parts after them appear only
    // when present.
    std::string record = attention ? "!MONGO|ctx=" : "MONGO|ctx=";
    record.append(string_member(value, "ctx", "-")).append(1, '|');
    record.append(string_member(value, "c", "-")).append(1, '|');
    record.append(severity).append(1, '|').append(message);
    if (const JsonValue* ns = attr->find("ns"); ns != nullptr && ns->is_string()) {
        record.append("|ns=").append(ns->as_string());
    }
    if (const JsonValue* command = attr->find("command")) {
        // The bar is added together with the part, so an empty command object leaves no empty
        // field behind.
        if (const std::optional<std::string> part = compact_mongo_command(*command)) record.append(1, '|').append(*part);
    }
    if (const JsonValue* millis = attr->find("durationMillis")) {
        // A duration that cannot be read as a 64-bit integer is left out; 120 gives "|dur=120ms".
        if (const std::optional<std::int64_t> ms = millis->as_i64()) {
            record.append("|dur=").append(std::to_string(*ms)).append("ms");
        }
    }
    if (const JsonValue* error = attr->find("error"); error != nullptr && error->is_string()) {
        record.append("|err=").append(error->as_string());
    }
    // A code may be of any JSON type, while the namespace and error are taken only as strings.
    if (const JsonValue* code = attr->find("code")) record.append("|code=").append(compact_json_value(*code));
    return record;
}

// The line parsed as one JSON value, or none when it is not a whole JSON object.
std::optional<JsonValue> parse_object_line(std::string_view line) {
    // The shape test spares ordinary text lines a parse that would end in an exception.
    if (!is_object_shaped(line)) return std::nullopt;
    try {
        return JsonValue::parse(line);
    } catch (const JsonError&) {
        // Malformed JSON counts as "no object", so a caller can still try its text patterns on the
        // line.
        return std::nullopt;
    }
}

// Whether a JSON object carries the members of MongoDB's own log: "t", and "s" and "c" as strings.
bool has_mongo_members(const JsonValue& value) {
    const JsonValue* severity = value.find("s");
    const JsonValue* component = value.find("c");
    // "t" may be of any type, since its value is not used in the record.
    return value.find("t") != nullptr && severity != nullptr && severity->is_string() && component != nullptr &&
           component->is_string();
}

}  // namespace

std::optional<std::string> compact_mongo_json_line(std::string_view line) {
    DiagSpan span{kTarget, "compact_mongo_json_line", DiagLevel::Trace};
    const std::optional<JsonValue> value = parse_object_line(line);
    return value ? compact_mongo_json_value(*value) : std::nullopt;
}

MongoJsonLine read_mongo_json_line(std::string_view line) {
    DiagSpan span{kTarget, "compact_mongo_json_line", DiagLevel::Trace};
    const std::optional<JsonValue> value = parse_object_line(line);
    // The flag steers the caller: compact_db_line goes on to its text patterns after false, but
    // after true it returns the record at once, even an empty one.
    if (!value) return MongoJsonLine{false, std::nullopt};
    if (!has_mongo_members(*value)) return MongoJsonLine{true, std::nullopt};
    // The record can still be none here, when "msg" is missing or is not a string.
    return MongoJsonLine{true, compact_mongo_json_value(*value)};
}

}  // namespace brevora

#include "plugins/db_log_plugin/db_line_records.hpp"

#include <algorithm>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/db_log_plugin/db_line_helpers.hpp"
#include "plugins/log_fields_common/log_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::db_log_plugin::methods";

// Each pattern is compiled when a line first needs it.
constinit const LazyRegex kPgLine{R"re(^(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{3}\s[A-Z]+)\s+\[(?P<pid>\d+)\]\s+(?P<level>[A-Z]+):\s+(?P<msg>.*)$)re"};
constinit const LazyRegex kPgDuration{R"re(^(?P<time>\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{3}\s[A-Z]+)\s+\[(?P<pid>\d+)\]\s+LOG:\s+duration:\s+(?P<duration>[0-9.]+)\s+ms\s+(?P<msg>.*)$)re"};
constinit const LazyRegex kMysqlLine{R"re(^(?P<time>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z)\s+(?P<tid>\d+)\s+\[(?P<level>[A-Za-z]+)\]\s+(?P<msg>.*)$)re"};
constinit const LazyRegex kMongoJson{R"re("ctx"\s*:\s*"(?P<ctx>[^"]+)".*"msg"\s*:\s*"(?P<msg>[^"]+)")re"};
constinit const LazyRegex kRedisLine{R"re(^(?P<pid>\d+):(?P<role>[A-Z])\s+(?P<time>\d{1,2}\s+\w+\s+\d{4}\s+\d{2}:\d{2}:\d{2}\.\d{3})\s+(?P<level>[*#-])\s+(?P<msg>.*)$)re"};

std::string_view group(const Captures& caps, std::string_view name) { return caps.name(name).value_or(""); }

// Whether the line may open with `shape`, read byte by byte: "d" an ASCII digit, "s" an ASCII
// white-space byte, "A" a capital letter, any other byte itself. A byte beyond ASCII within the
// shape leaves the answer to the pattern, whose "\d" and "\s" also take longer Unicode characters.
bool may_open_with_shape(std::string_view line, std::string_view shape) noexcept {
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i == line.size()) return false;
        const char c = line[i];
        if (static_cast<unsigned char>(c) >= 0x80) return true;
        const bool space = is_ascii_white_space(c);
        const bool fits = shape[i] == 'd'   ? is_ascii_digit(c)
                          : shape[i] == 's' ? space
                          : shape[i] == 'A' ? is_ascii_upper(c)
                                            : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

// The fixed openings of the PostgreSQL and MySQL time stamps, and what follows the process
// number of a Redis line.
constexpr std::string_view kPostgresOpening = "dddd-dd-ddsdd:dd:dd.ddds";
constexpr std::string_view kMysqlOpening = "dddd-dd-ddTdd:dd:dd.ddddddZs";
constexpr std::string_view kRedisRoleOpening = ":As";

bool may_open_as_redis(std::string_view line) noexcept {
    const auto digits =
        static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_ascii_digit) - line.begin());
    return may_start_with_digit(line) && may_open_with_shape(line.substr(digits), kRedisRoleOpening);
}

// Literal and shape tests of a line before the patterns; each is false only for lines its
// pattern cannot match ("\d" and "\s" being Unicode classes).
struct LineClues {
    explicit LineClues(std::string_view line)
        : may_be_postgres(may_open_with_shape(line, kPostgresOpening) && contains(line, '[') && contains(line, ':')),
          may_be_duration(may_be_postgres && contains(line, "duration:")),
          may_be_mysql(may_open_with_shape(line, kMysqlOpening) && contains(line, 'T') && contains(line, 'Z') &&
                       contains(line, '[')),
          names_msg(contains(line, R"("msg")")),
          may_be_mongo_text(names_msg && contains(line, R"("ctx")")),
          may_be_mongo(names_msg || contains(line, '\\')),
          may_be_redis(may_open_as_redis(line) && contains(line, ':')) {}

    bool may_be_postgres;
    bool may_be_duration;
    bool may_be_mysql;
    bool names_msg;
    bool may_be_mongo_text;
    // MongoDB's lines, structured or as text, name their "msg" member: as written, or, in a JSON
    // object, spelt with escapes.
    bool may_be_mongo;
    bool may_be_redis;
};

std::string join_record(std::string_view tag, std::string_view key, std::string_view id, std::string_view level,
                        std::string_view message) {
    std::string record;
    record.reserve(tag.size() + key.size() + id.size() + level.size() + message.size() + 3);
    record.append(tag).append(1, '|').append(key).append(id).append(1, '|').append(level).append(1, '|').append(message);
    return record;
}

std::string duration_record(const Captures& caps) {
    const std::string_view duration = group(caps, "duration");
    const std::optional<double> ms = parse_f64(duration);
    const std::string_view speed = ms && *ms >= 100.0 ? "SLOW" : "DUR";
    std::string record = join_record("PG", "pid=", group(caps, "pid"), speed, duration);
    record.append("ms|").append(compact_query_label(group(caps, "msg")));
    return record;
}

// The severity after the first `"s":` of the line, up to the next one: its second piece
// when cut at double quotes; "?" when there is none.
std::string_view mongo_text_severity(std::string_view line) {
    constexpr std::string_view kMarker = R"("s":)";
    const std::size_t marker = line.find(kMarker);
    if (marker == std::string_view::npos) return "?";
    std::string_view rest = line.substr(marker + kMarker.size());
    rest = rest.substr(0, rest.find(kMarker));
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos) return "?";
    const std::size_t close = rest.find('"', open + 1);
    return rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

std::string_view redis_level_word(std::string_view level) {
    if (level == "*") return "INF";
    if (level == "#") return "ERR";
    return "DBG";
}

}  // namespace

std::optional<std::string> compact_db_line(std::string_view line) {
    DiagSpan span{kTarget, "compact_db_line", DiagLevel::Trace};
    const LineClues clues(line);
    Captures caps;
    if (clues.may_be_postgres) {
        if (clues.may_be_duration && kPgDuration->captures_at(line, 0, caps)) return duration_record(caps);
        if (kPgLine->captures_at(line, 0, caps)) {
            const std::string_view level = group(caps, "level");
            return join_record(is_db_error_level(level) ? "!PG" : "PG", "pid=", group(caps, "pid"), level,
                               group(caps, "msg"));
        }
    }
    if (clues.may_be_mysql && kMysqlLine->captures_at(line, 0, caps)) {
        const std::string_view level = group(caps, "level");
        return join_record(is_db_error_level(level) ? "!MY" : "MY", "tid=", group(caps, "tid"), level,
                           group(caps, "msg"));
    }
    MongoJsonLine mongo = read_mongo_json_line(line);
    if (mongo.json_object) return std::move(mongo.record);
    if (clues.may_be_mongo_text && kMongoJson->captures_at(line, 0, caps)) {
        const std::string_view severity = mongo_text_severity(line);
        return join_record(is_db_error_level(severity) ? "!MONGO" : "MONGO", "ctx=", group(caps, "ctx"), severity,
                           group(caps, "msg"));
    }
    if (clues.may_be_redis && kRedisLine->captures_at(line, 0, caps)) {
        const std::string_view level = redis_level_word(group(caps, "level"));
        return join_record(level == "ERR" ? "!REDIS" : "REDIS", "role=", group(caps, "role"), level,
                           compact_spaces(group(caps, "msg")));
    }
    return std::nullopt;
}

bool is_db_line(std::string_view line) {
    const LineClues clues(line);
    // A statement-duration line is a PostgreSQL line of level LOG as well.
    if ((clues.may_be_postgres && kPgLine->is_match(line)) ||
        (clues.may_be_mysql && kMysqlLine->is_match(line))) {
        return true;
    }
    // A line shaped as a JSON object opens with "{" or white space, which no other form opens with.
    if (clues.may_be_mongo) {
        const MongoJsonLine mongo = read_mongo_json_line(line);
        if (mongo.json_object) return mongo.record.has_value();
        if (clues.may_be_mongo_text && kMongoJson->is_match(line)) return true;
    }
    return clues.may_be_redis && kRedisLine->is_match(line);
}

}  // namespace brevora

/*
 * Checks how one line of a web or cloud log becomes an access record, from the small text helpers
 * up to the whole reader. The helper tests pin the pieces that later turn up in the expected
 * records: compacted times, status reasons, millisecond durations and looked-up columns. The
 * reader tests pass tables of lines through read(), which copies a record into a Fields value that
 * can be compared and printed whole. A CSV or W3C header is parsed from its own line first and
 * handed in with every row, because the reader takes the header as an argument. Sample lines come
 * partly from fixture files and are picked by index, so the order of the lines in those files
 * matters.
 */
#include "plugins/web_log_plugin/access_record_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/utils/json/json_value.hpp"
#include "core/utils/lines.hpp"
#include "fixtures.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"

namespace brevora {
namespace {

using testing_support::read_fixture;

// The ceiling of a parsed duration: infinity, and any number of seconds whose milliseconds do not
// fit in 64 bits, must give this value instead of wrapping around.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// ---- shared log field helpers ----

TEST(LogFields, SplitCsvLine) {
    // Quotes may open and close inside a cell and are dropped, and a comma between them does not
    // split: a"b,c"d is the single cell ab,cd. A doubled quote inside quotes stands for one quote,
    // and an unclosed quote runs to the end of the line. Cells are trimmed after unquoting,
    // Unicode spaces included. An empty line is one empty cell, and a trailing comma adds one
    // more.
    const struct {
        std::string_view line;
        std::vector<std::string> cells;
    } cases[] = {
        {"a, b ,c", {"a", "b", "c"}},
        {R"("x, y",z)", {"x, y", "z"}},
        {R"("say ""hi""",2)", {R"(say "hi")", "2"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {R"(a"b,c"d)", {"ab,cd"}},
        {R"(" padded ",x)", {"padded", "x"}},
        {R"("open, to the end)", {"open, to the end"}},
        {"\u00a0a\u3000,b", {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_csv_line(c.line), c.cells) << c.line;
        // The count comes from a function of its own, so it has to follow the same quoting rules
        // as the split. If the two drifted apart, a row could seem to fit its header and still
        // split into a different number of cells.
        EXPECT_EQ(csv_cell_count(c.line), c.cells.size()) << c.line;
    }
    // Doubled and unclosed quotes next to commas. By the rules above, ","," is two cells, a comma
    // and an empty one opened by the last quote, while """,x is a single cell, because the second
    // and third quotes are one literal quote and the cell never closes.
    for (const std::string_view line : {R"(a,"""",b)", R"("a""",b,"c""d")", R"(""",x)", ",,", R"(",",")"}) {
        EXPECT_EQ(csv_cell_count(line), split_csv_line(line).size()) << line;
    }
}

// Any run of white space, line feeds and Unicode spaces included, becomes one plain space, and the
// ends are trimmed, so text of nothing but white space becomes empty.
TEST(LogFields, CompactSpacesAndStreams) {
    EXPECT_EQ(compact_spaces("  a \t b\n c  "), "a b c");
    EXPECT_EQ(compact_spaces("\u3000a\u00a0b"), "a b");
    EXPECT_EQ(compact_spaces(" \t "), "");
    // A name of three or more parts keeps its first two and the first eight bytes of its last:
    // 2024/05/01/[$LATEST]abc... loses "01" and ends in [$LATEST, which is exactly eight bytes.
    // Names of one or two parts, and last parts of up to eight bytes, come back unchanged.
    const struct {
        std::string_view stream;
        std::string_view compacted;
    } cases[] = {
        {"2024/05/01/[$LATEST]abcdef0123456789", "2024/05/[$LATEST"},
        {"app/web/i-0123456789abcdef0", "app/web/i-012345"},
        {"a/b/short", "a/b/short"},
        {"a/b/12345678", "a/b/12345678"},
        {"a/b", "a/b"},
        {"plain", "plain"},
        {"a//", "a//"},
        {"a/b/1234567\u00e9x", "a/b/1234567\u00e9x"},  // byte 8 inside a character: the whole part
    };
    for (const auto& c : cases) EXPECT_EQ(compact_stream(c.stream), c.compacted) << c.stream;
}

// ---- field helpers ----

TEST(AccessFields, CsvAndW3cHeaders) {
    // Column names come back unquoted and in lower case, so that later look-ups can compare them
    // with lower-case aliases.
    EXPECT_EQ(csv_header("timestamp,status,method,path"), (CsvHeader{"timestamp", "status", "method", "path"}));
    EXPECT_EQ(csv_header("Time,Message"), (CsvHeader{"time", "message"}));
    EXPECT_EQ(csv_header("response_status,request_uri"), (CsvHeader{"response_status", "request_uri"}));
    EXPECT_EQ(csv_header(R"(Me"ss"age,x)"), (CsvHeader{"message", "x"}));
    // The word "message" inside a longer name is enough here, so a data row that happens to look
    // like this is taken for a header too.
    EXPECT_EQ(csv_header("error,message queue full"), (CsvHeader{"error", "message queue full"}));
    // Header words alone do not make a header. JSON text, a bracketed list, a single cell and text
    // without commas are all refused, and so is "Mes""sage", whose doubled quote leaves a literal
    // quote inside the name.
    for (std::string_view line : {"status,code", R"({"message":1,"status":2})", "  [status,method]", "message",
                                  "message status method", "", R"("Mes""sage",x)", "127.0.0.1 - - [x] \"GET /status HTTP/1.1\" 200 5"}) {
        EXPECT_FALSE(csv_header(line).has_value()) << line;
    }

    // Field names are split at spaces or tabs and lowered, but the "#Fields:" marker itself must
    // match in case.
    EXPECT_EQ(w3c_header("#Fields: date time cs-method cs-uri-stem sc-status"),
              (W3cFields{"date", "time", "cs-method", "cs-uri-stem", "sc-status"}));
    EXPECT_EQ(w3c_header("  #Fields: CS-METHOD\tSC-STATUS"), (W3cFields{"cs-method", "sc-status"}));
    // Both cs-method and sc-status must be present as whole names: the second line lacks
    // sc-status, and "cs-methods" does not count as cs-method.
    for (std::string_view line : {"#fields: cs-method sc-status", "#Fields: date cs-method cs-uri-stem", "#Fields:",
                                  "#Fields: cs-methods sc-status", "Fields: cs-method sc-status"}) {
        EXPECT_FALSE(w3c_header(line).has_value()) << line;
    }
}

TEST(AccessFields, ValueLookUps) {
    const std::vector<std::string> cells = {"10.0.0.1", "10.0.0.2"};
    const std::vector<std::string> short_row = {"x"};
    EXPECT_EQ(csv_value({"client_ip", "clientip"}, cells, {"ip", "remote_addr", "client_ip", "clientip"}), "10.0.0.1");
    // No column equals an alias, so containment decides: "srcip" contains "ip", which gives the
    // second cell.
    EXPECT_EQ(csv_value({"a", "srcip"}, cells, {"ip", "remote_addr"}), "10.0.0.2");
    EXPECT_EQ(csv_value({"srcip", "ip"}, cells, {"remote_addr", "ip"}), "10.0.0.2");  // equality before containment
    EXPECT_EQ(csv_value({"a", "b"}, cells, {"ip"}), std::nullopt);
    // The column found lies beyond the row: nothing, and no later alias is tried.
    EXPECT_EQ(csv_value({"a", "ip", "remote_addr"}, short_row, {"ip", "remote_addr", "a"}), std::nullopt);
    const std::vector<std::string> empty_cell = {"", "x"};
    // An empty cell is a value that was found, and differs from nullopt, which means that no
    // usable column exists. The reader relies on this difference when a message cell is empty.
    EXPECT_EQ(csv_value({"message", "b"}, empty_cell, {"message"}), "");

    const std::vector<std::string_view> values = {"GET", "/a"};
    // Aliases are tried in the order given: "cs-uri" is no field of this header, so "cs-uri-stem"
    // supplies the value.
    EXPECT_EQ(w3c_value({"cs-method", "cs-uri-stem"}, values, {"cs-uri", "cs-uri-stem"}), "/a");
    EXPECT_EQ(w3c_value({"cs-method", "x-cs-uri"}, values, {"cs-uri"}), std::nullopt);  // no containment
    // The first alias is found in the third column, but the row has two values. The search ends
    // there with nothing, although "a" would have had a value.
    EXPECT_EQ(w3c_value({"a", "b", "cs-uri"}, values, {"cs-uri", "a"}), std::nullopt);

    const JsonValue json = JsonValue::parse(
        R"({"s":"404","n":404,"f":404.0,"neg":-1,"big":9223372036854775808,"t":true,"o":{"p":{"q":"deep"}},"r":{"type":"gce"}})");
    EXPECT_EQ(json_status(json, "s"), "404");
    EXPECT_EQ(json_status(json, "n"), "404");
    EXPECT_EQ(json_status(json, "neg"), "-1");
    // Only strings and whole numbers pass as a status. 404.0 is a floating-point number, "big" is
    // 2^63 and so one above the largest signed 64-bit integer, and the rest are a boolean, an
    // object and an absent key.
    for (std::string_view key : {"f", "big", "t", "o", "missing"}) EXPECT_EQ(json_status(json, key), std::nullopt) << key;
    EXPECT_EQ(json_string(json, {"r", "type"}), "gce");
    EXPECT_EQ(json_string(json, {"s"}), "404");
    // A path must end at a string. A number at its end, a string in its middle or an object at its
    // end gives nothing and is not converted.
    EXPECT_EQ(json_string(json, {"n"}), std::nullopt);
    EXPECT_EQ(json_string(json, {"s", "x"}), std::nullopt);
    EXPECT_EQ(json_string(json, {"o", "p"}), std::nullopt);
}

TEST(AccessFields, TimesEscapesAndReasons) {
    // Outer spaces, quotes, fractions of a second and a UTC mark are removed. One zone mark is
    // removed at most: "2024-01-02TZ UTC" loses "UTC" and keeps its "Z". A "T" with no time behind
    // it also stays. Epoch milliseconds pass through as they are, which is why the table rows
    // further down expect a bare number as their time.
    const struct {
        std::string_view time;
        std::string_view compacted;
    } times[] = {
        {"2024-01-02T03:04:05.123Z", "2024-01-02 03:04:05"},
        {"\"2024-01-02T03:04:05+08:00\"", "2024-01-02 03:04:05"},
        {"2024-01-02T03:04:05-07:00", "2024-01-02 03:04:05-07:00"},
        {"10/Oct/2023:13:55:36 +0000", "10/Oct/2023:13:55:36"},
        {"10/Oct/2023:13:55:36 +0800", "10/Oct/2023:13:55:36"},
        {"10/Oct/2023:13:55:36 -0700", "10/Oct/2023:13:55:36 -0700"},
        {" 2024-01-02 03:04:05 UTC ", "2024-01-02 03:04:05"},
        {"2024-01-02T", "2024-01-02T"},
        {"2024-01-02TZ UTC", "2024-01-02TZ"},
        // Only a "T" after a digit separates date and time: "UTC" and "Tue" are words.
        {"Tue, 02 Jan 2024 03:04:05 UTC", "Tue, 02 Jan 2024 03:04:05"},
        {"Tue 2024-01-02T03:04:05Z", "Tue 2024-01-02 03:04:05"},
        {"1714558272345", "1714558272345"},
        {"", ""},
    };
    for (const auto& c : times) EXPECT_EQ(compact_time(c.time), c.compacted) << c.time;

    EXPECT_EQ(compact_w3c_text("Mozilla/5.0+(Windows+NT+10.0)"), "Mozilla/5.0 (Windows NT 10.0)");
    // Escapes are matched in upper case, so "%2F" becomes a slash while "%2f" stays as written.
    EXPECT_EQ(compact_w3c_text("a%20b%2Fc%3Ad%3Fe%3Df%2fg"), "a b/c:d?e=f%2fg");

    EXPECT_EQ(path_from_url("https://shop.example.com:443/api/items?page=2"), "/api/items?page=2");
    EXPECT_EQ(path_from_url(" http://host "), "/");
    EXPECT_EQ(path_from_url("HTTPS://host/a"), "HTTPS://host/a");
    EXPECT_EQ(path_from_url("/plain?q=1"), "/plain?q=1");

    EXPECT_EQ(status_reason("404"), "Not Found");
    EXPECT_EQ(status_reason("503"), "Service Unavailable");
    // The status must be the bare code, without a trailing space or a further digit. A known code
    // such as 304 may also have no reason, hence the empty reason in the expected 304 records.
    for (std::string_view status : {"304", "200 ", "2000", "", "-"}) EXPECT_EQ(status_reason(status), "") << status;
}

TEST(AccessFields, Durations) {
    // The text is in seconds, with an optional "s", and is rounded to whole milliseconds: 0.0004
    // is 0.4 ms and gives 0, while 0.0005 is 0.5 ms and gives 1. Negative numbers and NaN give 0,
    // and too large ones give kMax. Nullopt is kept for text that is no number of seconds, such as
    // "5ms" or "rt=0.5", so a caller can tell "zero" from "not a duration".
    const struct {
        std::string_view text;
        std::optional<std::uint64_t> ms;
    } cases[] = {
        {"0.25s", 250},  {"0.250", 250},    {"12", 12000},    {"1.5s", 1500},     {"\"0.0004\"", 0},
        {"0.0005", 1},   {"-0.2", 0},       {"-5", 0},        {"nan", 0},         {"NaNs", 0},
        {"1e400", kMax}, {"1e30", kMax},    {"inf", kMax},    {"-inf", 0},        {" 2 ", 2000},
        {"+3", 3000},    {"5ms", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt}, {"s", std::nullopt},
        {"rt=0.5", std::nullopt}, {"18446744073709551.615", kMax}, {"18446744073709.5", 18446744073709500u},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_duration_ms(c.text), c.ms) << c.text;
}

TEST(AccessFields, TableNoise) {
    // Noise is a blank line, a border drawn from "+", "-" and "|", or the header row, whose two
    // names may have any case and a leading "@".
    for (std::string_view line : {"", "   ", "+----------+---------+", "-----", "|---|---|", "| Timestamp | Message |",
                                  "  |@timestamp|@MESSAGE|  "}) {
        EXPECT_TRUE(is_cloudwatch_table_noise(line)) << line;
    }
    // Only a row between "|" borders can be the header row: records that mention both words stay.
    for (std::string_view line : {"| 1714558272345 | GET /a 200 |",
                                  R"({"timestamp":"t","message":"GET /a|b HTTP/1.1"})",
                                  "timestamp | message", "| timestamp message"}) {
        EXPECT_FALSE(is_cloudwatch_table_noise(line)) << line;
    }
}

// ---- the record reader ----

struct Fields {
    // The expected records below fill these members by position, as read() does. A new member must
    // be added there at the same place, or the strings after it shift silently into the wrong
    // fields. Being owned strings, they stay valid after the line that was read is gone.
    std::string source, time, ip, method, path, status, bytes, referer, ua, reason;
    // Empty when the line gives no duration, which is not the same as 0.
    std::optional<std::uint64_t> duration;
    std::string raw;
    // Compares every member, so one added later is checked without further code.
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Fields. Without it a failed comparison would show raw bytes in place of the fields.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "{" << f.source << " | " << f.time << " | " << f.ip << " | " << f.method << " | " << f.path << " | "
        << f.status << " | " << f.bytes << " | " << f.referer << " | " << f.ua << " | " << f.reason << " | "
        << (f.duration ? std::to_string(*f.duration) : "none") << " | " << f.raw << "}";
}

// Both headers default to none, so a plain call tests what the reader recognises from the line
// alone. Nullopt means that the line is no access record.
std::optional<Fields> read(std::string_view line, const std::optional<CsvHeader>& csv = std::nullopt,
                           const std::optional<W3cFields>& w3c = std::nullopt) {
    const std::optional<AccessRecord> r = parse_access_record(access_line_patterns(), line, csv, w3c);
    if (!r) return std::nullopt;
    // Each text is copied here because a record may hold views of the line, which can be a
    // temporary of the calling test.
    return Fields{std::string(r->source), std::string(r->time), std::string(r->ip), std::string(r->method),
                  std::string(r->path), std::string(r->status), std::string(r->bytes), std::string(r->referer),
                  std::string(r->ua), std::string(r->reason), r->duration_ms, std::string(r->raw)};
}

struct RecordCase {
    std::string line;
    Fields expected;
};

void expect_records(const std::vector<RecordCase>& cases, const std::optional<CsvHeader>& csv = std::nullopt,
                    const std::optional<W3cFields>& w3c = std::nullopt) {
    // An empty optional never equals a Fields value, so a line that is not recognised fails its
    // case and the loop goes on to the next one.
    for (const RecordCase& c : cases) EXPECT_EQ(read(c.line, csv, w3c), c.expected) << c.line;
}

std::vector<std::string> fixture_lines(const std::string& name) {
    const std::string text = read_fixture(name);
    std::vector<std::string> out;
    // The pieces are views of the local text, so they are copied into strings before the function
    // returns.
    for (std::string_view line : lines(text)) out.emplace_back(line);
    return out;
}

// Must match the user agent in the fixture lines character for character.
const std::string kFirefox = "Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0";

TEST(AccessRecordReader, LineLayouts) {
    const std::vector<std::string> alb = fixture_lines("web_log/alb.log");
    const std::vector<std::string> envoy = fixture_lines("web_log/envoy.log");
    // An ASSERT ends the test here, so a shortened fixture file cannot lead to an index past the
    // end below.
    ASSERT_EQ(alb.size(), 4u);
    ASSERT_EQ(envoy.size(), 2u);
    const std::string combined = R"(203.0.113.7 - - [01/May/2024:10:11:12 +0000] "GET /a?b=1 HTTP/1.1" 200 512 "https://r/" "curl/8.5.0")";
    // The source names the layout. A reason written in the line wins over the standard one: the
    // 404 line ending in "ERR" keeps "ERR", and Envoy lines show their own flag, such as "UF".
    // After a combined line, the first trailing value that parses as seconds is the duration:
    // "0.123 0.120" gives 123, and in rt=0.5 "0.75" the first value is no duration, so the result
    // is 750. The raw text keeps its outer white space, although the match ignores it.
    expect_records({
        {alb[0], {"ALB:h2", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/api/items?page=2", "200", "366", "-",
                  kFirefox, "OK", 12, alb[0]}},
        // The target status "-" gives the balancer's own; a target time of -1 gives 0.
        {alb[1], {"ALB:https", "2024-05-01 10:11:13", "198.51.100.4", "POST", "/checkout", "503", "326", "-",
                  "curl/8.5.0", "Service Unavailable", 0, alb[1]}},
        {alb[2], {"ALB:http", "2024-05-01 10:11:14", "192.0.2.10", "GET", "/missing", "404", "150", "-",
                  "kube-probe/1.29", "Not Found", 250, alb[2]}},
        {alb[3], {"ALB:ws", "2024-05-01 10:11:15", "192.0.2.11", "GET", "/socket", "-", "0", "-", "-", "", 0, alb[3]}},
        {envoy[0], {"Envoy", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/api/items?page=2", "200", "512", "-",
                    kFirefox, "-", 12, envoy[0]}},
        {envoy[1], {"Envoy", "2024-05-01 10:11:13", "198.51.100.4", "POST", "/checkout", "503", "91", "-",
                    "curl/8.5.0", "UF", std::nullopt, envoy[1]}},
        {R"(INFO:     127.0.0.1:45664 - "DELETE /boom HTTP/1.1" 500 Internal   Server Error)",
         {"WEB", "-", "127.0.0.1", "DELETE", "/boom", "500", "-", "-", "-", "Internal Server Error", std::nullopt,
          R"(INFO:     127.0.0.1:45664 - "DELETE /boom HTTP/1.1" 500 Internal   Server Error)"}},
        {R"(INFO: 10.0.0.7:0 - "GET /api/items?page=2 HTTP/1.1" 404 ERR)",
         {"WEB", "-", "10.0.0.7", "GET", "/api/items?page=2", "404", "-", "-", "-", "ERR", std::nullopt,
          R"(INFO: 10.0.0.7:0 - "GET /api/items?page=2 HTTP/1.1" 404 ERR)"}},
        {"  " + combined + "\t",
         {"WEB", "01/May/2024:10:11:12", "203.0.113.7", "GET", "/a?b=1", "200", "512", "https://r/", "curl/8.5.0",
          "OK", std::nullopt, "  " + combined + "\t"}},
        {combined + " 0.123 0.120", {"WEB", "01/May/2024:10:11:12", "203.0.113.7", "GET", "/a?b=1", "200", "512",
                                     "https://r/", "curl/8.5.0", "OK", 123, combined + " 0.123 0.120"}},
        {combined + " rt=0.5 \"0.75\"", {"WEB", "01/May/2024:10:11:12", "203.0.113.7", "GET", "/a?b=1", "200", "512",
                                         "https://r/", "curl/8.5.0", "OK", 750, combined + " rt=0.5 \"0.75\""}},
        {combined + " 5", {"WEB", "01/May/2024:10:11:12", "203.0.113.7", "GET", "/a?b=1", "200", "512", "https://r/",
                           "curl/8.5.0", "OK", 5000, combined + " 5"}},
        {R"(::1 - bob [10/Oct/2023:13:55:36 -0700] "GET / HTTP/1.0" 304 -)",
         {"WEB", "10/Oct/2023:13:55:36 -0700", "::1", "GET", "/", "304", "-", "-", "-", "", std::nullopt,
          R"(::1 - bob [10/Oct/2023:13:55:36 -0700] "GET / HTTP/1.0" 304 -)"}},
    });
    // Near misses: an error log line, a method in lower case, a status of four digits, and text
    // with no quoted request.
    for (std::string_view line : {
             "2024/05/01 10:11:12 [error] 31972#31972: *7 connect() failed (111: Connection refused) while connecting",
             R"(203.0.113.7 - - [01/May/2024:10:11:12 +0000] "get / HTTP/1.1" 200 5)",
             R"(203.0.113.7 - - [01/May/2024:10:11:12 +0000] "GET / HTTP/1.1" 2000 5)",
             "plain text without quotes",
         }) {
        EXPECT_EQ(read(line), std::nullopt) << line;
    }
}

TEST(AccessRecordReader, ParseAccessMessageTakesTheCallersTimeAndSource) {
    const AccessLinePatterns& patterns = access_line_patterns();
    const std::string line = R"(INFO: 10.0.0.7:0 - "GET /x HTTP/1.1" 200 OK)";
    // The given time is compacted like any other, while the raw text is stored as passed and need
    // not be the parsed line.
    const std::optional<AccessRecord> record =
        parse_access_message(patterns, line, "gateway", "2024-05-01T10:11:12.5Z", "the raw text");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->source, "gateway");
    EXPECT_EQ(record->time, "2024-05-01 10:11:12");
    EXPECT_EQ(record->raw, "the raw text");
    const std::string envoy = fixture_lines("web_log/envoy.log")[0];
    // A layout that names its own source overrides the caller's: "gateway" is dropped for "Envoy".
    EXPECT_EQ(parse_access_message(patterns, envoy, "gateway", std::nullopt, envoy)->source, "Envoy");
    EXPECT_FALSE(parse_access_message(patterns, "nothing here", "WEB", std::nullopt, "").has_value());
}

TEST(AccessRecordReader, W3cRows) {
    const std::vector<std::string> iis = fixture_lines("web_log/w3c_iis.log");
    const std::vector<std::string> front = fixture_lines("web_log/w3c_cloudfront.log");
    const std::optional<W3cFields> iis_fields = w3c_header(iis[3]);
    const std::optional<W3cFields> front_fields = w3c_header(front[1]);
    // Stops the test if a header line moved within its file, since without a header the rows below
    // could not be read as W3C rows.
    ASSERT_TRUE(iis_fields && front_fields);
    expect_records({{iis[4], {"IIS_W3C", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/default.aspx", "200", "-", "-",
                              "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "OK", 15, iis[4]}},
                    {iis[5], {"IIS_W3C", "2024-05-01 10:11:13", "198.51.100.4", "POST", "/api/orders?id=42", "500", "-",
                              "https://shop.example.com/cart", "curl/8.5.0", "Internal Server Error", 230, iis[5]}}},
                   std::nullopt, iis_fields);
    // The query keeps its "%3D": a path is reported as logged, although compact_w3c_text would
    // turn that escape into "=".
    expect_records({{front[2], {"CloudFront", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/index.html", "200", "3125",
                                "-", kFirefox, "OK", 15, front[2]}},
                    {front[3], {"CloudFront", "2024-05-01 10:11:13", "198.51.100.4", "GET", "/search?q=a%3Db", "404",
                                "512", "https://shop.example.com/", "curl/8.5.0", "Not Found", 2, front[3]}}},
                   std::nullopt, front_fields);

    // Under a header that belongs to neither named server the source is plain "W3C" and time-taken
    // counts as seconds, so 15 becomes 15000. Columns that the header lacks, such as the address,
    // read as "-".
    const W3cFields plain = *w3c_header("#Fields: date time cs-method cs-uri-stem sc-status time-taken");
    expect_records({{"2024-05-01 10:11:12 GET /a 200 15",
                     {"W3C", "2024-05-01 10:11:12", "-", "GET", "/a", "200", "-", "-", "-", "OK", 15000,
                      "2024-05-01 10:11:12 GET /a 200 15"}}},
                   std::nullopt, plain);
    // A row has one value per field: a line with more is no row of the header, and no value of
    // it is dropped.
    EXPECT_EQ(read("2024-05-01 10:11:12 GET /a 200 15 extra", std::nullopt, plain), std::nullopt);
    // Without date and time columns the time is empty, not "-". The full URL in cs-uri is cut to
    // its path and query.
    const W3cFields undated = *w3c_header("#Fields: cs-method cs-uri sc-status");
    expect_records({{"GET https://h/x?y 404", {"W3C", "", "-", "GET", "/x?y", "404", "-", "-", "-", "Not Found",
                                                std::nullopt, "GET https://h/x?y 404"}}},
                   std::nullopt, undated);
    // Fewer values than fields: no W3C record, and the later readings find nothing either.
    EXPECT_EQ(read("2024-05-01 10:11:12 GET /a", std::nullopt, plain), std::nullopt);
    // Header and comment lines are no records, whatever header is in force.
    for (const std::string& line : {iis[0], iis[3], std::string("| Timestamp | Message |")}) {
        EXPECT_EQ(read(line, CsvHeader{"a", "b"}, iis_fields), std::nullopt) << line;
    }
}

TEST(AccessRecordReader, CsvRowsAndWrappedLines) {
    const std::vector<std::string> direct = fixture_lines("web_log/csv_access.csv");
    const std::vector<std::string> messages = fixture_lines("web_log/csv_messages.csv");
    const std::optional<CsvHeader> direct_header = csv_header(direct[0]);
    const std::optional<CsvHeader> message_header = csv_header(messages[0]);
    // Both optionals must be set, or the rows would be read without a header and fail for a
    // misleading reason.
    ASSERT_TRUE(direct_header && message_header);
    expect_records({{direct[1], {"CSV_ACCESS", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/api/items?page=2", "200",
                                 "512", "-", kFirefox, "OK", 12, direct[1]}},
                    {direct[2], {"CSV_ACCESS", "2024-05-01 10:11:13", "198.51.100.4", "POST", "/checkout", "503", "91",
                                 "-", "curl/8.5.0", "Service Unavailable", 1500, direct[2]}}},
                   direct_header);
    expect_records({{messages[1], {"azure", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/health", "200", "2", "-",
                                   "kube-probe/1.29", "OK", std::nullopt, messages[1]}}},
                   message_header);
    EXPECT_EQ(read(messages[2], message_header), std::nullopt);
    // A cell more or fewer than the header: no CSV record.
    EXPECT_EQ(read("GET,/a,200,x", CsvHeader{"method", "path", "status"}), std::nullopt);
    EXPECT_EQ(read("GET,/a", CsvHeader{"method", "path", "status"}), std::nullopt);
    // An empty message cell gives nothing, and the direct reading is not tried.
    EXPECT_EQ(read("GET,/a,200,", CsvHeader{"method", "path", "status", "message"}), std::nullopt);
    // "request_time" serves as time and duration when no other column names a time.
    expect_records({{"GET,/a,200,0.5", {"CSV_ACCESS", "0.5", "-", "GET", "/a", "200", "-", "-", "-", "OK", 500,
                                        "GET,/a,200,0.5"}}},
                   CsvHeader{"method", "path", "status", "request_time"});

    // No header is needed for this shape: a time, a source and a quoted message. Splitting the
    // cells turns the doubled quotes into single ones, which makes the message a normal access
    // line. The record takes its time and source from the first two cells, and its raw text is the
    // whole wrapped line.
    const std::string wrapped = R"(2024-05-01T10:11:12Z,ingress-nginx,"INFO: 10.0.0.7:0 - ""GET /x HTTP/1.1"" 200 OK")";
    expect_records({{wrapped, {"ingress-nginx", "2024-05-01 10:11:12", "10.0.0.7", "GET", "/x", "200", "-", "-", "-",
                               "OK", std::nullopt, wrapped}}});
    // The source cell must look like a plain name. The first has a dot, and the second has only
    // letters and digits but is 33 characters long.
    for (std::string_view source : {"ingress.nginx", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        const std::string line =
            "2024-05-01T10:11:12Z," + std::string(source) + R"(,"INFO: 10.0.0.7:0 - ""GET /x HTTP/1.1"" 200 OK")";
        EXPECT_EQ(read(line), std::nullopt) << line;
    }
    // Without the quotes around its request line the message is no access line.
    EXPECT_EQ(read("2024-05-01T10:11:12Z,ingress-nginx,INFO: 10.0.0.7:0 - GET /x HTTP/1.1 200 OK"), std::nullopt);
}

TEST(AccessRecordReader, CloudWatchLinesAndTableRows) {
    const std::string access = R"(203.0.113.7 - - [01/May/2024:10:11:12 +0000] "GET /x HTTP/1.1" 200 5 "-" "curl/8.5.0")";
    // The outer time is one second later than the time inside the access line, so the expected
    // 10:11:13 shows that the outer one wins. The stream name is shortened as by compact_stream
    // and prefixed with "AWS:".
    const std::string line = "2024-05-01T10:11:13.345Z 2024/05/01/[$LATEST]abcdef0123456789 " + access;
    const std::string two_parts = "2024-05-01T10:11:13Z web/i-0abc " + access;
    const std::string row = "| 1714558272345 | " + access + " |";
    expect_records({
        {line, {"AWS:2024/05/[$LATEST", "2024-05-01 10:11:13", "203.0.113.7", "GET", "/x", "200", "5", "-",
                "curl/8.5.0", "OK", std::nullopt, line}},
        {two_parts, {"AWS:web/i-0abc", "2024-05-01 10:11:13", "203.0.113.7", "GET", "/x", "200", "5", "-",
                     "curl/8.5.0", "OK", std::nullopt, two_parts}},
        {row, {"CLOUD_TABLE", "1714558272345", "203.0.113.7", "GET", "/x", "200", "5", "-", "curl/8.5.0", "OK",
               std::nullopt, row}},
    });
    // Starts with a time, but has neither a stream name with a slash nor an access line behind it.
    EXPECT_EQ(read("2024-05-01T10:11:13Z stream worker started"), std::nullopt);
}

TEST(AccessRecordReader, JsonRecords) {
    const std::vector<std::string> json = fixture_lines("web_log/json_access.log");
    ASSERT_EQ(json.size(), 3u);
    const std::string piped =
        R"({"timestamp":"2024-05-01T10:11:12Z","message":"1.2.3.4 - - [x] \"GET /a|b HTTP/1.1\" 200 5 \"-\" \"c|d\""})";
    // Three shapes are read: an access line inside a message or log text, an httpRequest object,
    // and fields at the top level. Time and duration are taken from strings only, so the last
    // record, with the numbers 17 and 0.5, has time "-" and no duration. In the first shape the
    // JSON timestamp replaces the time in the access line, here "[x]".
    expect_records({
        {json[0], {"gcp", "2024-05-01 10:11:12", "203.0.113.7", "GET", "/api/items", "200", "512", "-", "curl/8.5.0",
                   "OK", std::nullopt, json[0]}},
        {json[1], {"GCP_HTTP", "2024-05-01 10:11:13", "198.51.100.4", "POST", "/checkout?step=2", "503", "91", "-",
                   "curl/8.5.0", "Service Unavailable", 12, json[1]}},
        {json[2], {"JSON_ACCESS", "01/May/2024:10:11:14", "192.0.2.10", "GET", "/static/app.js", "304", "0",
                   "https://shop.example.com/", "Mozilla/5.0", "", 2, json[2]}},
        // A record holding "|", "timestamp" and "message" is a record, not a table header.
        {piped, {"JSON", "2024-05-01 10:11:12", "1.2.3.4", "GET", "/a|b", "200", "5", "-", "c|d", "OK", std::nullopt,
                 piped}},
        {R"({"resource":{"type":"k8s_container"},"log":"INFO: 10.0.0.7:0 - \"GET /x HTTP/1.1\" 200 OK"})",
         {"k8s_container", "-", "10.0.0.7", "GET", "/x", "200", "-", "-", "-", "OK", std::nullopt,
          R"({"resource":{"type":"k8s_container"},"log":"INFO: 10.0.0.7:0 - \"GET /x HTTP/1.1\" 200 OK"})"}},
        {R"({"httpRequest":{"status":"200"}})", {"GCP_HTTP", "-", "-", "GET", "-", "200", "-", "-", "-", "OK",
                                                  std::nullopt, R"({"httpRequest":{"status":"200"}})"}},
        {R"({"method":"GET","status":200,"request_time":0.5,"timestamp":17})",
         {"JSON_ACCESS", "-", "-", "GET", "-", "200", "-", "-", "-", "OK", std::nullopt,
          R"({"method":"GET","status":200,"request_time":0.5,"timestamp":17})"}},
    });
    // An httpRequest without a status ends the reading, even though the method and status beside
    // it would make a record on their own. The others have a message that is no access line, a
    // status of 404.0, JSON that is no object, and an object that never closes.
    for (std::string_view line : {
             R"({"httpRequest":{"requestMethod":"GET"},"method":"GET","status":200})",
             R"({"message":"not an access line","method":"GET"})",
             R"({"method":"GET","status":404.0})",
             R"("GET / HTTP/1.1")",
             "42",
             R"({"method":"GET","status":200)",
         }) {
        EXPECT_EQ(read(line), std::nullopt) << line;
    }
}

TEST(AccessRecordReader, WithoutAHeaderALineWithoutADoubleQuoteIsNoRecord) {
    // Each line has the other signs of a reading (a wrapped cell list, a CloudWatch time and stream,
    // a table row, a JSON-like object, a request line) but quotes nothing with a double quote.
    for (std::string_view line : {
             "203.0.113.7 - - [01/May/2024:10:11:12 +0000] 'GET / HTTP/1.1' 200 5",
             "2024-05-01T10:11:12Z,ingress-nginx,INFO: 10.0.0.7:0 - 'GET /x HTTP/1.1' 200 OK",
             "2024-05-01T10:11:13Z web/i-0abc 203.0.113.7 - - [x] GET /x HTTP/1.1 200 5",
             "| 1714558272345 | 203.0.113.7 - - [x] GET /x HTTP/1.1 200 5 |",
             "{'method':'GET','status':200,'message':'GET / HTTP/1.1'}",
             "{\\u0022method\\u0022:\\u0022GET\\u0022}",
             "[Sun Dec 04 04:47:44 2005] [error] [client 10.0.0.7] File does not exist: /var/www/html/x",
         }) {
        EXPECT_EQ(read(line), std::nullopt) << line;
    }
    // Under a header in force the rows need no quote.
    EXPECT_EQ(read("GET,/a,200", CsvHeader{"method", "path", "status"})->status, "200");
    EXPECT_EQ(read("GET /a 404", std::nullopt, *w3c_header("#Fields: cs-method cs-uri-stem sc-status"))->status, "404");
}

TEST(AccessRecordReader, EveryFixtureLineOfTheServersIsARecord) {
    for (const char* name : {"web_log/nginx_combined.log", "web_log/apache_combined.log", "web_log/apache_common.log",
                             "web_log/uvicorn.log"}) {
        const std::vector<std::string> log = fixture_lines(name);
        // An empty file would let the loop below pass without checking anything.
        ASSERT_FALSE(log.empty()) << name;
        for (const std::string& line : log) {
            const std::optional<Fields> record = read(line);
            ASSERT_TRUE(record.has_value()) << line;
            EXPECT_EQ(record->raw, line);
            EXPECT_EQ(record->ip, "127.0.0.1");
        }
    }
    const std::vector<std::string> common = fixture_lines("web_log/apache_common.log");
    // The common format has no user agent, which reads as "-" and not as empty text.
    EXPECT_EQ(read(common[0])->ua, "-");
    EXPECT_EQ(read(fixture_lines("web_log/apache_combined.log")[2])->ua, "kube-probe/1.29");
}

TEST(AccessRecordReader, RecordsOutliveTheReaderAndMove) {
    std::vector<AccessRecord> records;
    const std::vector<std::string> json = fixture_lines("web_log/json_access.log");
    // There is no reserve, so the vector reallocates and moves its records. A short string such as
    // "gcp" can live inside the string object itself, so a record holding a view of its own text
    // would be left pointing at the old place. The lines in json must stay alive and unchanged
    // while the records are in use.
    for (const std::string& line : json) records.push_back(*parse_access_record(access_line_patterns(), line, {}, {}));
    // The vector grew and moved its records; texts made from JSON strings moved with them.
    EXPECT_EQ(records[0].source, "gcp");
    EXPECT_EQ(records[1].path, "/checkout?step=2");
    EXPECT_EQ(records[2].ua, "Mozilla/5.0");
    // Pieces of the line are views of it.
    const std::string& line = json[2];
    // Comparing addresses, not text, proves that raw points into the line and was not copied.
    EXPECT_GE(records[2].raw.data(), line.data());
    EXPECT_LE(records[2].raw.data() + records[2].raw.size(), line.data() + line.size());
}

TEST(AccessRecordReader, HostileInputs) {
    const std::string huge_combined =
        R"(1.2.3.4 - - [01/May/2024:10:11:12 +0000] "GET /)" + std::string(10'000'000, 'a') + R"( HTTP/1.1" 200 5)";
    // The path is the slash plus ten million letters, so its size shows that a very long request
    // is matched whole and not cut.
    EXPECT_EQ(read(huge_combined)->path.size(), 10'000'001u);
    // Ten million opening braces or quotes must end in a plain refusal. Code that recursed once
    // per character would run out of stack here.
    EXPECT_EQ(read(std::string(10'000'000, '{')), std::nullopt);
    EXPECT_EQ(read(std::string(10'000'000, '"')), std::nullopt);
    std::string wide_row;
    // Every column has a distinct name and the row has a cell for each, so the row passes the
    // count check and fails only because the fields it needs are missing.
    CsvHeader wide_header;
    for (int i = 0; i < 100'000; ++i) {
        wide_row += i == 0 ? "GET" : ",x";
        wide_header.push_back(i == 0 ? "method" : "c" + std::to_string(i));
    }
    EXPECT_EQ(read(wide_row, wide_header), std::nullopt);  // no path or status column
    EXPECT_EQ(split_csv_line(wide_row).size(), 100'000u);
    // The bytes 0xff and 0xfe are not valid UTF-8. The line also splits into five values where the
    // header has two fields, so it is no W3C row.
    EXPECT_EQ(read("\xff\xfe \"GET / HTTP/1.1\" 200", std::nullopt, *w3c_header("#Fields: cs-method sc-status")),
              std::nullopt);
    // The brackets balance and both method and status are present. What sets this object apart
    // from the accepted ones is 300 levels of nesting, which the reader answers with no record.
    const std::string deep = R"({"method":"GET","status":200,"x":)" + std::string(300, '[') + std::string(300, ']') + "}";
    EXPECT_EQ(read(deep), std::nullopt);
}

}  // namespace
}  // namespace brevora

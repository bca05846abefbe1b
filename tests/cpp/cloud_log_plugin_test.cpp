/*
 * Checks how cloud log output is recognised, read into records and written back in a shorter form.
 * The tests climb from line tests and provider names, through the readers of JSON, CSV, pipe-table
 * and text lines, to the collection that tries those readers on a text line by line, and then to
 * the plugin operations built on it. Most expectations are whole records or exact output strings,
 * so a change of one byte in the output form shows here. Shortcuts in the code are compared with a
 * slow reference over fixtures and seeded random texts, which makes the fixture directory a
 * requirement of the suite.
 */
#include "plugins/cloud_log_plugin/cloud_log_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include "core/compression_pipeline/envelope_unwrapping.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/cloud_log_plugin/cloud_access_summary.hpp"
#include "plugins/cloud_log_plugin/cloud_collection.hpp"
#include "plugins/cloud_log_plugin/cloud_detection.hpp"
#include "plugins/cloud_log_plugin/cloud_json_record.hpp"
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"
#include "plugins/cloud_log_plugin/cloud_record_rendering.hpp"
#include "plugins/cloud_log_plugin/cloud_table_records.hpp"
#include "plugins/cloud_log_plugin/cloud_text_records.hpp"
#include "plugins/cloud_log_plugin/synthetic_access_line.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using Strings = std::vector<std::string>;

// An empty optional with a concrete type. It can stand as one branch of a conditional whose other
// branch is a string, as in the envelope tests below, where a bare std::nullopt would have no
// common type with the string.
const std::optional<std::string> kNone;

// Leaving out source or level means the field is absent, which is not the same as an empty string:
// an empty level is rendered as "lvl=", an absent one leaves no field at all. The comparisons of
// records below depend on that difference.
CloudRecord record_of(std::string provider, std::string time, std::string message,
                      std::optional<std::string> source = std::nullopt,
                      std::optional<std::string> level = std::nullopt) {
    // The braces fill the record by position, so this line relies on the field order provider,
    // time, message, source, level. All five are strings or optional strings: if two fields of the
    // same type changed places in the struct, this would still compile and the expectations would
    // swap their meaning.
    return CloudRecord{std::move(provider), std::move(time), std::move(message), std::move(source), std::move(level)};
}

// Reads a line with no CSV header in force. A line such as "a,b" is therefore no record here,
// although the same line is one when headers are passed.
std::optional<CloudRecord> text_record(std::string_view line) { return parse_cloud_record(line, std::nullopt); }

// Renders the way the record form is written, meta line first. All records go through one call to
// append_cloud_record_messages, which matters because duplicates are dropped within a call and not
// across calls.
std::string rendered(const std::vector<CloudRecord>& records) {
    std::string out;
    append_cloud_meta_line(out, records);
    append_cloud_record_messages(out, records);
    return out;
}

// ---- Line tests and providers ---------------------------------------------------------------

TEST(CloudLineTests, CommandLines) {
    // The commands are found in any ASCII case, behind a prompt, a label or another program, and
    // with options between the two words that name them, as in "AWS --region eu-west-1 LOGS tail
    // x".
    for (std::string_view line : {"$ aws logs tail /aws/lambda/orders --follow", "AWS --region eu-west-1 LOGS tail x",
                                  "gcloud logging read 'severity>=ERROR'", "Aliyun log GetLogs --project=p",
                                  "run: aliyun sls", "AZ MONITOR log-analytics query", "oci logging search",
                                  "tccli cls SearchLog", "hcloud lts ListLogs", "npx wrangler tail worker"}) {
        EXPECT_TRUE(is_cloud_command_line(line)) << line;
    }
    // "aws" needs the logs word beside it, so a storage command is no log command, and "myaliyun"
    // shows that the tool's name must not be glued to a letter before it.
    for (std::string_view line : {"aws s3 ls s3://bucket", "myaliyun x", "plain text", ""}) {
        EXPECT_FALSE(is_cloud_command_line(line)) << line;
    }
}

// "aws " and " logs " name a command together, in either order and sharing their blank.
TEST(CloudLineTests, AwsAndLogsTogether) {
    // The blanks are part of what is searched. In "aws logs tail" the one blank between the words
    // ends "aws " and begins " logs ", so both are found. "aws logs" fails because nothing follows
    // "logs", and "logs aws" fails on both sides, while " logs aws " with a blank at each edge
    // passes.
    const struct {
        std::string_view line;
        bool command;
    } cases[] = {
        {"aws logs tail", true},   {"x LOGS aws y", true},  {"aws x logs ", true}, {"aws logs", false},
        {"awslogs tail", false},   {"logs aws", false},     {"aws  logs ", true},  {" logs aws ", true},
        {"x gcloud logging", true}, {"a aliyun b", true},   {"aliyunx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_cloud_command_line(c.line), c.command) << c.line;
}

TEST(CloudLineTests, InnerLogsAndSources) {
    // Blanks before the level word are skipped, but its capitals count: "INFO:" marks an inner log
    // line and "info:" does not. A method counts as a word of its own, so "GET /x" passes and
    // "GETTING" fails.
    for (std::string_view message : {"  INFO: started  ", "GET /x", "java.lang.Exception", "Connection accepted", "WARN x"}) {
        EXPECT_TRUE(looks_like_inner_log(message)) << message;
    }
    for (std::string_view message : {"all good", "info: lower case", "GETTING"}) EXPECT_FALSE(looks_like_inner_log(message));
    // A slash, a known ending or a known prefix makes a token a source. A plain host or service
    // name such as "web01" or "billing-svc" is not enough, which later decides whether a line of
    // time, token and message is a record at all.
    for (std::string_view token : {"myapp-service", "a/b", "ecs-cluster", "ocid1.x", "projects/p"}) {
        EXPECT_TRUE(looks_like_cloud_source(token)) << token;
    }
    for (std::string_view token : {"web01", "billing-svc", ""}) EXPECT_FALSE(looks_like_cloud_source(token)) << token;
}

TEST(CloudLineTests, ProvidersFromText) {
    // Provider words are searched inside longer words too: "associated" holds the letters "oci",
    // so the first text yields that provider. Text with no such word gives "cloud", the generic
    // provider that later steps may replace by a hint. An empty text gives the same, never an
    // empty provider.
    const struct {
        std::string_view text;
        std::string_view provider;
    } cases[] = {
        {"a request associated with the order", "oci"},
        {"logGroupName=a logStream=b", "huawei"},
        {"see https://logging.googleapis.com/v2/entries", "gcp"},
        {"TimeGenerated column", "azure"},
        {"__source__ 10.0.0.1", "aliyun"},
        {"tccli says", "tencent"},
        {"RayID 87c1", "cloudflare"},
        {"/ecs/orders", "aws"},
        {"plain line", "cloud"},
        {"", "cloud"},
    };
    for (const auto& c : cases) EXPECT_EQ(infer_provider(c.text), c.provider) << c.text;
}

TEST(CloudLineTests, ProvidersFromHeaders) {
    using Headers = Strings;
    // Column names are matched whole, and a table without a provider's column gives nullopt, not
    // "cloud", so the caller can tell that the header said nothing. The first case holds names of
    // two providers: "__time__" decides over "TimeGenerated" although it stands second, so the
    // order of the provider tests matters and not the order of the columns.
    const struct {
        Headers headers;
        std::optional<std::string_view> provider;
    } cases[] = {
        {{"TimeGenerated", "__time__"}, "aliyun"},
        {{"RayID", "Message"}, "cloudflare"},
        {{"SeverityLevel"}, "azure"},
        {{"LogSetName", "x"}, "tencent"},
        {{"@timestamp", "@message"}, "aws"},
        {{"time", "message"}, std::nullopt},
        {{" rayid"}, std::nullopt},  // names are not trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(infer_provider_from_headers(c.headers), c.provider) << c.headers[0];
}

// ---- JSON records -----------------------------------------------------------------------------

TEST(CloudJsonRecords, RecordsPerProvider) {
    // The cases fix how a field is chosen. A null member is passed over for the next name, but an
    // empty string counts as found, so {"message":""} is a record with an empty message. Numbers
    // become text: 1714557601 stays as written and 1.0e3 turns into "1000.0". Provider and source
    // are chosen apart: with both "logName" and "logGroup" the provider is aws, yet the source is
    // the value of "logName".
    const struct {
        std::string line;
        std::optional<CloudRecord> record;
    } cases[] = {
        {R"({"textPayload":"hello","timestamp":"2024-05-01T10:00:00Z","severity":"INFO","logName":"projects/p/logs/x"})",
         record_of("gcp", "2024-05-01T10:00:00Z", "hello", "projects/p/logs/x", "INFO")},
        {R"({"jsonPayload":{"message":"boom","method":"GET"},"severity":"ERROR"})",
         record_of("gcp", "", "boom", std::nullopt, "ERROR")},
        {R"({"message":"","level":"info"})", record_of("cloud", "", "", std::nullopt, "info")},
        {R"({"message":null,"msg":"m2"})", record_of("cloud", "", "m2")},
        {R"({"request":{"url":"/x"},"httpRequest":{"requestMethod":"GET","requestUrl":"/y","status":200}})",
         record_of("cloud", "", "/x")},
        {R"({"httpRequest":{"requestMethod":"get","requestUrl":"https://h.example/api/items?page=2","status":200,"remoteIp":"10.0.0.7"},"logName":"l"})",
         record_of("gcp", "", R"(INFO: 10.0.0.7:0 - "GET /api/items?page=2 HTTP/1.1" 200 OK)", "l")},
        {R"({"logName":"a","logGroup":"b","message":"m"})", record_of("aws", "", "m", "a")},
        {R"({"@timestamp":"t","@message":"m","@logStream":"s"})", record_of("aws", "t", "m", "s")},
        {R"({"TimeGenerated":"t","Category":"c","Message":"m","SeverityLevel":2})",
         record_of("azure", "t", "m", "c", "2")},
        {R"({"__time__":1714557601,"__source__":"10.0.3.21","content":"c"})",
         record_of("aliyun", "1714557601", "c", "10.0.3.21")},
        {R"({"topic":"t","content":"c"})", record_of("tencent", "", "c", "t")},
        {R"({"logGroupName":"g","log_content":"c","time":1.5})", record_of("huawei", "1.5", "c", "g")},
        {R"({"EdgeStartTimestamp":"2024-05-01T10:00:03Z","ClientIP":"192.0.2.44","ClientRequestMethod":"POST","ClientRequestURI":"/api/checkout","EdgeResponseStatus":502,"RayID":"87c"})",
         record_of("cloudflare", "2024-05-01T10:00:03Z", R"(INFO: 192.0.2.44:0 - "POST /api/checkout HTTP/1.1" 502 ERR)",
                   "87c")},
        {R"({"source":"ocid1.instance.oc1..x","data":{"message":"m"}})", record_of("oci", "", "m", "ocid1.instance.oc1..x")},
        {R"({"type":"com.OracleCloud.logging","msg":"m"})", record_of("oci", "", "m", std::nullopt, "com.OracleCloud.logging")},
        {R"({"status":200,"message":"m","timeUnixNano":1.0e3})", record_of("cloud", "1000.0", "m", std::nullopt, "200")},
        {R"(  {"msg":"from /ecs/orders"}  )", record_of("aws", "", "from /ecs/orders")},
        {"not json", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"message":"m"} trailing)", std::nullopt},
        {R"({"a":1})", std::nullopt},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/y"}})", std::nullopt},
        {std::string(300, '{'), std::nullopt},
    };
    // Whole records are compared, so a wrong provider fails as surely as a wrong message. The
    // refused lines matter as much: text after the closing brace, an array, an object without a
    // message, a request without a status, and 300 opening braces, which must come back as no
    // record.
    for (const auto& c : cases) EXPECT_EQ(parse_json_record(c.line), c.record) << c.line;
}

// In the scope of provider members a JSON line is a record only when it carries a member that a
// cloud provider's log service writes; an application's own JSON log line is none.
TEST(CloudJsonRecords, RecordsOfProviderMembersOnly) {
    // These lines are all readable JSON with a message; what differs is whether a member or an
    // identifier ties them to a provider. The last group holds near misses, such as "associated",
    // which is enough for infer_provider above but must not turn an application's line into a
    // cloud record.
    const struct {
        const char* line;
        bool record;
    } cases[] = {
        {R"({"textPayload":"hello","timestamp":"t"})", true},
        {R"({"insertId":"a1","timestamp":"t","message":"m"})", true},
        {R"({"resource":{"type":"cloud_run_revision"},"message":"m"})", true},
        {R"({"@message":"m","@timestamp":"t"})", true},
        {R"({"logStream":"s","message":"m"})", true},
        {R"({"TimeGenerated":"t","Message":"m"})", true},
        {R"({"__time__":1,"content":"c"})", true},
        {R"({"logsetName":"shop","content":"c"})", true},
        {R"({"logGroupName":"g","log_content":"c"})", true},
        {R"({"RayID":"87c","message":"m"})", true},
        {R"({"source":"ocid1.instance.oc1..x","data":{"message":"m"}})", true},
        // Members and identifiers as the reader takes them: spelt with escapes, in upper case.
        {R"({"log\u0053tream":"s","message":"m"})", true},
        {R"({"\u0072esource":{"type":"gce_instance"},"message":"m"})", true},
        {R"({"type":"OCID1.INSTANCE.OC1..X","message":"m"})", true},
        {R"({"source":"oci\u00641.bucket","message":"m"})", true},
        // An application's own lines: its fields, a trace id, a topic, a resource path, a
        // Logstash time stamp, a word that only contains a provider's letters.
        {R"({"timestamp":"t","level":"info","message":"invoice rendered","trace_id":"5fe","invoice":5100})", false},
        {R"({"time":"t","level":"error","msg":"upload failed","error":"connection reset"})", false},
        {R"({"topic":"orders","message":"m"})", false},
        {R"({"resource":"/api/orders","message":"m"})", false},
        {R"({"@timestamp":"t","@version":"1","message":"m","logger_name":"app"})", false},
        {R"({"message":"user associated with order","source":"billing"})", false},
        {R"({"message":"a \"quoted\" word","level":"warn"})", false},
        // Escapes that spell no letter of a member's name.
        {R"({"message":"line\none\tlogStream\\u","path":"C:\\logs\/x","level":"warn"})", false},
    };
    for (const auto& c : cases) {
        // The wide scope is asked first and must find a record. A refusal in the narrow scope is
        // then due to the scope itself and cannot hide a line that no scope could read.
        const std::optional<CloudRecord> any = parse_json_record(c.line, JsonRecordScope::AnyMessage);
        ASSERT_TRUE(any.has_value()) << c.line;
        // When the narrow scope accepts a line, it must give the very record that the wide scope
        // gives: the scope decides whether a line is read, never how it is read.
        EXPECT_EQ(parse_json_record(c.line, JsonRecordScope::ProviderMembers), c.record ? any : std::nullopt)
            << c.line;
    }
}

TEST(CloudJsonRecords, FirstJsonString) {
    // The paths are tried in their order and the first scalar wins. "/c" is null, "/d" an array
    // and "/a" an object, so all three are passed over and "/a/b" gives "true". The empty string
    // at "/e" does count as a value and stops the search before "/a/b". When no path leads to a
    // scalar the result is empty.
    const JsonValue value = JsonValue::parse(R"({"a":{"b":true},"c":null,"d":[1],"e":"","n":-3})");
    const std::string_view scalar_last[] = {"/c", "/d", "/a", "/a/b"};
    const std::string_view empty[] = {"/e", "/a/b"};
    const std::string_view negative[] = {"/n"};
    const std::string_view missing[] = {"/x", "/a/b/c"};
    EXPECT_EQ(first_json_string(value, scalar_last), "true");
    EXPECT_EQ(first_json_string(value, empty), "");
    EXPECT_EQ(first_json_string(value, negative), "-3");
    EXPECT_EQ(first_json_string(value, missing), kNone);
}

TEST(CloudJsonRecords, ObjectFieldsInsideText) {
    // The text is searched for the key and not parsed as JSON, because such lists come with single
    // quotes and may be cut off. The single-quoted spelling is taken before the double-quoted one:
    // with both present the value is "A", though "B" stands first. A number may end with the text,
    // but a quoted value that never closes gives none.
    const struct {
        std::string_view text;
        std::string_view key;
        std::optional<std::string> value;
    } cases[] = {
        {R"({"shop": "B", 'shop': 'A'})", "shop", "A"},
        {R"({"shop": "B"})", "shop", "B"},
        {"{'pos': 3, 'x': 1}", "pos", "3"},
        {"{'price_value': 12.5}", "price_value", "12.5"},
        {"{'rating':  4.5 ", "rating", "4.5"},
        {"'eta': 'open", "eta", kNone},
        {"'a':, 'b': 1", "a", ""},
        {"no key here", "shop", kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_object_field(c.text, c.key), c.value) << c.text;
}

TEST(CloudJsonRecords, MergedMessages) {
    // Columns that carry no field of their own in a record are added to the message as name=value,
    // so their content is not lost. Time and message are skipped because the record holds them
    // already, and the empty region cell is skipped because it says nothing.
    EXPECT_EQ(merge_structured_message_fields(Strings{"timestamp", "message", "requestId", "region"},
                                              Strings{"2024-05-01", "msg text", "abc", ""}, "msg text"),
              "msg text | requestId=abc");
    // Two headers against six cells: the cells past the header have no name and are added bare.
    // The last one, " m ", equals the message and is not repeated. The message itself is trimmed
    // on the way.
    EXPECT_EQ(merge_structured_message_fields(Strings{"timestamp", "message"},
                                              Strings{"t", "m", "x", "k=v", "y", " m "}, " m "),
              "m | x | k=v / y");
    // containerName and Level already serve as source and level of the record, so repeating them
    // in the message would print them twice; only requestId remains to be added.
    EXPECT_EQ(merge_structured_message_fields(Strings{"containerName", "Level", "requestId"},
                                              Strings{"web", "ERROR", "r-1"}, "boom"),
              "boom | requestId=r-1");
    EXPECT_EQ(merge_structured_message_fields(Strings{}, Strings{}, "  alone  "), "alone");
    // The names are compared whole and in any case. A longer name such as "cloud_rolenamex" is an
    // ordinary column, and its cells belong in the merged message.
    for (std::string_view header : {"Message", "TIMESTAMP", "cloud_RoleName", "msg", "__source__"}) {
        EXPECT_TRUE(is_cloud_envelope_header(header)) << header;
    }
    for (std::string_view header : {"ab", "requestId", "cloud_rolenamex", ""}) EXPECT_FALSE(is_cloud_envelope_header(header));
}

// ---- Synthetic access line ---------------------------------------------------------------------

std::optional<std::string> request_line(std::string_view request_json) {
    // Each list is an order of preference. A key that is missing or holds only blanks passes the
    // choice to the next one: with "requestMethod" blank and "method" set to "post", the line says
    // POST.
    static constexpr std::string_view kAddress[] = {"remoteIp", "clientIp", "ClientIP", "sourceIp", "ip"};
    static constexpr std::string_view kMethod[] = {"requestMethod", "method", "ClientRequestMethod"};
    static constexpr std::string_view kUrl[] = {"requestUrl", "requestUri", "url", "ClientRequestURI"};
    static constexpr std::string_view kStatus[] = {"status", "statusCode", "EdgeResponseStatus"};
    return synthesize_http_access_from_path(JsonValue::parse(request_json), "/httpRequest", kAddress, kMethod, kUrl,
                                            kStatus);
}

TEST(SyntheticAccessLine, ByteForByte) {
    const struct {
        std::string_view json;
        std::optional<std::string> line;
    } cases[] = {
        {R"({"httpRequest":{"requestMethod":"get","requestUrl":"https://h.example/api/items?page=2","status":200,"remoteIp":"10.0.0.7"}})",
         R"(INFO: 10.0.0.7:0 - "GET /api/items?page=2 HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"https://h.example/api/items?page=2","status":200}})",
         R"(INFO: -:0 - "GET /api/items?page=2 HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x","status":404,"ip":"::1"}})",
         R"(INFO: ::1:0 - "GET /x HTTP/1.1" 404 ERR)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x","status":" 200 "}})",
         R"(INFO: -:0 - "GET /x HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x","status":200.0}})",
         R"(INFO: -:0 - "GET /x HTTP/1.1" 200.0 ERR)"},
        {R"({"httpRequest":{"requestMethod":"  ","method":"post","requestUrl":"/x","statusCode":"201"}})",
         R"(INFO: -:0 - "POST /x HTTP/1.1" 201 ERR)"},
        {R"({"httpRequest":{"requestMethod":true,"requestUrl":false,"status":301}})",
         R"(INFO: -:0 - "TRUE false HTTP/1.1" 301 ERR)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"HTTPS://h.example/x","status":200}})",
         R"(INFO: -:0 - "GET HTTPS://h.example/x HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":" https://h.example ","status":200}})",
         R"(INFO: -:0 - "GET https://h.example HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x?y=1#z","status":200,"remoteIp":"  "}})",
         R"(INFO: -:0 - "GET /x?y=1#z HTTP/1.1" 200 OK)"},
        {R"({"httpRequest":{"requestMethod":"GET","requestUrl":"/x"}})", kNone},
        {R"({"httpRequest":{"requestMethod":" ","requestUrl":"/x","status":200}})", kNone},
        {R"({"httpRequest":"GET /x"})", kNone},
        {R"({"httpRequest":[{"requestMethod":"GET"}]})", kNone},
        {R"([1])", kNone},
    };
    // Method, URL and status are needed together. If one is missing or blank, or if the request is
    // no object, there is no line, so the caller can fall back on other members instead of
    // printing a request with gaps.
    for (const auto& c : cases) EXPECT_EQ(request_line(c.json), c.line) << c.json;
    // An empty base path names the whole document. With an array there, none of the keys can be
    // found, and the function must answer with nothing.
    const std::string_view top[] = {"method"};
    EXPECT_EQ(synthesize_http_access_from_path(JsonValue::parse("[1]"), "", top, top, top, top), kNone);
}

TEST(SyntheticAccessLine, ReadBackByTheAccessReaders) {
    // The made-up line has to be readable by two parsers, the one of the web log plugin and the
    // one for cloud access records. Changing the line's form means changing what both of them
    // accept, and this test fails if either falls behind.
    const std::optional<CloudRecord> record = parse_json_record(
        R"({"httpRequest":{"requestMethod":"get","requestUrl":"https://h.example/api/items?page=2","status":404,"remoteIp":"10.0.0.7"},"timestamp":"2024-05-01T10:00:01.5Z","logName":"projects/p/logs/requests"})");
    ASSERT_TRUE(record.has_value());
    const std::optional<AccessRecord> web =
        parse_access_record(access_line_patterns(), record->message, std::nullopt, std::nullopt);
    ASSERT_TRUE(web.has_value());
    EXPECT_EQ(web->ip, "10.0.0.7");
    EXPECT_EQ(web->method, "GET");
    EXPECT_EQ(web->path, "/api/items?page=2");
    EXPECT_EQ(web->status, "404");
    EXPECT_EQ(web->reason, "ERR");
    // The cloud reader combines two sources: address, method, path and status come out of the
    // message text, while provider, time and source come from the record around it. Time and
    // source are already in their short forms here: the fraction and "Z" are gone, and
    // "projects/p/logs/requests" has lost its "logs" part.
    EXPECT_EQ(parse_access_record(*record),
              (CloudAccessRecord{"gcp", "2024-05-01 10:00:01", "INFO", "10.0.0.7", "GET", "/api/items?page=2", "404",
                                 "ERR", "projects/p/requests"}));
}

// ---- CSV and pipe tables -----------------------------------------------------------------------

TEST(CloudTableRecords, CsvHeaders) {
    EXPECT_EQ(parse_csv_header("Timestamp,Message"), (Strings{"Timestamp", "Message"}));
    EXPECT_EQ(parse_csv_header("TimeGenerated,ResultDescription,Message"),
              (Strings{"TimeGenerated", "ResultDescription", "Message"}));
    EXPECT_EQ(parse_csv_header(R"("time", "msg")"), (Strings{"time", "msg"}));
    // A header needs a comma, a time name and a message name. "time,level" has no message, a lone
    // "message" has no time, and "timestamp message" has both words in one piece with no comma
    // between them.
    for (std::string_view line : {"time,level", "message", "timestamp message", ""}) {
        EXPECT_EQ(parse_csv_header(line), std::nullopt) << line;
    }
}

// A line that names the columns heads a table only above a first row of as many cells; a list of
// quoted field names in code or prose, or a header with an unnamed column, heads none.
TEST(CloudTableRecords, CsvHeadersHeadTablesOnly) {
    // Both lines end in a comma, so both split into eight cells with the last one empty. The
    // counts agree, which means that counting alone would accept the pair; the unnamed last column
    // is what rules it out.
    const std::string_view envelope = R"("source", "status", "message", "content", "__time__", "datetime", "@message",)";
    const std::string_view payload =
        R"("resource", "category", "severity", "loglevel", "timestamp", "logstream", "levelname",)";
    const struct {
        std::string_view line;
        std::string_view first_row;
        bool heads;
    } cases[] = {
        {"timestamp,message,level", "2024-05-01T10:00:00Z,started,INFO", true},
        {R"("TimeGenerated","Category","Message")", R"("2024-05-01T10:00:00Z","orders","hello")", true},
        {"Timestamp, Message", "2024-05-01T10:00:00Z, started", true},
        // The first row's quoted cell runs on into the lines after it.
        {"time,level,message", R"(2024-05-01T10:00:00Z,ERROR,"Traceback (most recent call last):)", true},
        {"time,level,message", "2024-05-01T10:00:00Z,ERROR", false},  // fewer cells
        {"time,level,message", "2024-05-01T10:00:00Z,ERROR,a,b", false},
        {"time,level,message", "", false},
        {"time,level,message", "a paragraph of prose", false},
        {envelope, payload, false},  // an unnamed last column
        {R"("source", "status", "message", "__time__")", R"("resource", "category", "severity", "timestamp")", false},
        {R"(  "timestamp",   "message")", R"("2024-05-01T10:00:00Z", "started")", false},
    };
    // The last two cases have equal counts as well, four against four and two against two, and are
    // still refused. Unlike the accepted second case, their quoted names are set apart by blanks,
    // the way a list is written in code. The unquoted "Timestamp, Message" may have such a blank
    // and still heads a table.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_csv_table_header(c.line, c.first_row).has_value(), c.heads) << c.line << " / " << c.first_row;
    }
}

// A line without quotes is read in place before it is split; the answer is that of splitting it.
TEST(CloudTableRecords, CsvHeadersWithoutQuotesAsWhenSplit) {
    // The lines aim at what an in-place reader can get wrong: a name padded until its piece is far
    // longer than the name, white space beyond ASCII around it, names one letter too long such as
    // "messages", a name with more words in the same cell, and empty cells at either end.
    const std::string_view lines[] = {
        " timestamp , message ",  "time,,log",           "TIME,\xC2\xA0msg\xC2\xA0", "a,b,datetime,textpayload",
        ",time,log,",             "timestamp,messages",  "time message,x",            "log,@timestamp",
        "x,timegenerated",        "time,log,\"msg\"",     "ti\"me\",log",               "Jul 1, kernel: time log",
        "timestamp                    ,message",          "\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0timestamp\xC2\xA0,msg",
        "time,\tlog\t\t\t\t\t\t\t\t\t\t\t\t",  "time,log_contents_of_x",
        // Blanks and tabs around a cell, alone or next to other white space.
        " \t timestamp \t , \t log \t ", " \xC2\xA0message\xC2\xA0 ,time", "\t \tlogcontent_of_the_day\t ,time",
        // Lines that hold no "time" in any case, and time words in mixed case.
        "tim e,log", "ti\xC2\xA0me,msg", "eth0: link up, 1000Mbps, full-duplex", "msg,log,content",
        "TiMeStAmP,MeSsAgE", "DateTIME,log", "@TIMESTAMP , LOG_CONTENT",
        // A comma or two among long pieces, as in a log line, read without a search first.
        "2015-10-18 18:01:47,978 INFO [main] app: the timestamp message of the day",
        "timestamp                                                          ,   msg",
    };
    // The expectation is computed the slow way, by splitting the line and testing the cells,
    // instead of being written out. Both the verdict and the cells must agree, so a shortcut that
    // says yes but trims a cell differently fails too.
    for (const std::string_view line : lines) {
        const std::vector<std::string> cells = split_csv_line(line);
        const std::optional<std::vector<std::string>> expected =
            is_table_header_row(cells) ? std::optional(cells) : std::nullopt;
        EXPECT_EQ(parse_csv_header(line), expected) << line;
    }
}

// A line with quotes is split only when its pieces between commas, without their quotes, may
// name a time and a message; the answer is still that of splitting it.
TEST(CloudTableRecords, CsvHeadersWithQuotesAsWhenSplit) {
    const std::string_view rows[] = {
        R"("time","msg")",
        R"( "timestamp" , "message" )",
        R"(t"im"e,"l"og)",                              // quotes inside a word open and close runs
        R"(t"i"m"e"s"t"a"m"p,message)",                 // longer than every word with its quotes
        R"("a,b",time,log)",                            // a comma inside quotes
        R"("time,msg",x)",                              // both words inside one quoted cell
        R"("ti""me",log)",                              // a doubled quote stays in the cell
        R"(time,"log)",                                 // a quote left open
        R"(10.1,10.2 "GET /a HTTP/1.1" status: 200 len: 264 time: 0.24)",
        R"("a very long quoted cell of many words",timestamp,"message")",
        R"("""""""""""""""""""""time""""""""""""""""""",log)",
        "\"\xC2\xA0time\xC2\xA0\",msg",
        "\"time\"\t\t\t\t\t\t\t\t\t\t\t\t\t\t,\"msg\"",
    };
    // The same slow reference serves for quoted lines. It matters most where quotes and commas
    // interact: in "a,b" within quotes the comma separates nothing, and in "time,msg" within
    // quotes both words form one cell, so that row cannot be a header.
    for (const std::string_view line : rows) {
        const std::vector<std::string> cells = split_csv_line(line);
        const std::optional<std::vector<std::string>> expected =
            is_table_header_row(cells) ? std::optional(cells) : std::nullopt;
        EXPECT_EQ(parse_csv_header(line), expected) << line;
    }
    // Every line of every fixture, likewise.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::test_data_dir())) {
        if (!entry.is_regular_file() || !testing_support::is_fixture_file(entry.path())) continue;
        const std::string text = testing_support::read_file_bytes(entry.path());
        for (const std::string_view line : lines(text)) {
            const std::string_view t = trim(line);
            // Lines without a comma are left out, as there is nothing to split. For the others
            // only the yes or no is compared; the cells themselves are compared on the literal
            // rows above and on the random texts further down.
            if (!contains(t, ',')) continue;
            const std::vector<std::string> cells = split_csv_line(t);
            EXPECT_EQ(parse_csv_header(t).has_value(), is_table_header_row(cells)) << entry.path() << ": " << t;
        }
    }
}

TEST(CloudTableRecords, FieldsByHeaderName) {
    // The first column whose name fits decides, even when its cell is empty: "message" is empty
    // here and the filled "Message" beside it is not consulted. A row shorter than its header is
    // allowed, and an empty level cell gives no level instead of an empty one.
    EXPECT_EQ(pick_field_by_header_names(Strings{"message", "Message"}, Strings{"", "x"}, kMessageHeaderNames), kNone);
    EXPECT_EQ(pick_field_by_header_names(Strings{"MSG", "content"}, Strings{" a "}, kMessageHeaderNames), "a");
    EXPECT_EQ(pick_field_by_header_names(Strings{"level", "message"}, Strings{"", "m"}, kLevelHeaderNames), kNone);
}

TEST(CloudTableRecords, CsvRows) {
    // The rows below are read against these headers by count first. The web server line splits
    // into five cells against three columns, "connection refused, retrying" into two against
    // three, and the row ending in "x=1" into five against four. Without the count such lines
    // would be taken as rows and their text spread over the wrong fields.
    const Strings plain{"timestamp", "message"};
    const Strings azure{"TimeGenerated", "Category", "Message"};
    const Strings with_container{"time", "message", "containerName", "level"};
    const Strings with_provider{"timestamp", "provider", "message"};
    const Strings with_level{"timestamp", "message", "level"};
    const struct {
        const Strings& headers;
        std::string_view row;
        std::optional<CloudRecord> record;
    } cases[] = {
        {plain, "a,b", record_of("cloud", "a", "b")},
        {plain, "a", std::nullopt},
        {azure, "2024-05-01T10:00:00Z,orders,hello", record_of("azure", "2024-05-01T10:00:00Z", "hello", "orders")},
        {azure, "t,orders", std::nullopt},  // the message column is missing
        {with_container, "t,m,web,WARN", record_of("cloud", "t", "m", "web", "WARN")},
        {with_container, "t, ,web,WARN", std::nullopt},
        {with_container, "t,\"a, \"\"quoted\"\" b\",web,", record_of("cloud", "t", "a, \"quoted\" b", "web")},
        // A row with another number of cells than the header has columns is no row of it: a line of
        // another log under a header still in force.
        {with_container, "t,\"a, \"\"quoted\"\" b\",web,,x=1", std::nullopt},
        {with_provider,
         "2026/12/12 08:53:39 [error] 32633#32633: *72 open() \"/srv/.env\" failed (2: No such file or directory), "
         "client: 127.0.0.66, server: , request: \"GET /.env HTTP/1.1\", host: \"127.0.0.1:18027\"",
         std::nullopt},
        {with_level, "connection refused, retrying", std::nullopt},
    };
    // A row with the right count can still fail: in "t, ,web,WARN" the message cell is blank, and
    // a record without a message is none. In the quoted row the last cell is empty and the level
    // stays absent, while the doubled quotes inside the message become single ones.
    for (const auto& c : cases) EXPECT_EQ(parse_csv_record(c.headers, c.row), c.record) << c.row;
}

TEST(CloudTableRecords, PipeCells) {
    // Empty cells are dropped, so "|a||b|" gives two cells and not three. A cell's index in the
    // result is therefore not its column, and code that needs columns must not take the index for
    // one. A bar is needed at both ends, and a line whose cells are all blank gives no cells at
    // all.
    EXPECT_EQ(split_pipe_cells("| a | b |"), (Strings{"a", "b"}));
    EXPECT_EQ(split_pipe_cells("|a||b|"), (Strings{"a", "b"}));
    for (std::string_view line : {"|  |  |", "| a", "a |", "", "|"}) EXPECT_EQ(split_pipe_cells(line), std::nullopt) << line;
}

TEST(CloudTableRecords, TableNoise) {
    // Noise is a blank line, a rule, or a row of known header names with a message among them.
    // Blanks around the row do not matter.
    for (std::string_view line : {"", "   ", "+---+---+", "------", "|---|---|", "|===|", "| Timestamp | Message |",
                                  "  | @timestamp | @logStream | @message |  ", "| TimeGenerated | LogMessage |"}) {
        EXPECT_TRUE(is_table_noise(line)) << line;
    }
    // Rows that merely mention a header word are content.
    for (std::string_view line : {"| 12:00 | message lost |", "| 12:00 | disk full |", "--- ---",
                                  "a message without a bar", R"({"timestamp":"t","message":"a | b"})",
                                  "| TimeGenerated | Category |", "| time | msg |", "|--"}) {
        // Calling a line noise drops it, so the test must be narrow. A header row counts only with
        // its known names complete: "| TimeGenerated | Category |" names no message and "| time |
        // msg |" uses names too common to be sure of. A rule must be unbroken too, which "--- ---"
        // is not.
        EXPECT_FALSE(is_table_noise(line)) << line;
    }
}

TEST(CloudTableRecords, PipeRowsByShape) {
    // With no header the cells are judged by their look. The last cell is the message and a first
    // cell that looks like a time is the time: ten digits pass, as do thirteen, but the nine of
    // "171455760" do not, and the time stays empty. In "| x | ERROR |" one cell serves twice, as
    // level and as message. "FATAL" is not among the level words taken here.
    const struct {
        std::string_view line;
        std::optional<CloudRecord> record;
    } cases[] = {
        {"| 2024-05-01T10:00:00Z | error | disk full |", record_of("cloud", "2024-05-01T10:00:00Z", "disk full", std::nullopt, "error")},
        {"| 1714557600123 | INFO | started |", record_of("cloud", "1714557600123", "started", std::nullopt, "INFO")},
        {"| 1714557600 | x |", record_of("cloud", "1714557600", "x")},
        {"| 171455760 | x |", record_of("cloud", "", "x")},
        {"| x | ERROR |", record_of("cloud", "", "ERROR", std::nullopt, "ERROR")},
        {"| a | FATAL | see /ecs/orders |", record_of("aws", "", "see /ecs/orders")},
        {"| only |", std::nullopt},
        {"| a | b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_pipe_table_record(c.line), c.record) << c.line;
}

TEST(CloudTableRecords, MultiLineCsvExport) {
    const std::string csv = read_fixture("cloud_log/azure_export.csv");
    const std::optional<std::string> out = render_multiline_csv_records(csv);
    ASSERT_TRUE(out.has_value());
    // The export has three records, the second one spanning several lines. Its line breaks are
    // kept inside the message, so one record may cover many output lines and only the "$CL|REC|"
    // start tells where the next begins. The leading "!" marks the record as an error.
    EXPECT_TRUE(out->starts_with("$CL|META|providers=azure|sources=orders|records=3\n"
                                 "$CL|REC|t=2024-05-01 10:00:01|lvl=Information|src=orders|msg=order 4242 received\n"
                                 "!$CL|REC|t=2024-05-01 10:00:01|lvl=Error|src=orders|msg=Traceback (most recent call "
                                 "last):\n  File \"orders.py\", line"))
        << *out;
    EXPECT_TRUE(out->ends_with("'NoneType'\n$CL|REC|t=2024-05-01 10:00:02|lvl=Information|src=orders|msg=order 4243 received\n"))
        << *out;
    const std::string marker = "Traceback (most recent call last):\n";
    // This reader takes a text only when it holds a traceback and begins with the header. An
    // ordinary CSV text, a text whose first line is no header, and the same export behind one
    // blank line are all left to the reader that works line by line.
    EXPECT_EQ(render_multiline_csv_records("time,message\na,b\n"), kNone);
    EXPECT_EQ(render_multiline_csv_records("not a header\n" + marker), kNone);
    EXPECT_EQ(render_multiline_csv_records("\n" + csv), kNone);
    // A quote that never closes runs to the end of the text: one record.
    const std::optional<std::string> open = render_multiline_csv_records("time,message\nt,\"" + marker + "  x\ny");
    ASSERT_TRUE(open.has_value());
    // No meta line stands before the record, because a single record of the generic provider
    // without a source has nothing to say there. The record still ends in a line break although
    // the text did not.
    EXPECT_EQ(*open, "!$CL|REC|t=t|msg=" + marker + "  x\ny\n");
}

// ---- Text-line records -------------------------------------------------------------------------

TEST(CloudTextRecords, LineShapes) {
    // Each case belongs to one shape of line. With a level word, any token may follow as the
    // source, as in "ERROR billing-svc payment failed". Without one, the token has to look like a
    // cloud source, so "/aws/lambda/fn" is read and "web01 all good" is not. The bracketed level
    // shape wants a time ending in "Z" and an id in lower-case hexadecimal: without the "Z", or
    // with "3C59", there is no record.
    const Strings headers{"timestamp", "message"};
    const struct {
        std::string_view line;
        std::optional<CloudRecord> record;
    } cases[] = {
        {"   ", std::nullopt},
        {"+-----+", std::nullopt},
        {"aws logs tail /aws/x --follow", std::nullopt},
        {"2024-05-01T10:00:00Z ERROR billing-svc payment failed",
         record_of("cloud", "2024-05-01T10:00:00Z", "payment failed", "billing-svc", "ERROR")},
        {"2024-05-01T10:00:00Z WARNING svc disk low", record_of("cloud", "2024-05-01T10:00:00Z", "disk low", "svc", "WARNING")},
        {"2024-05-01T10:00:00Z /aws/lambda/fn INFO: started",
         record_of("aws", "2024-05-01T10:00:00Z", "INFO: started", "/aws/lambda/fn")},
        {"2024-05-01T10:00:00Z projects/p/logs/x ERROR boom", record_of("aws", "2024-05-01T10:00:00Z", "ERROR boom", "projects/p/logs/x")},
        {"2024-05-01T10:00:00Z web01 all good", std::nullopt},
        {"[ERROR] 2024-05-01T10:00:00.123Z 3c59dc04-8f14-4e45 boom",
         record_of("aws", "2024-05-01T10:00:00.123Z", "boom", "3c59dc04-8f14-4e45", "ERROR")},
        {"[ERROR] 2024-05-01T10:00:00.123 3c59dc04-8f14-4e45 boom", std::nullopt},
        {"[ERROR] 2024-05-01T10:00:00.123Z 3C59dc04 boom", std::nullopt},
        {"[2024-05-01 10:00:00,123] WARNING: disk low", record_of("cloud", "2024-05-01 10:00:00,123", "disk low", std::nullopt, "WARNING")},
        {R"({"msg":"m"})", record_of("cloud", "", "m")},
        {"| 2024-05-01T10:00:00Z | disk full |", record_of("cloud", "2024-05-01T10:00:00Z", "disk full")},
        {"a,b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(text_record(c.line), c.record) << c.line;
    // The same line gave nothing in the loop above. A comma alone proves nothing; the header in
    // force turns "a,b" into time and message.
    EXPECT_EQ(parse_cloud_record("a,b", headers), record_of("cloud", "a", "b"));
}

// A plain log line is one that a text shape reads with no provider named; records of the
// structured readers are none, whatever their provider.
TEST(CloudTextRecords, PlainLogLinesAreTheTextShapesThatNameNoProvider) {
    const Strings headers{"timestamp", "message"};
    const struct {
        std::string_view line;
        bool csv;
        bool plain;
    } cases[] = {
        {"2024-05-01T10:00:00Z ERROR billing-svc payment failed", false, true},
        {"[2024-05-01 10:00:00,123] WARNING: disk low", false, true},
        {"2024-05-01T10:00:00Z ERROR /ecs/orders payment failed", false, false},
        {"[ERROR] 2024-05-01T10:00:00.123Z 3c59dc04-8f14-4e45 boom", false, false},
        {R"({"msg":"m"})", false, false},
        {"| 2024-05-01T10:00:00Z | disk full |", false, false},
        {"2024-05-01T10:00:00Z,disk full", true, false},
        {"2024-05-01T10:00:00Z web01 all good", false, false},
        {"   ", false, false},
    };
    for (const auto& c : cases) {
        // The flag starts as the opposite of what is expected. A call that left it untouched would
        // fail the check, so the test also proves that the flag is written when no record is
        // found.
        bool plain = !c.plain;
        // The headers go in only for the CSV case. Passing them everywhere could let a line with a
        // comma be read as a row of the table before its own shape is tried, and the flag would
        // then speak about the wrong reader.
        parse_cloud_record(c.line, c.csv ? std::optional<std::span<const std::string>>(headers) : std::nullopt,
                           JsonRecordScope::AnyMessage, &plain);
        EXPECT_EQ(plain, c.plain) << c.line;
    }
}

// Each text shape is tried only on a line that may begin as it does; digits of other scripts
// count as digits.
TEST(CloudTextRecords, ShapeStarts) {
    // Several of these lines hold digits or white space of two or three bytes, so the "-" and "T"
    // of a date do not stand at fixed byte positions. A quick look that checked fixed offsets
    // would lose these records. Others stop in the middle of a date or bracket, where the look
    // must end with the text.
    const struct {
        std::string_view line;
        bool record;
    } cases[] = {
        {"2024-05-01T10:00:00Z INFO svc started", true},
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01T10:00:00Z INFO svc started", true},
        {"2024-\xD9\xA0\xD9\xA5-01T10:00:00Z INFO svc started", true},
        {"2024-05-0\xD9\xA1T10:00:00Z INFO svc started", true},
        {"2024-05-01 10:00:00Z INFO svc started", false},
        {"2024-05-01t10:00:00Z INFO svc started", false},
        {"20240501T10:00:00Z INFO svc started", false},
        {"20171223-22:15:29:606|Step_LSC|30002312|onStandStepChanged 3579", false},
        {"2024-05-01T", false},
        {"2024-05", false},
        {"[ERROR] 2024-05-01T10:00:00.123Z 3c59dc04-8f14-4e45 boom", true},
        {"[E]\xE2\x80\x83 2024-05-01T10:00:00.123Z 3c59dc04 boom", true},
        {"[] 2024-05-01T10:00:00.123Z 3c59dc04 boom", false},
        {"[Error] 2024-05-01T10:00:00.123Z 3c59dc04 boom", false},
        {"[ERROR 2024-05-01T10:00:00.123Z 3c59dc04 boom", false},
        {"[ERROR]", false},
        {"[2024-05-01 10:00:00,123] WARNING: disk low", true},
        {"[\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01 10:00:00,123] WARNING: disk low", true},
        {"[2024-05-01\xE2\x80\x83" "10:00:00,123] WARNING: disk low", true},
        {"[10.30 16:49:06] chrome.exe - proxy.cse.cuhk.edu.hk:5070 open through proxy", false},
        {"[Sun Dec 04 04:47:44 2005] [notice] workerEnv.init() ok", false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_record(c.line).has_value(), c.record) << c.line;
}

TEST(CloudTextRecords, AccessLines) {
    const CloudRecord base = record_of("gcp", "2024-05-01T10:00:01.000Z", "", "projects/a/logs/b");
    // Copies the base record and replaces the message alone, so provider, time and source are the
    // same in each case and a difference in the result comes from the message.
    const auto access = [&](std::string message) {
        CloudRecord record = base;
        record.message = std::move(message);
        return parse_access_record(record);
    };
    EXPECT_EQ(access(R"(  INFO: 10.0.0.7:5555 - "GET /health HTTP/1.1" 200 OK  )"),
              (CloudAccessRecord{"gcp", "2024-05-01 10:00:01", "INFO", "10.0.0.7", "GET", "/health", "200", "OK",
                                 "projects/a/b"}));
    // An address may hold colons itself: of "::1:8000" the last colon starts the port, and the
    // rest is the address. Runs of blanks in the reason become one, which keeps equal reasons
    // equal when records are grouped.
    EXPECT_EQ(access(R"(WARNING: ::1:8000 - "POST /x HTTP/2" 500 Internal   Server Error)")->ip, "::1");
    EXPECT_EQ(access(R"(WARNING: ::1:8000 - "POST /x HTTP/2" 500 Internal   Server Error)")->reason, "Internal Server Error");
    // Near misses: a status of four digits, a request without its protocol, and a line without a
    // reason. They must stay ordinary messages, since one misread record would change the counts
    // of the summary.
    for (std::string message : {R"(INFO: 10.0.0.7:0 - "GET /x HTTP/1.1" 2000 OK)", R"(INFO: 10.0.0.7:0 - "GET /x" 200 OK)",
                                R"(INFO: 10.0.0.7:0 - "GET /x HTTP/1.1" 200)", "plain message", ""}) {
        EXPECT_EQ(access(message), std::nullopt) << message;
    }
    CloudRecord sourceless = record_of("aws", "", R"(INFO: 10.0.0.7:0 - "GET / HTTP/1.1" 200 OK)");
    EXPECT_EQ(parse_access_record(sourceless)->source, std::nullopt);
}

// ---- Record rendering -------------------------------------------------------------------------

TEST(CloudRendering, MetaLine) {
    std::string out;
    // One record of one provider gets no meta line: all it could tell stands in the record's own
    // line. The buffer is still empty afterwards, so the next call shows its full output.
    append_cloud_meta_line(out, std::vector<CloudRecord>{record_of("aws", "", "m", "a/b")});
    EXPECT_EQ(out, "");
    // Providers and sources are listed once each in sorted order, not in order of appearance. The
    // sources sort as "a/b/c/…", "b", "c", "d/x/1"; three are shown and the fourth falls away. A
    // long path keeps its first two parts and eight characters of its last. The count of 5
    // includes the record without a source.
    append_cloud_meta_line(out, std::vector<CloudRecord>{record_of("gcp", "", "1", "d/x/1"),
                                                         record_of("aws", "", "2", "a/b/c/dddddddddddd"),
                                                         record_of("aws", "", "3", "c"), record_of("gcp", "", "4", "b"),
                                                         record_of("aws", "", "5")});
    EXPECT_EQ(out, "$CL|META|providers=aws,gcp|sources=a/b/dddddddd,b,c|records=5\n");
    out.clear();
    append_cloud_meta_line(out, std::vector<CloudRecord>{record_of("aws", "", "1"), record_of("aws", "", "2")});
    EXPECT_EQ(out, "$CL|META|providers=aws|sources=|records=2\n");
    // Only the first three sources are shortened, even when they shorten alike.
    out.clear();
    // Sorted, the three "app/web/instance-…" sources come before "svc/db/primary" and fill the
    // three places. Cutting the last part to eight characters makes all three "app/web/instance",
    // which is then printed once. The choice of three comes before the shortening, so the freed
    // places are not given to the fourth source.
    append_cloud_meta_line(out, std::vector<CloudRecord>{record_of("aws", "", "1", "svc/db/primary"),
                                                         record_of("aws", "", "2", "app/web/instance-0002"),
                                                         record_of("aws", "", "3", "app/web/instance-0001"),
                                                         record_of("aws", "", "4", "app/web/instance-0003")});
    EXPECT_EQ(out, "$CL|META|providers=aws|sources=app/web/instance|records=4\n");
}

TEST(CloudRendering, RecordLines) {
    // An empty time leaves out the field, but a time of blanks prints "t=" with nothing behind it,
    // as the test for presence comes before the trimming. The "!" follows the level when there is
    // one: "Exception raised" is marked without a level and not marked under "warning". The level
    // is compared untrimmed, so " ERROR" marks nothing.
    const struct {
        CloudRecord record;
        std::string_view line;
    } cases[] = {
        {record_of("cloud", "", "hello"), "$CL|REC|msg=hello\n"},
        {record_of("cloud", "   ", "x  "), "$CL|REC|t=|msg=x\n"},
        {record_of("cloud", "2024-05-01T10:00:00.123Z", "x"), "$CL|REC|t=2024-05-01 10:00:00|msg=x\n"},
        {record_of("cloud", "", "Exception raised", std::nullopt, "warning"), "$CL|REC|lvl=warning|msg=Exception raised\n"},
        {record_of("cloud", "", "Exception raised"), "!$CL|REC|msg=Exception raised\n"},
        {record_of("cloud", "", "x", std::nullopt, "error"), "!$CL|REC|lvl=error|msg=x\n"},
        {record_of("cloud", "", "x", std::nullopt, " ERROR"), "$CL|REC|lvl= ERROR|msg=x\n"},
        {record_of("cloud", "", "x", std::nullopt, ""), "$CL|REC|lvl=|msg=x\n"},
        {record_of("cloud", "", "x", "a/b/c/dddddddddddd"), "$CL|REC|src=a/b/dddddddd|msg=x\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        // Each case has a call and a buffer of its own. Rendered together, two cases with the same
        // time and message would count as duplicates and one line would be missing.
        append_cloud_record_messages(out, std::span(&c.record, 1));
        EXPECT_EQ(out, c.line);
    }
}

TEST(CloudRendering, DuplicatesDropWithinOneRendering) {
    // Records are duplicates when their shortened time and their message without its log prefixes
    // agree. "10:00:00.5Z" shortens to the same second as "10:00:00Z", and the prefixes of the
    // first and third message come off until "hello" remains, even where two are stacked. The
    // fourth is a second later and stays.
    const std::vector<CloudRecord> records = {
        record_of("aws", "2024-05-01T10:00:00Z", "[INFO] 2024-05-01T10:00:00Z 3c59-ab hello"),
        record_of("aws", "2024-05-01T10:00:00.5Z", "hello"),
        record_of("aws", "2024-05-01T10:00:00Z", "[x] INFO: [y] INFO: hello"),
        record_of("aws", "2024-05-01T10:00:01Z", "hello"),
    };
    // The first record of a set of duplicates is printed, with its message as it was, prefixes
    // included; the stripped form serves for comparison alone. The meta line says 4 because it
    // counts the records before duplicates are dropped.
    EXPECT_EQ(rendered(records),
              "$CL|META|providers=aws|sources=|records=4\n"
              "$CL|REC|t=2024-05-01 10:00:00|msg=[INFO] 2024-05-01T10:00:00Z 3c59-ab hello\n"
              "$CL|REC|t=2024-05-01 10:00:01|msg=hello\n");
}

TEST(CloudRendering, CompactMessages) {
    // The two values sit on either side of the limit: 360 characters are kept whole and 361 are
    // cut to 360 with a mark behind them. For "examples=" the limit is lower, and of 300
    // characters 240 remain.
    const std::string v360(360, 'v');
    const std::string v361 = v360 + "w";
    const struct {
        std::string message;
        std::string compact;
    } cases[] = {
        {"a | b | k=v", "a / b | k=v"},
        {"key = value", "key =value"},
        {" x |  | y=1 ", "x /  | y=1"},
        {"x=" + v360, "x=" + v360},
        {"x=" + v361, "x=" + v360 + "<TRUNCATED>"},
        {"examples=" + std::string(300, 'e'), "examples=" + std::string(240, 'e') + "<TRUNCATED>"},
        {"examples=[{'shop': 'A', 'price_value': 12.5, 'currency': 'EUR', 'pos': 1, 'delivery_eta': null}, "
         "{'shop': 'B', 'price_text': '9,99', 'currency': 'USD', 'pos': 2, 'rating': 4.5}]",
         "examples=[pos1:A:12.5EUR;pos2:B:9,99USD rating=4.5]"},
        {"sample=[{'shop': 'A'}, {'price_value': 3}]", "sample=[pos-:A:-;pos-:-:3]"},
        {"samples=[{\"shop\": \"A\", \"delivery_eta\": \"2d\"},{'shop': 'B'},{'shop': 'C'},{'shop': 'D'}]",
         "samples=[pos-:A:- eta=2d;pos-:B:-;pos-:C:-]"},
        {"plain message  ", "plain message"},
    };
    // A bar separates fields, so a piece without "=" is joined to the text before it with " / ":
    // "a | b | k=v" becomes "a / b | k=v". Lists of offers are packed into position, shop and
    // price, with "-" for what is missing; price_text serves where price_value is absent, a null
    // delivery time is left out, and of four offers three are kept.
    for (const auto& c : cases) EXPECT_EQ(compact_cloud_record_message(c.message), c.compact) << c.message;
    // An object without any of the expected keys is no list of offers. The empty result tells the
    // caller to treat the value as ordinary text.
    EXPECT_EQ(compact_offer_examples("[{'store': 'A'}]"), kNone);
    // The first character past the limit takes two bytes in UTF-8. The cut falls before it, so the
    // result holds no half character.
    EXPECT_EQ(compact_long_value(std::string(360, 'a') + "\u00e9", 360), std::string(360, 'a') + "<TRUNCATED>");
}

TEST(CloudRendering, TimesAndLevels) {
    // The fraction of a second goes, and so do "Z" and an offset written with "+", while "-05:00"
    // stays in the result. A "T" becomes a blank even with no date before it. If nothing but a
    // fraction follows the "T", the text is returned as it is, and a bare number is only trimmed.
    const struct {
        std::string_view time;
        std::string_view compact;
    } cases[] = {
        {"2024-05-01T10:00:00.123Z", "2024-05-01 10:00:00"},
        {"2024-05-01T10:00:00+08:00", "2024-05-01 10:00:00"},
        {"2024-05-01T10:00:00-05:00", "2024-05-01 10:00:00-05:00"},
        {"T10:00", " 10:00"},
        {"2024-05-01T.5", "2024-05-01T.5"},
        {"  1714557601  ", "1714557601"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_cloud_time(c.time), c.compact) << c.time;
    for (std::string_view level : {"error", "Fatal", "SEVERE", "critical"}) EXPECT_TRUE(is_error_level(level)) << level;
    // Levels are compared as whole words in any case but without trimming, and "ERR" is not one of
    // them. The search in a message, checked below, is looser and finds its words anywhere in the
    // text.
    for (std::string_view level : {"WARNING", " ERROR", "ERR", ""}) EXPECT_FALSE(is_error_level(level)) << level;
    EXPECT_TRUE(contains_error_signal("a PANIC here"));
    EXPECT_FALSE(contains_error_signal("all good"));
}

// ---- Access summary ---------------------------------------------------------------------------

CloudAccessRecord access_of(std::string time, std::string ip, std::string path = "/api", std::string status = "200",
                            std::string reason = "OK", std::string level = "INFO") {
    // Provider, method and source are the same for all records made here, so a test splits groups
    // only by the fields it passes: time, address, path, status, reason or level.
    return CloudAccessRecord{"gcp", std::move(time), std::move(level), std::move(ip), "GET", std::move(path),
                             std::move(status), std::move(reason), std::nullopt};
}

std::string summary_of(std::vector<CloudAccessRecord> records) {
    std::string out;
    // format_access_summary_line gives nothing for an empty group, and value() would throw then.
    // This helper thus also checks that grouping never yields a group without records.
    for (const auto& group : group_access_records(std::move(records))) out += format_access_summary_line(group).value();
    return out;
}

TEST(CloudAccessSummary, OneLinePerKindOfRequest) {
    EXPECT_EQ(summary_of({access_of("t1", "10.0.0.8"), access_of("t2", "10.0.0.7"), access_of("t3", "10.0.0.7")}),
              "$CL|WEB_ACCESS|provider=gcp|t1..t3|source=-|GET /api|200 OK|hits=3|ips=10.0.0.7:2,10.0.0.8:1|level=INFO\n");
    EXPECT_EQ(summary_of({access_of("t1", "a"), access_of("t2", "a", "/api", "500", "ERR", "ERROR")}),
              "$CL|WEB_ACCESS|provider=gcp|t1..t1|source=-|GET /api|200 OK|hits=1|ips=a:1|level=INFO\n"
              "!$CL|WEB_ACCESS|provider=gcp|t2..t2|source=-|GET /api|500 ERR|hits=1|ips=a:1|level=ERROR\n");
    // The reason is part of what makes a group and is compared by case, so "OK" and "ok" stay
    // apart even on a health check.
    EXPECT_EQ(summary_of({access_of("t1", "a", "/health", "200", "OK"), access_of("t2", "a", "/health", "200", "ok")}),
              "$CL|WEB_HEALTH|provider=gcp|t1..t1|source=-|GET /health|200 OK|hits=1|ips=a:1|level=INFO\n"
              "$CL|WEB_HEALTH|provider=gcp|t2..t2|source=-|GET /health|200 ok|hits=1|ips=a:1|level=INFO\n");
    // Groups follow the time of their first record, whatever their keys; a range may run backwards.
    EXPECT_EQ(summary_of({access_of("10:05", "a", "/a"), access_of("10:01", "a", "/b"), access_of("10:00", "a", "/a")}),
              "$CL|WEB_ACCESS|provider=gcp|10:01..10:01|source=-|GET /b|200 OK|hits=1|ips=a:1|level=INFO\n"
              "$CL|WEB_ACCESS|provider=gcp|10:05..10:00|source=-|GET /a|200 OK|hits=2|ips=a:2|level=INFO\n");
    // "/health" must be the whole path to count as a health check; "/health/x" is an ordinary
    // request. The level is not part of the key: the second record joins the group despite its
    // ERROR, and the line shows the level of the first. Empty times leave the bare "..".
    EXPECT_EQ(summary_of({access_of("", "a", "/health/x"), access_of("", "a", "/health/x", "200", "OK", "ERROR")}),
              "$CL|WEB_ACCESS|provider=gcp|..|source=-|GET /health/x|200 OK|hits=2|ips=a:2|level=INFO\n");
    EXPECT_EQ(format_access_summary_line({}), kNone);
}

TEST(CloudAccessSummary, SourcesShareGroupsByTheirShortForm) {
    CloudAccessRecord dash = access_of("t1", "a");
    dash.source = "-";
    CloudAccessRecord named = access_of("t3", "a");
    named.source = "lb";
    // A missing source and a source of "-" print alike, so they have to share a group; otherwise
    // the output would hold two lines that look the same but carry partial counts. "lb" prints
    // differently and gets its own line.
    EXPECT_EQ(summary_of({access_of("t0", "a"), dash, named}),
              "$CL|WEB_ACCESS|provider=gcp|t0..t1|source=-|GET /api|200 OK|hits=2|ips=a:2|level=INFO\n"
              "$CL|WEB_ACCESS|provider=gcp|t3..t3|source=lb|GET /api|200 OK|hits=1|ips=a:1|level=INFO\n");
    // The collection is all or nothing. One record that is no request makes the whole result
    // empty, which sends the caller to the form with one line per record instead of a summary that
    // leaves that record out.
    EXPECT_EQ(collect_strict_access_records(std::vector<CloudRecord>{
                  record_of("aws", "", R"(INFO: 1.2.3.4:0 - "GET / HTTP/1.1" 200 OK)"), record_of("aws", "", "plain")}),
              std::nullopt);
}

// ---- Detection ---------------------------------------------------------------------------------

std::pair<bool, float> claim(std::string_view text) { return CloudLogPlugin().can_handle(make_slice(text)); }

// One pass tells the signal and the words of each score; a word of a score counts only as written,
// also where a field name in any case is spelled the same.
TEST(CloudDetection, WordsOfOnePass) {
    // The signal is looser than the scores: "a __TIME__ b" raises the signal but no field score,
    // and "timegenerated,message" raises no CSV score. "RayID" and "rayID" differ again, as only
    // the first earns the field score, while "RAYID" raises nothing.
    const struct {
        std::string_view text;
        std::string_view found;  // signal, cli, field, table, csv
    } cases[] = {
        {"", "00000"},
        {"plain text", "00000"},
        {"a __time__ b", "10100"},
        {"a __TIME__ b", "10000"},
        {R"({"RayID":"x"} {"rayID":"y"})", "10100"},
        {R"({"RAYID":"x"})", "00000"},
        {"| timestamp | message |", "10010"},
        {"| TIMESTAMP | msg |", "00000"},
        {"TimeGenerated,Message", "10001"},
        {"timegenerated,message", "10000"},
        {"x | TimeGenerated | y", "10010"},
        {"$ aws logs tail /x", "11000"},
        {"$ AWS LOGS TAIL /x", "00000"},
        {"see logs tail", "10000"},
        {"Timestamp and MESSAGE", "10000"},
        {R"(gcloud logging read; {"textPayload":"m"}; datetime,x; | @timestamp)", "11111"},
    };
    for (const auto& c : cases) {
        const CloudWords words = find_cloud_words(c.text);
        std::string found;
        // The order of this list is the order of the digits in the table above. A failed case then
        // shows in one string which of the five flags is off.
        for (const bool flag : {words.signal, words.cli, words.field, words.table, words.csv}) found += flag ? '1' : '0';
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(CloudDetection, GateAndScores) {
    EXPECT_FALSE(has_cloud_shell_signal(""));
    EXPECT_EQ(detect_parse_ratio_score(""), 0.0f);
    EXPECT_EQ(claim(""), (std::pair{false, 0.0f}));

    // A lone command line scores 0.45 for the command and nothing for the share of records,
    // because a command is no record. The sum is enough for a claim, so a text with just the
    // command is taken.
    EXPECT_EQ(detect_cloud_cli_hint_score("aliyun log GetLogs"), 0.45f);
    EXPECT_TRUE(has_cloud_shell_signal("aliyun log GetLogs"));
    EXPECT_EQ(detect_parse_ratio_score("aliyun log GetLogs"), 0.0f);
    EXPECT_EQ(claim("aliyun log GetLogs"), (std::pair{true, 0.45f}));

    // The gate takes the command words as written, though is_cloud_command_line accepts them in
    // any case. A text in capitals therefore needs some other word to pass the gate.
    EXPECT_FALSE(has_cloud_shell_signal("AWS LOGS TAIL /aws/lambda/x"));
    EXPECT_TRUE(has_cloud_shell_signal("$ aws logs tail /x"));
    EXPECT_TRUE(has_cloud_shell_signal("see logs tail"));
    EXPECT_TRUE(has_cloud_shell_signal("the OCID1.instance"));

    // "Timestamp" and "Message" count as a pair in any case. Each is too common alone, so one
    // without the other gives no signal.
    EXPECT_TRUE(has_cloud_shell_signal("Timestamp and Message only"));
    EXPECT_FALSE(has_cloud_shell_signal("Timestamp only"));
    EXPECT_FALSE(has_cloud_shell_signal("Message only"));
    // Words alike but for case: each written one counts as written only, field names in any case.
    for (const auto& [text, signal] : std::initializer_list<std::pair<std::string_view, bool>>{
             {"a \"RayID\" b", true}, {"a \"rayID\" b", true}, {"a \"RAYID\" b", false},
             {"a __TIME__ b", true}, {"TIMESTAMP, only", false}, {"message, then timestamp,", true},
             // A field name in any case stands as a word: an engine's log category is none.
             {"LogStreaming: Display: Loading Object /Game/Maps/Arena.umap", false},
             {"myLogStream=web", false}, {"logStreamName=web", true}, {"LOGSTREAM: web", true}}) {
        EXPECT_EQ(has_cloud_shell_signal(text), signal) << text;
    }
    // Passing the gate is not a claim. This text has the signal but earns no score, so the answer
    // is no, with a confidence of 0.
    EXPECT_EQ(claim("Timestamp and Message only"), (std::pair{false, 0.0f}));

    EXPECT_EQ(detect_table_or_csv_hint_score("| timestamp | message |"), 0.35f);
    EXPECT_EQ(detect_table_or_csv_hint_score("timestamp,message\nt,m"), 0.35f);
    // The two hints add up, one for the pipe header and one for the CSV header. The sum is written
    // out because the scores are floats compared for exact equality, and a rounded literal might
    // differ in its last bit.
    EXPECT_EQ(detect_table_or_csv_hint_score("timestamp,message\n| timestamp | message |"), 0.35f + 0.35f);
    // The threshold is inclusive: a lone header row scores exactly 0.35.
    EXPECT_EQ(claim("| timestamp | message |"), (std::pair{true, 0.35f}));

    EXPECT_EQ(detect_structured_field_hint_score(R"({"logStream":"s"})"), 0.45f);
    // The field score wants the name in quotes, as a JSON member is written; the bare "logStream:"
    // of prose or YAML does not earn it. "__time__" earns it without quotes.
    EXPECT_EQ(detect_structured_field_hint_score("logStream: s"), 0.0f);
    EXPECT_EQ(detect_structured_field_hint_score("a __time__ b"), 0.45f);
}

TEST(CloudDetection, JsonProbeOfTheFirstTwelveLines) {
    EXPECT_TRUE(has_cloud_shell_signal(R"({"scriptName":"worker","msg":"m"})"));
    EXPECT_FALSE(has_cloud_shell_signal(R"({"msg":"m"})"));
    // Twelve line breaks move the record to the thirteenth line, beyond the probe. The limit keeps
    // the cost of looking at a long text small, at the price that a record further down gives no
    // signal.
    EXPECT_FALSE(has_cloud_shell_signal(std::string(12, '\n') + R"({"scriptName":"worker","msg":"m"})"));
    EXPECT_EQ(detect_parse_ratio_score(std::string(12, '\n') + R"({"msg":"m"})"), 0.0f);
    // An application's own JSON line is a record only in a text that a cloud log tool printed.
    EXPECT_EQ(detect_parse_ratio_score("{\"msg\":\"m\"}\nprose\n\n"), 0.0f);
    // The score is half the share of lines that are read. Of three lines the blank one does not
    // count, so one of two is a record: 1/2 * 0.5 = 0.25. The words "wrangler tail" are what
    // allows the JSON line to count; without them the same record scores 0 above.
    EXPECT_EQ(detect_parse_ratio_score("{\"msg\":\"m\"}\nprose of wrangler tail\n\n"), 0.25f);
    EXPECT_EQ(detect_parse_ratio_score("{\"scriptName\":\"w\",\"msg\":\"m\"}\nprose\n\n"), 0.25f);
    // The header counts as a line that was read, so with its row it makes two of three lines: 2/3
    // * 0.5. A short table is not punished for its first line.
    EXPECT_EQ(detect_parse_ratio_score("timestamp,message\nt,m\nno record"), 2.0f / 3.0f * 0.5f);
}

TEST(CloudDetection, ConfidenceIsTheScoreSumUpToOne) {
    const std::string gcp = read_fixture("cloud_log/gcp_export.jsonl");
    // The terms stand in the order in which the scores are added, since float addition rounds at
    // each step and the comparison is exact. The fields give 0.45, and a text whose lines are all
    // records gives the full 0.5.
    EXPECT_EQ(claim(gcp), (std::pair{true, 0.0f + 0.0f + 0.45f + 0.0f + 0.5f}));
    const std::string everything = "$ aws logs tail /x\n{\"logStream\":\"s\",\"message\":\"m\"}\n"
                                   "| timestamp | message |\ntimestamp,message\n";
    // The command gives 0.45, the field 0.45 and the two headers 0.35 each, 1.60 before the share
    // of records is added. The result is capped, so the confidence can be compared with that of
    // other plugins.
    EXPECT_EQ(claim(everything), (std::pair{true, 1.0f}));
    EXPECT_EQ(claim("gcc -c main.c\nmain.c:1:1: error: expected ';'"), (std::pair{false, 0.0f}));
}

// ---- Collection --------------------------------------------------------------------------------

TEST(CloudCollection, HeadersCommandsAndHints) {
    const std::string text =
        "$ aws logs tail /aws/lambda/x --follow\n"
        "TimeGenerated,Category,Message\n"
        "2024-05-01T10:00:00Z,orders,hello\n"
        "[2024-05-01 10:00:00,123] WARNING: disk low\n"
        "\n"
        "| timestamp | message |\n"
        "|-----------|---------|\n"
        "| 2024-05-01T10:00:01Z | message queue full |\n"
        "| one cell |\n"
        "[2024-05-01 10:00:02,000] INFO: after the table\n";
    // Ten lines go in and seven kinds come out in the order list. The CSV header, the pipe header
    // and the rule below it are used up and leave no entry; the other lines appear exactly once,
    // as command, record or passthrough.
    const CloudCollection collection = collect_cloud_records(text);
    EXPECT_EQ(collection.command_lines, (std::vector<std::string_view>{"$ aws logs tail /aws/lambda/x --follow"}));
    // The hint of a header outlives its table: "TimeGenerated" makes azure the provider of the
    // bracketed line too, which names none itself. The pipe header then sets the hint back to
    // "cloud", so the records after it are not counted as azure.
    EXPECT_EQ(collection.records,
              (std::vector<CloudRecord>{record_of("azure", "2024-05-01T10:00:00Z", "hello", "orders"),
                                        record_of("azure", "2024-05-01 10:00:00,123", "disk low", std::nullopt, "WARNING"),
                                        record_of("cloud", "2024-05-01T10:00:01Z", "message queue full"),
                                        record_of("cloud", "2024-05-01 10:00:02,000", "after the table", std::nullopt, "INFO")}));
    // The blank line is the text's own: it stays in its place.
    EXPECT_EQ(collection.passthrough_lines, (std::vector<std::string_view>{"", "| one cell |"}));
    // This list ties the three others together. Walking it and taking the next item of the named
    // kind each time restores the input order, which works only while it holds as many entries of
    // a kind as that kind's list.
    EXPECT_EQ(collection.order, (std::vector<CloudLineKind>{CloudLineKind::Command, CloudLineKind::Record,
                                                            CloudLineKind::Record, CloudLineKind::Passthrough,
                                                            CloudLineKind::Record, CloudLineKind::Passthrough,
                                                            CloudLineKind::Record}));
}

// Lines that list the field names of log exports, in code, a document or a config, are no table:
// no record, no envelope, and every line of the text around them, blank ones too, stays.
TEST(CloudCollection, ListsOfFieldNamesAreNoTable) {
    const std::string names =
        "    \"source\", \"status\", \"message\", \"content\", \"__time__\", \"datetime\", \"@message\",\n"
        "    \"resource\", \"category\", \"severity\", \"loglevel\", \"timestamp\", \"logstream\", \"levelname\",\n";
    const CloudLogPlugin plugin;
    // The names are tried alone, after prose with blank lines, and inside source code. The blank
    // lines are there because a false table would make them vanish as table noise.
    for (const std::string& text : {names, "alpha\n\nbeta\n\n" + names,
                                    "constexpr std::array kNames = {\n" + names + "};\n\nint main() {}\n"}) {
        const CloudCollection collection = collect_cloud_records(text);
        EXPECT_TRUE(collection.records.empty()) << text;
        EXPECT_EQ(plugin.unwrap_envelope(text), kNone) << text;
        EXPECT_EQ(plugin.peel_document(text), std::nullopt) << text;
        EXPECT_EQ(compress_cloud_records(text), text);
    }
    // Beside the records of a real export they are other lines, and the blank lines stay.
    const std::string text = "$ gcloud logging read --format=json\n"
                             "{\"textPayload\":\"started\",\"timestamp\":\"t1\"}\n\n" +
                             names + "\n{\"textPayload\":\"stopped\",\"timestamp\":\"t2\"}\n";
    EXPECT_EQ(plugin.unwrap_envelope(text), "$ gcloud logging read --format=json\nstarted\n\n" + names + "\nstopped\n");
}

// A CSV header reads the rows right below it only: a later line of other output that holds a
// comma is no row of the table and keeps its text.
TEST(CloudCollection, ACsvTableEndsAtItsFirstLineWithoutAComma) {
    const std::string table = "timestamp,provider,message\n2024-05-01T10:11:13Z,azure,worker started\n";
    // Both foreign lines are chosen to fit the table: each has two commas and so splits into three
    // cells, exactly as many as the header names. The count of cells cannot refuse them; only the
    // end of the table can.
    const std::string go_test = "    calc_test.go:13: Add(-2, -3) = -4, want -6";
    const std::string travis = "travis_time:end:0b5d2e1c:start=1714557600,finish=1714557603,duration=3";
    const std::string run = "=== RUN   TestAdd";
    const struct {
        std::string between;
        std::vector<std::string_view> passthrough;
    } cases[] = {
        {"\n", {"", go_test, travis}},
        {run + "\n", {run, go_test, travis}},
    };
    for (const auto& c : cases) {
        const std::string text = table + c.between + go_test + "\n" + travis + "\n";
        const CloudCollection collection = collect_cloud_records(text);
        // The header has a column called "provider", which is none of the record's own fields. Its
        // cell is added to the message as provider=azure, and the record's provider stays "cloud".
        EXPECT_EQ(collection.records,
                  (std::vector<CloudRecord>{record_of("cloud", "2024-05-01T10:11:13Z", "worker started | provider=azure")}))
            << text;
        EXPECT_EQ(collection.passthrough_lines, c.passthrough) << text;
    }
    // Rows of the table, an empty message cell too, keep it open.
    const CloudCollection rows =
        collect_cloud_records(table + "2024-05-01T10:11:14Z,azure,\n2024-05-01T10:11:15Z,azure,worker stopped\n");
    EXPECT_EQ(rows.records.size(), 2u);
    EXPECT_EQ(rows.passthrough_lines, (std::vector<std::string_view>{"2024-05-01T10:11:14Z,azure,"}));
}

// A pipe header reads the rows of its own table only, and a row read by its shape alone is a log
// record only with a time: the rows of a stack's event table keep their cells, and its rule,
// outside a cloud log table, stays.
TEST(CloudCollection, APipeTableEndsWithItsRows) {
    // The first table is a cloud log table, known by "@timestamp" and "@message", and ends at the
    // line put in between. The rows of the second table have a shape that a row without a header
    // can have, so they would become records if the first header stayed in force or if a time were
    // not asked for.
    const std::string insights =
        "| @timestamp              | @message                 |\n"
        "|-------------------------|--------------------------|\n"
        "| 2024-05-01T10:00:01.125 | ERROR KeyError: 'shop'   |\n";
    const std::string events =
        "+--------------------------+------------+------+\n"
        "|  UPDATE_ROLLBACK_COMPLETE |  shop      |  None |\n"
        "|  UPDATE_IN_PROGRESS       |  shop      |  User Initiated |\n";
    const std::string_view complete = "|  UPDATE_ROLLBACK_COMPLETE |  shop      |  None |";
    const std::string_view progress = "|  UPDATE_IN_PROGRESS       |  shop      |  User Initiated |";
    // An aws command, but not one that reads logs. It counts as an ordinary line of output, which
    // is why it is expected among the lines passed through and not among the commands.
    const std::string_view command = "$ aws cloudformation describe-stack-events";
    const std::string_view rule = "+--------------------------+------------+------+";
    const struct {
        std::string between;
        std::vector<std::string_view> passthrough;
    } cases[] = {
        {"\n", {"", rule, complete, progress}},
        {std::string(command) + "\n", {command, rule, complete, progress}},
    };
    for (const auto& c : cases) {
        const CloudCollection collection = collect_cloud_records(insights + c.between + events);
        EXPECT_EQ(collection.records,
                  (std::vector<CloudRecord>{record_of("aws", "2024-05-01T10:00:01.125", "ERROR KeyError: 'shop'")}));
        EXPECT_EQ(collection.passthrough_lines, c.passthrough);
    }
    // Without a header: a row with a time is a record, one without keeps its cells.
    EXPECT_EQ(parse_cloud_record("| 2024-05-01T10:00:00Z | error | disk full |", std::nullopt),
              record_of("cloud", "2024-05-01T10:00:00Z", "disk full", std::nullopt, "error"));
    // parse_pipe_table_record alone accepts a row without a time and leaves the field empty.
    // Asking for a time is a rule of parse_cloud_record on top of it, so code that calls the row
    // reader directly does not get that protection.
    EXPECT_EQ(parse_cloud_record("|  UPDATE_FAILED  |  WebTaskDefinition  |  Container.image is empty |", std::nullopt),
              std::nullopt);
}

TEST(CloudCollection, StateSteps) {
    CloudCollectState state;
    std::vector<std::string_view> commands;
    // The return value tells whether the line is used up as a command or a header. The hint is set
    // on the way, so a caller that ignores the result still gets a changed state.
    EXPECT_TRUE(update_collect_state_from_line("| __time__ | __source__ | content |", "| __time__ | __source__ | content |",
                                               "", state, commands));
    EXPECT_EQ(state.provider_hint, "aliyun");
    const std::string_view row = "2024-05-01T10:00:00Z,started,INFO";
    EXPECT_TRUE(update_collect_state_from_line("timestamp,message,level", "timestamp,message,level", row, state, commands));
    // A header whose names belong to no provider clears the hint of the table before it. The pipe
    // headers are kept, as the two kinds of header are stored apart and do not replace each other
    // in this step.
    EXPECT_EQ(state.provider_hint, std::nullopt);
    EXPECT_EQ(state.csv_headers, (Strings{"timestamp", "message", "level"}));
    EXPECT_EQ(state.pipe_headers, (Strings{"__time__", "__source__", "content"}));
    // These two calls answer false and change the hint all the same. "| TimeGenerated | Category
    // |" has no message column and is no header, but its name points to azure; the next line
    // mentions time and message without a provider and moves the hint back to "cloud".
    EXPECT_FALSE(update_collect_state_from_line("| TimeGenerated | Category |", "| TimeGenerated | Category |", row, state,
                                                commands));
    EXPECT_EQ(state.provider_hint, "azure");
    EXPECT_FALSE(update_collect_state_from_line("x | timestamp, message", "x | timestamp, message", row, state, commands));
    EXPECT_EQ(state.provider_hint, "cloud");
    EXPECT_TRUE(commands.empty());

    CloudRecord aws = record_of("aws", "", "m");
    // A hint fills a gap and never overrules: a record that knows its provider keeps it. Without a
    // hint the generic name stays.
    apply_provider_hint(aws, "azure");
    EXPECT_EQ(aws.provider, "aws");
    CloudRecord generic = record_of("cloud", "", "m");
    apply_provider_hint(generic, std::nullopt);
    EXPECT_EQ(generic.provider, "cloud");
    apply_provider_hint(generic, "azure");
    EXPECT_EQ(generic.provider, "azure");
}

// The look at each line's start and the CSV header test give, on random texts of the words and
// bytes they read (record starts, header words in any case, commas and quotes, white space of
// both kinds, digits of another script, every line end), the answer of trimming every line and
// splitting every line with a comma.
TEST(CloudCollection, MayHoldARecordIsTheAnswerOfEveryTrimmedLine) {
    // The slow answer, kept plain so that it is easy to trust: trim each line, test its start, and
    // split it fully if it has a comma. The function under test may skip this work but must come
    // to the same result, in both directions.
    const auto reference = [](std::string_view text) {
        for (const std::string_view line : lines(text)) {
            const std::string_view t = trim(line);
            if (may_be_cloud_record_line(t)) return true;
            if (contains(t, ',') && is_table_header_row(split_csv_line(t))) return true;
        }
        return false;
    };
    const std::vector<std::string> pieces = {
        "time",  "TIME",  "Timestamp", "datetime", "@timestamp", "msg",  "Message", "log",    "LOG_CONTENT",
        "ti",    "me",    "stamp",     ",",        ",",          "\"",   "\"\"",    " ",      "\t",
        "\xC2\xA0", "\xE2\x80\x83", "{",      "|",          "[",     "[ERROR]", "]",       "2024-05-01T",
        "2024",  "-",     "T",         "10:00",    "\xD9\xA2",   "x",     "Jun 12",  "eth0: link up", "\n",
        "\r\n", "\r",    "\n\n",      "\x7F",     "\x1F",       "\xFF",  "a b",     "\n ",     "\n\t"};
    // The seed is fixed, so a failure comes back on the next run and the text in its message can
    // be turned into a case of its own.
    std::mt19937 random(61);
    for (int i = 0; i < 40000; ++i) {
        const std::string text = testing_support::random_pieces(pieces, 14, random);
        ASSERT_EQ(may_hold_cloud_record(text), reference(text)) << text;
        for (const std::string_view line : lines(text)) {
            const std::string_view t = trim(line);
            if (!contains(t, ',')) continue;
            const std::vector<std::string> cells = split_csv_line(t);
            // On random texts the cells are compared as well, and not just whether the line is a
            // header. Quotes, tabs and wide blanks meet here in combinations that the hand-written
            // rows do not list.
            ASSERT_EQ(parse_csv_header(t), is_table_header_row(cells) ? std::optional(cells) : std::nullopt) << t;
        }
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::test_data_dir())) {
        if (!entry.is_regular_file() || !testing_support::is_fixture_file(entry.path())) continue;
        const std::string text = testing_support::read_file_bytes(entry.path());
        EXPECT_EQ(may_hold_cloud_record(text), reference(text)) << entry.path();
        for (const std::string_view line : lines(text)) {
            // Each fixture line is also tested as a text of its own. In a whole file one record
            // near the top settles the answer, and a wrong answer for a later line would stay
            // hidden.
            EXPECT_EQ(may_hold_cloud_record(line), reference(line)) << entry.path() << ": " << line;
        }
    }
}

// ---- Plugin operations -------------------------------------------------------------------------

// Told by the dispatcher's scan whether a word of the signal occurs in any ASCII case, the claim
// gives what it gives on its own: on every fixture whole and line by line, and on random texts of
// the gate's words ("timestamp" without "message" too), JSON records and provider members.
TEST(CloudLogPlugin, AScannedClaimIsTheClaim) {
    const CloudLogPlugin plugin;
    const ClaimLiterals literals = plugin.claim_literals();
    // Stands in for the dispatcher's scan with a plain search for each word. can_handle_scanned
    // trusts the flag it is given, so the flag must be computed from the very words that
    // claim_literals names.
    const auto case_blind_found = [&](std::string_view text) {
        return std::any_of(literals.case_blind.begin(), literals.case_blind.end(),
                           [&](std::string_view word) { return contains_ignore_ascii_case(text, word); });
    };
    std::vector<std::string> texts;
    for (const std::filesystem::path& file : testing_support::all_fixture_files()) {
        const std::string text = testing_support::read_file_bytes(file);
        texts.push_back(text);
        for (const std::string_view line : lines(text)) texts.emplace_back(line);
    }
    const std::vector<std::string> pieces = {
        "{\"timestamp\":\"2024-05-01T10:00:00Z\",\"message\":\"disk full\"}", "{\"logGroup\":\"g\",\"msg\":\"m\"}",
        "{\"severity\":\"ERROR\",\"resource\":{\"type\":\"gce_instance\"}}", "{\"level\":\"warn\"}", "TIMESTAMP",
        "Message", "timestamp", "aws logs tail /x", "LogStream", "2024-05-01T10:00:00Z ERROR svc boom", "| timestamp | message |",
        "timestamp,message", "[ERROR] 2024-05-01T10:00:00.123Z 3c59dc04 boom", " ", "\n", "\r\n", "x", "{", "}"};
    std::mt19937 random(17);
    for (int i = 0; i < 4000; ++i) texts.push_back(testing_support::random_pieces(pieces, 12, random));
    std::size_t claimed = 0;
    for (const std::string& text : texts) {
        const Slice slice = make_slice(text);
        const std::pair<bool, float> own = plugin.can_handle(slice);
        // Confidence is compared along with the verdict. The flag may save the plugin a search,
        // but must not change the score by which the dispatcher ranks the plugin.
        EXPECT_EQ(plugin.can_handle_scanned(slice, case_blind_found(text)), own) << text;
        claimed += own.first;
    }
    // If no text were claimed, the comparison above would pass on equal refusals alone. The lower
    // bound makes sure that the claiming path is exercised too.
    EXPECT_GT(claimed, 100u);
}

// The look at each line's start rules out no text in which records are found: texts with records
// of each shape, every fixture, each of its lines, and random joins of its lines.
TEST(CloudCollection, MayHoldARecordWhereverOneIsFound) {
    const std::string_view with_records[] = {
        "  2024-05-01T10:00:00Z ERROR billing-svc payment failed",
        "\xE2\x80\x83[ERROR] 2024-05-01T10:00:00.123Z 3c59dc04-8f14-4e45 boom",
        "[2024-05-01 10:00:00,123] WARNING: disk low",
        "| 2024-05-01T10:00:00Z | disk full |",
        "aws logs tail x\n\xC2\xA0{\"message\":\"m\"}",
        "timestamp,message\n2024,disk full",
        "\"time\",\"msg\"\nt,m",
        "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01T10:00:00Z INFO svc started",
        "2024-05-0\xD9\xA1T10:00:00Z INFO svc started",  // its "T" one byte later than in ASCII
    };
    // Both checks are needed. The first proves that the text does hold a record, without which the
    // second would say nothing about records being missed.
    for (const std::string_view text : with_records) {
        EXPECT_FALSE(collect_cloud_records(text).records.empty()) << text;
        EXPECT_TRUE(may_hold_cloud_record(text)) << text;
    }
    const auto check = [](std::string_view text, const std::string& what) {
        // The rule runs one way. A text that may hold a record and turns out to have none costs
        // time but loses nothing, so it is no failure; a text ruled out although records are found
        // would lose them.
        if (!may_hold_cloud_record(text)) {
            EXPECT_TRUE(collect_cloud_records(text).records.empty()) << what;
        }
    };
    std::mt19937 random(45);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::test_data_dir())) {
        if (!entry.is_regular_file() || !testing_support::is_fixture_file(entry.path())) continue;
        const std::string text = testing_support::read_file_bytes(entry.path());
        const std::string name = entry.path().string();
        check(text, name);
        std::vector<std::string> pieces;
        for (const std::string_view line : lines(text)) {
            // The pieces carry their own line break, so random joins put whole lines next to each
            // other. A header from one place can then stand above a row from another, which the
            // fixtures in their own order may not show.
            pieces.emplace_back(std::string(line) + "\n");
            check(line, name + ": " + std::string(line));
        }
        if (pieces.empty()) continue;
        for (int i = 0; i < 8; ++i) check(testing_support::random_pieces(pieces, 12, random), name + " (joined lines)");
    }
}

TEST(CloudLogPlugin, NoSignalOrNoRecordMeansNoEnvelope) {
    const CloudLogPlugin plugin;
    // The three texts fail at different points: the first has no signal, the second has a command
    // but no line that is a record, and the third is empty. All must answer with nothing, so that
    // the caller goes on with the text it has.
    for (std::string_view text : {"gcc -c main.c\nplain build output\n", "$ aws logs tail /x\nsome prose here\n", ""}) {
        EXPECT_EQ(plugin.unwrap_envelope(text), kNone) << text;
        EXPECT_EQ(plugin.peel_document(text), std::nullopt) << text;
    }
    EXPECT_EQ(compress_cloud_records("$ aws logs tail /x\nsome prose here\n"), "$ aws logs tail /x\nsome prose here\n");
}

// "timestamp" and "message" may stand anywhere (prose, a test report's attributes, an
// application's JSON log): without another sign of cloud log output, a plain log line of time,
// level, logger and message is no cloud record: no envelope comes off it and the plugin does not
// take it.
TEST(CloudLogPlugin, PlainLogLinesAreNoRecordsWithoutASignOfCloudLogOutput) {
    const std::string tracing =
        "2024-05-01T10:00:03.201840Z  INFO request{method=GET path=/health}: ledger::http: finished status=200\n"
        "2024-05-01T10:00:17.902245Z ERROR ledger::jobs::interest: batch failed batch=4\n"
        "2024-05-01T10:00:22.008814Z  INFO ledger: received SIGTERM, draining connections\n";
    const std::string app_log =
        R"({"timestamp":"2024-05-03T14:00:00.000Z","level":"info","message":"billing service started"})"
        "\n";
    const CloudLogPlugin plugin;
    for (const std::string& text :
         {"Deploy notes: the message queue timestamp drifted.\n\n" + tracing,
          R"(<testsuite name="t" timestamp="2024-05-01T10:00:00"><failure message="boom"/></testsuite>)" "\n" +
              tracing,
          app_log + tracing}) {
        // Each text opens with something that passes the gate, a note, a test report or a JSON log
        // line, and then holds the same three plain lines. Those lines would match the text shape
        // of time, level, source and message, so taking them as records would cost them time,
        // level and logger.
        EXPECT_EQ(plugin.unwrap_envelope(text), kNone) << text;
        const auto peeled = plugin.peel_document(text);
        // A peel is allowed here as long as the plain lines survive in one piece. The test fixes
        // what must not be lost and leaves open whether something else comes off.
        if (peeled) EXPECT_NE(peeled->second.find(tracing), std::string::npos) << text;
        EXPECT_EQ(claim(text), (std::pair{false, 0.0f})) << text;
        EXPECT_NE(compress_cloud_records(text).find(tracing), std::string::npos) << text;
    }
    // A cloud log tool's own output still loses its envelope.
    EXPECT_EQ(plugin.unwrap_envelope("$ aws logs tail /x\n2024-05-01T10:00:01Z INFO orders-7d4b started\n"),
              "$ aws logs tail /x\nstarted\n");
}

TEST(CloudLogPlugin, UnwrapKeepsInputOrder) {
    const std::string text =
        "$ gcloud logging read --format=json\r\n"
        "{\"textPayload\":\"first  \",\"timestamp\":\"t1\"}\r\n"
        "Traceback (most recent call last):\r\n"
        "  File \"app.py\", line 3, in <module>\r\n"
        "\r\n"
        "{\"textPayload\":\"second | with=bar\",\"timestamp\":\"t2\"}\r\n"
        "trailing note\r";
    const CloudLogPlugin plugin;
    // Line ends come out as "\n" whatever they were, and the blanks behind "first" are gone. The
    // last line ends in a lone "\r", which is no line end here and stays as text before the added
    // break. The bar in the second message is left alone, as messages are compacted in the record
    // form and not when an envelope comes off.
    EXPECT_EQ(plugin.unwrap_envelope(text),
              "$ gcloud logging read --format=json\n"
              "first\n"
              "Traceback (most recent call last):\n"
              "  File \"app.py\", line 3, in <module>\n"
              "\n"
              "second | with=bar\n"
              "trailing note\r\n");
    // The peel returns two parts: a head with the command and the meta line, and the document for
    // the next stage. The document's last line gets no break, unlike in the unwrapped text, so the
    // two results differ by that one byte.
    const auto peeled = plugin.peel_document(text);
    ASSERT_TRUE(peeled.has_value());
    EXPECT_EQ(peeled->first, "$ gcloud logging read --format=json\n$CL|META|providers=gcp|sources=|records=2\n");
    EXPECT_EQ(peeled->second,
              "first\nTraceback (most recent call last):\n  File \"app.py\", line 3, in <module>\n\n"
              "second | with=bar\ntrailing note\r");
}

TEST(CloudLogPlugin, ThePipeBearingJsonLineIsKept) {
    // A service's own JSON log lines carry no cloud provider's member: no envelope, unless a
    // cloud log tool printed them.
    const std::string stdout_log = read_fixture("cloud_log/app_stdout.log");
    EXPECT_EQ(CloudLogPlugin().unwrap_envelope(stdout_log), kNone);
    // The command line alone changes the outcome: the same fixture gives nothing without it and is
    // unwrapped with it.
    const std::string command = "$ gcloud logging read --format=json";
    const std::optional<std::string> unwrapped = CloudLogPlugin().unwrap_envelope(command + "\n" + stdout_log);
    ASSERT_TRUE(unwrapped.has_value());
    std::string expected = command + "\n";
    // The expected text is built from the fixture and not written out. Each JSON line gives its
    // message, except the ERROR line, which is kept in full; all other lines are copied. A JSON
    // line without a message in the fixture would be dereferenced as null here, so such a line
    // must not be added.
    for (const std::string_view line : lines(stdout_log)) {
        // The ERROR record keeps its line: its message does not say "error".
        if (line.starts_with('{') && !contains(line, "\"level\": \"ERROR\"")) {
            expected.append(JsonValue::parse(line).find("message")->as_string());
        } else {
            expected.append(line);
        }
        expected += '\n';
    }
    EXPECT_EQ(*unwrapped, expected);
    EXPECT_TRUE(contains(*unwrapped, "\"message\": \"order 4242 failed | status=rejected\"}\n"));
}

TEST(CloudLogPlugin, ARecordKeepsItsLineWhenItsMessageWouldLoseAnError) {
    // The line says "error" twice, as level and as member, while its message, "payment failed",
    // says it nowhere. Printing the message alone would make a failure look like an ordinary
    // remark, which is why this record keeps its line.
    const std::string card =
        R"({"timestamp":"2024-05-01T10:00:02Z","level":"error","message":"payment failed","order_id":123,"error":"card_declined"})";
    const std::string info = R"({"timestamp":"2024-05-01T10:00:01Z","level":"info","message":"order 123 created"})";
    // A message may stand for its line when it names the error words that the line names. "panic:
    // nil map" does not, as its line also says "fatal", and "disk error" leaves out "CRITICAL".
    // The two cases with the card alone differ by the final line break: with it the result would
    // equal the input, so there is none; without it the result gains a break and is returned.
    const struct {
        std::string text;
        std::optional<std::string> unwrapped;
    } cases[] = {
        {info + "\n" + card + "\n", "order 123 created\n" + card + "\n"},
        {info + "\r\n" + card + "\r\n", "order 123 created\n" + card + "\n"},
        {card + "\n", kNone},  // nothing comes off
        {card, card + "\n"},
        // A message naming every error word of its line stands for it.
        {R"({"timestamp":"t","level":"ERROR","message":"error: disk full"})", "error: disk full\n"},
        {R"({"timestamp":"t","level":"fatal","message":"panic: nil map"})",
         R"({"timestamp":"t","level":"fatal","message":"panic: nil map"})" "\n"},
        {R"({"timestamp":"t","severity":"CRITICAL","message":"disk error"})",
         R"({"timestamp":"t","severity":"CRITICAL","message":"disk error"})" "\n"},
        // A plain-text record with a level word.
        {"logs tail\n2024-05-01T10:00:01Z INFO orders-7d4b started\n"
         "2024-05-01T10:00:02Z ERROR orders-7d4b disk full on volume data\n",
         "logs tail\nstarted\n2024-05-01T10:00:02Z ERROR orders-7d4b disk full on volume data\n"},
        // A request: its access line tells the error by its status.
        {R"({"httpRequest":{"remoteIp":"10.0.0.7","requestMethod":"GET","requestUrl":"/cart","status":500},)"
         R"("logName":"projects/p/logs/requests","severity":"ERROR","timestamp":"t"})",
         "INFO: 10.0.0.7:0 - \"GET /cart HTTP/1.1\" 500 ERR\n"},
        {R"({"httpRequest":{"ip":"10.0.0.7","method":"GET","url":"/cart","status":404},"severity":"ERROR","time":"t"})",
         "INFO: 10.0.0.7:0 - \"GET /cart HTTP/1.1\" 404 ERR\n"},
        // A request answered with success whose line names an error: its access line would
        // tell of none.
        {R"({"jsonPayload":{"ip":"10.0.0.7","method":"GET","path":"/cart","status":200,"error":"no template"}})",
         R"({"jsonPayload":{"ip":"10.0.0.7","method":"GET","path":"/cart","status":200,"error":"no template"}})" "\n"},
        {R"({"httpRequest":{"ip":"10.0.0.7","method":"GET","url":"/cart","status":302},"severity":"ERROR","time":"t"})",
         R"({"httpRequest":{"ip":"10.0.0.7","method":"GET","url":"/cart","status":302},"severity":"ERROR","time":"t"})" "\n"},
    };
    // The records of an application's own JSON log, and plain log lines, are read only where a
    // cloud log tool printed them; the records with a provider's member ("logName",
    // "httpRequest", "jsonPayload") stand alone.
    const std::string command = "$ gcloud logging read --format=json\n";
    const CloudLogPlugin plugin;
    for (const auto& c : cases) {
        // Tells the cases that are read only behind a cloud tool's command: JSON lines without a
        // provider's member and the plain lines after "logs tail". Alone they must give nothing;
        // with the command in front they must give the listed result.
        const bool own = (c.text.starts_with('{') && !contains(c.text, "logName") &&
                          !contains(c.text, "httpRequest") && !contains(c.text, "jsonPayload")) ||
                         c.text.starts_with("logs tail");
        EXPECT_EQ(plugin.unwrap_envelope(c.text), own ? kNone : c.unwrapped) << c.text;
        // With a command in front the expected text is the command and then the listed result.
        // Where nothing came off without it, nothing comes off with it either, since a command
        // line by itself is no envelope.
        const std::optional<std::string> printed = c.unwrapped ? command + *c.unwrapped : kNone;
        EXPECT_EQ(plugin.unwrap_envelope(command + c.text), printed) << c.text;
    }
    const auto peeled = plugin.peel_document(command + info + "\n" + card + "\n");
    ASSERT_TRUE(peeled.has_value());
    EXPECT_EQ(peeled->second, "order 123 created\n" + card + "\n");
}

TEST(CloudLogPlugin, RecordLinesStandAmongTheOtherLinesInInputOrder) {
    const std::string text = R"({"__time__":1714557601,"__source__":"10.0.3.21","level":"INFO","content":"order 4242 created"})"
                             "\n"
                             "Traceback (most recent call last):\n"
                             "KeyError: 'sku'\n"
                             R"({"__time__":1714557602,"__source__":"10.0.3.21","level":"ERROR","content":"inventory error: timeout"})"
                             "\n";
    // The traceback stays between the two records, where it stood. Gathering the records first
    // would part it from the entry it follows, and the reader could no longer tell which request
    // failed.
    EXPECT_EQ(compress_cloud_records(text),
              "$CL|META|providers=aliyun|sources=10.0.3.21|records=2\n"
              "$CL|REC|t=1714557601|lvl=INFO|src=10.0.3.21|msg=order 4242 created\n"
              "Traceback (most recent call last):\n"
              "KeyError: 'sku'\n"
              "!$CL|REC|t=1714557602|lvl=ERROR|src=10.0.3.21|msg=inventory error: timeout\n");
    // A record whose message would lose an error of its line keeps the line, in its place.
    const std::string card = R"({"jsonPayload":{"message":"payment failed","error":"card_declined"},"severity":"ERROR",)"
                             R"("logName":"projects/shop/logs/app","timestamp":"2024-05-01T10:00:05Z"})";
    const std::string info = R"({"jsonPayload":{"message":"order 7 created for customer 42 in the shop"},"severity":"INFO",)"
                             R"("logName":"projects/shop/logs/app","timestamp":"2024-05-01T10:00:04Z"})";
    // The third line repeats the first, and its record is dropped as a duplicate. The meta line
    // still says 3, and the kept card line is counted as a record although it is printed in its
    // original form.
    EXPECT_EQ(compress_cloud_records(info + "\n" + card + "\n" + info + "\n"),
              "$CL|META|providers=gcp|sources=projects/shop/app|records=3\n"
              "$CL|REC|t=2024-05-01 10:00:04|lvl=INFO|src=projects/shop/app|msg=order 7 created for customer 42 in the shop\n" +
                  card + "\n");
}

TEST(CloudLogPlugin, SingleRecordPeelHasOnlyCommandLines) {
    // Without a command line there is no envelope, and nothing is peeled: the pipeline would
    // put the first line before the document that holds it already.
    EXPECT_EQ(CloudLogPlugin().peel_document("{\"scriptName\":\"w\",\"msg\":\"only\"}\n"), std::nullopt);
    // "gcloud run logs" looks like a command but is none of the log commands, so the text has no
    // head to peel and the answer is the same as without that line.
    EXPECT_EQ(CloudLogPlugin().peel_document("gcloud run logs\n{\"scriptName\":\"w\",\"msg\":\"only\"}\n"),
              std::nullopt);
    const auto peeled = CloudLogPlugin().peel_document("$ wrangler tail\n{\"scriptName\":\"w\",\"msg\":\"only\"}\n");
    ASSERT_TRUE(peeled.has_value());
    // With one record there is no meta line, so the head is the command alone. Two records would
    // add the line, as the next test shows.
    EXPECT_EQ(peeled->first, "$ wrangler tail\n");
    EXPECT_EQ(peeled->second, "only\n");
}

TEST(CloudLogPlugin, PeelLeavesALaterCommandLineInItsPlace) {
    // Only the command lines that lead the text go before the "$CL|META|" line: the second
    // command and the records it printed keep their order.
    const std::string text =
        "$ gcloud logging read --format=json\n"
        "{\"textPayload\":\"first\",\"timestamp\":\"t1\"}\n"
        "$ gcloud logging read --format=json --freshness=1h\n"
        "{\"textPayload\":\"second\",\"timestamp\":\"t2\"}\n";
    const auto peeled = CloudLogPlugin().peel_document(text);
    ASSERT_TRUE(peeled.has_value());
    // The meta line covers both commands, with two records in total. It stands behind the leading
    // command and not behind the last one, so the second command can stay where its own output
    // begins.
    EXPECT_EQ(peeled->first, "$ gcloud logging read --format=json\n$CL|META|providers=gcp|sources=|records=2\n");
    EXPECT_EQ(peeled->second, "first\n$ gcloud logging read --format=json --freshness=1h\nsecond\n");
}

TEST(CloudLogPlugin, RecordLineForm) {
    const std::string fixture = read_fixture("cloud_log/gcp_export.jsonl");
    const std::string text = fixture + "a line nothing reads\n";
    // The second entry, an ERROR whose message does not say "error", keeps its line.
    const std::string declined = std::string(*std::next(lines(fixture).begin())) + "\n";
    ASSERT_TRUE(declined.starts_with("{\"insertId\":\"1a2b3c4d5f\"")) << declined;
    // Two errors are treated differently. The declined entry keeps its line because its message
    // names no error. The request with status 503 gets a marked record line, since the status in
    // its access line already tells of the failure. Both are part of the count of 5.
    EXPECT_EQ(compress_cloud_records(text),
              "$CL|META|providers=gcp|sources=projects/shop-prod/run.goog|records=5\n"
              "$CL|REC|t=2024-05-01 10:00:01|lvl=INFO|src=projects/shop-prod/run.goog|msg=Listening on port 8080\n" +
                  declined +
                  "$CL|REC|t=2024-05-01 10:00:03|lvl=INFO|src=projects/shop-prod/run.goog|msg=INFO: 203.0.113.7:0 - \"GET "
                  "/api/orders?page=2 HTTP/1.1\" 200 OK\n"
                  "!$CL|REC|t=2024-05-01 10:00:04|lvl=ERROR|src=projects/shop-prod/run.goog|msg=INFO: 203.0.113.9:0 - \"POST "
                  "/api/orders HTTP/1.1\" 503 ERR\n"
                  "$CL|REC|t=2024-05-01 10:00:05|lvl=WARNING|src=projects/shop-prod/run.goog|msg=slow query: 1.8s on "
                  "orders_by_customer\n"
                  "a line nothing reads\n");
    // One short record whose line would be longer than the input: the input.
    EXPECT_EQ(compress_cloud_records(R"({"msg":"m"})"), R"({"msg":"m"})");
    EXPECT_EQ(compress_to_text(CloudLogPlugin(), R"({"msg":"m"})"), R"({"msg":"m"})");
}

TEST(CloudLogPlugin, AccessSummaryFormKeepsOtherLines) {
    const std::string requests = read_fixture("cloud_log/gcp_requests.jsonl");
    const std::string summary =
        "$CL|WEB_HEALTH|provider=gcp|2024-05-01 10:00:01..2024-05-01 10:00:03|source=projects/shop-prod/requests|GET "
        "/health|200 OK|hits=3|ips=10.0.0.7:2,10.0.0.8:1|level=INFO\n"
        "!$CL|WEB_ACCESS|provider=gcp|2024-05-01 10:00:04..2024-05-01 10:00:05|source=projects/shop-prod/requests|GET "
        "/api/cart?id=12|500 ERR|hits=2|ips=198.51.100.4:2|level=INFO\n";
    // When all records are requests, they collapse into one line per kind. Three health checks
    // from two addresses become one line with hits=3, and the group with status 500 carries the
    // "!" mark.
    EXPECT_EQ(compress_cloud_records(requests), summary);
    const std::string with_error = "$ gcloud logging read\n" + requests + "ERROR: upstream connect error\n";
    // A summary has no single place in the input, as its records may come from anywhere. The
    // command and the other lines are therefore printed first, in their order, and the summary
    // follows them.
    EXPECT_EQ(compress_cloud_records(with_error),
              "$ gcloud logging read\nERROR: upstream connect error\n" + summary);
    // A record that is no access line brings back the record-line form.
    EXPECT_TRUE(compress_cloud_records(requests + R"({"logName":"x","textPayload":"plain"})").starts_with("$CL|META|"));
}

TEST(CloudLogPlugin, MultiLineCsvIsRenderedWhole) {
    // The fixture's records come out longer than its rows: the export stays.
    const std::string csv = read_fixture("cloud_log/azure_export.csv");
    EXPECT_EQ(compress_cloud_records(csv), csv);
    // The long resource id is what makes the record form pay: it shortens to
    // "/subscriptions/orders" in each record. The id begins with a slash, so its first part is
    // empty, and the first two parts plus the last give exactly that.
    const std::string resource = "/subscriptions/00000000-0000-0000-0000-000000000000/resourceGroups/shop/providers/"
                                 "Microsoft.Web/sites/orders";
    const std::string export_text = "TimeGenerated,ResourceId,Message\n"
                                    "2024-05-01T10:00:01Z," + resource + ",started\n"
                                    "2024-05-01T10:00:02Z," + resource + ",\"Traceback (most recent call last):\n"
                                    "  File \"\"app.py\"\", line 3, in <module>\n"
                                    "KeyError: 'customer'\"\n";
    EXPECT_EQ(compress_cloud_records(export_text),
              "$CL|META|providers=azure|sources=/subscriptions/orders|records=2\n"
              "$CL|REC|t=2024-05-01 10:00:01|src=/subscriptions/orders|msg=started\n"
              "!$CL|REC|t=2024-05-01 10:00:02|src=/subscriptions/orders|msg=Traceback (most recent call last):\n"
              "  File \"app.py\", line 3, in <module>\nKeyError: 'customer'\n");
    // Decompression returns the text as it is. The record form is not turned back into the
    // original lines, so what the rendering leaves out cannot be restored from the output.
    EXPECT_EQ(CloudLogPlugin().decompress("$CL|REC|msg=x\n", Dictionary{}), "$CL|REC|msg=x\n");
}

TEST(CloudLogPlugin, EnvelopesComeOffCloudFirstThenCi) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    // Two envelopes are nested here: the JSON record of a cloud log, and inside its message the
    // time stamp that a CI runner puts before each line. The inner one shows only once the outer
    // one is off, so the cloud step has to come first.
    const std::string text = "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:00.1234567Z ##[group]Run tests\"}\n"
                             "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:01.1234567Z make test\"}\n"
                             "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:02.1234567Z ##[endgroup]\"}\n"
                             "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:03.1234567Z ##[group]Run lint\"}\n";
    EXPECT_EQ(unwrap_envelopes(dispatcher, text), "##[group]Run tests\nmake test\n##[endgroup]\n##[group]Run lint\n");
    EXPECT_EQ(unwrap_envelopes(dispatcher, "gcc -c main.c\nmain.c:1:1: error: expected ';'\n"), std::nullopt);
}

TEST(CloudLogPlugin, HostileInputsEndQuickly) {
    const CloudLogPlugin plugin;
    // One good record stands before a line of 10000 objects that are opened and never closed. The
    // record must come off and the deep line must pass through unchanged, without using up the
    // stack.
    std::string deep = "{\"scriptName\":\"w\",\"msg\":\"m\"}\n";
    for (int i = 0; i < 10000; ++i) deep += "{\"a\":";
    deep += "\n";
    EXPECT_EQ(plugin.unwrap_envelope(deep), "m\n" + deep.substr(deep.find('\n') + 1));

    const std::string long_line = "{\"logStream\":\"s\",\"message\":\"" + std::string(10'000'000, 'x') + "\"}\n";
    // Ten million characters and one line break make 10000001. Measuring the size instead of
    // comparing the text keeps a failure message from printing the whole line.
    EXPECT_EQ(plugin.unwrap_envelope(long_line)->size(), 10'000'001u);
    EXPECT_TRUE(plugin.can_handle(make_slice(long_line)).first);

    // One row with 100000 cells below a two-column header. Neither its reading nor the output may
    // grow out of hand, and the result must never be longer than the input.
    std::string table = "| timestamp | message |\n|";
    for (int i = 0; i < 100000; ++i) table += " c |";
    table += "\n";
    EXPECT_TRUE(compress_cloud_records(table).size() <= table.size());

    // The quote opens and never closes, and 100000 commas follow inside it. They all belong to one
    // cell; a reader that started again at each comma would take time with the square of their
    // number.
    const std::string open_quote = "time,message\nt,\"Traceback (most recent call last):\n" + std::string(100000, ',');
    EXPECT_TRUE(compress_cloud_records(open_quote).size() <= open_quote.size());

    // Holds a byte that begins a character and never finishes it inside a JSON string, and bytes
    // that are never valid in UTF-8 before a table header. Nothing is said about the output; the
    // calls just must not throw.
    const std::string invalid = "{\"logStream\":\"s\",\"message\":\"\xC3\"}\n\xFF\xFE | timestamp | message |\n";
    EXPECT_NO_THROW(compress_cloud_records(invalid));
    EXPECT_NO_THROW(plugin.unwrap_envelope(invalid));
}


// Plain log lines of any program lose their time and level only in a cloud tool's frame: a text
// that opens with a cloud log command, or a quarter of whose records come from a provider's lines.
// One provider line or a command pasted among them leaves them as they are.
TEST(CloudLogPlugin, PlainLogLinesComeOffOnlyInACloudToolsFrame) {
    std::string plain;
    // The lines have the same length of 41 bytes, break included, because the counter has one
    // digit. Half of the text is 4 * 41 = 164 bytes, so the cuts below fall between two lines and
    // split none.
    for (int i = 0; i < 8; ++i) plain += "2024-05-01T10:00:0" + std::to_string(i) + "Z INFO ledger: step " + std::to_string(i) + "\n";
    const std::string provider =
        R"({"insertId":"1a","logName":"projects/p/logs/run","severity":"INFO","textPayload":"served"})" "\n";
    const std::string command = "$ aws logs tail /aws/lambda/orders-api --since 10m\n";
    const CloudLogPlugin plugin;
    // The provider's own line comes off; the plain lines stay.
    EXPECT_EQ(plugin.unwrap_envelope(plain.substr(0, plain.size() / 2) + provider + plain.substr(plain.size() / 2)),
              plain.substr(0, plain.size() / 2) + "served\n" + plain.substr(plain.size() / 2));
    // The same command that frames the text when it comes first has no effect in the middle, where
    // it may have been pasted in. With no provider record beside it, nothing comes off at all.
    EXPECT_EQ(plugin.unwrap_envelope(plain.substr(0, plain.size() / 2) + command + plain.substr(plain.size() / 2)),
              std::nullopt);
    const std::optional<std::string> framed = plugin.unwrap_envelope(command + plain);
    ASSERT_TRUE(framed.has_value());
    EXPECT_TRUE(contains(*framed, "\nstep 0\n")) << *framed;
    // The 120 bytes hold two full lines and a third that breaks off after "step". Two of the five
    // records are a provider's, which is above a quarter, so the plain lines lose their time and
    // level too, the shortened one included.
    const std::optional<std::string> shared = plugin.unwrap_envelope(provider + provider + plain.substr(0, 120));
    ASSERT_TRUE(shared.has_value());
    EXPECT_FALSE(contains(*shared, "INFO ledger")) << *shared;
}

}  // namespace
}  // namespace brevora

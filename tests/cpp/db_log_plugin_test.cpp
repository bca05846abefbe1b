/*
 * Checks how log lines of database servers are recognised, rewritten as short pipe-separated
 * records and turned back into readable text. The tests climb from helpers that shorten one JSON
 * value, statement or query label, through the record of a single line, to the plugin that claims,
 * compresses and decompresses whole slices. Most record tables go through record_of, which checks
 * the claim test and the record builder against each other on the same line. A leading "!" marks a
 * record as an error, and the expected strings pin that mark, the field order and the line ends
 * byte for byte.
 */
#include "plugins/db_log_plugin/db_log_plugin.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/utils/json/json_value.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/db_log_plugin/db_line_helpers.hpp"
#include "plugins/db_log_plugin/db_line_records.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::read_fixture;
using testing_support::make_slice;
using testing_support::TestContext;

// The context is a named local, so it outlives the join that copies the compressed pieces into the
// returned string.
std::string compress_text(std::string_view text) {
    TestContext context;
    return joined_text(DbLogPlugin().compress_in_arena(make_slice(text), context.ctx));
}

// The record of a line; the claim test must agree on whether there is one.
std::string record_of(std::string_view line) {
    const std::optional<std::string> record = compact_db_line(line);
    // EXPECT rather than ASSERT, because the function returns a value and the caller still wants
    // to compare the record after a disagreement.
    EXPECT_EQ(is_db_line(line), record.has_value()) << line;
    // The placeholder lets a table hold "no record" as an ordinary expected string.
    return record.value_or("<none>");
}

TEST(DbLineHelpers, ErrorLevelsIgnoreCaseAndIncludeWarnings) {
    // The single letters "e" and "W" count as levels of their own, next to the full words and
    // "ERR".
    for (std::string_view level : {"error", "Error", "fatal", "panic", "severe", "warning", "e", "W", "ERR", "PANIC"}) {
        EXPECT_TRUE(is_db_error_level(level)) << level;
    }
    // The whole word is compared: "ERRORS" fails although it begins with a level, and neither
    // "warn" nor "f" is taken as short for one.
    for (std::string_view level : {"warn", "f", "info", "critical", "LOG", "", "Note", "ERRORS"}) {
        EXPECT_FALSE(is_db_error_level(level)) << level;
    }
}

TEST(DbLineHelpers, CompactJsonValue) {
    const std::string long_string(500, 'x');
    const std::string long_array = "[\"" + std::string(77, 'x') + "\"]";  // 81 bytes compact
    // Two bytes of "[\"" and 77 letters make 79, so "é" fills bytes 80 and 81. A cut at 80 would
    // split it, and the result therefore keeps 79 bytes before the dots.
    const std::string accented = "[\"" + std::string(77, 'a') + "\u00e9\"]";  // the cut falls inside "é"
    const struct {
        // Strings come out without quotes and at full length, as the 500 bytes show, while arrays
        // are limited to 80 bytes: 76 letters plus four bytes of punctuation fit exactly, 77 do
        // not. Object members are written in key order, so "a" precedes "b" whatever the input
        // order.
        std::string json;
        std::string expected;
    } cases[] = {
        {"\"" + long_string + "\"", long_string},
        {"\"a|b\\\"c\"", "a|b\"c"},
        {long_array, long_array.substr(0, 80) + "..."},
        {"[\"" + std::string(76, 'x') + "\"]", "[\"" + std::string(76, 'x') + "\"]"},
        {"11000", "11000"},
        {"-2.5", "-2.5"},
        {"null", "null"},
        {"true", "true"},
        {R"({"b": 1, "a": [1, 2]})", R"({"a":[1,2],"b":1})"},
        {accented, "[\"" + std::string(77, 'a') + "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_json_value(JsonValue::parse(c.json)), c.expected) << c.json;
    }
}

TEST(DbLineHelpers, SqlStatementsFoldWhiteSpaceAndCutAt120Bytes) {
    // "select " has 7 bytes, and 113 more reach the limit exactly.
    const std::string at_limit = "select " + std::string(113, 'x');
    ASSERT_EQ(at_limit.size(), 120u);
    EXPECT_EQ(compact_sql_statement("  select\n\t a ,\r\n b   from t  "), "select a , b from t");
    EXPECT_EQ(compact_sql_statement(at_limit), at_limit);
    // The dots come on top of the limit, so a cut statement can be 123 bytes long.
    EXPECT_EQ(compact_sql_statement(at_limit + "y"), at_limit + "...");
    // The raw text has 122 bytes but folds to 120. It stays uncut because the limit applies after
    // folding.
    EXPECT_EQ(compact_sql_statement("select   " + std::string(113, 'x')), at_limit);
    // A cut inside a character ends before it.
    const std::string accented = std::string(119, 'a') + "\u00e9";
    EXPECT_EQ(compact_sql_statement(accented), std::string(119, 'a') + "...");
    EXPECT_EQ(compact_sql_statement(""), "");
}

TEST(DbLineHelpers, QueryLabels) {
    // A "statement:" label wins even when it stands after an "execute <unnamed>:" prefix, which is
    // why "x" is dropped in the fifth case. Labels match in any letter case, and a message without
    // one, such as "parse S_1: ...", is kept whole with its white space folded.
    const struct {
        std::string_view message;
        std::string_view expected;
    } cases[] = {
        {"statement: SELECT id,\n\t  name\n  FROM t", "SELECT id, name FROM t"},
        {"  STATEMENT:   select 1  ", "select 1"},
        {"execute <unnamed>: select $1", "select $1"},
        {"Execute <UNNAMED>:select 2", "select 2"},
        {"execute <unnamed>: x statement: y", "y"},
        {"parse S_1: select   3", "parse S_1: select 3"},
        {"statement:", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_query_label(c.message), c.expected) << c.message;
}

TEST(DbLineHelpers, MongoJsonLines) {
    const std::string slow =
        R"({"t":{"$date":"2024-05-01T10:11:13Z"},"s":"I","c":"COMMAND","ctx":"conn12","msg":"Slow query",)"
        R"("attr":{"ns":"shop.orders","command":{"find":"orders","$db":"shop"},"durationMillis":150}})";
    // The fields run ctx, component, severity, message, then what "attr" offers. Missing ones show
    // as "-", "-" and "?", and a severity that is not a string counts as missing. The "!" comes
    // from severity "W" or from "Error" in the message, while "F" with neither stays unmarked. A
    // bar inside the message is not escaped.
    const struct {
        std::string line;
        // From the command, "find" is preferred even where "count" sorts before it; with no such
        // known member the first key in sorted order is named, hence "cmd=$db" ahead of "hello"
        // and "ping". A duration must be an integer: 12.5 is dropped, -3 is kept, and
        // 9223372036854775808, one above the signed 64-bit maximum, is dropped. An "error" that is
        // an object is left out, but a null code is still printed.
        std::string expected;
    } cases[] = {
        {slow, "MONGO|ctx=conn12|COMMAND|I|Slow query|ns=shop.orders|find=orders|dur=150ms"},
        {R"({"s":"W","c":"NET","ctx":"c1","msg":"m"})", "!MONGO|ctx=c1|NET|W|m"},
        {R"({"s":"I","c":"NET","ctx":"c1","msg":"Socket Error seen"})", "!MONGO|ctx=c1|NET|I|Socket Error seen"},
        {R"({"s":"F","c":"NET","ctx":"c1","msg":"fatal but no keyword"})", "MONGO|ctx=c1|NET|F|fatal but no keyword"},
        {R"({"msg":"bare"})", "MONGO|ctx=-|-|?|bare"},
        {R"({"msg":"x","attr":{"command":{"$db":"shop","ping":1,"hello":1}}})", "MONGO|ctx=-|-|?|x|cmd=$db"},
        {R"({"msg":"x","attr":{"command":{"count":"orders","find":"o"}}})", "MONGO|ctx=-|-|?|x|find=o"},
        {R"({"msg":"x","attr":{"command":{}}})", "MONGO|ctx=-|-|?|x"},
        {R"({"msg":"x","attr":{"durationMillis":12.5,"error":{"code":1},"code":11000}})", "MONGO|ctx=-|-|?|x|code=11000"},
        {R"({"msg":"x","attr":{"durationMillis":-3,"error":"boom","code":null}})",
         "MONGO|ctx=-|-|?|x|dur=-3ms|err=boom|code=null"},
        {R"({"msg":"x","attr":{"durationMillis":9223372036854775808}})", "MONGO|ctx=-|-|?|x"},
        {R"({"msg":"a|b","s":5,"attr":"not an object"})", "MONGO|ctx=-|-|?|a|b"},
        {R"(  {"msg":"padded"}  )", "MONGO|ctx=-|-|?|padded"},
    };
    for (const auto& c : cases) EXPECT_EQ(compact_mongo_json_line(c.line).value_or("<none>"), c.expected) << c.line;
    // The brackets balance, so it is the depth of 200 arrays that costs this line its record.
    const std::string deep = "{\"msg\":\"x\",\"attr\":" + std::string(200, '[') + std::string(200, ']') + "}";
    // A record needs a whole object with a string "msg" and nothing but blanks around it.
    for (const std::string& line : {std::string("not json"), std::string(R"(["msg","x"])"), std::string(R"({"msg":5})"),
                                    std::string(R"({"s":"I"})"), std::string(R"({"msg":"x"} trailing)"), deep}) {
        EXPECT_FALSE(compact_mongo_json_line(line).has_value()) << line;
    }
}

TEST(DbLineRecords, EveryForm) {
    // The time stamp is dropped from each record. A PostgreSQL duration of 100 ms or more becomes
    // SLOW, so 100 is SLOW and 99.9 is DUR; "1.2.3" is no number and falls to DUR, with its text
    // copied as it stands. For Redis the sign before the message gives the level: "#" is ERR and
    // gains the "!", "*" is INF, "-" is DBG.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"2024-05-01 10:11:12.345 UTC [4242] ERROR:  relation \"users\" does not exist",
         "!PG|pid=4242|ERROR|relation \"users\" does not exist"},
        {"2024-05-01 10:11:12.345 UTC [4242] LOG:  checkpoint starting: time", "PG|pid=4242|LOG|checkpoint starting: time"},
        {"2024-05-01 10:11:12.345 UTC [7] WARNING:  there is no transaction in progress",
         "!PG|pid=7|WARNING|there is no transaction in progress"},
        {"2024-05-01 10:11:12.345 UTC [7] FATAL:  ", "!PG|pid=7|FATAL|"},
        {"2024-05-01 10:11:12.345 UTC [7] LOG:  duration: 1503.201 ms  statement: SELECT  *\tFROM   orders",
         "PG|pid=7|SLOW|1503.201ms|SELECT * FROM orders"},
        {"2024-05-01 10:11:12.345 UTC [7] LOG:  duration: 99.9 ms  statement: select 1", "PG|pid=7|DUR|99.9ms|select 1"},
        {"2024-05-01 10:11:12.345 UTC [7] LOG:  duration: 100 ms  execute <unnamed>: select 2",
         "PG|pid=7|SLOW|100ms|select 2"},
        {"2024-05-01 10:11:12.345 UTC [7] LOG:  duration: 1.2.3 ms  bind S_1", "PG|pid=7|DUR|1.2.3ms|bind S_1"},
        {"2024-05-01T10:11:12.123456Z 12 [Warning] [MY-010068] [Server] CA certificate ca.pem is self signed.",
         "!MY|tid=12|Warning|[MY-010068] [Server] CA certificate ca.pem is self signed."},
        {"2024-05-01T10:11:12.123456Z 0 [Note] [MY-010914] Aborted connection",
         "MY|tid=0|Note|[MY-010914] Aborted connection"},
        {"28705:M 12 Dec 2026 08:16:45.527 # Failed opening the temp RDB file",
         "!REDIS|role=M|ERR|Failed opening the temp RDB file"},
        {"28705:M 12 Dec 2026 08:16:41.648 * Ready   to accept\tconnections", "REDIS|role=M|INF|Ready to accept connections"},
        {"1:S 1 Jan 2024 00:00:00.000 - Accepted 127.0.0.1:40726", "REDIS|role=S|DBG|Accepted 127.0.0.1:40726"},
        // A line cut short is no JSON object: the pattern form reads it, "?" without "s".
        {R"({"t":{"$date":"x"},"c":"NETWORK","ctx":"conn7","msg":"Connection ended","attr":{"remote":)",
         "MONGO|ctx=conn7|?|Connection ended"},
        {R"({"s":"E","ctx":"conn7","msg":"Interrupted","attr":)", "!MONGO|ctx=conn7|E|Interrupted"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_of(c.line), c.expected) << c.line;

    // Each line misses a form by one detail, for instance a one-digit hour or absent milliseconds.
    // Blanks in front are fatal here, although the MongoDB JSON reader accepts them.
    for (std::string_view line : {
             "  2024-05-01 10:11:12.345 UTC [4242] ERROR:  leading blanks keep the anchored forms away",
             "28705:M 12 Dec 2026 08:16:45.527 . a full stop is no Redis level",
             "2026-12-12  8:16:53 0 [Note] InnoDB: Completed initialization of buffer pool",
             "2024-05-01 10:11:12 UTC [1] ERROR:  no milliseconds",
             "plain text",
             "",
         }) {
        EXPECT_EQ(record_of(line), "<none>") << line;
    }
}

// The anchored forms decide as their patterns do, also where Unicode digits and spaces stand in
// the time stamp or around the Redis role: lines of each form with one choice per slot.
TEST(DbLineRecords, LineTestsAgreeWithThePatterns) {
    // These three patterns are the reference against which is_db_line is measured; a change to an
    // accepted form has to be made here too.
    const Regex postgres(R"(^\d{4}-\d{2}-\d{2}\s\d{2}:\d{2}:\d{2}\.\d{3}\s[A-Z]+\s+\[\d+\]\s+[A-Z]+:\s+.*$)");
    const Regex mysql(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z\s+\d+\s+\[[A-Za-z]+\]\s+.*$)");
    const Regex redis(R"(^\d+:[A-Z]\s+\d{1,2}\s+\w+\s+\d{4}\s+\d{2}:\d{2}:\d{2}\.\d{3}\s+[*#-]\s+.*$)");
    using Slots = std::vector<std::vector<std::string>>;
    // The outer list holds the PostgreSQL, MySQL and Redis forms in that order. Joining the first
    // choice of every slot gives a line that matches its pattern, such as "28705:M 12 Dec 2026
    // 08:16:45.527 # x"; the other choices bring in wrong lengths, missing separators or Unicode
    // look-alikes.
    const std::vector<Slots> forms = {
        {{"2024", "\u0662\u0660\u0662\u0664", "202", "x024"}, {"-05-01"}, {" ", "\u00A0", "T", "  ", "\t"},
         {"10:11:12", "10:1\u0661:12", "10-11-12"}, {".345", ",345", ".3"}, {" ", "\u3000", ""}, {"UTC"},
         {" [42] ", "[42] "}, {"ERROR:  x", "error: x"}},
        {{"2024-05-01", "2024-\u0660\u0665-01"}, {"T", " "}, {"10:11:12"}, {".123456", ".123"}, {"Z", ""},
         {" ", "\u00A0", ""}, {"12 [Note] x", "\u0661 [note] x"}},
        {{"28705", "\u0661", "", "12\u0661", "x"}, {":", ";"}, {"M", "m", "\u00C9"}, {" ", "\u00A0", "", "\u3000"},
         {"12 Dec 2026 08:16:45.527"}, {" ", "\u2003"}, {"# x", "* x", ". x"}},
    };
    // The standard fixes the output of mt19937 for a given seed, and "%" avoids the distributions,
    // whose results differ between libraries, so a failing line can be reproduced. There are 2160,
    // 96 and 720 combinations, few enough for 30000 rounds to draw most of them.
    std::mt19937 random(20261213);
    for (int round = 0; round < 30000; ++round) {
        std::string line;
        for (const std::vector<std::string>& slot : forms[random() % forms.size()]) line += slot[random() % slot.size()];
        ASSERT_EQ(is_db_line(line), postgres.is_match(line) || mysql.is_match(line) || redis.is_match(line)) << line;
    }
}

// A whole JSON object is MongoDB's log only with MongoDB's members ("t", and "s" and "c" as
// strings); another program's JSON log keeps its lines and its level.
TEST(DbLineRecords, JsonLinesOfOtherProgramsAreNoMongoRecords) {
    // compact_mongo_json_line alone would accept any object with a string "msg"; the line test is
    // stricter. The third case also has "ctx" and "msg", which suffice for a line cut short, so a
    // complete object must not fall back to that form.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {R"({"t":{"$date":"2024-05-01T10:00:00Z"},"s":"W","c":"NETWORK","ctx":"conn7","msg":"slow"})",
         "!MONGO|ctx=conn7|NETWORK|W|slow"},
        {R"({"ts":"2024-05-01T10:00:01Z","level":"error","logger":"orders","msg":"delete of order 8807 failed"})",
         "<none>"},
        {R"({"time":"2024-05-01T10:00:01Z","level":"info","ctx":"worker","msg":"invoice rendered"})", "<none>"},
        {R"({"t":1,"s":"I","c":2,"msg":"component is no string"})", "<none>"},
        {R"({"s":"I","c":"COMMAND","msg":"no time member"})", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(record_of(c.line), c.expected) << c.line;

    std::string app_log;
    for (int i = 0; i < 10; ++i) {
        app_log += R"({"ts":"2024-05-01T10:00:0)" + std::to_string(i) +
                   R"(Z","level":"warning","msg":"payment retry"})" "\n";
    }
    // Ten lines fill the sample that the plugin looks at, and not one may count, despite their
    // "warning" level.
    EXPECT_FALSE(DbLogPlugin().can_handle(make_slice(app_log)).first);
}

TEST(DbLogPlugin, ClaimsFromThreeDatabaseLinesInTen) {
    const std::string pg = "2024-05-01 10:11:12.345 UTC [1] LOG:  x\n";
    const auto text_of = [&](int db_lines, int other_lines) {
        std::string text;
        for (int i = 0; i < db_lines; ++i) text += pg;
        for (int i = 0; i < other_lines; ++i) text += "other\n";
        return text;
    };
    const DbLogPlugin plugin;
    // The threshold is inclusive, and the pair is compared exactly, so the share must come out as
    // the same float as 0.3f.
    EXPECT_EQ(plugin.can_handle(make_slice(text_of(3, 7))), std::make_pair(true, 0.3f));
    EXPECT_EQ(plugin.can_handle(make_slice(text_of(2, 8))), std::make_pair(false, 0.2f));
    // Only the first ten lines are sampled: one other, two PostgreSQL and seven others give 0.2.
    // The two PostgreSQL lines after them would lift the share to 4 of 12, enough for a claim, if
    // they counted.
    EXPECT_EQ(plugin.can_handle(make_slice("other\n" + text_of(2, 7) + pg + pg)), std::make_pair(false, 0.2f));
    // A shorter text is divided by its own line count, here two, not by ten.
    EXPECT_EQ(plugin.can_handle(make_slice(text_of(1, 1))), std::make_pair(true, 0.5f));
    EXPECT_FALSE(plugin.can_handle(make_slice("")).first);
}

TEST(DbLogPlugin, CompressEndsEveryLineAndKeepsTheInputWhenLonger) {
    const std::string line = "2024-05-01 10:11:12.345 UTC [42] ERROR:  boom";
    EXPECT_EQ(compress_text(line), "!PG|pid=42|ERROR|boom\n");
    // A carriage return before the line feed is dropped, for records and plain lines alike.
    EXPECT_EQ(compress_text(line + "\r\nplain\r\n"), "!PG|pid=42|ERROR|boom\nplain\n");
    // The added line feed would make the text longer: the slice comes back as it was.
    EXPECT_EQ(compress_text("plain"), "plain");
    EXPECT_EQ(compress_text("plain\n"), "plain\n");
}

TEST(DbLogPlugin, DecompressRewritesOnlyItsRecordsAndKeepsLineEnds) {
    const DbLogPlugin plugin;
    const Dictionary dictionary;
    // A record is split at its first three bars into "[tag] field level: rest", so the bar inside
    // "150.9ms|select 1" survives. Absent fields become empty, which leaves "[PG]  : " for a bare
    // "PG|". REDIS and MONGO records pass unchanged, as does a tag that is not at the start of the
    // line or is part of a longer word.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"!PG|pid=42|ERROR|relation missing\n", "[!PG] pid=42 ERROR: relation missing\n"},
        {"PG|pid=7|SLOW|150.9ms|select 1", "[PG] pid=7 SLOW: 150.9ms|select 1"},
        {"MY|tid=3|Note|a\r\n!MY|tid=4|ERROR|b\r\n", "[MY] tid=3 Note: a\r\n[!MY] tid=4 ERROR: b\r\n"},
        {"PG|pid=1\nPG|\n", "[PG] pid=1 : \n[PG]  : \n"},
        {"REDIS|role=M|INF|x\nplain\r\nPGX|a|b|c\n x PG|a|b|c", "REDIS|role=M|INF|x\nplain\r\nPGX|a|b|c\n x PG|a|b|c"},
        {"a\r\nb", "a\r\nb"},
        {"MONGO|ctx=c|I|m\n\n\r\n", "MONGO|ctx=c|I|m\n\n\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected) << c.text;
}

TEST(DbLogPlugin, PostgresFixtureKeepsEveryErrorAsARecord) {
    const std::string log = read_fixture("db_log/postgresql.log");
    ASSERT_FALSE(log.empty());
    const std::string out = compress_text(log);
    EXPECT_LT(out.size(), log.size());
    std::size_t errors = 0;
    for (std::string_view line : lines(log)) {
        if (contains(line, "] ERROR:  ") || contains(line, "] FATAL:  ")) ++errors;
    }
    std::size_t marked = 0;
    for (std::string_view line : lines(out)) {
        // WARNING lines would gain this mark as well, so the equality below holds only while the
        // fixture has none.
        if (line.starts_with("!PG|pid=")) ++marked;
        EXPECT_FALSE(line.starts_with("2026-")) << line;  // every prefixed line became a record
    }
    // The fixed number keeps the comparison from succeeding with zero on both sides.
    EXPECT_EQ(errors, 3u);
    EXPECT_EQ(marked, errors);
    // Only the whole milliseconds are pinned, and the statement is checked separately, leaving the
    // fraction open.
    EXPECT_TRUE(contains(out, "|SLOW|150.")) << out;
    EXPECT_TRUE(contains(out, "ms|SELECT pg_sleep(0.15)\n")) << out;
    // Continuation lines of a statement pass as they are.
    EXPECT_TRUE(contains(out, "ms|SELECT id, customer\n\t  FROM orders\n")) << out;
    EXPECT_TRUE(contains(out, "|FATAL|database \"no_such_database\" does not exist\n")) << out;
}

TEST(DbLogPlugin, OtherServerFixtures) {
    const std::string redis = compress_text(read_fixture("db_log/redis.log"));
    EXPECT_TRUE(contains(redis, "!REDIS|role=M|ERR|Failed opening the temp RDB file")) << redis;
    EXPECT_TRUE(contains(redis, "REDIS|role=M|INF|Ready to accept connections\n")) << redis;

    const std::string mysql = compress_text(read_fixture("db_log/mysql8_error.log"));
    EXPECT_TRUE(contains(mysql, "!MY|tid=14|ERROR|[MY-010584] [Repl] Replica SQL")) << mysql;
    EXPECT_TRUE(contains(mysql, "!MY|tid=0|Warning|[MY-010068]")) << mysql;

    const std::string mongo = compress_text(read_fixture("db_log/mongodb.log"));
    EXPECT_TRUE(contains(mongo, "MONGO|ctx=conn12|COMMAND|I|Slow query|ns=shop.orders|find=orders|dur=150ms\n"))
        << mongo;
    // An error text and its numeric code become two fields, "err" before "code".
    EXPECT_TRUE(contains(mongo, "!MONGO|ctx=conn14|WRITE|E|Write failed|ns=shop.users|err=E11000 duplicate key "
                                "error|code=11000\n"))
        << mongo;

    // MariaDB writes no ISO time: none of its lines is a record, so the plugin declines it.
    const std::string mariadb = read_fixture("db_log/mariadb_error.log");
    ASSERT_FALSE(mariadb.empty());
    for (std::string_view line : lines(mariadb)) EXPECT_EQ(record_of(line), "<none>") << line;
    EXPECT_FALSE(DbLogPlugin().can_handle(make_slice(mariadb)).first);
}

TEST(DbLogPlugin, HostileInputsStayLinear) {
    const std::string huge_pg = "2024-05-01 10:11:12.345 UTC [1] ERROR:  " + std::string(10'000'000, 'x');
    // The prefix up to the message has 40 bytes, and "!PG|pid=1|ERROR|" has 16; the message itself
    // is carried over at full length.
    EXPECT_EQ(record_of(huge_pg).size(), huge_pg.size() - 40 + 16);
    // Each bracket opens another array, so a reader that descended once per bracket without a
    // limit would exhaust the stack.
    const std::string huge_plain(10'000'000, '[');
    EXPECT_EQ(record_of(huge_plain), "<none>");
    // Lines cut short inside a JSON object: each parse fails at once and the pattern reads it.
    std::string many;
    for (int i = 0; i < 100'000; ++i) many += "{\"ctx\":\"c\",\"msg\":\"m\",\n";
    EXPECT_EQ(line_count(compress_text(many)), 100'000u);
    // Bytes that are not UTF-8 match no pattern: such a line passes as it is.
    const std::string invalid = "2024-05-01 10:11:12.345 UTC [1] ERROR:  \xff\xfe bad bytes";
    EXPECT_EQ(record_of(invalid), "<none>");
}

}  // namespace
}  // namespace brevora

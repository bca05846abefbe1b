/*
 * Exercises the web log plugin from its text helpers up to whole compress and decompress runs.
 * Hand-made requests become an AccessLog through log_of, or access lines built by combined go
 * through the real parser. From the log come the summary statistics and the v3 collection, both of
 * which name records by index, and from the collection the address and agent tokens that the line
 * emitters print. Later cases run the whole aggregation on text, weigh it against the per-line
 * form and expand both again. Expected output is mostly compared line for line, so a change of
 * ranking, cut length or field order shows up here.
 */
#include "plugins/web_log_plugin/web_log_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/log_fields_common/log_fields.hpp"
#include "plugins/web_log_plugin/access_aggregation.hpp"
#include "plugins/web_log_plugin/access_anomaly_block.hpp"
#include "plugins/web_log_plugin/access_attention_lines.hpp"
#include "plugins/web_log_plugin/access_classes.hpp"
#include "plugins/web_log_plugin/access_collection.hpp"
#include "plugins/web_log_plugin/access_counts.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"
#include "plugins/web_log_plugin/access_line_records.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"
#include "plugins/web_log_plugin/access_log_split.hpp"
#include "plugins/web_log_plugin/access_summary_lines.hpp"
#include "plugins/web_log_plugin/access_summary_stats.hpp"
#include "plugins/web_log_plugin/access_tokens.hpp"
#include "plugins/web_log_plugin/token_dictionary.hpp"

// Designated initializers of the cases leave the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;

// ---- building logs ----

// One request of a hand-made log; the texts must outlive the log. Cases name only the fields
// they change, in this order.
struct Request {
    // The defaults describe a successful curl request. Because the agent is curl, a case that
    // leaves ua alone is counted as kind bot, or health on a health path; cases that want kind
    // routine set ua to "x" or to a browser.
    std::string_view ip = "10.0.0.1";
    std::string_view path = "/";
    std::string_view status = "200";
    std::string_view method = "GET";
    std::string_view ua = "curl/8.0";
    std::string_view bytes = "1";
    std::string_view referer = "-";
    // No value means the request was not timed: it is never slow and adds nothing to an average,
    // which is then printed as "avg_ms=-".
    std::optional<std::uint64_t> duration_ms;
    std::string_view time = "t";
    std::string_view source = "WEB";
    // Shows up only as the sample of an anomaly line, so just the cases that check a sample set
    // it.
    std::string_view raw = "raw";
};

// Copies the request field by field and derives the reason from the status, so "404" carries "Not
// Found" into the lines that print a reason, while a code without a known phrase, such as "299",
// carries an empty one.
AccessRecord record_of(const Request& r) {
    AccessRecord record;
    record.source = r.source;
    record.time = r.time;
    record.ip = r.ip;
    record.method = r.method;
    record.path = r.path;
    record.status = r.status;
    record.bytes = r.bytes;
    record.referer = r.referer;
    record.ua = r.ua;
    record.reason = status_reason(r.status);
    record.duration_ms = r.duration_ms;
    record.raw = r.raw;
    return record;
}

// The log of the requests, routes normalised as the reader's caller does.
AccessLog log_of(const std::vector<Request>& requests) {
    // routes runs parallel to records: routes[i] is the normalised path of records[i], so both
    // must grow together in each pass of the loop.
    AccessLog log;
    for (const Request& r : requests) {
        log.records.push_back(record_of(r));
        // log.routes holds views, so the normalised text needs an owner that lives as long as the
        // log; route_texts is that owner, and keep returns the view of the stored text.
        log.routes.push_back(log.route_texts.keep(normalize_route(r.path)));
    }
    return log;
}

// n may be zero, which gives an empty list that can still be joined with others.
std::vector<Request> times(std::size_t n, const Request& r) { return std::vector<Request>(n, r); }

// The left list is taken by value, so "requests + scan" leaves requests as it was and it can be
// used again for the next case. Order is kept, and since statistics and groups name records by
// index, the order of the operands decides the expected indices.
std::vector<Request> operator+(std::vector<Request> a, const std::vector<Request>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A combined access line.
std::string combined(std::string_view ip, std::string_view path, std::string_view status = "200",
                     std::string_view ua = "curl/8.0", std::string_view method = "GET",
                     std::string_view time = "10/Oct/2025:13:55:36 +0000", std::string_view referer = "-") {
    // The two dashes and the HTTP/1.1 are fixed because a per-line record does not store them and
    // decompress writes exactly these back; another protocol or user name would not survive the
    // round trip. There is no line feed at the end; callers add it.
    return std::string(ip) + " - - [" + std::string(time) + "] \"" + std::string(method) + " " + std::string(path) +
           " HTTP/1.1\" " + std::string(status) + " 512 \"" + std::string(referer) + "\" \"" + std::string(ua) + "\"";
}

// The last line gets its line feed too, so a joined text ends with one and an empty list gives an
// empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Copies each line into its own string. Callers pass temporaries, for example the result of
// decompress inside a range-for, and views into such a text would dangle once it is gone.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : lines(text)) out.emplace_back(line);
    return out;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting(std::string_view text, std::string_view prefix) {
    // Returns copies for the same reason as lines_of: the text is often a temporary block. The
    // prefix is compared from the first byte, so the attention lines need their leading "!", and
    // "$W|SCAN|" would not find "!$W|SCAN|".
    std::vector<std::string> out;
    for (std::string_view line : lines(text)) {
        if (line.starts_with(prefix)) out.emplace_back(line);
    }
    return out;
}

// Runs the whole aggregation on raw text. The result is empty when the log is refused, so callers
// check it before reading through it.
std::optional<std::string> aggregate(std::string_view text) {
    return compress_access_records(access_line_patterns(), text);
}

// Renders the v3 block as the aggregation would: collect first, then derive both token maps from
// that same collection, then append. The result is the empty string when the gate stays shut, that
// is with fewer than 24 records and no finding.
std::string v3_block(const AccessLog& log) {
    const AccessV3Collection collection = collect_access_v3_collection(log);
    std::string out;
    append_access_v3_ir(out, log, collection, build_ip_tokens(collection), build_ua_tokens(collection));
    return out;
}

// ---- summary helpers ----

TEST(AccessSummaryHelpers, TrimToCutsAtCharacterBoundaries) {
    const struct {
        std::string_view text;
        std::size_t limit;
        std::string_view cut;
    } cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdef", 4, "abcd..."},
        {"", 0, ""},
        {"a\u00e9b", 2, "a..."},  // byte 2 lies inside the "é"
        {"a\u00e9b", 3, "a\u00e9..."},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_to(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

// A route drops scheme, host, query, empty segments and a trailing slash, and folds identifier
// segments to ":id". Digits fold from four on: "2024" does, "42" does not. Hexadecimal text folds
// at 16 characters but not at 15, and a UUID folds as a whole. An empty path, or one that is
// nothing but a query, becomes "/". A "#" is not cut, so the part after it is treated as more
// path.
TEST(AccessSummaryHelpers, NormalizeRoute) {
    const struct {
        std::string_view path;
        std::string_view route;
    } cases[] = {
        {"/api/users/12345/orders?page=2", "/api/users/:id/orders"},
        {"/users/42", "/users/42"},
        {"/files/123e4567-e89b-12d3-a456-426614174000", "/files/:id"},
        {"/blob/abc123", "/blob/abc123"},
        {"/h/0123456789abcdef", "/h/:id"},
        {"/h/0123456789abcde", "/h/0123456789abcde"},
        {"//a///b/", "/a/b"},
        {"", "/"},
        {"/", "/"},
        {"?q=1", "/"},
        {"https://example.com/x/2024", "/x/:id"},
        {"https://example.com:8443/a/b?x=1", "/a/b"},
        {"http://example.com", "/"},
        {"  /x/1234  ", "/x/:id"},
        {"/n/\u0661\u0662\u0663\u0664", "/n/\u0661\u0662\u0663\u0664"},  // digits of another script stay
        {"/a#frag/1234", "/a#frag/:id"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_route(c.path), c.route) << c.path;
}

// The two functions read the status differently. The bucket looks at the first character only, so
// "5", "404abc" and "4040" still land in a class, while "1xx" and the empty status go to "other".
// The reason needs the exact known code, hence the empty phrase for "404abc" and for "418".
TEST(AccessSummaryHelpers, StatusBucketAndReason) {
    const struct {
        std::string_view status;
        std::string_view bucket;
        std::string_view reason;
    } cases[] = {
        {"204", "2xx", "No Content"}, {"301", "3xx", "Moved Permanently"}, {"404", "4xx", "Not Found"},
        {"503", "5xx", "Service Unavailable"}, {"1xx", "other", ""}, {"", "other", ""},
        {"5", "5xx", ""}, {"404abc", "4xx", ""}, {"418", "4xx", ""}, {"4040", "4xx", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_bucket(c.status), c.bucket) << c.status;
        EXPECT_EQ(status_reason(c.status), c.reason) << c.status;
    }
}

TEST(AccessSummaryHelpers, AddressAndAgentClasses) {
    const struct {
        std::string_view address;
        std::string_view cls;
    } addresses[] = {
        {"10.1.2.3", "Internal"}, {"192.168.0.1", "Internal"}, {"172.16.0.1", "Internal"},
        {"172.31.255.255", "Internal"}, {"172.+20.0.1", "Internal"}, {"::1", "Internal"},
        {"127.0.0.1", "Internal"}, {"fd12::1", "Internal"}, {"fc00::1", "Internal"},
        {"172.32.0.1", "External"}, {"172.15.0.1", "External"}, {"172.x.0.1", "External"},
        {"172.", "External"}, {"127.0.0.2", "External"}, {"FD00::1", "External"}, {"8.8.8.8", "External"},
        {"203.0.113.9", "Documentation/Scanner"}, {"198.51.100.23", "Documentation/Edge"},
        {"-", "Unknown"}, {"", "Unknown"},
    };
    for (const auto& c : addresses) EXPECT_EQ(ip_class(c.address), c.cls) << c.address;
    // Order matters here: the Googlebot and bingbot agents also contain "Mozilla/" and must be
    // recognised before the browser test. Script clients are matched with their slash, so a bare
    // "curl" is "Other". Both "-" and the empty text count as no agent.
    const struct {
        std::string_view agent;
        std::string_view cls;
    } agents[] = {
        {"kube-probe/1.29", "Health/Kubernetes"},
        {"ELB-HealthChecker/2.0", "Health/ALB"},
        {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "Bot/Google"},
        {"Mozilla/5.0 (compatible; bingbot/2.0)", "Bot/Bing"},
        {"python-requests/2.31", "Bot/Script"},
        {"Wget/1.21", "Bot/Script"},
        {"curl/8.5.0", "Bot/Script"},
        {"Go-http-client/1.1", "Bot/Script"},
        {"Mozilla/5.0 (X11; Linux x86_64)", "Browser"},
        {"PostmanRuntime/7.36", "Other"},
        {"curl", "Other"},
        {"-", "Unknown"},
        {"", "Unknown"},
    };
    for (const auto& c : agents) EXPECT_EQ(ua_class(c.agent), c.cls) << c.agent;
}

// Matching ignores case and also works below the first segment, as "/site/wp-login.php" shows. The
// start of a segment is enough: "/configuration" and "/backups/x" count as probes although the
// words go on.
TEST(AccessSummaryHelpers, SensitiveProbesAndRequestKinds) {
    for (std::string_view route : {"/WP-LOGIN.PHP", "/backups/x", "/configuration", "/Admin/login",
                                   "/site/wp-login.php", "/app/config.json", "/.git/HEAD", "/etc/passwd", "/.env"}) {
        EXPECT_TRUE(is_sensitive_probe(route)) << route;
    }
    // "/environment" lacks the dot of "/.env", and "/wordpress" does not begin like the "wp-"
    // paths, so neither may be taken for a probe.
    for (std::string_view route : {"/wordpress", "/api/items", "/", "/environment"}) {
        EXPECT_FALSE(is_sensitive_probe(route)) << route;
    }
    // Health is decided before bot: "/healthz" asked for by curl is health, not bot. The path test
    // finds "live" inside "/api/live-scores", but "ping" has to end the route, so "/ping/x" stays
    // routine. Paths, file endings and bot names are compared without regard to case.
    const struct {
        std::string_view route;
        std::string_view ua;
        std::string_view kind;
    } kinds[] = {
        {"/healthz", "x", "health"},
        {"/api/live-scores", "x", "health"},
        {"/PING", "x", "health"},
        {"/ping/x", "x", "routine"},
        {"/orders", "kube-probe/1.29", "health"},
        {"/orders", "ELB-HealthChecker/2.0", "health"},
        {"/assets/app.JS", "Mozilla/5.0", "static"},
        {"/fonts/a.woff2", "x", "static"},
        {"/orders", "Mozilla/5.0 (compatible; GoogleBot/2.1)", "bot"},
        {"/healthz", "curl/8.0", "health"},
        {"/orders", "Mozilla/5.0", "routine"},
    };
    for (const auto& c : kinds) EXPECT_EQ(routine_kind(c.route, c.ua), c.kind) << c.route << " " << c.ua;
}

// Covers the ranking that the top lists, tokens and dictionary lines depend on: larger counts
// first, equal counts by key. Without the second rule the output for tied clients would not be
// stable.
TEST(AccessSummaryHelpers, RankingsAndTopLists) {
    CountMap twelve;
    const std::vector<std::string> keys = {"k00", "k01", "k02", "k03", "k04", "k05",
                                           "k06", "k07", "k08", "k09", "k10", "k11"};
    for (const std::string& key : keys) inc(twelve, key);
    // Twelve keys went in and ten come out, because sorted_counts keeps ten entries unless told
    // otherwise. The limit on numbered tokens matches it.
    EXPECT_EQ(sorted_counts(twelve).size(), 10u);

    // "c" leads with 9; "a" and "b" tie at 2 and fall back to the order of their text, not the
    // order of insertion.
    const CountMap ties{{"b", 2}, {"a", 2}, {"c", 9}};
    EXPECT_EQ(sorted_counts(ties), (std::vector<RankedEntry>{{"c", 9}, {"a", 2}, {"b", 2}}));

    CountMap twice;
    inc(twice, "k");
    inc(twice, "k");
    inc(twice, "K");
    EXPECT_EQ(twice, (CountMap{{"K", 1}, {"k", 2}}));

    const CountMap routes{{"/a", 3}, {"/b", 5}, {"/c", 3}};
    EXPECT_EQ(top_entries(routes, 2), "/b:5,/a:3");
    EXPECT_EQ(top_entries(routes, 9), "/b:5,/a:3,/c:3");
    EXPECT_EQ(top_entries(routes, 0), "");
    EXPECT_EQ(top_entries(CountMap{}, 3), "");
    // A key is cut only when it is longer than 80 bytes. 80 bytes pass whole, 81 bytes lose one
    // and gain "...", so the cut key is longer than the original. The count follows after the dots
    // and is never cut.
    const std::string key80(80, 'x');
    const std::string key81(81, 'y');
    const std::string key100(100, 'z');
    EXPECT_EQ(top_entries(CountMap{{key80, 1}}, 1), key80 + ":1");
    EXPECT_EQ(top_entries(CountMap{{key81, 1}}, 1), std::string(80, 'y') + "...:1");
    EXPECT_EQ(top_entries(CountMap{{key100, 1}}, 1), std::string(80, 'z') + "...:1");

    // A text with a token is replaced, the others are printed as they are, so a list may mix both.
    // An address without a token is cut after 28 bytes by token_ref.
    const TokenMap tokens{{"10.0.0.7", "$IP1"}};
    EXPECT_EQ(top_entries_tok(CountMap{{"10.0.0.7", 40}, {"203.0.113.9", 3}}, 8, tokens), "$IP1:40,203.0.113.9:3");
    EXPECT_EQ(token_ref(std::string(30, 'a'), tokens), std::string(28, 'a') + "...");
    EXPECT_EQ(token_ref(std::string(28, 'a'), tokens), std::string(28, 'a'));
    // A set is printed in one of three ways: "-" when empty, the token or the cut text for a
    // single member, and only the number of members for more, so a line stays short however many
    // clients it covers.
    EXPECT_EQ(token_set_ref(DistinctTexts{}, tokens), "-");
    EXPECT_EQ(token_set_ref(DistinctTexts{"10.0.0.7"}, tokens), "$IP1");
    EXPECT_EQ(token_set_ref(DistinctTexts{"a", "b", "c"}, tokens), "Mixed(3)");
    // Texts are gathered with repeats and put in order afterwards: five entries with two repeats
    // become three, sorted. "Mixed(n)" is the number of distinct members only after this step.
    DistinctTexts texts{"b", "a", "b", "c", "a"};
    keep_distinct(texts);
    EXPECT_EQ(texts, (DistinctTexts{"a", "b", "c"}));
}


// ---- splitting, refusal and statistics ----

TEST(AccessLogSplit, RecordsPassthroughAndDroppedLines) {
    // Two lines of this text become records: the combined line, whose raw text must come back
    // without its carriage return, and the one row under the W3C header. Comments, headers, blank
    // lines and table borders vanish, and the two remaining lines pass through with their outer
    // blanks.
    const std::string access = combined("10.0.0.1", "/a");
    const std::string text = access + "\r\n" +
                             "# a comment\n"
                             "#Fields: date time cs-method cs-uri-stem sc-status\n"
                             "2024-01-01 00:00:00 GET /w3c/1234 200\n"
                             "  an unrecognised line  \n"
                             "\n"
                             "   \t\n"
                             "+-----+-----+\n"
                             "|---|---|\n"
                             "#Fields: date time\n"
                             "tail without line feed";
    const AccessLog log = parse_access_records_and_passthrough(access_line_patterns(), text);
    // Stops the test here if the count is off, since the next lines index the records.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.records[0].raw, access);
    EXPECT_EQ(log.records[1].source, "W3C");
    EXPECT_EQ(log.records[1].path, "/w3c/1234");
    EXPECT_EQ(log.routes, (std::vector<std::string_view>{"/a", "/w3c/:id"}));
    EXPECT_EQ(log.passthrough, (std::vector<std::string_view>{"  an unrecognised line  ", "tail without line feed"}));

    // The aggregation puts them first, as they stand; line ends do not matter.
    const std::optional<std::string> out = aggregate(text);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->starts_with("  an unrecognised line  \ntail without line feed\n$W|SUMMARY|")) << *out;
    std::string lf_text = text;
    // Erases just the carriage return of each pair and leaves the line feed, so the loop ends when
    // no pair is left and both texts hold the same lines.
    for (std::size_t at = lf_text.find("\r\n"); at != std::string::npos; at = lf_text.find("\r\n")) lf_text.erase(at, 1);
    EXPECT_EQ(aggregate(lf_text), out);
}

// A header stays in force for the lines after it; a line that does not fit its fields is no row
// of it and comes through as it stands.
TEST(AccessLogSplit, LinesThatDoNotFitTheHeaderInForceAreNoRows) {
    // Has 24 words, more than the 16 fields of the first header below. It also contains a request
    // and a path, so it would look like a row if the fit to the fields were not checked.
    const std::string nginx_error =
        "2026/12/12 08:53:39 [error] 32633#32633: *72 open() \"/srv/www/.env\" failed (2: No such file or "
        "directory), client: 127.0.0.66, server: , request: \"GET /.env HTTP/1.1\", host: \"127.0.0.1:18027\"";
    // One header with a row that fits it and a line that does not. The name appears in the trace
    // of a failing case.
    struct Case {
        const char* name;
        std::string header;
        std::string row;       // a row of the header
        std::string stranger;  // a line of another log
    };
    // The number of values alone cannot decide. "worker 3 restarted after crash" has five words
    // for five fields, and the CSV stranger has five columns for five names, yet neither holds a
    // method or a status where the header wants one.
    const std::vector<Case> cases = {
        {"W3C, more values than fields",
         "#Fields: date time s-sitename s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
         "cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status time-taken",
         "2024-05-01 10:11:12 W3SVC1 10.0.0.5 GET /default.aspx - 443 - 203.0.113.7 curl/8.5.0 - 200 0 0 15",
         nginx_error},
        {"W3C, as many values as fields", "#Fields: date time cs-method cs-uri-stem sc-status",
         "2024-01-01 00:00:00 GET /a 404", "worker 3 restarted after crash"},
        {"W3C, fewer values than fields", "#Fields: date time cs-method cs-uri-stem sc-status",
         "2024-01-01 00:00:00 POST /b 500", "worker restarted"},
        {"CSV, a direct access row", "timestamp,client_ip,method,request_uri,status",
         "2024-05-01T10:11:12Z,203.0.113.7,GET,/api/items,200", "retrying, attempt 2, of 5, backoff, 30s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* line_end : {"\n", "\r\n"}) {
            // The row stands before and after the stranger. Two records show that the unfitting
            // line neither becomes a row nor ends the header, since the second row could not be
            // read without it.
            const std::string text = c.header + line_end + c.row + line_end + c.stranger + line_end + c.row + line_end;
            const AccessLog log = parse_access_records_and_passthrough(access_line_patterns(), text);
            EXPECT_EQ(log.size(), 2u);
            EXPECT_EQ(log.passthrough, (std::vector<std::string_view>{c.stranger}));
        }
    }
}

// A line that names a "message" or "status" column heads a table only above a request read under
// it: a program's help lines among requests keep their text.
TEST(AccessLogSplit, AHeaderHeadsOnlyTheRequestsBelowIt) {
    // The first help line contains a comma and the word "message", which is enough to look like
    // the header of a CSV table.
    const std::string help = "  -h, --help            show this help message and exit\n"
                             "  -v, --verbose         print more information, repeatable\n";
    // This layout is recognised on its own, without any header. The requests below the help lines
    // are therefore no rows of a table, and the supposed header must go back to the passthrough
    // lines.
    const std::string request = "INFO: 198.51.100.23:0 - \"GET /api/products?page=1 HTTP/1.1\" 200 OK\n";
    const std::string text = help + request + request;
    const AccessLog log = parse_access_records_and_passthrough(access_line_patterns(), text);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.passthrough, (std::vector<std::string_view>{"  -h, --help            show this help message and exit",
                                                              "  -v, --verbose         print more information, repeatable"}));
    // A real export's header above its rows still reads them.
    const std::string export_text = read_fixture("web_log/csv_messages.csv");
    const AccessLog csv = parse_access_records_and_passthrough(access_line_patterns(), export_text);
    // The one request is read through the header, and the header itself is in neither list. The
    // other row has no request in it and comes through as text.
    EXPECT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv.passthrough, (std::vector<std::string_view>{"2024-05-01T10:11:13Z,azure,worker started"}));
}

TEST(AccessLogSplit, RefusalCases) {
    const std::string ok = combined("10.0.0.1", "/a");
    // Refused are a log without records, a log whose other lines outnumber its one record, and a
    // log with a status beginning with 1 or 3. The exception is 304, which may be aggregated. "3"
    // shows that the first character is enough, while an empty status and the unphrased 418 do no
    // harm.
    const struct {
        std::string text;
        bool refused;
    } cases[] = {
        {ok + "\nsome other line\nand another\n", true},
        {"", true},
        {ok + "\n" + ok + "\n", false},
        {ok + "\n" + combined("10.0.0.1", "/b", "302") + "\n" + ok + "\n", true},
        {ok + "\n" + combined("10.0.0.1", "/b", "304") + "\n" + ok + "\n", false},
        {ok + "\n" + combined("10.0.0.1", "/b", "301") + "\n", true},
        {ok + "\n" + combined("10.0.0.1", "/b", "307") + "\n", true},
        {ok + "\n" + combined("10.0.0.1", "/b", "101") + "\n", true},
        {ok + "\n" + R"({"method":"GET","status":"3","path":"/x"})" + "\n", true},
        {ok + "\n" + R"({"method":"GET","status":"","path":"/x"})" + "\n", false},
        {ok + "\n" + combined("10.0.0.1", "/b", "418") + "\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refuses_aggregation(parse_access_records_and_passthrough(access_line_patterns(), c.text)), c.refused)
            << c.text;
        // The predicate and the driver must agree: a refused log yields no text at all, not an
        // empty one.
        EXPECT_EQ(aggregate(c.text).has_value(), !c.refused) << c.text;
    }
}

// The slow limit is 1000 ms inclusive: 999 is left out, and records 3 and 4 are listed by index.
// "+12" counts as 12, while "-" and "1e3" are no numbers and add nothing. Missing referers, "-" or
// empty, are not counted. An anomaly group is keyed by status, method and route, so GET and POST
// on "/b" stay apart.
TEST(AccessSummaryStatsTest, CountsBytesRefererSlowAndErrorGroups) {
    // Needs a name of its own because the request holds only a view of it.
    const std::string big = std::to_string(std::numeric_limits<std::uint64_t>::max());
    const AccessLog log = log_of({
        {.path = "/a/1234", .bytes = "+12", .referer = "-"},
        {.path = "/a/5678", .bytes = "-", .referer = ""},
        {.path = "/b", .status = "404", .bytes = "1e3", .duration_ms = 999},
        {.ip = "10.0.0.2", .path = "/b", .status = "404", .method = "POST", .bytes = big, .duration_ms = 1000},
        {.path = "/c", .status = "503", .bytes = "5", .referer = "https://example.com/", .duration_ms = 2500},
    });
    const AccessSummaryStats stats = collect_access_summary_stats(log);
    EXPECT_EQ(stats.bytes_total, std::numeric_limits<std::uint64_t>::max());  // 12 + max + 5 saturates
    EXPECT_EQ(stats.referers, (CountMap{{"https://example.com/", 1}}));
    EXPECT_EQ(stats.slow, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(stats.urls, (CountMap{{"GET /a/:id", 2}, {"GET /b", 1}, {"GET /c", 1}, {"POST /b", 1}}));
    EXPECT_EQ(stats.status_buckets, (CountMap{{"2xx", 2}, {"4xx", 2}, {"5xx", 1}}));
    EXPECT_EQ(stats.routes, (TextSet{"/a/:id", "/b", "/c"}));
    ASSERT_EQ(stats.anomalies.size(), 3u);
    EXPECT_EQ(stats.anomalies.at("404 GET /b"), (std::vector<std::size_t>{2}));
    EXPECT_EQ(stats.anomalies.at("404 POST /b"), (std::vector<std::size_t>{3}));
    EXPECT_EQ(stats.anomalies.at("503 GET /c"), (std::vector<std::size_t>{4}));

    // In the sum above the maximum hides whether the small values were read. 12 + 7 = 19 shows
    // that the leading plus is accepted.
    EXPECT_EQ(collect_access_summary_stats(log_of({{.bytes = "+12"}, {.bytes = "7"}})).bytes_total, 19u);
}

// ---- patterns: routines, scans, server errors ----

TEST(AccessCollection, ScanCandidates) {
    // Builds requests that share one address and the default agent, so they form a single
    // candidate.
    const auto hits = [](std::vector<std::string_view> paths, std::string_view status = "404") {
        std::vector<Request> requests;
        for (std::string_view path : paths) requests.push_back({.ip = "203.0.113.9", .path = path, .status = status});
        return requests;
    };
    // A candidate needs five hits. Four routes are then enough; with only three, the hits must
    // include sensitive probes, which is why "/a", "/b", "/c", "/a", "/b" is no scan but "/.env"
    // and "/wp-login.php" with three hits on "/a" is one. The statuses 404 and 403 count as scan
    // answers, 401 and 405 do not.
    const struct {
        std::vector<Request> requests;
        std::size_t scans;
    } cases[] = {
        {hits({"/a", "/b", "/c", "/d", "/e"}), 1},
        {hits({"/a", "/b", "/c", "/a", "/b"}), 0},
        {hits({"/.env", "/wp-login.php", "/a", "/a", "/a"}), 1},
        {hits({"/a", "/b", "/c", "/.env", "/.env"}), 1},
        {hits({"/a", "/b", "/c", "/d"}), 0},
        {hits({"/a", "/b", "/c", "/d", "/e"}, "403"), 1},
        {hits({"/a", "/b", "/c", "/d", "/e"}, "401"), 0},
        {hits({"/a", "/b", "/c", "/d", "/e"}, "405"), 0},
    };
    for (const auto& c : cases) {
        const AccessLog log = log_of(c.requests);
        const AccessV3Collection collection = collect_access_v3_collection(log);
        EXPECT_EQ(collection.scans.size(), c.scans) << c.requests[0].status << " " << c.requests.size();
        EXPECT_EQ(collection.attacker_ips.size(), c.scans);
        // Client errors form no routine group, whether or not they make up a scan.
        if (c.requests[0].status != "200") EXPECT_TRUE(collection.routines.empty());
    }
    // keep_scan_candidate on its own: five hits on four routes, none a probe, are kept.
    const AccessLog four_routes = log_of(hits({"/a", "/b", "/c", "/d", "/a"}));
    // The candidate is passed as indices into the log, and the kept group returns the same indices
    // together with the distinct routes they hit.
    const std::vector<std::size_t> all = {0, 1, 2, 3, 4};
    const std::optional<ScanGroup> kept = keep_scan_candidate(four_routes, all);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->records, all);
    EXPECT_EQ(kept->targets, (TextSet{"/a", "/b", "/c", "/d"}));
    // Four hits on four different routes meet the route rule but miss the five hits.
    EXPECT_FALSE(keep_scan_candidate(four_routes, std::vector<std::size_t>{0, 1, 2, 3}).has_value());
}

// Candidates are keyed by address and agent together, while the attackers are a set of addresses.
// One address may therefore give two scans and still appear once.
TEST(AccessCollection, ClientsAndDistributedScans) {
    // The same address with two agents: two candidates, two groups.
    std::vector<Request> two_agents;
    for (std::string_view path : {"/a", "/b", "/c", "/d", "/e"}) {
        two_agents.push_back({.ip = "203.0.113.9", .path = path, .status = "404", .ua = "curl/8.0"});
        two_agents.push_back({.ip = "203.0.113.9", .path = path, .status = "404", .ua = "Wget/1.21"});
    }
    const AccessLog agents_log = log_of(two_agents);
    const AccessV3Collection by_agent = collect_access_v3_collection(agents_log);
    EXPECT_EQ(by_agent.scans.size(), 2u);
    EXPECT_EQ(by_agent.attacker_ips, (TextSet{"203.0.113.9"}));

    // Two addresses with three sensitive probes each: one scan of six records, both attackers.
    std::vector<Request> spread;
    // Three probes per address are below the five hits of a single client, so neither is a scan
    // alone. Taken together the six probes make one distributed scan, and its records keep the
    // order of the log, 0 to 5. The mix of 404 and 403 makes no difference.
    for (std::string_view path : {"/.env", "/.git/config", "/wp-admin"}) {
        spread.push_back({.ip = "198.51.100.1", .path = path, .status = "404"});
        spread.push_back({.ip = "198.51.100.2", .path = path, .status = "403"});
    }
    // This request, index 6, is a 404 but no probe, so neither the record nor its address may join
    // the scan.
    spread.push_back({.ip = "198.51.100.3", .path = "/ordinary", .status = "404"});
    const AccessLog spread_log = log_of(spread);
    const AccessV3Collection distributed = collect_access_v3_collection(spread_log);
    ASSERT_EQ(distributed.scans.size(), 1u);
    EXPECT_EQ(distributed.scans[0].records, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(distributed.scans[0].targets, (TextSet{"/.env", "/.git/config", "/wp-admin"}));
    EXPECT_EQ(distributed.attacker_ips, (TextSet{"198.51.100.1", "198.51.100.2"}));

    // Five probes from two addresses are too few for a distributed scan.
    spread.resize(5);
    // Records 0 to 4 remain, three probes of the first address and two of the second. One probe
    // less than before is what turns the scan off.
    EXPECT_TRUE(collect_access_v3_collection(log_of(spread)).scans.empty());
}

TEST(AccessCollection, ServerErrorsKindsAndRoutineOrder) {
    const Request error{.path = "/api/orders/1234", .status = "500", .method = "POST"};
    // Two equal server errors are not enough for a group; the third one makes it.
    EXPECT_TRUE(collect_access_v3_collection(log_of(times(2, error))).server_error_groups.empty());
    // The log is a temporary that is gone after this statement, so the checks below look only at
    // indices and at emptiness. Server errors form no routine group either.
    const AccessV3Collection three = collect_access_v3_collection(log_of(times(3, error)));
    EXPECT_EQ(three.server_error_groups, (std::vector<std::vector<std::size_t>>{{0, 1, 2}}));
    EXPECT_TRUE(three.routines.empty());

    // The default curl agent makes "/d" and "/b" bot traffic, but "/healthz" and "/PING" are
    // health first. The two "/PING" requests have no status and still form a routine group, since
    // an empty status is no error.
    const AccessLog log = log_of(times(4, {.path = "/d"}) + times(9, {.path = "/b"}) + times(9, {.path = "/healthz"}) +
                                 times(9, {.path = "/a", .ua = "Mozilla/5.0"}) +
                                 std::vector<Request>{{.path = "/assets/app.JS", .ua = "Mozilla/5.0"},
                                                      {.path = "/PING", .status = "", .duration_ms = 4},
                                                      {.path = "/PING", .status = "", .duration_ms = 7},
                                                      {.path = "/x", .ua = "Mozilla/5.0 (compatible; Googlebot/2.1)"}});
    const AccessV3Collection collection = collect_access_v3_collection(log);
    std::vector<std::string> order;
    for (const RoutineGroup& group : collection.routines) {
        order.push_back(std::string(group.kind) + " " + std::string(group.route) + " " + std::to_string(group.count));
    }
    // Groups are ordered by count, and equal counts by kind before route: among the three groups
    // of nine, "/a" comes last because "routine" sorts after "bot" and "health".
    EXPECT_EQ(order, (std::vector<std::string>{"bot /b 9", "health /healthz 9", "routine /a 9", "bot /d 4",
                                               "health /PING 2", "bot /x 1", "static /assets/app.JS 1"}));
    const RoutineGroup& ping = collection.routines[4];
    EXPECT_EQ(ping.status, "");
    // Sum and count cover the timed requests, here 4 + 7 over two, so the average can be taken
    // when the line is printed.
    EXPECT_EQ(ping.duration_sum_ms, 11u);
    EXPECT_EQ(ping.duration_count, 2u);
    // The counters add up requests, not groups: health is 9 + 2, and bot is 4 + 9 + 1 with the
    // single Googlebot request.
    EXPECT_EQ(collection.health_count, 11u);
    EXPECT_EQ(collection.static_count, 1u);
    EXPECT_EQ(collection.bot_count, 14u);
}

// ---- address and agent tokens ----

TEST(AccessTokens, AddressTokens) {
    std::vector<Request> requests = times(9, {.ip = "10.0.0.1"}) + times(5, {.ip = "10.0.0.3"}) +
                                    times(5, {.ip = "10.0.0.2"});
    EXPECT_EQ(build_ip_tokens(collect_access_v3_collection(log_of(requests))),
              (TokenMap{{"10.0.0.1", "$IP1"}, {"10.0.0.2", "$IP2"}, {"10.0.0.3", "$IP3"}}));

    // An attacker ranked second leaves its number to the third.
    const std::vector<Request> scan = {{.ip = "10.0.0.9", .path = "/a", .status = "404"},
                                       {.ip = "10.0.0.9", .path = "/b", .status = "404"},
                                       {.ip = "10.0.0.9", .path = "/c", .status = "404"},
                                       {.ip = "10.0.0.9", .path = "/d", .status = "404"},
                                       {.ip = "10.0.0.9", .path = "/e", .status = "404"},
                                       {.ip = "10.0.0.9", .path = "/f", .status = "404"}};
    // Six hits put the scanner between the nine and the five. It takes "$IP_ATK" and uses up no
    // number, so the other two are named as they were without it.
    EXPECT_EQ(build_ip_tokens(collect_access_v3_collection(log_of(requests + scan))),
              (TokenMap{{"10.0.0.1", "$IP1"}, {"10.0.0.9", "$IP_ATK"}, {"10.0.0.2", "$IP2"}, {"10.0.0.3", "$IP3"}}));

    // Fifteen addresses: the ten busiest are numbered; an attacker outside them still has its token.
    std::vector<std::string> addresses;
    // All addresses are stored before the first view is taken. Growing the vector later would move
    // the strings, and views into them could dangle.
    for (int i = 0; i < 15; ++i) addresses.push_back("192.168.1." + std::to_string(10 + i));
    std::vector<Request> many;
    // The counts fall from 20 to 6, so the rank follows the index: address 10 is first and address
    // 19, with 11 requests, is tenth.
    for (int i = 0; i < 15; ++i) many = many + times(20 - i, {.ip = addresses[i]});
    const TokenMap numbered = build_ip_tokens(collect_access_v3_collection(log_of(many)));
    EXPECT_EQ(numbered.size(), 10u);
    EXPECT_EQ(numbered.at("192.168.1.10"), "$IP1");
    EXPECT_EQ(numbered.at("192.168.1.19"), "$IP10");
    const TokenMap with_attacker = build_ip_tokens(collect_access_v3_collection(log_of(many + scan)));
    // Ten numbered addresses and the scanner, whose six hits do not bring it among the ten
    // busiest. It is added to them instead of pushing out the tenth.
    EXPECT_EQ(with_attacker.size(), 11u);
    EXPECT_EQ(with_attacker.at("10.0.0.9"), "$IP_ATK");
    EXPECT_EQ(with_attacker.at("192.168.1.19"), "$IP10");
}

TEST(AccessTokens, AgentTokens) {
    const std::vector<std::string_view> ranked = {
        "Mozilla/5.0 (X11; Linux x86_64)", "Mozilla/5.0 (Macintosh)", "curl/8.5.0", "MOZILLA/4.0",
        "Wget/1.21", "-", "PostmanRuntime/7.36"};
    std::vector<Request> requests;
    // The counts run from 7 down to 1, which fixes the rank of each agent as its position in the
    // list.
    for (std::size_t i = 0; i < ranked.size(); ++i) requests = requests + times(7 - i, {.ua = ranked[i]});
    const TokenMap tokens = build_ua_tokens(collect_access_v3_collection(log_of(requests)));
    std::vector<std::string> in_rank_order;
    for (std::string_view agent : ranked) in_rank_order.push_back(tokens.at(agent));
    // The first agent of a base gets the bare name, and a later one adds its rank, not a count of
    // its own base: the third browser is fourth in rank and becomes "$UA_BROWSER4". In the same
    // way "PostmanRuntime" is seventh and becomes "$UA7", because "-" already took "$UA".
    EXPECT_EQ(in_rank_order, (std::vector<std::string>{"$UA_BROWSER", "$UA_BROWSER2", "$UA_CLI", "$UA_BROWSER4",
                                                       "$UA_CLI5", "$UA", "$UA7"}));
    const struct {
        std::string_view agent;
        std::string_view base;
    } bases[] = {
        {"kube-probe/1.29", "$UA_KUBE"}, {"ELB-HealthChecker/2.0", "$UA_ELB"},
        {"Mozilla/5.0 (compatible; Googlebot/2.1)", "$UA_BOT_GOOGLE"}, {"bingbot/2.0", "$UA_BOT_BING"},
        {"python-requests/2.31", "$UA_REQ"}, {"Go-http-client/1.1", "$UA"}, {"", "$UA"},
    };
    // The base is chosen apart from the agent class. Go-http-client has the class "Bot/Script"
    // like curl, yet gets the plain "$UA".
    for (const auto& c : bases) EXPECT_EQ(ua_token_base(c.agent), c.base) << c.agent;

    // The agents are stored before views of them are taken. Twelve with one request each give ten
    // tokens, the same limit as for addresses.
    std::vector<std::string> agents;
    for (int i = 0; i < 12; ++i) agents.push_back("agent-" + std::to_string(i));
    std::vector<Request> twelve;
    for (const std::string& agent : agents) twelve.push_back({.ua = agent});
    EXPECT_EQ(build_ua_tokens(collect_access_v3_collection(log_of(twelve))).size(), 10u);
}


// ---- summary lines ----

TEST(AccessSummaryLines, CompactHealthSummary) {
    // With three untroubled requests the whole block shrinks to a single line, and the top lists
    // move into it with plain addresses and agents. The other line still goes first, as it stands.
    const std::string probe = combined("10.0.0.1", "/health");
    const std::string text = "started\n" + probe + "\n" + probe + "\n" + probe + "\n";
    EXPECT_EQ(aggregate(text), "started\n$W|SUMMARY|records=3|2xx=3|3xx=0|4xx=0|5xx=0|TOP_URL=GET /health:3|"
                               "TOP_IP=10.0.0.1:3|TOP_UA=curl/8.0:3\n");
    // Numeric segments fold into one route; both methods are listed.
    EXPECT_EQ(aggregate(combined("10.0.0.1", "/users/1234") + "\n" +
                        combined("10.0.0.2", "/users/5678", "304", "curl/8.0", "DELETE") + "\n"),
              "$W|SUMMARY|records=2|2xx=1|3xx=1|4xx=0|5xx=0|TOP_URL=DELETE /users/:id:1,GET /users/:id:1|"
              "TOP_IP=10.0.0.1:1,10.0.0.2:1|TOP_UA=curl/8.0:2\n");
    // A single error, or a single slow request, rules the line out.
    AccessLog one_error = log_of({{.path = "/health"}, {.path = "/health", .status = "404"}});
    // Collects whatever the two refused calls might write. A call that returns false must leave
    // the output alone, because the full summary is then written to the same text.
    std::string out;
    EXPECT_FALSE(try_emit_compact_health_summary(out, one_error, collect_access_summary_stats(one_error)));
    // 1000 ms is the lowest duration that counts as slow, so this checks the rule at its border.
    AccessLog one_slow = log_of({{.path = "/health"}, {.path = "/health", .duration_ms = 1000}});
    EXPECT_FALSE(try_emit_compact_health_summary(out, one_slow, collect_access_summary_stats(one_slow)));
    EXPECT_EQ(out, "");
}

TEST(AccessSummaryLines, SummaryBlock) {
    // The times are out of order on purpose: the window names the first and the last record of the
    // log, hence "t3..t0", not the smallest and largest time. The bytes are 1 + 0 + 20 + 1 = 22,
    // and the empty status is counted as "other=1" and printed as "st=:1".
    const AccessLog log = log_of({
        {.ip = "10.0.0.2", .path = "/b", .referer = "https://a.example/", .time = "t3", .source = "Envoy"},
        {.ip = "10.0.0.1", .path = "/a", .status = "404", .bytes = "-", .time = "t1"},
        {.ip = "10.0.0.1", .path = "/a", .status = "503", .method = "POST", .bytes = "20", .time = "t2"},
        {.ip = "10.0.0.3", .path = "/c", .status = "", .ua = "Mozilla/5.0", .time = "t0"},
    });
    const AccessSummaryStats stats = collect_access_summary_stats(log);
    const TokenMap ip_tokens{{"10.0.0.1", "$IP1"}};
    const TokenMap ua_tokens{{"Mozilla/5.0", "$UA_BROWSER"}};
    std::string plain;
    // With the flag off, the top lists print plain texts although token maps are passed. "urls=3"
    // counts distinct routes, while the top list has four entries because it is keyed by method
    // and route.
    emit_access_summary_block(plain, log, stats, false, ip_tokens, ua_tokens);
    EXPECT_EQ(plain,
              "$W|SUMMARY|records=4|window=t3..t0|2xx=1|3xx=0|4xx=1|5xx=1|other=1|ips=3|urls=3|ua=2|bytes=22|"
              "st=:1,200:1,404:1,503:1|m=GET:3,POST:1|src=WEB:3,Envoy:1\n"
              "$W|TOP_URL|GET /a:1,GET /b:1,GET /c:1,POST /a:1\n"
              "$W|TOP_IP|10.0.0.1:2,10.0.0.2:1,10.0.0.3:1|$W|TOP_UA|curl/8.0:3,Mozilla/5.0:1|"
              "$W|TOP_REF|https://a.example/:1\n");
    std::string tokens;
    // With the flag on, the texts that have a token are replaced and the others stay readable.
    emit_access_summary_block(tokens, log, stats, true, ip_tokens, ua_tokens);
    EXPECT_TRUE(contains(tokens, "$W|TOP_IP|$IP1:2,10.0.0.2:1,10.0.0.3:1|$W|TOP_UA|curl/8.0:3,$UA_BROWSER:1|"))
        << tokens;
}

// The top lists may use tokens only when the v3 block with its dictionary lines is written too;
// otherwise nothing would explain them. Both switch at the same 24 records.
TEST(AccessSummaryLines, TokensInTheTopListsFromTwentyFourRecords) {
    std::vector<std::string> lines;
    for (int i = 0; i < 23; ++i) lines.push_back(combined("10.0.0.1", i % 2 ? "/a" : "/b", "200", "Mozilla/5.0"));
    const std::string text23 = joined(lines);
    EXPECT_EQ(lines_starting(*aggregate(text23), "$W|TOP_IP|"),
              (std::vector<std::string>{"$W|TOP_IP|10.0.0.1:23|$W|TOP_UA|Mozilla/5.0:23"}));
    // One more copy of the last line is the only difference between the two texts, so the switch
    // to tokens is due to the count alone.
    lines.push_back(lines.back());
    EXPECT_EQ(lines_starting(*aggregate(joined(lines)), "$W|TOP_IP|"),
              (std::vector<std::string>{"$W|TOP_IP|$IP1:24|$W|TOP_UA|$UA_BROWSER:24"}));
}

// ---- the v3 block ----

TEST(AccessAnomalyBlock, GateAndDiagnosticLine) {
    // The first argument is the number of records and the second says whether a finding forces the
    // block. A finding opens the gate at any size.
    EXPECT_FALSE(should_emit_access_v3(23, false));
    EXPECT_TRUE(should_emit_access_v3(24, false));
    EXPECT_TRUE(should_emit_access_v3(0, true));
    // A shut gate gives no output at all, not even dictionary lines.
    EXPECT_EQ(v3_block(log_of(times(23, {.path = "/a"}))), "");
    EXPECT_EQ(lines_starting(v3_block(log_of(times(24, {.path = "/a"}))), "$W|DIAG|"),
              (std::vector<std::string>{"$W|DIAG|err_rate=0.0%|4xx=0|5xx=0"}));

    // Ten records, six of them a client's 404s on six paths: the scan opens the gate, no DIAG.
    std::vector<Request> scan;
    for (std::string_view path : {"/a", "/b", "/c", "/d", "/e", "/f"}) {
        scan.push_back({.ip = "203.0.113.9", .path = path, .status = "404"});
    }
    const std::string forced = v3_block(log_of(scan + times(4, {.path = "/ok"})));
    EXPECT_TRUE(lines_starting(forced, "$W|DIAG|").empty()) << forced;
    EXPECT_EQ(lines_starting(forced, "!$W|SCAN|").size(), 1u) << forced;

    // The rate covers client and server errors together over 30 records: 6 / 30 is 20.0% and 7 /
    // 30 is 23.33, printed as 23.3%.
    const struct {
        std::size_t c4;
        std::size_t c5;
        std::string_view line;
    } rates[] = {{3, 3, "$W|DIAG|err_rate=20.0%|4xx=3|5xx=3"}, {3, 4, "$W|DIAG|err_rate=23.3%|4xx=3|5xx=4"}};
    for (const auto& r : rates) {
        // The last part fills up to 30 with default requests, so the gate is open in both cases
        // and the divisor stays the same.
        const AccessLog log = log_of(times(r.c4, {.status = "404"}) + times(r.c5, {.path = "/x", .status = "502"}) +
                                     times(30 - r.c4 - r.c5, {}));
        EXPECT_EQ(lines_starting(v3_block(log), "$W|DIAG|"), (std::vector<std::string>{std::string(r.line)}));
    }
    // One record of a noisy source adds the noise counters; the source name is case-sensitive.
    const std::vector<Request> mixed = times(2, {.path = "/healthz"}) + times(3, {.path = "/app.css", .ua = "x"}) +
                                       times(19, {.path = "/a", .ua = "x"});
    std::vector<Request> cloudfront = mixed;
    // A single record from this source is enough to add the counters for the whole log. They are 2
    // health, 3 static and 0 bot, as the other requests have the neutral agent "x".
    cloudfront.back().source = "CloudFront";
    EXPECT_EQ(lines_starting(v3_block(log_of(cloudfront)), "$W|DIAG|"),
              (std::vector<std::string>{"$W|DIAG|err_rate=0.0%|4xx=0|5xx=0|noise=health:2,static:3,bot:0"}));
    cloudfront.back().source = "cloudfront";
    EXPECT_EQ(lines_starting(v3_block(log_of(cloudfront)), "$W|DIAG|"),
              (std::vector<std::string>{"$W|DIAG|err_rate=0.0%|4xx=0|5xx=0"}));
}

TEST(AccessAnomalyBlock, DictionaryLines) {
    // Twelve addresses: the ten busiest in rank order, equal counts by their text.
    std::vector<std::string> addresses;
    // The list is complete before requests take views of its strings.
    for (int i = 0; i < 12; ++i) addresses.push_back("10.0.0." + std::to_string(i));
    std::vector<Request> requests;
    // Two addresses with three requests and ten with two make 26 records, enough to open the gate.
    for (int i = 0; i < 12; ++i) requests = requests + times(i < 2 ? 3 : 2, {.ip = addresses[i]});
    const AccessLog log = log_of(requests);
    const AccessV3Collection collection = collect_access_v3_collection(log);
    TokenMap every_address;
    // Cuts off the seven bytes "10.0.0.", so address 10 becomes "$T10". With a token for each of
    // the twelve, only the ranking decides which ones are printed: 10 and 11 sort before 2 as
    // text, and 8 and 9 fall out.
    for (const std::string& address : addresses) every_address.emplace(address, "$T" + address.substr(7));
    std::string out;
    append_access_v3_ir(out, log, collection, every_address, {});
    EXPECT_EQ(lines_starting(out, "$W|DICT_IP|"),
              (std::vector<std::string>{"$W|DICT_IP|$T0=10.0.0.0(Internal),$T1=10.0.0.1(Internal),"
                                        "$T10=10.0.0.10(Internal),$T11=10.0.0.11(Internal),$T2=10.0.0.2(Internal),"
                                        "$T3=10.0.0.3(Internal),$T4=10.0.0.4(Internal),$T5=10.0.0.5(Internal),"
                                        "$T6=10.0.0.6(Internal),$T7=10.0.0.7(Internal)"}));
    EXPECT_TRUE(lines_starting(out, "$W|DICT_UA|").empty());
    // Tokens only for addresses beyond the ten busiest give no entry, hence no line.
    out.clear();
    append_access_v3_ir(out, log, collection, TokenMap{{addresses[8], "$X"}}, {});
    EXPECT_TRUE(lines_starting(out, "$W|DICT_IP|").empty()) << out;

    // An agent of 50 bytes shows its first 42 and "...", classed by all 50; a "," stays.
    const std::string agent = "A, agent of a client kind unknown until here Mozilla/";
    // "Mozilla/" starts at byte 45, behind the cut at 42, so the class "Browser" can only come
    // from the full agent. The comma at byte 1 stays in the entry, which is why the reader of
    // these lines must not split at every comma.
    const AccessLog agents = log_of(times(24, {.ua = agent}));
    const std::string block = v3_block(agents);
    EXPECT_EQ(lines_starting(block, "$W|DICT_UA|"),
              (std::vector<std::string>{"$W|DICT_UA|$UA_BROWSER=" + agent.substr(0, 42) + "...(Browser)"}));
}

// Eleven clients with eight requests each outrank the scanner's five. Its entry has to be added
// after the ten, since the scan line refers to "$IP_ATK" and decompress can resolve it only
// through the dictionary line.
TEST(AccessAnomalyBlock, ScannerOutsideTheTenBusiestKeepsItsEntry) {
    std::vector<std::string> addresses;
    for (int i = 0; i < 11; ++i) addresses.push_back("192.168.0." + std::to_string(10 + i));
    std::vector<Request> requests;
    for (const std::string& address : addresses) requests = requests + times(8, {.ip = address});
    for (std::string_view path : {"/.env", "/.git/config", "/wp-login.php", "/admin", "/backup.zip"}) {
        requests.push_back({.ip = "203.0.113.9", .path = path, .status = "404"});
    }
    const AccessLog log = log_of(requests);
    const std::string block = v3_block(log);
    const std::vector<std::string> dict = lines_starting(block, "$W|DICT_IP|");
    ASSERT_EQ(dict.size(), 1u);
    EXPECT_TRUE(dict[0].starts_with("$W|DICT_IP|$IP1=192.168.0.10(Internal),")) << dict[0];
    EXPECT_TRUE(dict[0].ends_with(",$IP10=192.168.0.19(Internal),$IP_ATK=203.0.113.9(Documentation/Scanner)"))
        << dict[0];
    EXPECT_EQ(lines_starting(block, "!$W|SCAN|source=$IP_ATK|").size(), 1u) << block;
    // decompress gives the scanner's address back.
    const std::string restored = WebLogPlugin().decompress(block, Dictionary{});
    EXPECT_TRUE(contains(restored, "!$W|SCAN|source=203.0.113.9|")) << restored;
    // A token left over would mean that a line refers to an entry that the dictionary does not
    // have.
    EXPECT_FALSE(contains(restored, "$IP")) << restored;
}

TEST(AccessAnomalyBlock, RoutineLines) {
    // (count, kind): (1, routine) is skipped, (1, health) and (5, routine) are printed.
    const std::string routines = v3_block(log_of(times(5, {.path = "/a"}) + times(1, {.path = "/b"}) +
                                                 times(1, {.path = "/healthz"}) + times(17, {.path = "/c"})));
    // The 24 requests just open the gate. "/b" was asked for once and is printed all the same
    // because curl makes it kind bot; a single request is left out only for kind routine, as the
    // next block shows with the agent "x". Lines of equal count follow the kind.
    EXPECT_EQ(lines_starting(routines, "$W|ROUTINE|"),
              (std::vector<std::string>{
                  "$W|ROUTINE|kind=bot|200 OK|GET /c|count=17|ips=$IP1|ua=$UA_CLI|avg_ms=-",
                  "$W|ROUTINE|kind=bot|200 OK|GET /a|count=5|ips=$IP1|ua=$UA_CLI|avg_ms=-",
                  "$W|ROUTINE|kind=bot|200 OK|GET /b|count=1|ips=$IP1|ua=$UA_CLI|avg_ms=-",
                  "$W|ROUTINE|kind=health|200 OK|GET /healthz|count=1|ips=$IP1|ua=$UA_CLI|avg_ms=-",
              }));
    const std::string plain = v3_block(log_of(times(5, {.path = "/a", .ua = "x"}) + times(1, {.path = "/b", .ua = "x"}) +
                                              times(18, {.path = "/c", .ua = "x"})));
    // "/c" and "/a" are printed; "/b", now a single request of kind routine, is not.
    EXPECT_EQ(lines_starting(plain, "$W|ROUTINE|").size(), 2u) << plain;

    // Ten printable groups give eight lines.
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back("/p" + std::to_string(i));
    std::vector<Request> ten;
    for (const std::string& path : paths) ten = ten + times(3, {.path = path});
    // Thirty records in ten groups of three would all qualify, so the limit of eight lines is what
    // cuts them.
    EXPECT_EQ(lines_starting(v3_block(log_of(ten)), "$W|ROUTINE|").size(), 8u);

    // A status without a reason phrase, averages, address sets.
    const std::string long_address = "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ff01";  // 38 bytes
    // Makes 24 records, with the three "/teapot" requests at the indices 0 to 2.
    AccessLog log = log_of(times(3, {.path = "/teapot", .status = "299", .ua = "x", .duration_ms = 5}) +
                           times(2, {.ip = "10.0.0.2", .path = "/mixed", .ua = "x"}) +
                           times(1, {.ip = "10.0.0.3", .path = "/mixed", .ua = "x"}) +
                           times(2, {.ip = long_address, .path = "/far", .ua = "x"}) + times(16, {.path = "/z", .ua = "x"}));
    // The durations are changed before the collection is built, because the collection adds them
    // up. With 5, 6 and none the average is 11 / 2, cut to 5; the untimed request does not count
    // in the divisor.
    log.records[1].duration_ms = 6;
    log.records[2].duration_ms = std::nullopt;
    AccessV3Collection collection = collect_access_v3_collection(log);
    std::string out;
    // With empty token maps the texts appear themselves: the 38-byte address is cut to 28 bytes,
    // and two addresses become "Mixed(2)". A status without a phrase keeps the blank after its
    // code.
    append_access_v3_ir(out, log, collection, {}, {});
    const std::vector<std::string> lines = lines_starting(out, "$W|ROUTINE|");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "$W|ROUTINE|kind=routine|200 OK|GET /z|count=16|ips=10.0.0.1|ua=x|avg_ms=-",
                         "$W|ROUTINE|kind=routine|200 OK|GET /mixed|count=3|ips=Mixed(2)|ua=x|avg_ms=-",
                         "$W|ROUTINE|kind=routine|299 |GET /teapot|count=3|ips=10.0.0.1|ua=x|avg_ms=5",
                         "$W|ROUTINE|kind=routine|200 OK|GET /far|count=2|ips=2001:db8:aaaa:bbbb:cccc:dddd...|ua=x|"
                         "avg_ms=-",
                     }));
    // A group handed in with a client-error status prints its code and an empty reason alike.
    RoutineGroup teapot;
    // A group built by hand can carry a status that collecting would sort out. It has no
    // addresses, agents or durations, so those three fields are printed as "-".
    teapot.status = "418";
    teapot.method = "GET";
    teapot.route = "/t";
    teapot.kind = kRoutineKind;
    teapot.count = 2;
    collection.routines = {teapot};
    out.clear();
    append_access_v3_ir(out, log, collection, {}, {});
    EXPECT_EQ(lines_starting(out, "$W|ROUTINE|"),
              (std::vector<std::string>{"$W|ROUTINE|kind=routine|418 |GET /t|count=2|ips=-|ua=-|avg_ms=-"}));
}

TEST(AccessAnomalyBlock, ScanAndBurstLines) {
    // Seven scanners: five lines, in key order; twelve targets: the eight smallest as sample.
    std::vector<std::string> scanners;
    for (int i = 1; i <= 7; ++i) scanners.push_back("203.0.113." + std::to_string(i));
    std::vector<std::string> targets;
    for (int i = 0; i < 12; ++i) targets.push_back("/t" + std::string(1, static_cast<char>('a' + i)));
    std::vector<Request> requests;
    for (const std::string& scanner : scanners) {
        // The scanner ending in 1 hits all twelve targets and the other six hit five each, the
        // least that makes a scan. The first hit of each is stamped "first" and the later ones
        // "last", which shows both ends of the window.
        for (int i = 0; i < (scanner.back() == '1' ? 12 : 5); ++i) {
            requests.push_back({.ip = scanner, .path = targets[i], .status = "404", .time = i == 0 ? "first" : "last"});
        }
    }
    const std::string block = v3_block(log_of(requests));
    const std::vector<std::string> scans = lines_starting(block, "!$W|SCAN|");
    ASSERT_EQ(scans.size(), 5u) << block;
    // The hit and target counts cover all twelve, while the sample stops at eight, "/ta" to "/th".
    EXPECT_EQ(scans[0], "!$W|SCAN|source=$IP_ATK|ua=$UA_CLI|window=first..last|hits=12|targets=12|"
                        "sample=/ta,/tb,/tc,/td,/te,/tf,/tg,/th");
    EXPECT_TRUE(scans[4].starts_with("!$W|SCAN|source=$IP4|")) << scans[4];

    const std::string bursts =
        v3_block(log_of(times(3, {.path = "/api/orders/12345?x=1", .status = "503", .method = "POST", .time = "a"}) +
                        times(1, {.ip = "10.0.0.2", .path = "/api/orders/9", .status = "503", .method = "POST",
                                  .time = "b"}) +
                        times(2, {.path = "/p", .status = "500"}) + times(20, {.path = "/ok"})));
    EXPECT_EQ(lines_starting(bursts, "!$W|BURST|"),
              (std::vector<std::string>{"!$W|BURST|503 Service Unavailable|POST /api/orders/:id|window=a..a|count=3|"
                                        "ips=1|sample_ip=$IP1"}));
}

TEST(AccessAnomalyBlock, WorkedExampleLineForLine) {
    // The sizes give the figures below: 90 probes, 6 scan hits, 3 server errors and 21 more
    // successes are 120 records, so the error rate is 9 / 120 = 7.5%.
    std::vector<Request> requests = times(90, {.ip = "10.0.0.7", .path = "/healthz", .ua = "kube-probe/1.29",
                                               .duration_ms = 2, .time = "10/Oct/2025:13:55:30"});
    const std::vector<std::string_view> probes = {"/.env", "/wp-login.php", "/.git/config", "/admin", "/backup.zip",
                                                  "/xmlrpc.php"};
    const std::vector<std::string_view> scan_times = {"10/Oct/2025:13:55:36", "10/Oct/2025:13:55:37",
                                                      "10/Oct/2025:13:55:38", "10/Oct/2025:13:55:39",
                                                      "10/Oct/2025:13:55:40", "10/Oct/2025:13:55:41"};
    for (std::size_t i = 0; i < probes.size(); ++i) {
        requests.push_back({.ip = "203.0.113.9", .path = probes[i], .status = "404", .ua = "curl/8.5.0",
                            .time = scan_times[i]});
    }
    for (std::string_view time : {"10/Oct/2025:13:56:02", "10/Oct/2025:13:56:05", "10/Oct/2025:13:56:09"}) {
        requests.push_back({.ip = "10.0.0.7", .path = "/api/orders", .status = "503", .method = "POST",
                            .ua = "curl/8.5.0", .time = time});
    }
    // These differ from the first 90 in status and agent, so they form a second, smaller routine
    // group.
    requests = requests + times(21, {.ip = "10.0.0.7", .path = "/healthz", .status = "204", .ua = "curl/8.5.0"});
    const AccessLog log = log_of(requests);
    ASSERT_EQ(log.size(), 120u);
    // The collection as the example has it: its one routine group, its scan and its burst.
    AccessV3Collection collection = collect_access_v3_collection(log);
    // Routine groups are sorted by count, so keeping one keeps the group of 90 and drops the 21.
    collection.routines.resize(1);
    ASSERT_EQ(collection.routines[0].count, 90u);
    ASSERT_EQ(collection.scans.size(), 1u);
    ASSERT_EQ(collection.server_error_groups.size(), 1u);
    const TokenMap ip_tokens = build_ip_tokens(collection);
    const TokenMap ua_tokens = build_ua_tokens(collection);
    EXPECT_EQ(ip_tokens, (TokenMap{{"10.0.0.7", "$IP1"}, {"203.0.113.9", "$IP_ATK"}}));
    EXPECT_EQ(ua_tokens, (TokenMap{{"kube-probe/1.29", "$UA_KUBE"}, {"curl/8.5.0", "$UA_CLI"}}));
    std::string out;
    append_access_v3_ir(out, log, collection, ip_tokens, ua_tokens);
    // The order of the lines is fixed: dictionaries, diagnosis, routines, then the findings marked
    // with "!". The sample of the scan is sorted by text, so it differs from the order in which
    // the paths were asked for.
    EXPECT_EQ(out,
              "$W|DICT_IP|$IP1=10.0.0.7(Internal),$IP_ATK=203.0.113.9(Documentation/Scanner)\n"
              "$W|DICT_UA|$UA_KUBE=kube-probe/1.29(Health/Kubernetes),$UA_CLI=curl/8.5.0(Bot/Script)\n"
              "$W|DIAG|err_rate=7.5%|4xx=6|5xx=3\n"
              "$W|ROUTINE|kind=health|200 OK|GET /healthz|count=90|ips=$IP1|ua=$UA_KUBE|avg_ms=2\n"
              "!$W|SCAN|source=$IP_ATK|ua=$UA_CLI|window=10/Oct/2025:13:55:36..10/Oct/2025:13:55:41|hits=6|"
              "targets=6|sample=/.env,/.git/config,/admin,/backup.zip,/wp-login.php,/xmlrpc.php\n"
              "!$W|BURST|503 Service Unavailable|POST /api/orders|window=10/Oct/2025:13:56:02..10/Oct/2025:13:56:09|"
              "count=3|ips=1|sample_ip=$IP1\n");
}

// ---- anomaly and slow lines ----

TEST(AccessAttentionLines, AnomalyLines) {
    // Nine groups: eight lines, largest first, ties by key ("404 ..." before "500 ...").
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) paths.push_back("/e" + std::to_string(i));
    std::vector<Request> requests;
    // Even paths answer 404 and odd ones 500, one request each, and only "/e8" has three.
    for (int i = 0; i < 9; ++i) requests = requests + times(i == 8 ? 3 : 1, {.path = paths[i], .status = i % 2 ? "500" : "404"});
    const AccessLog log = log_of(requests);
    const AccessSummaryStats stats = collect_access_summary_stats(log);
    std::string out;
    emit_access_anomaly_lines(out, log, stats, collect_access_v3_collection(log), false);
    std::vector<std::string> keys;
    for (const std::string& line : lines_of(out)) keys.push_back(line.substr(0, line.find("|hits=")));
    // "/e8" leads by its three hits. The others tie, so the 404 keys come before the 500 keys, and
    // "500 GET /e7" is the ninth that finds no place.
    EXPECT_EQ(keys, (std::vector<std::string>{"!$W|ANOMALY|404 GET /e8", "!$W|ANOMALY|404 GET /e0",
                                              "!$W|ANOMALY|404 GET /e2", "!$W|ANOMALY|404 GET /e4",
                                              "!$W|ANOMALY|404 GET /e6", "!$W|ANOMALY|500 GET /e1",
                                              "!$W|ANOMALY|500 GET /e3", "!$W|ANOMALY|500 GET /e5"}));

    // The line itself: the first record's line folded, cut to 36 bytes, quotes as apostrophes.
    const std::string raw = R"(10.0.0.1  -  - [t] "GET /x HTTP/1.1" 404 5 "-" "curl/8.0")";
    const AccessLog one = log_of({{.ip = "10.0.0.1", .path = "/x", .status = "404", .raw = raw},
                                  {.ip = "10.0.0.2", .path = "/x", .status = "404"},
                                  {.ip = "10.0.0.2", .path = "/x", .status = "404"}});
    out.clear();
    emit_access_anomaly_lines(out, one, collect_access_summary_stats(one), collect_access_v3_collection(one), false);
    // The doubled blanks are folded before the cut, so the 36 bytes end at the first digit of the
    // status. Quotes inside become apostrophes so that the sample's own quotes stay the only ones.
    EXPECT_EQ(out, "!$W|ANOMALY|404 GET /x|hits=3|ips=10.0.0.2:2,10.0.0.1:1|r=Not Found|"
                   "sample=\"10.0.0.1 - - [t] 'GET /x HTTP/1.1' 4...\"\n");
}

// The last argument says whether the v3 block is written. If it is, groups that come from scanners
// alone are left out because the scan line covers them; if not, they must stay, as nothing else
// would mention them.
TEST(AccessAttentionLines, AttackerOnlyGroupsGoWithTheV3Block) {
    std::vector<Request> requests;
    for (std::string_view path : {"/.env", "/.git/config", "/a", "/b", "/c"}) {
        requests.push_back({.ip = "203.0.113.9", .path = path, .status = "404"});
    }
    requests.push_back({.ip = "10.0.0.5", .path = "/.env", .status = "404"});  // shares a group with the scanner
    for (int i = 0; i < 6; ++i) requests.push_back({.path = "/broken", .status = "500"});
    const AccessLog log = log_of(requests);
    const AccessSummaryStats stats = collect_access_summary_stats(log);
    const AccessV3Collection collection = collect_access_v3_collection(log);
    // The cases below mean nothing unless exactly this address is an attacker, so the test stops
    // here otherwise.
    ASSERT_EQ(collection.attacker_ips, (TextSet{"203.0.113.9"}));
    std::string with_v3;
    emit_access_anomaly_lines(with_v3, log, stats, collection, true);
    std::vector<std::string> keys;
    for (const std::string& line : lines_of(with_v3)) keys.push_back(line.substr(0, line.find("|hits=")));
    // "404 GET /.env" stays because one of its two records is from an ordinary client. The other
    // four scanner paths are gone.
    EXPECT_EQ(keys, (std::vector<std::string>{"!$W|ANOMALY|500 GET /broken", "!$W|ANOMALY|404 GET /.env"}));
    std::string without;
    emit_access_anomaly_lines(without, log, stats, collection, false);
    // Five 404 groups and the one 500 group, since nothing is suppressed without the v3 block.
    EXPECT_EQ(lines_of(without).size(), 6u);

    // The scanner's own server error is no scan answer: the scan lines do not stand for it.
    requests.push_back({.ip = "203.0.113.9", .path = "/boom", .status = "500", .method = "DELETE"});
    // The log and all that is derived from it are built anew, because the earlier ones do not know
    // the added request.
    const AccessLog with_crash = log_of(requests);
    std::string crash;
    emit_access_anomaly_lines(crash, with_crash, collect_access_summary_stats(with_crash),
                              collect_access_v3_collection(with_crash), true);
    EXPECT_TRUE(contains(crash, "!$W|ANOMALY|500 DELETE /boom|hits=1|ips=203.0.113.9:1|")) << crash;
    EXPECT_FALSE(contains(crash, "/.git/config")) << crash;

    // Suppressed groups give up their places: two of the first eight are the scanner's alone, so
    // the ninth group is written as well, and seven lines stand for the seven server errors.
    std::vector<Request> nine = times(3, {.ip = "203.0.113.9", .path = "/.env", .status = "404"}) +
                                times(3, {.ip = "203.0.113.9", .path = "/.git/config", .status = "404"});
    // The scanner's six hits cover only two routes, but both are probes, so it still counts as a
    // scan. With three hits each its groups rank before the seven single errors and would take two
    // of the eight places.
    for (std::string_view path : {"/a", "/b", "/c", "/d", "/e", "/f", "/g"}) nine.push_back({.path = path, .status = "500"});
    const AccessLog nine_log = log_of(nine);
    std::string seven;
    emit_access_anomaly_lines(seven, nine_log, collect_access_summary_stats(nine_log),
                              collect_access_v3_collection(nine_log), true);
    keys.clear();
    for (const std::string& line : lines_of(seven)) keys.push_back(line.substr(0, line.find("|hits=")));
    EXPECT_EQ(keys, (std::vector<std::string>{"!$W|ANOMALY|500 GET /a", "!$W|ANOMALY|500 GET /b",
                                              "!$W|ANOMALY|500 GET /c", "!$W|ANOMALY|500 GET /d",
                                              "!$W|ANOMALY|500 GET /e", "!$W|ANOMALY|500 GET /f",
                                              "!$W|ANOMALY|500 GET /g"}));
    // At most eight lines are written, however many groups the scanner's leave room for.
    nine.push_back({.path = "/h", .status = "500"});
    // Now nine server-error groups remain after the scanner's two are left out.
    nine.push_back({.path = "/i", .status = "500"});
    const AccessLog eleven_log = log_of(nine);
    std::string eight;
    emit_access_anomaly_lines(eight, eleven_log, collect_access_summary_stats(eleven_log),
                              collect_access_v3_collection(eleven_log), true);
    EXPECT_EQ(lines_of(eight).size(), 8u);
    // All nine tie at one hit, so the key decides, and "/i" is the last by text.
    EXPECT_FALSE(contains(eight, "500 GET /i|"));
}

// Seven of the eight requests reach 1000 ms, and the five slowest are printed. The two at 1500 ms
// keep their order in the log, and those at 1100 and 1000 ms find no place. An agent is cut after
// 60 bytes here.
TEST(AccessAttentionLines, SlowLines) {
    const std::string agent(100, 'u');
    const AccessLog log = log_of({{.path = "/a/1234", .duration_ms = 1500},
                                  {.path = "/b", .duration_ms = 3000},
                                  {.path = "/c", .duration_ms = 1500},
                                  {.path = "/d", .duration_ms = 999},
                                  {.path = "/e", .duration_ms = 1000},
                                  {.path = "/f", .status = "504", .ua = agent, .duration_ms = 9000},
                                  {.path = "/g", .duration_ms = 1200},
                                  {.path = "/h", .duration_ms = 1100}});
    std::string out;
    emit_access_slow_lines(out, log, collect_access_summary_stats(log));
    EXPECT_EQ(out, "!$W|SLOW|GET /f|status=504|ms=9000|ip=10.0.0.1|ua=" + agent.substr(0, 60) + "...\n" +
                       "!$W|SLOW|GET /b|status=200|ms=3000|ip=10.0.0.1|ua=curl/8.0\n"
                       "!$W|SLOW|GET /a/:id|status=200|ms=1500|ip=10.0.0.1|ua=curl/8.0\n"
                       "!$W|SLOW|GET /c|status=200|ms=1500|ip=10.0.0.1|ua=curl/8.0\n"
                       "!$W|SLOW|GET /g|status=200|ms=1200|ip=10.0.0.1|ua=curl/8.0\n");
}


// ---- the aggregation driver ----

// The record name of each line ("$W|SUMMARY", "!$W|SCAN", ...; "text" for any other line), a run
// of one name counted once.
std::vector<std::string> stage_order(std::string_view text) {
    // Names are collected in order, and one is skipped only when it equals the one before it. A
    // stage that came back after another would be listed twice, so the comparison also catches
    // mixed stages.
    std::vector<std::string> names;
    for (std::string_view line : lines(text)) {
        std::string name = "text";
        if (line.starts_with("$W|") || line.starts_with("!$W|")) {
            // Searches for the bar after the record name: in "$W|SUMMARY|..." the "W|" is at 1,
            // the search starts at 3 and finds the bar at 10, which leaves "$W|SUMMARY". The
            // lookup of "W|" makes the leading "!" harmless. Without a further bar the whole line
            // is the name.
            name = std::string(line.substr(0, line.find('|', line.find("W|") + 2)));
        }
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    return names;
}

TEST(AccessAggregation, StagesInOrder) {
    std::vector<std::string> lines = {"upstream configured"};
    // The input is built so that every stage has something to say: twenty plain requests, five
    // probes of one client, three equal server errors and one slow request, 29 records in all.
    for (int i = 0; i < 20; ++i) lines.push_back(combined("10.0.0.1", i % 2 ? "/a" : "/b/1234"));
    for (std::string_view path : {"/.env", "/.git/config", "/wp-login.php", "/admin", "/backup.zip"}) {
        lines.push_back(combined("203.0.113.9", path, "404", "sqlmap/1.7"));
    }
    for (int i = 0; i < 3; ++i) lines.push_back(combined("10.0.0.2", "/api/pay", "502", "curl/8.0", "POST"));
    // The number after the agent is a duration in seconds, so 2.5 has to appear as "ms=2500" in
    // the slow line.
    lines.push_back(combined("10.0.0.3", "/report", "200", "curl/8.0") + " 2.5");
    const std::optional<std::string> out = aggregate(joined(lines));
    ASSERT_TRUE(out.has_value());
    // "$W|TOP_UA" is missing from the list because it shares a line with "$W|TOP_IP", and a line
    // is named by its start.
    EXPECT_EQ(stage_order(*out),
              (std::vector<std::string>{"text", "$W|SUMMARY", "$W|TOP_URL", "$W|TOP_IP", "$W|DICT_IP", "$W|DICT_UA",
                                        "$W|DIAG", "$W|ROUTINE", "!$W|SCAN", "!$W|BURST", "!$W|ANOMALY",
                                        "!$W|SLOW"}))
        << *out;
    // The probes have error groups of their own, but the v3 block is written and they belong to
    // the scanner alone, so just the server errors remain.
    EXPECT_EQ(lines_starting(*out, "!$W|ANOMALY|"),
              (std::vector<std::string>{"!$W|ANOMALY|502 POST /api/pay|hits=3|ips=10.0.0.2:3|r=Bad Gateway|"
                                        "sample=\"10.0.0.2 - - [10/Oct/2025:13:55:36 +...\""}));
    EXPECT_EQ(lines_starting(*out, "!$W|SLOW|"),
              (std::vector<std::string>{"!$W|SLOW|GET /report|status=200|ms=2500|ip=10.0.0.3|ua=curl/8.0"}));
    // The passthrough line takes 19 bytes and its line feed one, so the summary starts at 20. The
    // 21 successes are the twenty plain requests and the slow one.
    EXPECT_EQ(out->find("$W|SUMMARY|records=29|window=10/Oct/2025:13:55:36..10/Oct/2025:13:55:36|2xx=21|"), 20u);
}

// ---- the plugin ----

TEST(WebLogPluginTest, ClaimsByTheShareOfTheFirstTwelveLines) {
    const std::string access = combined("10.0.0.1", "/a") + "\n";
    std::string other;
    // Each of these lines is 25 bytes long with its line feed, so substr(0, 9 * 25) below takes
    // nine whole lines.
    for (int i = 0; i < 10; ++i) other += "an ordinary line of text\n";
    const std::string w3c = "#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n"
                            "#Date: 2024-05-01 10:11:12\n#Fields: date time cs-method cs-uri-stem sc-status\n"
                            "2024-05-01 10:11:12 GET /a 200\n2024-05-01 10:11:13 GET /b 404\n";
    const std::string nginx_error = "2024/01/02 03:04:05 [error] 42#42: *7 upstream timed out\n";
    // The confidence is the share of recognised lines among the first twelve plus 0.2, at most 1:
    // three of twelve give 0.45 and are claimed, two of twelve are not. A "#Fields:" header or a
    // CSV header above a row counts as recognised, so the W3C text has three of six, 0.7. An empty
    // text gives 0, without the extra 0.2.
    const struct {
        std::string text;
        bool matched;
        float confidence;
    } cases[] = {
        {access + access + access + other.substr(0, 9 * 25), true, 0.45f},
        {access + access + other, false, 2.0f / 12.0f + 0.2f},
        {access, true, 1.0f},
        {w3c, true, 0.7f},
        {nginx_error + nginx_error + nginx_error, true, 1.0f},
        {"timestamp,client_ip,method,request_uri,status\n2024-05-01T10:11:12Z,10.0.0.1,GET,/a,200\n", true, 1.0f},
        {other, false, 0.2f},
        {"[Sun Dec 04 04:47:44 2005] [error] mod_jk child workerEnv in error state 6\n", false, 0.2f},
        {"#Fields: cs-method sc-status", true, 1.0f},
        {"GET /a 404\ntimestamp,method,request_uri,status\n2024-05-01T10:11:12Z,GET,/a,200\n", true, 2.0f / 3.0f + 0.2f},
        {other + "x\ny\n" + access + access + access, false, 0.2f},  // beyond the twelfth line
        {"", false, 0.0f},
    };
    const WebLogPlugin plugin;
    for (const auto& c : cases) {
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matched) << c.text;
        EXPECT_FLOAT_EQ(confidence, c.confidence) << c.text;
    }
}

TEST(WebLogPluginTest, PerLineRecordsAndTheirLines) {
    const std::string time = "10/Oct/2025:13:55:36 +0000";
    // A record is split at its bars and the agent takes the whole rest, so bars are allowed in the
    // agent and in an error message but not in the path, time or referer: such a line stays as it
    // is. What the record does not hold is lost: the text after the agent is dropped, and the
    // numbers of an error line come back as "0#0: *0".
    const struct {
        std::string line;
        std::string record;    // empty: the line stays as it is
        std::string restored;  // empty: the line itself
    } cases[] = {
        {combined("10.0.0.1", "/a?x=1", "200", "curl/8.0", "GET", time, "https://a.example/") + " 0.25 extra",
         "$W|A|10.0.0.1|" + time + "|GET|/a?x=1|200|512|https://a.example/|curl/8.0",
         combined("10.0.0.1", "/a?x=1", "200", "curl/8.0", "GET", time, "https://a.example/")},
        {combined("10.0.0.1", "/a", "200", "agent | with bars"),
         "$W|A|10.0.0.1|" + time + "|GET|/a|200|512|-|agent | with bars", ""},
        {combined("10.0.0.1", "/a", "200", ""), "$W|A|10.0.0.1|" + time + "|GET|/a|200|512|-|", ""},
        {"2024/01/02 03:04:05 [error] 42#7: *9 upstream timed out | retry",
         "$W|E|2024/01/02 03:04:05|error|upstream timed out | retry",
         "2024/01/02 03:04:05 [error] 0#0: *0 upstream timed out | retry"},
        // Lines whose record would not read back stay as they are.
        {combined("10.0.0.1", "/a|b"), "", ""},
        {combined("10.0.0.1", "/a", "200", "curl/8.0", "GET", "10/Oct/2025|13:55:36"), "", ""},
        {combined("10.0.0.1", "/a", "200", "curl/8.0", "GET", time, "https://a.example/?q=a|b"), "", ""},
        {combined("10.0.0.1", "/a", "200", "curl\r/8.0"), "", ""},
        // A common-format line, and a combined line after a blank, are no access records here.
        {"10.0.0.1 - - [" + time + "] \"GET /a HTTP/1.1\" 200 512", "", ""},
        {" " + combined("10.0.0.1", "/a"), "", ""},
    };
    const WebLogPlugin plugin;
    for (const auto& c : cases) {
        // Without a dictionary the form holds the plain texts, so an empty one is enough to read
        // it back.
        const std::string form = access_line_form(access_line_patterns(), c.line, nullptr);
        const std::string record = c.record.empty() ? c.line : c.record;
        EXPECT_EQ(form, record + "\n") << c.line;
        EXPECT_EQ(plugin.decompress(form, Dictionary{}), (c.restored.empty() ? c.line : c.restored) + "\n") << c.line;
    }
    // Every line ends with one "\n", whatever it ended with before.
    EXPECT_EQ(access_line_form(access_line_patterns(), "a\r\nb\n\nc", nullptr), "a\nb\n\nc\n");
    // No line means no line feed either, so an empty text stays empty.
    EXPECT_EQ(access_line_form(access_line_patterns(), "", nullptr), "");
}

TEST(WebLogPluginTest, PerLineRecordsWithTheDictionary) {
    DictionaryManager manager;
    const std::string line = combined("192.168.100.200", "/very/long/directory/page.html", "200",
                                      "Mozilla/5.0 (X11; Linux x86_64)");
    const std::string form = access_line_form(access_line_patterns(), line + "\n" + line + "\n", &manager);
    // The long address and agent become macros and the directory part of the path becomes a path
    // entry, while the page name stays. The second line repeats the first and must reuse the same
    // references instead of making new ones.
    const std::string record = "$W|A|$M1|10/Oct/2025:13:55:36 +0000|GET|$P1/page.html|200|512|-|$M2\n";
    EXPECT_EQ(form, record + record);
    EXPECT_EQ(WebLogPlugin().decompress(form, export_dictionary(manager)), line + "\n" + line + "\n");
    // Short addresses stay as they are.
    DictionaryManager short_names;
    // A reference would save nothing on such a short address.
    EXPECT_TRUE(access_line_form(access_line_patterns(), combined("10.0.0.1", "/a"), &short_names)
                    .starts_with("$W|A|10.0.0.1|"));
}

// Goes through the plugin's own compress, which chooses between the aggregated and the per-line
// form; aggregate and access_line_form show the two on their own.
std::string compress_text(std::string_view text) { return compress_to_text(WebLogPlugin(), text); }

TEST(WebLogPluginTest, ChoiceBetweenTheTwoForms) {
    EXPECT_EQ(compress_text(""), "");
    EXPECT_EQ(compress_text("x"), "x");  // the per-line form would add a line feed
    // A single access line, and two with different routes: the per-line form.
    const std::string one = combined("10.0.0.1", "/a");
    // The input has no line feed but the record gets one, as each line of the per-line form does.
    EXPECT_EQ(compress_text(one), "$W|A|10.0.0.1|10/Oct/2025:13:55:36 +0000|GET|/a|200|512|-|curl/8.0\n");
    const std::string two = one + "\n" + combined("10.0.0.2", "/b", "404") + "\n";
    const std::string per_line = compress_text(two);
    EXPECT_EQ(lines_starting(per_line, "$W|A|").size(), 2u) << per_line;
    EXPECT_EQ(WebLogPlugin().decompress(per_line, Dictionary{}), two);
    // Many lines: the aggregated form.
    std::vector<std::string> many;
    // The numbers run from 1000 to 1039, four digits each, so all forty paths fold into one route
    // and the aggregated form is far smaller.
    for (int i = 0; i < 40; ++i) many.push_back(combined("10.0.0.1", "/items/" + std::to_string(1000 + i)));
    EXPECT_TRUE(compress_text(joined(many)).starts_with("$W|SUMMARY|records=40|")) << compress_text(joined(many));

    // An aggregated form longer than the per-line form but shorter than the input is taken when
    // its record count is two or more. The per-line form saves a few bytes a line; the sizes are
    // tuned by the number of lines and a referer, which the aggregated form cuts.
    bool found = false;
    // Tries sizes until one falls into the narrow range where the two forms disagree. The search
    // keeps the case alive when the length of either form changes, where a fixed input would miss
    // the range.
    for (std::size_t count = 2; count < 16 && !found; ++count) {
        for (std::size_t length = 1; length < 300 && !found; ++length) {
            std::vector<std::string> lines(count, combined("10.0.0.1", "/c", "200", "curl/8.0", "GET",
                                                           "10/Oct/2025:13:55:36 +0000", std::string(length, 'r')));
            lines.push_back(combined("10.0.0.2", "/d", "404"));
            const std::string text = joined(lines);
            const std::optional<std::string> aggregated = aggregate(text);
            const std::string lines_form = access_line_form(access_line_patterns(), text, nullptr);
            // Skips sizes that prove nothing: those without an aggregated form, those where it is
            // shorter than the per-line form anyway, and those where it is no gain over the input.
            if (!aggregated || aggregated->size() < lines_form.size() || aggregated->size() >= text.size()) continue;
            found = true;
            EXPECT_EQ(compress_text(text), *aggregated);
            // A passthrough line saying "records=1" first is read as the count: the per-line form.
            const std::string counted = "records=1\n" + text;
            // Passthrough lines stand before the summary, so the first "records=" found is the one
            // in the text. Its count of 1 is below two, and the choice falls back to the per-line
            // form.
            EXPECT_EQ(compress_text(counted), access_line_form(access_line_patterns(), counted, nullptr));
        }
    }
    // Without this check the test would pass with nothing compared if no size ever fitted.
    EXPECT_TRUE(found);
}

// The per-line form read with the combined matches that the aggregated reading kept is the
// form read alone, whatever lines lie between them: indented and CR LF lines (whose trimmed
// view is not the line), other layouts, error lines and passthrough text.
TEST(WebLogPlugin, KeptCombinedMatchesGiveTheFormsReadAlone) {
    const std::string error = "2024/01/02 03:04:05 [error] 12#0: *7 open() failed";
    const std::vector<std::vector<std::string>> cases = {
        {combined("10.0.0.1", "/a"), combined("10.0.0.2", "/b", "404")},
        {"  " + combined("10.0.0.1", "/a"), combined("10.0.0.1", "/a") + "  ", combined("10.0.0.3", "/c")},
        {combined("10.0.0.1", "/a") + "\r", "plain text", combined("10.0.0.2", "/b") + "\r"},
        {error, combined("::1", "/x", "500"), "# comment", "", combined("10.0.0.9", "/y")},
        {"[2024-01-02T03:04:05.000Z] \"GET /e HTTP/1.1\" 200 - 0 12 3 4 \"-\" \"curl\"",
         combined("10.0.0.1", "/a|b"), combined("10.0.0.1", "/a\"q")},
    };
    for (const std::vector<std::string>& lines : cases) {
        const std::string text = joined(lines);
        // A new set of matches for each text, because the matches belong to the text they were
        // found in. The aggregated reading has to run first, as it fills what the per-line form
        // then uses.
        CombinedMatches found;
        // Collecting the matches must not change the aggregated result, even where that result is
        // a refusal.
        EXPECT_EQ(compress_access_records(access_line_patterns(), text, &found),
                  compress_access_records(access_line_patterns(), text))
            << text;
        EXPECT_EQ(access_line_form(access_line_patterns(), text, nullptr, &found),
                  access_line_form(access_line_patterns(), text, nullptr))
            << text;
    }
}

// ---- decompress ----

TEST(WebLogPluginTest, DecompressExpandsTokensAndRestoresRecords) {
    // The scanner's token is longer than its neighbour and shares the start "$IP", so these cases
    // also check that tokens are told apart.
    const std::string dict_ip = "$W|DICT_IP|$IP1=10.0.0.7(Internal),$IP_ATK=203.0.113.9(Documentation/Scanner)";
    // Dictionary lines are removed, and their tokens are replaced in lines before and after them.
    // The longest known token wins: "$IP100" is "$IP10" followed by "0", but with "$IP1" alone
    // "$IP10" becomes "a0". Only a class in closed brackets at the end of an entry is cut off, and
    // a token defined twice takes the last value. A record with too few fields stays as it is, and
    // each line keeps its own line end.
    const struct {
        std::string text;
        std::string restored;
    } cases[] = {
        {"", ""},
        {"a\r\nb", "a\r\nb"},
        {"plain $IP1 text\n", "plain $IP1 text\n"},
        {dict_ip + "\n$W|TOP_IP|$IP1:40,$IP_ATK:3\n", "$W|TOP_IP|10.0.0.7:40,203.0.113.9:3\n"},
        {"$W|TOP_IP|$IP1:40,$IP_ATK:3\r\n" + dict_ip + "\r\nlast", "$W|TOP_IP|10.0.0.7:40,203.0.113.9:3\r\nlast"},
        {"$W|DICT_IP|$IP1=a(Internal),$IP10=b(Internal)\n$IP10 $IP1 $IP100\n", "b a b0\n"},
        {"$W|DICT_IP|$IP1=a(Internal)\n$IP10\n", "a0\n"},
        {"$W|DICT_UA|$UA_BROWSER=Mozilla/5.0 (X11; Linux x86_64) AppleWebKi...(Browser)\nua=$UA_BROWSER\n",
         "ua=Mozilla/5.0 (X11; Linux x86_64) AppleWebKi...\n"},
        {"$W|DICT_UA|$UA=agent (unclosed\n[$UA]\n", "[agent (unclosed]\n"},
        {"$W|DICT_UA|$UA=(Other)\n[$UA]\n", "[]\n"},
        {"$W|DICT_IP|$T=first(Internal)\n$W|DICT_UA|$T=second(Other),$T=third(Other)\n$T\n", "third\n"},
        {"$W|DICT_IP|malformed,$IP1=x(Internal)\n$IP1\n", "x\n"},
        {"$W|DICT_IP| =y,$IP1=x(Internal), =z\n$IP1\n", "x(Internal), =z\n"},
        // The mended split: a "," inside an agent is no entry separator.
        {"$W|DICT_UA|$UA_BROWSER=Mozilla/5.0 (X11, Linux)(Browser),$UA_CLI=curl/8.0(Bot/Script)\n"
         "$W|TOP_IP|x:1|$W|TOP_UA|$UA_BROWSER:3,$UA_CLI:1\n",
         "$W|TOP_IP|x:1|$W|TOP_UA|Mozilla/5.0 (X11, Linux):3,curl/8.0:1\n"},
        // Records.
        {"$W|A|10.1.2.3|02/Jan/2024:03:04:05 +0000|GET|/a|200|512||curl/8.0\n",
         "10.1.2.3 - - [02/Jan/2024:03:04:05 +0000] \"GET /a HTTP/1.1\" 200 512 \"\" \"curl/8.0\"\n"},
        {"$W|A|1|2|3|4|5|6|7|8\r\n", "1 - - [2] \"3 4 HTTP/1.1\" 5 6 \"7\" \"8\"\r\n"},
        {"$W|A|1|2|3|4|5|6|7\n", "$W|A|1|2|3|4|5|6|7\n"},
        {"$W|E|2024/01/02 03:04:05|error|upstream timed out | retry",
         "2024/01/02 03:04:05 [error] 0#0: *0 upstream timed out | retry"},
        {"$W|E|a|b\n", "$W|E|a|b\n"},
        {dict_ip + "\n$W|A|$IP_ATK|t|GET|/x|404|1|-|$UA\n",
         "203.0.113.9 - - [t] \"GET /x HTTP/1.1\" 404 1 \"-\" \"$UA\"\n"},
    };
    const WebLogPlugin plugin;
    // The dictionary passed in is empty, so whatever is expanded here comes from the dictionary
    // lines inside the text.
    for (const auto& c : cases) EXPECT_EQ(plugin.decompress(c.text, Dictionary{}), c.restored) << c.text;

    // References of the dictionary in a record's address, path and agent.
    Dictionary dictionary;
    // These are the references of the per-line form. They come from outside the text, unlike the
    // "$IP" and "$UA" tokens of an aggregated block.
    dictionary.macros["$M1"] = "192.168.100.200";
    dictionary.macros["$M2"] = "Mozilla/5.0";
    dictionary.paths["$P1"] = "/very/long/directory";
    // "$P1" is followed directly by "/x.html", so a reference is replaced at the start of the path
    // and the rest is kept.
    EXPECT_EQ(plugin.decompress("$W|A|$M1|t|GET|$P1/x.html|200|5|-|$M2\n", dictionary),
              "192.168.100.200 - - [t] \"GET /very/long/directory/x.html HTTP/1.1\" 200 5 \"-\" \"Mozilla/5.0\"\n");
}

// Both blocks use "$IP1", for different addresses. The top list stands before its dictionary line,
// so the tokens of a block must be known before its first line is expanded. With one table for the
// whole text, the later "$IP1" would rename the first client to 10.0.0.9.
TEST(WebLogPluginTest, EachAggregatedBlockKeepsItsOwnTokens) {
    const std::string text = "$W|SUMMARY|records=30\n"
                             "$W|TOP_IP|$IP1:20\n"
                             "$W|DICT_IP|$IP1=10.0.0.1(Internal)\n"
                             "$W|ROUTINE|ips=$IP1\n"
                             "between the blocks\n"
                             "$W|SUMMARY|records=40\n"
                             "$W|TOP_IP|$IP1:25,$IP2:15\n"
                             "$W|DICT_IP|$IP1=10.0.0.9(Internal),$IP2=10.0.0.1(Internal)\n";
    EXPECT_EQ(WebLogPlugin().decompress(text, Dictionary{}),
              "$W|SUMMARY|records=30\n"
              "$W|TOP_IP|10.0.0.1:20\n"
              "$W|ROUTINE|ips=10.0.0.1\n"
              "between the blocks\n"
              "$W|SUMMARY|records=40\n"
              "$W|TOP_IP|10.0.0.9:25,10.0.0.1:15\n");
}

// ---- fixtures ----

// A repeated request stays in its slice whether or not a terminal's colours wrap it (the
// dispatcher removes them before the plugin counts the request); other lines do not.
TEST(WebLogPluginTest, KeepsRepeatedRequestsColouredOrNot) {
    const std::string request = "127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] \"GET / HTTP/1.0\" 200 2326";
    const std::vector<std::pair<std::string, bool>> cases = {
        {request + "\n", true},
        {"\x1b[32m" + request + "\x1b[0m\n", true},
        {"\x1b[0;32m" + request + "\x1b[0m\r\n", true},
        {"[32m" + request + "[0m\n", true},  // codes that lost their escape character
        {"\x1b[31mmake[2]: Leaving directory '/home/user/project/build'\x1b[0m\n", false},
    };
    const WebLogPlugin plugin;
    // The last case is coloured too, which shows that the request decides and not the colour
    // codes.
    for (const auto& [block, kept] : cases) EXPECT_EQ(plugin.keeps_repeated_line(block), kept) << block;
}

// Runs a realistic log through claiming, compressing and restoring, and checks the parts that must
// survive: the scanner, two bursts and tokens that can all be resolved.
TEST(WebLogPluginTest, NginxTrafficFixture) {
    const std::string log = read_fixture("web_log/nginx_traffic.log");
    const WebLogPlugin plugin;
    EXPECT_EQ(plugin.can_handle(make_slice(log)), std::make_pair(true, 1.0f));
    const std::string out = compress_text(log);
    EXPECT_LT(out.size(), log.size() / 5);
    EXPECT_TRUE(out.starts_with("$W|SUMMARY|records=171|")) << out;
    // The scanner is the thirteenth busiest client; its entry follows the ten.
    const std::vector<std::string> dict = lines_starting(out, "$W|DICT_IP|");
    ASSERT_EQ(dict.size(), 1u) << out;
    EXPECT_TRUE(dict[0].ends_with(",$IP_ATK=127.0.0.66(External)")) << dict[0];
    EXPECT_EQ(lines_starting(out, "!$W|SCAN|source=$IP_ATK|ua=$UA_CLI|").size(), 1u) << out;
    const std::vector<std::string> bursts = lines_starting(out, "!$W|BURST|");
    // Stops the test if a burst is missing, as both are read by index below.
    ASSERT_EQ(bursts.size(), 2u) << out;
    EXPECT_TRUE(bursts[0].starts_with("!$W|BURST|502 Bad Gateway|POST /api/orders|")) << bursts[0];
    EXPECT_TRUE(bursts[1].starts_with("!$W|BURST|503 Service Unavailable|POST /api/payments|")) << bursts[1];
    EXPECT_TRUE(lines_starting(out, "!$W|ANOMALY|404").empty()) << out;  // the scanner's alone
    const std::string restored = plugin.decompress(out, Dictionary{});
    // No token may be left: each one used in the block must have its entry in a dictionary line.
    EXPECT_FALSE(contains(restored, "$IP")) << restored;
    EXPECT_FALSE(contains(restored, "$UA")) << restored;
    EXPECT_TRUE(contains(restored, "!$W|SCAN|source=127.0.0.66|ua=curl/7.88.1|")) << restored;
}

TEST(WebLogPluginTest, NginxErrorFixture) {
    const std::string log = read_fixture("web_log/nginx_error.log");
    const WebLogPlugin plugin;
    EXPECT_EQ(plugin.can_handle(make_slice(log)), std::make_pair(true, 1.0f));
    const std::string out = compress_text(log);
    // One record for each line of the log shows that no error line was merged or dropped.
    EXPECT_EQ(lines_starting(out, "$W|E|").size(), line_count(log)) << out;
    for (const std::string& line : lines_of(plugin.decompress(out, Dictionary{}))) {
        // The record stores time, level and message only, so the process, thread and connection
        // numbers come back as zeros, not as the values in the log.
        EXPECT_TRUE(contains(line, " [error] 0#0: *0 ")) << line;
    }
}

// Each layout names its own source, some with a part taken from the line, as in "ALB:h2". Equal
// counts are ordered by their bytes, which puts "GCP_HTTP" before "gcp".
TEST(WebLogPluginTest, EveryLayoutAggregates) {
    const struct {
        std::string_view file;
        std::string_view summary;  // the start of the summary line
        std::string_view sources;
    } cases[] = {
        {"web_log/alb.log", "$W|SUMMARY|records=4|", "|src=ALB:h2:1,ALB:http:1,ALB:https:1,ALB:ws:1"},
        {"web_log/envoy.log", "$W|SUMMARY|records=2|", "|src=Envoy:2"},
        {"web_log/w3c_iis.log", "$W|SUMMARY|records=2|", "|src=IIS_W3C:2"},
        {"web_log/w3c_cloudfront.log", "$W|SUMMARY|records=2|", "|src=CloudFront:2"},
        {"web_log/csv_access.csv", "$W|SUMMARY|records=2|", "|src=CSV_ACCESS:2"},
        {"web_log/json_access.log", "$W|SUMMARY|records=3|", "|src=GCP_HTTP:1,JSON_ACCESS:1,gcp:1"},
        {"web_log/uvicorn.log", "$W|SUMMARY|records=4|", "|src=WEB:4"},
        {"web_log/apache_common.log", "$W|SUMMARY|records=6|", "|src=WEB:6"},
        {"web_log/apache_combined.log", "$W|SUMMARY|records=6|", "|src=WEB:6"},
    };
    const WebLogPlugin plugin;
    for (const auto& c : cases) {
        const std::string log = read_fixture(c.file);
        EXPECT_TRUE(plugin.can_handle(make_slice(log)).first) << c.file;
        const std::optional<std::string> out = aggregate(log);
        ASSERT_TRUE(out.has_value()) << c.file;
        EXPECT_TRUE(out->starts_with(c.summary)) << *out;
        // The line feed is added because the sources end the summary line; a further source after
        // them would otherwise go unnoticed.
        EXPECT_TRUE(contains(*out, std::string(c.sources) + "\n")) << *out;
    }
    // One record and one other line: no aggregation.
    EXPECT_FALSE(aggregate(read_fixture("web_log/csv_messages.csv")).has_value());
}


TEST(WebLogPluginTest, JsonLinesThatNameNoRecordMemberAreNoRecords) {
    // No header is in force, so a line can be read only by its own layout and not as a row of a
    // table.
    const std::optional<CsvHeader> no_csv;
    const std::optional<W3cFields> no_w3c;
    const auto read = [&](std::string_view line) {
        return parse_access_record(access_line_patterns(), line, no_csv, no_w3c);
    };
    // A numeric status and a request inside the message text are not enough; there is no member
    // that names the method or the path.
    EXPECT_FALSE(read(R"({"level":"info","msg":"GET /a 200","status":200})").has_value());
    // In the raw string the escape reaches the parser as six characters, and only decoding the key
    // gives "method". A quick search of the line for the plain word would miss this record.
    const std::optional<AccessRecord> escaped = read(R"({"\u006dethod":"GET","status":200,"path":"/a"})");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->method, "GET");
    EXPECT_TRUE(read(R"({"method":"GET","status":200,"path":"/a"})").has_value());
}

// ---- hostile inputs ----

TEST(WebLogPluginTest, ManyDistinctClientsAndAgents) {
    const auto text_of = [](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            const std::string n = std::to_string(i);
            text += combined("10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 255) + "." +
                                 std::to_string(i & 255),
                             "/items/" + n, i % 3 ? "200" : "404", "agent-" + n) +
                    "\n";
        }
        return text;
    };
    // Anything worse than linear takes minutes.
    EXPECT_TRUE(testing_support::grows_linearly(20'000 / 4, text_of, [](const std::string& text) { aggregate(text); }));
    const std::optional<std::string> out = aggregate(text_of(20'000));
    ASSERT_TRUE(out.has_value());
    EXPECT_LT(out->size(), 4096u);
    const std::vector<std::string> dict = lines_starting(*out, "$W|DICT_IP|");
    ASSERT_EQ(dict.size(), 1u);
    // One "=" for each entry. No client has more than one request, so none is a scanner and no
    // eleventh entry is added.
    EXPECT_EQ(std::count(dict[0].begin(), dict[0].end(), '='), 10);
    EXPECT_TRUE(dict[0].starts_with("$W|DICT_IP|$IP1=10.0.0.0(Internal),$IP2=10.0.0.1(Internal),")) << dict[0];
    EXPECT_EQ(lines_starting(*out, "$W|DICT_UA|").size(), 1u);
    // Paths below 1000 have fewer than four digits and are not folded; each of them is a single
    // routine request and is left out. From 1000 to 19999 there are 19000 lines, of which 6333 are
    // 404s, so 12667 remain in the one group.
    EXPECT_EQ(lines_starting(*out, "$W|ROUTINE|"),
              (std::vector<std::string>{"$W|ROUTINE|kind=routine|200 OK|GET /items/:id|count=12667|ips=Mixed(12667)|"
                                        "ua=Mixed(12667)|avg_ms=-"}));
    // Thousands of error groups exist, and the limit of eight lines holds the output down.
    EXPECT_EQ(lines_starting(*out, "!$W|ANOMALY|").size(), 8u);
}

TEST(WebLogPluginTest, MegabyteAgent) {
    const std::string agent = "Mozilla/5.0 " + std::string(1'000'000, 'a');
    std::vector<std::string> lines;
    // The huge agent is in the first two lines only, so curl ranks first with 22 requests and the
    // browser second.
    for (int i = 0; i < 24; ++i) lines.push_back(combined("10.0.0.1", i % 2 ? "/a" : "/b", "200", i < 2 ? agent : "curl/8.0"));
    const std::string text = joined(lines);
    const std::string out = compress_text(text);
    ASSERT_LT(out.size(), 4096u);
    // The megabyte agent is cut to 42 bytes in its entry, which is what keeps the whole output
    // below 4096 bytes.
    EXPECT_EQ(lines_starting(out, "$W|DICT_UA|"),
              (std::vector<std::string>{"$W|DICT_UA|$UA_CLI=curl/8.0(Bot/Script),$UA_BROWSER=" + agent.substr(0, 42) +
                                        "...(Browser)"}));
    // The per-line form keeps it, and decompress gives the line back.
    const std::string records = access_line_form(access_line_patterns(), lines[0], nullptr);
    // Compared with == inside EXPECT_TRUE, since a failing EXPECT_EQ would print both megabyte
    // texts.
    EXPECT_TRUE(WebLogPlugin().decompress(records, Dictionary{}) == lines[0] + "\n");
}

TEST(WebLogPluginTest, RestoringLargeAndHostileDictionaries) {
    // 10^5 entries, and a line that names every token.
    const auto entries = [](int count) {
        // Returns the text together with its expected expansion, built side by side: the
        // dictionary line disappears and each "$IPn" becomes "vn".
        std::string dict = "$W|DICT_IP|";
        std::string line;
        std::string expected;
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            // The brackets make "$IP" + n a string first; adding the two literals directly would
            // not compile.
            dict += (i > 1 ? "," : "") + ("$IP" + n) + "=v" + n + "(Internal)";
            line += "$IP" + n + " ";
            expected += "v" + n + " ";
        }
        return std::pair(dict + "\n" + line + "\n", expected + "\n");
    };
    // The result is checked inside the timed call, so a version that is quick but wrong fails as
    // well.
    EXPECT_TRUE(testing_support::grows_linearly(100'000 / 4, entries, [](const auto& text_and_expected) {
        EXPECT_EQ(WebLogPlugin().decompress(text_and_expected.first, {}), text_and_expected.second);
    }));

    // Tokens whose values are huge stop at the expansion limit.
    std::string huge = "$W|DICT_UA|$UA=" + std::string(1'000'000, 'h') + "(Other)\n";
    // A hundred short lines that each grow by a megabyte: 10^8 bytes from an input of about one
    // million.
    for (int i = 0; i < 100; ++i) huge += "$W|TOP_IP|x:1|$W|TOP_UA|$UA:1\n";
    {
        // The limit of 5 * 10^7 is reached about halfway. It holds only inside these braces, so
        // the check after them runs under the usual limit, which lets the same text through.
        const ExpansionLimitScope limit(50'000'000);
        EXPECT_THROW(WebLogPlugin().decompress(huge, Dictionary{}), ExpansionLimitExceeded);
    }
    // Each line keeps 27 bytes around its value: 24 in front of it and ":1" with the line feed
    // behind. The dictionary line adds nothing.
    EXPECT_EQ(WebLogPlugin().decompress(huge, Dictionary{}).size(), 100 * (1'000'000 + 27));

    // Long tokens that almost match everywhere: one backward scan, not one walk per position.
    const auto long_tokens = [](std::size_t length) {
        // The second token shares the first half of the long one and then differs by a "B", so a
        // walk from each position would compare far before it fails. The run of "A" in front has
        // no "$" and must stay as it is.
        const std::string token = "$" + std::string(length, 'A');
        return "$W|DICT_IP|" + token + "=x(Internal)," + token.substr(0, length / 2) + "B=y(Internal)\n" +
               std::string(10 * length, 'A') + token + "\n";
    };
    EXPECT_TRUE(testing_support::grows_linearly(100'000 / 4, long_tokens, [](const std::string& text) {
        const std::string restored = WebLogPlugin().decompress(text, Dictionary{});
        // The last two characters are the value "x" and the line feed, and all before them must be
        // the untouched run of "A".
        EXPECT_EQ(restored, std::string(restored.size() - 2, 'A') + "x\n");
    }));
}

}  // namespace
}  // namespace brevora

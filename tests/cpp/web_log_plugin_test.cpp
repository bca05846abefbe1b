#include "plugins/web_log_plugin/web_log_plugin.hpp"

#include <gtest/gtest.h>

#include <chrono>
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
#include "plugins/web_log_plugin/access_log_split.hpp"
#include "plugins/web_log_plugin/access_summary_lines.hpp"
#include "plugins/web_log_plugin/access_summary_stats.hpp"
#include "plugins/web_log_plugin/access_tokens.hpp"
#include "plugins/web_log_plugin/token_dictionary.hpp"

// Designated initializers of the cases leave the other members at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::TestContext;

// ---- building logs ----

// One request of a hand-made log; the texts must outlive the log. Cases name only the fields
// they change, in this order.
struct Request {
    std::string_view ip = "10.0.0.1";
    std::string_view path = "/";
    std::string_view status = "200";
    std::string_view method = "GET";
    std::string_view ua = "curl/8.0";
    std::string_view bytes = "1";
    std::string_view referer = "-";
    std::optional<std::uint64_t> duration_ms;
    std::string_view time = "t";
    std::string_view source = "WEB";
    std::string_view raw = "raw";
};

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
    AccessLog log;
    for (const Request& r : requests) {
        log.records.push_back(record_of(r));
        log.routes.push_back(log.route_texts.keep(normalize_route(r.path)));
    }
    return log;
}

std::vector<Request> times(std::size_t n, const Request& r) { return std::vector<Request>(n, r); }

std::vector<Request> operator+(std::vector<Request> a, const std::vector<Request>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A combined access line.
std::string combined(std::string_view ip, std::string_view path, std::string_view status = "200",
                     std::string_view ua = "curl/8.0", std::string_view method = "GET",
                     std::string_view time = "10/Oct/2025:13:55:36 +0000", std::string_view referer = "-") {
    return std::string(ip) + " - - [" + std::string(time) + "] \"" + std::string(method) + " " + std::string(path) +
           " HTTP/1.1\" " + std::string(status) + " 512 \"" + std::string(referer) + "\" \"" + std::string(ua) + "\"";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : lines(text)) out.emplace_back(line);
    return out;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> lines_starting(std::string_view text, std::string_view prefix) {
    std::vector<std::string> out;
    for (std::string_view line : lines(text)) {
        if (line.starts_with(prefix)) out.emplace_back(line);
    }
    return out;
}

std::optional<std::string> aggregate(std::string_view text) {
    return compress_access_records(access_line_patterns(), text);
}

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

TEST(AccessSummaryHelpers, SensitiveProbesAndRequestKinds) {
    for (std::string_view route : {"/WP-LOGIN.PHP", "/backups/x", "/configuration", "/Admin/login",
                                   "/site/wp-login.php", "/app/config.json", "/.git/HEAD", "/etc/passwd", "/.env"}) {
        EXPECT_TRUE(is_sensitive_probe(route)) << route;
    }
    for (std::string_view route : {"/wordpress", "/api/items", "/", "/environment"}) {
        EXPECT_FALSE(is_sensitive_probe(route)) << route;
    }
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

TEST(AccessSummaryHelpers, RankingsAndTopLists) {
    CountMap twelve;
    const std::vector<std::string> keys = {"k00", "k01", "k02", "k03", "k04", "k05",
                                           "k06", "k07", "k08", "k09", "k10", "k11"};
    for (const std::string& key : keys) inc(twelve, key);
    EXPECT_EQ(sorted_counts(twelve).size(), 10u);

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
    const std::string key80(80, 'x');
    const std::string key81(81, 'y');
    const std::string key100(100, 'z');
    EXPECT_EQ(top_entries(CountMap{{key80, 1}}, 1), key80 + ":1");
    EXPECT_EQ(top_entries(CountMap{{key81, 1}}, 1), std::string(80, 'y') + "...:1");
    EXPECT_EQ(top_entries(CountMap{{key100, 1}}, 1), std::string(80, 'z') + "...:1");

    const TokenMap tokens{{"10.0.0.7", "$IP1"}};
    EXPECT_EQ(top_entries_tok(CountMap{{"10.0.0.7", 40}, {"203.0.113.9", 3}}, 8, tokens), "$IP1:40,203.0.113.9:3");
    EXPECT_EQ(token_ref(std::string(30, 'a'), tokens), std::string(28, 'a') + "...");
    EXPECT_EQ(token_ref(std::string(28, 'a'), tokens), std::string(28, 'a'));
    EXPECT_EQ(token_set_ref(TextSet{}, tokens), "-");
    EXPECT_EQ(token_set_ref(TextSet{"10.0.0.7"}, tokens), "$IP1");
    EXPECT_EQ(token_set_ref(TextSet{"a", "b", "c"}, tokens), "Mixed(3)");
}


// ---- splitting, refusal and statistics ----

TEST(AccessLogSplit, RecordsPassthroughAndDroppedLines) {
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
    for (std::size_t at = lf_text.find("\r\n"); at != std::string::npos; at = lf_text.find("\r\n")) lf_text.erase(at, 1);
    EXPECT_EQ(aggregate(lf_text), out);
}

TEST(AccessLogSplit, RefusalCases) {
    const std::string ok = combined("10.0.0.1", "/a");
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
        EXPECT_EQ(aggregate(c.text).has_value(), !c.refused) << c.text;
    }
}

TEST(AccessSummaryStatsTest, CountsBytesRefererSlowAndErrorGroups) {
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

    EXPECT_EQ(collect_access_summary_stats(log_of({{.bytes = "+12"}, {.bytes = "7"}})).bytes_total, 19u);
}

// ---- patterns: routines, scans, server errors ----

TEST(AccessCollection, ScanCandidates) {
    const auto hits = [](std::vector<std::string_view> paths, std::string_view status = "404") {
        std::vector<Request> requests;
        for (std::string_view path : paths) requests.push_back({.ip = "203.0.113.9", .path = path, .status = status});
        return requests;
    };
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
        if (c.requests[0].status != "200") EXPECT_TRUE(collection.routines.empty());
    }
    // keep_scan_candidate on its own: five hits on four routes, none a probe, are kept.
    const AccessLog four_routes = log_of(hits({"/a", "/b", "/c", "/d", "/a"}));
    const std::vector<std::size_t> all = {0, 1, 2, 3, 4};
    const std::optional<ScanGroup> kept = keep_scan_candidate(four_routes, all);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->records, all);
    EXPECT_EQ(kept->targets, (TextSet{"/a", "/b", "/c", "/d"}));
    EXPECT_FALSE(keep_scan_candidate(four_routes, std::vector<std::size_t>{0, 1, 2, 3}).has_value());
}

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
    for (std::string_view path : {"/.env", "/.git/config", "/wp-admin"}) {
        spread.push_back({.ip = "198.51.100.1", .path = path, .status = "404"});
        spread.push_back({.ip = "198.51.100.2", .path = path, .status = "403"});
    }
    spread.push_back({.ip = "198.51.100.3", .path = "/ordinary", .status = "404"});
    const AccessLog spread_log = log_of(spread);
    const AccessV3Collection distributed = collect_access_v3_collection(spread_log);
    ASSERT_EQ(distributed.scans.size(), 1u);
    EXPECT_EQ(distributed.scans[0].records, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(distributed.scans[0].targets, (TextSet{"/.env", "/.git/config", "/wp-admin"}));
    EXPECT_EQ(distributed.attacker_ips, (TextSet{"198.51.100.1", "198.51.100.2"}));

    // Five probes from two addresses are too few for a distributed scan.
    spread.resize(5);
    EXPECT_TRUE(collect_access_v3_collection(log_of(spread)).scans.empty());
}

TEST(AccessCollection, ServerErrorsKindsAndRoutineOrder) {
    const Request error{.path = "/api/orders/1234", .status = "500", .method = "POST"};
    EXPECT_TRUE(collect_access_v3_collection(log_of(times(2, error))).server_error_groups.empty());
    const AccessV3Collection three = collect_access_v3_collection(log_of(times(3, error)));
    EXPECT_EQ(three.server_error_groups, (std::vector<std::vector<std::size_t>>{{0, 1, 2}}));
    EXPECT_TRUE(three.routines.empty());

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
    EXPECT_EQ(order, (std::vector<std::string>{"bot /b 9", "health /healthz 9", "routine /a 9", "bot /d 4",
                                               "health /PING 2", "bot /x 1", "static /assets/app.JS 1"}));
    const RoutineGroup& ping = collection.routines[4];
    EXPECT_EQ(ping.status, "");
    EXPECT_EQ(ping.duration_sum_ms, 11u);
    EXPECT_EQ(ping.duration_count, 2u);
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
    EXPECT_EQ(build_ip_tokens(collect_access_v3_collection(log_of(requests + scan))),
              (TokenMap{{"10.0.0.1", "$IP1"}, {"10.0.0.9", "$IP_ATK"}, {"10.0.0.2", "$IP2"}, {"10.0.0.3", "$IP3"}}));

    // Fifteen addresses: the ten busiest are numbered; an attacker outside them still has its token.
    std::vector<std::string> addresses;
    for (int i = 0; i < 15; ++i) addresses.push_back("192.168.1." + std::to_string(10 + i));
    std::vector<Request> many;
    for (int i = 0; i < 15; ++i) many = many + times(20 - i, {.ip = addresses[i]});
    const TokenMap numbered = build_ip_tokens(collect_access_v3_collection(log_of(many)));
    EXPECT_EQ(numbered.size(), 10u);
    EXPECT_EQ(numbered.at("192.168.1.10"), "$IP1");
    EXPECT_EQ(numbered.at("192.168.1.19"), "$IP10");
    const TokenMap with_attacker = build_ip_tokens(collect_access_v3_collection(log_of(many + scan)));
    EXPECT_EQ(with_attacker.size(), 11u);
    EXPECT_EQ(with_attacker.at("10.0.0.9"), "$IP_ATK");
    EXPECT_EQ(with_attacker.at("192.168.1.19"), "$IP10");
}

TEST(AccessTokens, AgentTokens) {
    const std::vector<std::string_view> ranked = {
        "Mozilla/5.0 (X11; Linux x86_64)", "Mozilla/5.0 (Macintosh)", "curl/8.5.0", "MOZILLA/4.0",
        "Wget/1.21", "-", "PostmanRuntime/7.36"};
    std::vector<Request> requests;
    for (std::size_t i = 0; i < ranked.size(); ++i) requests = requests + times(7 - i, {.ua = ranked[i]});
    const TokenMap tokens = build_ua_tokens(collect_access_v3_collection(log_of(requests)));
    std::vector<std::string> in_rank_order;
    for (std::string_view agent : ranked) in_rank_order.push_back(tokens.at(agent));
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
    for (const auto& c : bases) EXPECT_EQ(ua_token_base(c.agent), c.base) << c.agent;

    std::vector<std::string> agents;
    for (int i = 0; i < 12; ++i) agents.push_back("agent-" + std::to_string(i));
    std::vector<Request> twelve;
    for (const std::string& agent : agents) twelve.push_back({.ua = agent});
    EXPECT_EQ(build_ua_tokens(collect_access_v3_collection(log_of(twelve))).size(), 10u);
}

}  // namespace
}  // namespace brevora

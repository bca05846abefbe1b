#include "plugins/web_log_plugin/common_layout_line.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "plugins/web_log_plugin/access_line_patterns.hpp"

namespace brevora {
namespace {

// The layout's reading through its pattern itself, group by group.
std::optional<CommonLayoutLine> by_pattern(const Regex& pattern, std::string_view line) {
    Captures caps;
    if (!pattern.captures_at(line, 0, caps)) return std::nullopt;
    const auto group = [&](std::string_view name) { return caps.name(name).value_or(""); };
    return CommonLayoutLine{group("ip"),     group("time"),    group("method"), group("path"), group("status"),
                            group("bytes"), group("referer"), group("ua"),     group("tail")};
}

void expect_same(const std::optional<CommonLayoutLine>& read, const std::optional<CommonLayoutLine>& expected,
                 std::string_view line) {
    ASSERT_EQ(read.has_value(), expected.has_value()) << line;
    if (!read) return;
    EXPECT_EQ(read->ip, expected->ip) << line;
    EXPECT_EQ(read->time, expected->time) << line;
    EXPECT_EQ(read->method, expected->method) << line;
    EXPECT_EQ(read->path, expected->path) << line;
    EXPECT_EQ(read->status, expected->status) << line;
    EXPECT_EQ(read->bytes, expected->bytes) << line;
    EXPECT_EQ(read->referer, expected->referer) << line;
    EXPECT_EQ(read->ua, expected->ua) << line;
    EXPECT_EQ(read->tail, expected->tail) << line;
    // Every field is a view of the line, as a group is.
    for (std::string_view field : {read->ip, read->time, read->path, read->ua}) {
        const bool within =
            field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size();
        EXPECT_TRUE(field.empty() || within) << line;
    }
}

// Lines read by hand give what the patterns give: the fields, the tail, or no match, on the
// edges of each item (white space of every kind, a quote in a path, a protocol left only a blank,
// a status of four digits, a tail with a line feed) and on a line beyond ASCII.
TEST(CommonLayoutLine, ReadsEveryLineAsThePatternsDo) {
    const std::string_view lines[] = {
        R"x(127.0.0.1 - frank [10/Oct/2000:13:55:36 -0700] "GET /apache_pb.gif HTTP/1.0" 200 2326 )x"
        R"x("http://a.example/start.html" "Mozilla/4.08 [en] (Win98; I ;Nav)")x",
        R"x(10.0.0.1 - - [01/Jan/2024:00:00:01 +0000] "POST /api/v1/items?id=3 HTTP/1.1" 201 - "-" "curl/8.0" )x"
        R"x(0.123 upstream=10.0.0.2)x",
        R"x(10.0.0.1 - - [01/Jan/2024:00:00:01 +0000] "POST /api HTTP/1.1" 404 -)x",
        R"x(10.0.0.1 - - [01/Jan/2024:00:00:01 +0000] "POST /api HTTP/1.1" 404 512 rt=0.5 words after)x",
        R"x(1.2.3.4 - - [t] "GET /x  " 200 5 "-" "-")x",
        R"x(1.2.3.4 - - [t] "GET /x " 200 5 "-" "-")x",
        R"x(1.2.3.4 - - [t] "GET /x   HTTP/1.1 extra" 200 5)x",
        R"x(1.2.3.4 - - [t] "GET /a"b HTTP/1.1" 200 5 "r" "u")x",
        "1.2.3.4\t-\v-\f[t]\r\"GET\t/\tHTTP/1.1\"\t200\t0\t\"\"\t\"\"",
        R"x(1.2.3.4 - - [t] "GET / HTTP/1.1" 2000 5 "r" "u")x",
        R"x(1.2.3.4 - - [t] "GET / HTTP/1.1" 200 12ab)x",
        R"x(1.2.3.4 - - [t] "GET / HTTP/1.1" 200 -5)x",
        "1.2.3.4 - - [t] \"GET / HTTP/1.1\" 200 5 \"r\" \"u\"   ",
        "1.2.3.4 - - [t] \"GET / HTTP/1.1\" 200 5 \"r\" \"u\" x\ny",
        "1.2.3.4 - - [t] \"GET / HTTP/1.1\" 200 5 \"r\" \"u\" \n",
        "1.2.3.4 - - [t] \"GET / HTTP/1.1\" 200 5\n",
        R"x(1.2.3.4 - - [] "GET / HTTP/1.1" 200 5)x",
        R"x(1.2.3.4 - - [t] "get / HTTP/1.1" 200 5)x",
        R"x(1.2.3.z - - [t] "GET / HTTP/1.1" 200 5)x",
        R"x(::1 - - [a"b] "GET / HTTP/2" 200 0 "" "")x",
        R"x(::1 - - [t] "GET / HTTP/2" 200 0 "" "unclosed)x",
        R"x(::1 - - [t] "GET / HTTP/2" 200 0 "r""u")x",
        R"x(::1  -   user  [t]  "DELETE  /p  HTTP/1.1"  204  0  "r"  "u")x",
        R"x(::1 - user extra [t] "GET / HTTP/1.1" 200 0)x",
        R"x(::1 - - [t] "GET / HTTP/1.1" 200 0 "r" "Mozilla é")x",
        R"x(::1 - - [t] "GET /é HTTP/1.1" 200 0)x",
        "::1 - - [t] \"GET / HTTP/1.1\" 200",
        "::1 - - [t",
        "",
    };
    const AccessLinePatterns& patterns = access_line_patterns();
    for (const std::string_view line : lines) {
        expect_same(read_combined_line(patterns, line), by_pattern(patterns.combined, line), line);
        expect_same(read_common_line(patterns, line), by_pattern(patterns.common, line), line);
    }
}

// The fields themselves on the shapes that need more than a longest run: the protocol that
// takes the last of two blanks before its quote, a path that holds a quote, a tail after the agent.
TEST(CommonLayoutLine, ReadsTheFieldsOfTheEdgeShapes) {
    const AccessLinePatterns& patterns = access_line_patterns();
    const std::optional<CommonLayoutLine> blank =
        read_combined_line(patterns, R"x(1.2.3.4 - - [t] "GET /x  " 200 5 "-" "-")x");
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->path, "/x");
    EXPECT_FALSE(read_combined_line(patterns, R"x(1.2.3.4 - - [t] "GET /x " 200 5 "-" "-")x").has_value());
    const std::optional<CommonLayoutLine> quoted =
        read_combined_line(patterns, R"x(1.2.3.4 - - [t] "GET /a"b HTTP/1.1" 200 5 "r" "u" 0.5 rest)x");
    ASSERT_TRUE(quoted.has_value());
    EXPECT_EQ(quoted->path, "/a\"b");
    EXPECT_EQ(quoted->ua, "u");
    EXPECT_EQ(quoted->tail, "0.5 rest");
    const std::optional<CommonLayoutLine> common = read_common_line(patterns, R"x(::1 - - [t] "GET / HTTP/2" 404 -)x");
    ASSERT_TRUE(common.has_value());
    EXPECT_EQ(common->bytes, "-");
    EXPECT_EQ(common->status, "404");
}

}  // namespace
}  // namespace brevora

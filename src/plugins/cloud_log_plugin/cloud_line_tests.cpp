/*
 * Answers yes-or-no questions about cloud log lines and tokens, and picks a provider name, by
 * looking for fixed words. The word tables are constants or matchers built once and shared, so no
 * call leaves state for the next. Position carries meaning in two of them: the last two command
 * words count only as a pair, and a row number of the text table is an index into the provider
 * names. A provider name returned from here views a string literal, so it outlives the text it was
 * inferred from.
 */
#include "plugins/cloud_log_plugin/cloud_line_tests.hpp"

#include <array>

#include "core/utils/keyword_table.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The words of a log command, then "aws " and " logs ", which name one only together.
constexpr std::array<std::string_view, 9> kCommandWords = {
    "gcloud logging", "az monitor", " aliyun ", "oci logging", "tccli cls", "hcloud lts", "wrangler tail", "aws ", " logs ",
};
// Index 7 of 9. Each word before it proves a command alone, so a new stand-alone word goes ahead
// of "aws ", and the pair stays last in this order.
constexpr std::size_t kAwsWord = kCommandWords.size() - 2;
// Every command word in any ASCII case, in one automaton.
const Lazy<LiteralMatcher> g_command_words{[] {
    return LiteralMatcher(kCommandWords,
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

const Lazy<KeywordTable> g_inner_log_words{[] {
    return KeywordTable({{"INFO:", "ERROR:", "WARNING:", "Traceback", "Exception", " at ", "GET ", "POST ", "SELECT ",
                          "duration:", "Connection accepted", "client disconnected", "ERROR", "WARN"}});
}};

const Lazy<KeywordTable> g_source_words{[] {
    return KeywordTable({{"/", "projects/", "subscriptions/", "Microsoft.", "ecs", "app", "ocid1.", "tencent", "cls/",
                          "lts/", "cloudflare", "workers"}});
}};

// Entry i names the provider of row i in g_text_providers, so the two lists must change together.
// A text with both "lts/" and "gcloud" is "huawei" (row 0), not "gcp" (row 5).
constexpr std::array<std::string_view, 8> kTextProviders = {"huawei", "tencent", "cloudflare", "oci",
                                                            "aws",    "gcp",     "azure",      "aliyun"};
const Lazy<KeywordTable> g_text_providers{[] {
    return KeywordTable({{"huaweicloud", "hcloud", "lts/", "log_content", "loggroupname"},
                         {"tencentcloud", "tccli", "cls/", "logsetname"},
                         {"cloudflare", "wrangler", "rayid", "scriptname"},
                         {"oci", "ocid1.", "oraclecloud"},
                         {"loggroup", "logstream", "ecs/"},
                         {"textpayload", "gcloud", "logname", "googleapis.com", "projects/"},
                         {"timegenerated", "microsoft.", "resourceid"},
                         {"__time__", "__source__", "aliyun"}},
                        KeywordCase::AsciiInsensitive);
}};

struct HeaderProvider {
    std::array<std::string_view, 3> names;  // empty names never match
    std::string_view provider;
};
constexpr std::array<HeaderProvider, 7> kHeaderProviders = {{
    {{"__source__", "__time__"}, "aliyun"},
    {{"logsetname", "logcontent"}, "tencent"},
    {{"log_content", "loggroupname"}, "huawei"},
    {{"resourceid", "timegenerated"}, "azure"},
    {{"severitylevel", "cloud_rolename"}, "azure"},
    {{"@message", "logstreamname", "@timestamp"}, "aws"},
    {{"clientrequesturi", "rayid"}, "cloudflare"},
}};

}  // namespace

bool is_cloud_command_line(std::string_view line) {
    // The table's " aliyun " needs a space in front, so a line that begins with the word is caught
    // here.
    if (starts_with_ignore_ascii_case(line, "aliyun ")) return true;
    bool command = false;
    bool aws = false;
    bool logs = false;
    // In "aws logs tail" the words "aws " and " logs " share the space at index 3, so the pair
    // relies on overlapping occurrences being reported.
    g_command_words->for_each_occurrence(line, [&](std::size_t index, std::size_t) {
        if (index < kAwsWord) {
            command = true;
        } else {
            (index == kAwsWord ? aws : logs) = true;
        }
    });
    return command || (aws && logs);
}

// After the trim, " at " needs text before it: "  at f()" becomes "at f()" and does not match by
// that word.
bool looks_like_inner_log(std::string_view message) { return g_inner_log_words->contains_any(trim(message)); }

bool looks_like_cloud_source(std::string_view token) { return g_source_words->contains_any(token); }

std::string_view infer_provider(std::string_view text) {
    const std::optional<std::size_t> row = g_text_providers->first_row(text);
    return row ? kTextProviders[*row] : std::string_view("cloud");
}

std::optional<std::string_view> infer_provider_from_headers(std::span<const std::string> headers) {
    // Rows are the outer loop, so the table's order decides and not the order of the columns:
    // headers "rayid", "resourceid" give "azure".
    for (const HeaderProvider& row : kHeaderProviders) {
        for (const std::string& header : headers) {
            for (const std::string_view name : row.names) {
                // Rows with two names leave the third empty; without the check a blank column
                // header would equal it and give "aliyun", the first row.
                if (!name.empty() && eq_ignore_ascii_case(header, name)) return row.provider;
            }
        }
    }
    return std::nullopt;
}

}  // namespace brevora

/*
 * Sorts the texts of a request into fixed classes by comparing prefixes, endings and keywords,
 * with no state beyond constant keyword tables. A raw request target is first reduced to a route,
 * and that route then feeds the probe test and the choice of kind, which also looks at the agent.
 * The class names returned are views of constants, so they do not depend on the lifetime of the
 * argument.
 */
#include "plugins/web_log_plugin/access_classes.hpp"

#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/web_log_plugin/access_fields.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::web_log_plugin::methods";

KeywordTable rows_in_any_case(std::initializer_list<KeywordTable::Row> rows) {
    return KeywordTable(rows, KeywordCase::AsciiInsensitive);
}

// Fragments match anywhere in the route, even inside a longer word: "/Admin/login" and
// "/api/configuration" both count.
constinit const Lazy<KeywordTable> kProbeFragments{[] {
    return rows_in_any_case({{".env", "wp-", "wp/", "admin", "config", "backup", "phpmyadmin", ".git", "passwd", "secret"}});
}};

// The rows of ua_class, in its order.
constinit const Lazy<KeywordTable> kAgentFamilies{[] {
    return rows_in_any_case({{"kube-probe"},
                             {"elb-healthchecker"},
                             {"googlebot"},
                             {"bingbot"},
                             {"python-requests", "curl/", "wget/", "go-http-client"},
                             {"mozilla/"}});
}};
// Entry n names the class of row n in kAgentFamilies, so the two lists must change together. Row
// order decides between several matches: an agent with both "Mozilla/5.0" and "Googlebot/2.1" hits
// rows 2 and 5, and the lower one gives "Bot/Google".
constexpr std::array<std::string_view, 6> kAgentClasses = {"Health/Kubernetes", "Health/ALB", "Bot/Google",
                                                            "Bot/Bing",          "Bot/Script", "Browser"};

constinit const Lazy<KeywordTable> kHealthRouteWords{[] { return rows_in_any_case({{"/health", "/ready", "/live"}}); }};
constinit const Lazy<KeywordTable> kProbeAgentWords{
    [] { return rows_in_any_case({{"kube-probe", "elb-healthchecker"}}); }};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    // The length test must come first, since the unsigned subtraction would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && eq_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

bool is_health_route(std::string_view route, std::string_view user_agent) {
    DiagSpan span{kTarget, "is_health_route", DiagLevel::Trace};
    // "/ping" has to be the whole route, so "/pingback" is no health check, while the table words
    // match inside longer routes such as "/healthz".
    return kHealthRouteWords->contains_any(route) || eq_ignore_ascii_case(route, "/ping") ||
           kProbeAgentWords->contains_any(user_agent);
}

bool is_static_route(std::string_view route) {
    DiagSpan span{kTarget, "is_static_route", DiagLevel::Trace};
    constexpr std::array<std::string_view, 11> kAssetEndings = {".js",  ".css", ".png", ".jpg", ".jpeg", ".gif",
                                                                ".svg", ".ico", ".map", ".woff", ".woff2"};
    // Only the end of the route is compared, so "/app.js?v=3" counts as an asset only once its
    // query is cut off, as normalize_route does.
    for (std::string_view ending : kAssetEndings) {
        if (ends_with_ignoring_case(route, ending)) return true;
    }
    return false;
}

bool is_hex_or_dash(char c) { return is_ascii_hex_digit(c) || c == '-'; }

// A numeric identifier of 4 digits or more, or a hexadecimal one (UUIDs, hashes) of 16 or more.
bool is_identifier_segment(std::string_view segment) {
    const auto all = [&](auto test) {
        for (char c : segment) {
            if (!test(c)) return false;
        }
        return true;
    };
    // "2024" is folded and "123" is not; a 36-character UUID passes the second test. The length
    // limits also rule out an empty segment, for which the character test alone would hold.
    return (segment.size() >= 4 && all(is_ascii_digit)) || (segment.size() >= 16 && all(is_hex_or_dash));
}

// 172.16.0.0 to 172.31.255.255: the second number, up to the next "." or the end.
bool is_private_172(std::string_view address) {
    constexpr std::string_view kPrefix = "172.";
    if (!address.starts_with(kPrefix)) return false;
    const std::string_view rest = address.substr(kPrefix.size());
    const std::optional<std::uint8_t> second = parse_u8(rest.substr(0, rest.find('.')));
    return second && *second >= 16 && *second <= 31;
}

bool is_internal_ip(std::string_view address) {
    return address == "::1" || address == "127.0.0.1" || address.starts_with("10.") ||
           address.starts_with("192.168.") || address.starts_with("fc") || address.starts_with("fd") ||
           is_private_172(address);
}

}  // namespace

void normalize_route_into(std::string_view text, std::string& out) {
    // The text must not be a view into the output buffer, which is cleared here and refilled while
    // the path is still being read.
    out.clear();
    std::string_view path = path_from_url(text);
    path = path.substr(0, path.find('?'));
    std::size_t start = 0;
    // In "/api/12345" the segments are "", "api" and "12345", giving "/api/:id". The last one ends
    // at the path's length, 10, so start becomes 11 and the loop stops. With a trailing "/", start
    // equals the length once, which yields one more empty segment that is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty()) {
            out += '/';
            out += is_identifier_segment(segment) ? std::string_view(":id") : segment;
        }
        start = end + 1;
    }
    if (out.empty()) out = "/";
}

std::string normalize_route(std::string_view text) {
    DiagSpan span{kTarget, "normalize_route", DiagLevel::Trace};
    std::string route;
    normalize_route_into(text, route);
    return route;
}

std::string_view status_bucket(std::string_view status) {
    // Reading the first character of an empty view is undefined, so this case is settled before
    // the switch.
    if (status.empty()) return "other";
    switch (status.front()) {
        case '2': return "2xx";
        case '3': return "3xx";
        case '4': return "4xx";
        case '5': return "5xx";
        default: return "other";
    }
}

bool is_sensitive_probe(std::string_view route) {
    DiagSpan span{kTarget, "is_sensitive_probe", DiagLevel::Trace};
    return kProbeFragments->contains_any(route);
}

std::string_view ip_class(std::string_view address) {
    DiagSpan span{kTarget, "ip_class", DiagLevel::Trace};
    if (address.empty() || address == "-") return "Unknown";
    if (is_internal_ip(address)) return "Internal";
    if (address.starts_with("203.0.113.")) return "Documentation/Scanner";
    if (address.starts_with("198.51.100.")) return "Documentation/Edge";
    return "External";
}

std::string_view ua_class(std::string_view user_agent) {
    DiagSpan span{kTarget, "ua_class", DiagLevel::Trace};
    if (user_agent.empty() || user_agent == "-") return "Unknown";
    const std::optional<std::size_t> row = kAgentFamilies->first_row(user_agent);
    return row ? kAgentClasses[*row] : "Other";
}

std::string_view routine_kind(std::string_view route, std::string_view user_agent) {
    DiagSpan span{kTarget, "routine_kind", DiagLevel::Trace};
    // The order of the tests decides overlaps: a kube-probe request for "/app.js" is health, and
    // Googlebot fetching "/logo.png" is static, not bot.
    if (is_health_route(route, user_agent)) return kHealthKind;
    if (is_static_route(route)) return kStaticKind;
    // Relies on the "Bot/" spelling in kAgentClasses; a new crawler class needs that prefix to be
    // counted as a bot.
    if (ua_class(user_agent).starts_with("Bot/")) return kBotKind;
    return kRoutineKind;
}

}  // namespace brevora

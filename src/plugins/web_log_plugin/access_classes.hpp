#pragma once
// How the access-log aggregation sorts a request: its route (identifiers folded to ":id"), the
// bucket of its status, the class of its address and agent, the probe test and its kind.

#include <string>
#include <string_view>

namespace brevora {

// The request's path (the path of an "http://" or "https://" URL) without its query, empty
// segments dropped, and every segment of 4 or more ASCII digits, or of 16 or more hexadecimal
// digits and "-", written ":id": "/api/users/12345/orders?page=2" gives "/api/users/:id/orders".
// "/" when no segment is left.
std::string normalize_route(std::string_view text);
// The same, written into `out` (cleared first), for callers that reuse one buffer.
void normalize_route_into(std::string_view text, std::string& out);

// "2xx", "3xx", "4xx" or "5xx" by the first character of the status; "other" for any other.
std::string_view status_bucket(std::string_view status);

// Whether the route names a sensitive target: it contains, ASCII case ignored, ".env", "wp-",
// "wp/", "admin", "config", "backup", "phpmyadmin", ".git", "passwd" or "secret".
bool is_sensitive_probe(std::string_view route);

// "Unknown" (empty or "-"), "Internal" (loopback "::1" and "127.0.0.1", 10/8, 192.168/16,
// 172.16/12, texts beginning "fc" or "fd"), "Documentation/Scanner" (203.0.113.*),
// "Documentation/Edge" (198.51.100.*), else "External". Tested on the text as written.
std::string_view ip_class(std::string_view address);

// The family of a user agent, ASCII case ignored, first rule that holds: "Unknown" (empty or
// "-"), "Health/Kubernetes", "Health/ALB", "Bot/Google", "Bot/Bing", "Bot/Script" (HTTP
// libraries and command-line clients), "Browser" ("mozilla/"), else "Other".
std::string_view ua_class(std::string_view user_agent);

// The kinds of request the aggregation groups by.
inline constexpr std::string_view kHealthKind = "health";
inline constexpr std::string_view kStaticKind = "static";
inline constexpr std::string_view kBotKind = "bot";
inline constexpr std::string_view kRoutineKind = "routine";

// "health" for a health-check route ("/health", "/ready", "/live" anywhere, or exactly
// "/ping") or a probe agent (kube-probe, ELB health checker); else "static" for an asset route
// (".js", ".css", images, fonts, source maps); else "bot" when ua_class begins "Bot/"; else
// "routine". ASCII case is ignored throughout.
std::string_view routine_kind(std::string_view route, std::string_view user_agent);

}  // namespace brevora

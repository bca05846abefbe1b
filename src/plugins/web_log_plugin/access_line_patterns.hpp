#pragma once
// The eight line patterns of the web log plugin: five access-line layouts, the nginx error
// line and the two CloudWatch export forms. Compiled once per process and shared read-only.

#include <string_view>

#include "core/utils/regex.hpp"

namespace brevora {

struct AccessLinePatterns {
    Regex combined;          // common log format with quoted referer and user agent, optional tail
    Regex common;            // common log format, optional tail
    Regex nginx_error;       // nginx error-log line; never an access record
    Regex uvicorn;           // level, address with port, quoted request, status, reason phrase
    Regex envoy;             // [time] "request" status flags bytes bytes duration ... "xff" "ua"
    Regex alb;               // load balancer entry: kind, ISO time, addresses, timings, statuses
    Regex cloudwatch_line;   // ISO time, log stream, message
    Regex cloudwatch_table;  // | time | message |
};

// The set, compiled on first use.
const AccessLinePatterns& access_line_patterns();

// An ASCII byte of "[\da-fA-F:.]", the class of the address that opens a common or combined line.
bool is_ascii_address_byte(char c) noexcept;

// Literal tests to run before a pattern: false only for lines it cannot match. The patterns'
// "\d" and "\s" are Unicode, so any non-ASCII first byte passes.
// `combined` and `common`: an address character first, its run of ASCII address characters
// ended by white space (or a byte beyond ASCII), a "[" and a quote.
bool may_be_common_line(std::string_view line) noexcept;
// `cloudwatch_line`: a digit first; four ASCII digits are followed by "-".
bool may_be_cloudwatch_line(std::string_view line) noexcept;
// `nginx_error`: a digit first, "#" and "*".
bool may_be_nginx_error_line(std::string_view line) noexcept;

}  // namespace brevora

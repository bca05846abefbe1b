/*
 * Sorts log lines by layout in two steps: cheap byte tests rule lines out, then regular
 * expressions settle the rest and name the fields as groups. A test may let through a line that
 * its pattern refuses, but must not turn away one that the pattern would match, so a change to how
 * a pattern begins has to be carried into its test. The pattern set is built on first use through
 * access_line_patterns and shared from then on.
 */
#include "plugins/web_log_plugin/access_line_patterns.hpp"

#include <algorithm>

#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

AccessLinePatterns compile_access_line_patterns() {
    // The entries fill AccessLinePatterns by position, and as all are Regex, a swapped pair would
    // still compile. A line that matches the first pattern also matches the second, with its
    // quoted referer and agent taken into "tail", so the fuller layout has to be tried first.
    return AccessLinePatterns{
        Regex(R"re(^(?P<ip>[\da-fA-F:\.]+)\s+(?P<ident>\S+)\s+(?P<user>\S+)\s+\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s]+)\s+(?P<proto>[^"]+)"\s+(?P<status>\d{3})\s+(?P<bytes>\d+|-)\s+"(?P<referer>[^"]*)"\s+"(?P<ua>[^"]*)"(?:\s+(?P<tail>.*))?$)re"),
        Regex(R"re(^(?P<ip>[\da-fA-F:\.]+)\s+(?P<ident>\S+)\s+(?P<user>\S+)\s+\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s]+)\s+(?P<proto>[^"]+)"\s+(?P<status>\d{3})\s+(?P<bytes>\d+|-)(?:\s+(?P<tail>.*))?$)re"),
        Regex(R"re(^(?P<time>\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})\s+\[(?P<level>[a-z]+)\]\s+(?P<pid>\d+)#\d+:\s+\*\d+\s+(?P<msg>.*)$)re"),
        Regex(R"re(^(?P<level>[A-Z]+):\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+-\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<reason>.*)$)re"),
        Regex(R"re(^\[(?P<time>[^\]]+)\]\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+(?P<status>\d{3})\s+(?P<flags>\S+)\s+(?P<bytes_in>\d+|-)\s+(?P<bytes_out>\d+|-)\s+(?P<duration>\d+|-)\s+\S+\s+"(?P<xff>[^"]*)"\s+"(?P<ua>[^"]*)".*$)re"),
        Regex(R"re(^(?P<kind>http|https|h2|ws|wss|grpcs)\s+(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+\S+\s+(?P<ip>[\da-fA-F:\.]+):\d+\s+\S+\s+(?P<request_time>-?\d+(?:\.\d+)?)\s+(?P<target_time>-?\d+(?:\.\d+)?)\s+(?P<response_time>-?\d+(?:\.\d+)?)\s+(?P<elb_status>\d{3}|-)\s+(?P<target_status>\d{3}|-)\s+(?P<received>\d+|-)\s+(?P<sent>\d+|-)\s+"(?P<method>[A-Z]+)\s+(?P<path>[^\s"]+)\s+HTTP/[0-9.]+"\s+"(?P<ua>[^"]*)".*$)re"),
        Regex(R"re(^(?P<time>\d{4}-\d{2}-\d{2}T\S+)\s+(?P<stream>\S+)\s+(?P<message>.+)$)re"),
        Regex(R"re(^\|\s*(?P<time>\d{10,}|\d{4}-\d{2}-\d{2}T[^|]+)\s*\|\s*(?P<message>.*?)\s*\|$)re"),
    };
}

constinit const Lazy<const AccessLinePatterns> kAccessLinePatterns{&compile_access_line_patterns};

bool is_non_ascii(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

// A first byte "[\da-fA-F:.]" can begin with.
bool may_start_address(char c) noexcept { return is_non_ascii(c) || is_ascii_address_byte(c); }

// Whether the address that opens the line may be followed by white space: the run of ASCII
// bytes of "[\da-fA-F:.]" that opens it ends at an ASCII blank or a byte beyond ASCII.
bool may_end_address_at_white_space(std::string_view line) noexcept {
    const auto run =
        static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_ascii_address_byte) - line.begin());
    return run < line.size() && (is_non_ascii(line[run]) || is_ascii_white_space(line[run]));
}

}  // namespace

const AccessLinePatterns& access_line_patterns() { return *kAccessLinePatterns; }

bool is_ascii_address_byte(char c) noexcept {
    const char lower = to_ascii_lower(c);
    return is_ascii_digit(c) || (lower >= 'a' && lower <= 'f') || c == ':' || c == '.';
}

bool may_be_common_line(std::string_view line) noexcept {
    return !line.empty() && may_start_address(line.front()) && may_end_address_at_white_space(line) &&
           contains(line, '[') && contains(line, '"');
}

bool may_be_cloudwatch_line(std::string_view line) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
        // The length is tested first, so an empty or short line is turned away without a read past
        // its end.
        if (i == line.size() || !(is_non_ascii(line[i]) || is_ascii_digit(line[i]))) return false;
        if (is_non_ascii(line[i])) return true;  // a digit beyond ASCII: the pattern decides
    }
    // Reached only after four ASCII digits: "2025-10-10T..." passes, "2025/10/10" does not, and a
    // bare "2025" fails on its length before line[4] is read.
    return line.size() > 4 && line[4] == '-';
}

bool may_be_nginx_error_line(std::string_view line) noexcept {
    return !line.empty() && (is_non_ascii(line.front()) || is_ascii_digit(line.front())) && contains(line, '#') &&
           contains(line, '*');
}

}  // namespace brevora

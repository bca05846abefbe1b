// Lines per second of the access-record reader (parse_access_record) on a generated nginx
// combined log, and on the same log with a request time after each line.
//
// Run: access_record_bench [--mb N]   (default 10)

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/lines.hpp"
#include "plugins/web_log_plugin/access_record_reader.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Combined lines of a busy site: varied clients, routes, statuses and agents; with `timed`, the
// request time in seconds follows each line as nginx writes it with $request_time.
std::string nginx_log(std::size_t bytes, bool timed) {
    static const char* const kAgents[] = {
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Safari/537.36",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5",
        "kube-probe/1.29",
        "curl/8.5.0",
        "python-requests/2.31.0",
    };
    static const char* const kRoutes[] = {"/api/orders/{}", "/static/app.{}.js", "/healthz", "/api/items?page={}",
                                          "/.env", "/checkout"};
    static const int kStatuses[] = {200, 200, 200, 304, 404, 502, 201};
    std::string text;
    text.reserve(bytes + 512);
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string route = fmt::format(fmt::runtime(kRoutes[i % std::size(kRoutes)]), i % 5000);
        text += fmt::format(R"(10.{}.{}.{} - - [01/May/2024:10:{:02}:{:02} +0000] "{} {} HTTP/1.1" {} {} "-" "{}")",
                            i % 7, i % 13, i % 251, i / 60 % 60, i % 60, i % 9 == 0 ? "POST" : "GET", route,
                            kStatuses[i % std::size(kStatuses)], 100 + i % 9000, kAgents[i % std::size(kAgents)]);
        if (timed) text += fmt::format(" 0.{:03}", i % 1000);
        text += '\n';
    }
    return text;
}

void report(std::string_view name, const std::string& log) {
    std::vector<std::string_view> lines = split_lines(log);
    const std::optional<CsvHeader> no_csv;
    const std::optional<W3cFields> no_w3c;
    const AccessLinePatterns& patterns = access_line_patterns();
    std::size_t records = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 100); ++i) {
        parse_access_record(patterns, lines[i], no_csv, no_w3c);  // warm-up
    }
    const auto start = Clock::now();
    for (std::string_view line : lines) {
        if (parse_access_record(patterns, line, no_csv, no_w3c)) ++records;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print("{:<16} {:6.1f} MB  {:8} lines  {:8} records  {:10.0f} lines/s  {:6.1f} MB/s\n", name,
               log.size() / 1e6, lines.size(), records, lines.size() / seconds, log.size() / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    double mb = 10;
    if (argc == 3 && std::string_view(argv[1]) == "--mb") mb = std::atof(argv[2]);
    const auto bytes = static_cast<std::size_t>(mb * 1e6);
    report("nginx combined", nginx_log(bytes, false));
    report("nginx timed", nginx_log(bytes, true));
    return 0;
}

#include "core/observability/stage_monitor.hpp"

#include <sys/sysinfo.h>

#include <array>
#include <chrono>
#include <cstring>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/environment.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::observability";
constexpr std::string_view kTag = "[BV_MON]";
constexpr UInt128 kDefaultMinMs = 200;

// The free physical memory in bytes as the system-information call reports it, or nothing when
// the call fails. One system call, no file to open.
std::optional<std::uint64_t> available_memory_bytes() noexcept {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return std::nullopt;
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const std::uint64_t pages = info.freeram;
    if (pages > UINT64_MAX / unit) return std::nullopt;
    return pages * unit;
}

// The available memory a stage starts with, at `now`. Without verbose reports and without a
// threshold of its own (`reported_quickly` false) only a stage of at least 200 milliseconds is
// reported, beside which a look at the memory taken a millisecond earlier is as good as a new one:
// the stages of one call begin microseconds apart, so a look taken on this thread within the last
// millisecond is used again (`looked_again` stays false). Otherwise every stage looks.
std::uint64_t available_at_begin(bool reported_quickly, std::chrono::steady_clock::time_point now,
                                 bool& looked_again) {
    constexpr auto kReuseWindow = std::chrono::milliseconds(1);
    thread_local std::optional<std::chrono::steady_clock::time_point> looked;
    thread_local std::uint64_t available = 0;
    looked_again = reported_quickly || !looked || now - *looked >= kReuseWindow;
    if (!looked_again) return available;
    // A failed memory query counts as 0 bytes; the end then reports a delta of 0.
    available = available_memory_bytes().value_or(0);
    looked = now;
    return available;
}

// The two variables as they stand now, found in one walk of the environment.
struct MonitorVariables {
    std::optional<std::string_view> verbose;  // BV_MON_VERBOSE
    std::optional<std::string_view> min_ms;   // BV_MON_MIN_MS
};

MonitorVariables monitor_variables() noexcept {
    static constexpr std::array<std::string_view, 2> kNames{"BV_MON_VERBOSE", "BV_MON_MIN_MS"};
    std::array<std::optional<std::string_view>, 2> values;
    process_env_views(kNames, values);
    return MonitorVariables{values[0], values[1]};
}

// Both variables are read where they stand: a value that is not valid UTF-8 equals none of the
// ASCII texts compared with, nor is it a number, so it counts as unset without a check.
bool verbose_in(std::optional<std::string_view> value) {
    return value && (*value == "1" || eq_ignore_ascii_case(*value, "true"));
}

UInt128 min_ms_in(std::optional<std::string_view> value) {
    if (!value) return kDefaultMinMs;
    return parse_u128(*value).value_or(kDefaultMinMs);
}

void report_end(std::string_view line) {
    BV_INFO(kTarget, "{}", line);
    write_stderr_line(line);
}

}  // namespace

StageRecord::~StageRecord() { stage_monitor_end(*this); }

bool mon_verbose_enabled() { return verbose_in(process_env_view("BV_MON_VERBOSE")); }

UInt128 mon_min_ms() { return min_ms_in(process_env_view("BV_MON_MIN_MS")); }

bool stage_end_reported(UInt128 elapsed_ms) {
    const MonitorVariables variables = monitor_variables();
    return verbose_in(variables.verbose) || elapsed_ms >= min_ms_in(variables.min_ms);
}

StageRecord stage_monitor_begin(std::string_view scope, std::string_view action) {
    const MonitorVariables variables = monitor_variables();
    const bool verbose = verbose_in(variables.verbose);
    const auto now = std::chrono::steady_clock::now();
    bool looked_again = false;
    const std::uint64_t available = available_at_begin(verbose || variables.min_ms, now, looked_again);
    // The start line is written out only where it goes: a debug event, or standard error.
    constexpr std::string_view kStartLine = "{} event=start scope={} action={}";
    BV_DEBUG(kTarget, kStartLine, kTag, scope, action);
    if (verbose) write_stderr_line(fmt::format(kStartLine, kTag, scope, action));
    // The clock starts after the memory query and the start line; with neither, it stands where
    // it was read.
    const bool waited = looked_again || verbose || diag_enabled(DiagLevel::Debug);
    return StageRecord(scope, action, available, waited ? std::chrono::steady_clock::now() : now);
}

void push_field_pair(StageRecord& record, std::string_view name, std::uint64_t value) {
    record.fields.emplace_back(name, value);
}

void stage_monitor_end(StageRecord& record) noexcept {
    if (record.ended) return;
    record.ended = true;
    try {
        const auto elapsed = std::chrono::steady_clock::now() - record.started;
        const auto elapsed_ms =
            static_cast<UInt128>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        // The memory is asked for only when the end is reported, which most stages' ends are not.
        if (!stage_end_reported(elapsed_ms)) return;
        const std::optional<std::uint64_t> available = available_memory_bytes();
        const std::int64_t delta =
            available && record.available_at_start != 0
                ? static_cast<std::int64_t>(*available - record.available_at_start)
                : 0;
        std::string line = fmt::format("{} event=end scope={} action={} elapsed_ms={} mem_avail_delta_bytes={} ",
                                       kTag, record.scope, record.action, elapsed_ms, delta);
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            if (i > 0) line += ' ';
            fmt::format_to(std::back_inserter(line), "{}={}", record.fields[i].first, record.fields[i].second);
        }
        report_end(line);
    } catch (...) {
        // A report that cannot be built (out of memory) is dropped; the stage still ends.
    }
}

}  // namespace brevora

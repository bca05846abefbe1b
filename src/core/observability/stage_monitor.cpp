#include "core/observability/stage_monitor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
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

// MemAvailable of /proc/meminfo in bytes, or nothing when it cannot be read.
std::optional<std::uint64_t> available_memory_bytes() noexcept {
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[4096];
    std::size_t used = 0;
    while (used < sizeof buffer - 1) {
        const ssize_t got = ::read(fd, buffer + used, sizeof buffer - 1 - used);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string_view text(buffer, used);
    constexpr std::string_view key = "MemAvailable:";
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + key.size();
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    const std::optional<std::uint64_t> kib = parse_u64(text.substr(digits, i - digits));
    if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
    return *kib * 1024;
}

void report_end(std::string_view line) {
    BV_INFO(kTarget, "{}", line);
    write_stderr_line(line);
}

}  // namespace

StageRecord::~StageRecord() { stage_monitor_end(*this); }

bool mon_verbose_enabled() {
    const std::optional<std::string> value = env_utf8("BV_MON_VERBOSE");
    return value && (*value == "1" || eq_ignore_ascii_case(*value, "true"));
}

UInt128 mon_min_ms() {
    const std::optional<std::string> value = env_utf8("BV_MON_MIN_MS");
    if (!value) return kDefaultMinMs;
    return parse_u128(*value).value_or(kDefaultMinMs);
}

bool stage_end_reported(UInt128 elapsed_ms) { return mon_verbose_enabled() || elapsed_ms >= mon_min_ms(); }

StageRecord stage_monitor_begin(std::string_view scope, std::string_view action) {
    // A failed memory query counts as 0 bytes; the end then reports a delta of 0.
    const std::uint64_t available = available_memory_bytes().value_or(0);
    const std::string line = fmt::format("{} event=start scope={} action={}", kTag, scope, action);
    BV_DEBUG(kTarget, "{}", line);
    if (mon_verbose_enabled()) write_stderr_line(line);
    return StageRecord(scope, action, available, std::chrono::steady_clock::now());
}

void push_field_pair(StageRecord& record, std::string_view name, std::uint64_t value) {
    record.fields.emplace_back(name, fmt::format("{}", value));
}

void stage_monitor_end(StageRecord& record) noexcept {
    if (record.ended) return;
    record.ended = true;
    try {
        const auto elapsed = std::chrono::steady_clock::now() - record.started;
        const auto elapsed_ms =
            static_cast<UInt128>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        const std::optional<std::uint64_t> available = available_memory_bytes();
        const std::int64_t delta =
            available && record.available_at_start != 0
                ? static_cast<std::int64_t>(*available - record.available_at_start)
                : 0;
        if (!stage_end_reported(elapsed_ms)) return;
        std::string line = fmt::format("{} event=end scope={} action={} elapsed_ms={} mem_avail_delta_bytes={} ",
                                       kTag, record.scope, record.action, elapsed_ms, delta);
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            if (i > 0) line += ' ';
            line += record.fields[i].first;
            line += '=';
            line += record.fields[i].second;
        }
        report_end(line);
    } catch (...) {
        // A report that cannot be built (out of memory) is dropped; the stage still ends.
    }
}

}  // namespace brevora

/*
 * Works out a CPU count from the scheduler's affinity mask and the limits written in control group
 * files. The usable_cpu_count without arguments reads /proc/self/cgroup, cgroup_cpu_limit picks
 * the hierarchies that matter from its lines, and limit_up_to walks each group's directories and
 * keeps the smallest limit. The system is touched when files and the mask are read; the parsers
 * and the final rounding work on plain values. A limit that cannot be read or parsed is an empty
 * optional, which tighter takes as no limit.
 */
#include "core/utils/usable_cpus.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "core/utils/numbers.hpp"

namespace brevora {

namespace {

// The newline matters: the kernel ends these files with one, and it would otherwise stay attached
// to the last number.
constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Both numbers must be positive, so there is no division by zero and a quota of -1 gives nothing.
// 150000 over 100000 gives 1.5 CPUs.
std::optional<double> ratio_of(std::optional<std::int64_t> quota, std::optional<std::int64_t> period) noexcept {
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

// The whole file, or nothing when it cannot be read. Read with the system's calls: the pool's
// first start comes here, and a stream would bring much of the C++ library's code into memory.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from waiting on something like a FIFO, and O_CLOEXEC keeps the
    // descriptor out of programs the process executes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        // Reads until 0 bytes come back, since files under /proc report no useful size beforehand.
        // A read interrupted by a signal (EINTR) is repeated.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(fd);
            // Tests n rather than errno, which close may have changed. Text read before the
            // failure is dropped.
            if (n < 0) return std::nullopt;
            return text;
        }
    }
}

std::optional<double> tighter(std::optional<double> a, std::optional<double> b) noexcept {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// The limit `read_limit(dir)` finds in `dir` and in every directory above it up to `top`.
template <class ReadLimit>
std::optional<double> limit_up_to(const std::filesystem::path& top, std::string_view group, ReadLimit read_limit) {
    // The top directory counts too. For the group "/a/b" the limits read are those of top, top/a
    // and top/a/b.
    std::filesystem::path dir = top;
    std::optional<double> limit = read_limit(dir);
    for (std::string_view rest = group; !rest.empty();) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Without the npos test, slash + 1 would wrap to 0 after the last part and the loop would
        // never end.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // A leading slash yields an empty part. Skipping ".." keeps the walk from climbing above
        // `top`.
        if (part.empty() || part == "." || part == "..") continue;
        dir /= std::string(part);
        limit = tighter(limit, read_limit(dir));
    }
    return limit;
}

std::optional<double> v2_limit_in(const std::filesystem::path& dir) {
    const std::optional<std::string> text = read_small_file(dir / "cpu.max");
    return text ? cpu_max_limit(*text) : std::nullopt;
}

// Version 1 keeps the two numbers in separate files, and one without the other sets no limit.
std::optional<double> v1_limit_in(const std::filesystem::path& dir) {
    const std::optional<std::string> quota = read_small_file(dir / "cpu.cfs_quota_us");
    const std::optional<std::string> period = read_small_file(dir / "cpu.cfs_period_us");
    return quota && period ? cfs_quota_limit(*quota, *period) : std::nullopt;
}

// Whether a comma-separated controller list names the "cpu" controller.
bool names_cpu_controller(std::string_view controllers) noexcept {
    // Entries are compared whole, so "cpuset" or "cpuacct" alone does not match, while
    // "cpuacct,cpu" does on its second entry.
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "cpu") return true;
        if (comma == std::string_view::npos) break;
        controllers.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::size_t affinity_cpu_count() noexcept {
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound.
    const std::size_t fallback = std::max(1u, std::thread::hardware_concurrency());
    // The mask grows until the kernel's CPU count fits in it.
    for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
        // The size in bytes is rounded up to whole mask words; the zeroing, the system call and
        // the count must all use this same size.
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set) return fallback;
        CPU_ZERO_S(size, set.get());
        if (sched_getaffinity(0, size, set.get()) == 0) {
            return std::max(1, CPU_COUNT_S(size, set.get()));
        }
        // EINVAL means the mask is too small for this kernel, so a doubled one is tried. A larger
        // mask would not cure another error.
        if (errno != EINVAL) return fallback;
    }
    return fallback;
}

std::optional<double> cpu_max_limit(std::string_view cpu_max) noexcept {
    // "50000 100000\n" gives 0.5. For "max 100000" the quota is not a number, so ratio_of returns
    // nothing.
    const std::string_view text = trimmed(cpu_max);
    const std::size_t blank = text.find(' ');
    const std::string_view quota = text.substr(0, blank);
    // The period may be left out; the kernel's default is 100000 microseconds.
    const std::string_view period = blank == std::string_view::npos ? "100000" : trimmed(text.substr(blank + 1));
    return ratio_of(parse_i64(quota), parse_i64(period));
}

std::optional<double> cfs_quota_limit(std::string_view quota, std::string_view period) noexcept {
    return ratio_of(parse_i64(trimmed(quota)), parse_i64(trimmed(period)));
}

std::optional<double> cgroup_cpu_limit(std::string_view proc_cgroup, const std::filesystem::path& mount_root) {
    std::optional<double> limit;
    while (!proc_cgroup.empty()) {
        const std::size_t newline = proc_cgroup.find('\n');
        const std::string_view line = proc_cgroup.substr(0, newline);
        // The line is taken off before it is examined, so that the `continue` below still moves
        // on.
        proc_cgroup = newline == std::string_view::npos ? std::string_view{} : proc_cgroup.substr(newline + 1);
        // "<hierarchy id>:<controllers>:<path>"; the unified hierarchy is "0::<path>".
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields; a later one belongs to the group's path.
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view group = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            limit = tighter(limit, limit_up_to(mount_root, group, v2_limit_in));
        } else if (names_cpu_controller(controllers)) {
            // A container often sees its own group as the root of the mount, so both count.
            const std::filesystem::path mount = mount_root / std::string(controllers);
            limit = tighter(limit, limit_up_to(mount, group, v1_limit_in));
            for (const char* alias : {"cpu", "cpu,cpuacct"}) {
                // The hierarchy may be mounted under another name than the controller list, so the
                // usual two are tried as well. The test avoids reading the same directories twice.
                if (controllers != alias) limit = tighter(limit, limit_up_to(mount_root / alias, group, v1_limit_in));
            }
        }
    }
    return limit;
}

std::size_t usable_cpu_count(std::size_t affinity_cpus, std::optional<double> quota_cpus) noexcept {
    std::size_t count = std::max<std::size_t>(affinity_cpus, 1);
    if (quota_cpus && std::isfinite(*quota_cpus) && *quota_cpus > 0) {
        // Rounding up gives a quota of 1.5 two CPUs and one of 0.5 a single CPU.
        const double whole = std::ceil(*quota_cpus);
        // Compared as doubles, so a huge quota is never converted to an integer it does not fit.
        if (whole < static_cast<double>(count)) count = static_cast<std::size_t>(whole);
    }
    return std::max<std::size_t>(count, 1);
}

std::size_t usable_cpu_count() {
    const std::optional<std::string> own = read_small_file("/proc/self/cgroup");
    // Without a readable group file the affinity count alone decides.
    const std::optional<double> quota = own ? cgroup_cpu_limit(*own, "/sys/fs/cgroup") : std::nullopt;
    return usable_cpu_count(affinity_cpu_count(), quota);
}

}  // namespace brevora

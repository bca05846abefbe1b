// Throughput, parallel scaling and memory of the module's two functions on large inputs made
// here from varied lines: a 10 MB and a 100 MB build log and a 100 MB system log (and a 1 MB
// build log for the decompress per-MB comparison).
//
// For each input: compress MB/s pinned to 1, 2, 4 and all CPUs of the process (each run in a
// fresh child pinned like `taskset` would), the speed-up over one CPU, the sequential body on
// the same bytes (its runs alternating with those of the module on one CPU), independent
// processes on pieces under 1 MiB on all CPUs (their runs alternating with those of the module
// on all CPUs), the peak RSS a compress adds on top of the
// loaded input, and decompress MB/s of JSON of each record.
//
//   scaling_bench [--repeat N]   the table; each figure is the best of N runs (default 1)
//   scaling_bench --digests      MD5 of the sequential body's JSON (processing time zeroed) and
//                                restored text, and of the parallel body's over a few calls,
//                                with how many distinct ones those calls gave
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/utils/md5.hpp"
#include "plugins/plugin_registry.hpp"
#include "python_module/entry_points.hpp"

using namespace brevora;

namespace {

// Regenerates large log texts from fixed seeds and times compression and decompression on them.
// For the table, the parent measures nothing itself: run_child pins a fork to some CPUs and
// executes this same program again with a mode and an index into kInputs. That child rebuilds its
// input, calls build-up work before starting the clock, and prints one line of four numbers, which
// the parent reads through a pipe. The helpers above run_child keep the best of several such runs,
// and print_table turns them into rates and ratios. The digest mode skips the children and
// compresses in the calling process.
constexpr std::size_t kMB = 1000 * 1000;
// One million bytes is below 1 MiB (1,048,576), so a piece cut at this limit still counts as under
// 1 MiB.
constexpr std::size_t kPieceBytes = 1000 * 1000;  // pieces under 1 MiB take the sequential body

// ---- Inputs ---------------------------------------------------------------------------

// A small deterministic generator, so that every run and every child sees the same bytes.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // The state only steps by a fixed constant, wrapping modulo 2^64, and the shifts and
        // multiplications below scramble a copy of it. The sequence therefore depends on nothing
        // but the seed and the number of earlier draws.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be 0, since the remainder would then be undefined.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <std::size_t N>
    const char* pick(const char* const (&items)[N]) {
        // N is deduced from the array reference, so the index stays in range whatever the length
        // of the list; a plain pointer would not compile here.
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// Appends whole groups of lines until the text holds at least `bytes`, so the result runs over by
// part of the last group. Every draw moves the one generator on, so adding, removing or reordering
// a draw changes all the text after it, and with it the digests and the comparability of earlier
// figures.
std::string build_log(std::size_t bytes) {
    static const char* const modules[] = {"core", "net", "storage", "ui", "render", "audio", "physics", "tools"};
    static const char* const subdirs[] = {"detail", "impl", "platform/linux", "util", "io", "api/v2"};
    static const char* const stems[] = {"buffer", "scheduler", "socket", "widget", "texture", "mixer",
                                        "solver", "parser", "allocator", "registry", "channel", "codec"};
    static const char* const vars[] = {"count", "tmp", "result", "offset", "index", "unused_flag"};
    static const char* const warnings[] = {"unused variable '{}' [-Wunused-variable]",
                                           "comparison of integer expressions of different signedness [-Wsign-compare]",
                                           "'{}' may be used uninitialized [-Wmaybe-uninitialized]",
                                           "implicit conversion loses integer precision [-Wshorten-64-to-32]"};
    Random rng(1);
    std::string text;
    // The slack covers the overshoot of the last group, so the text does not reallocate while it
    // grows.
    text.reserve(bytes + 4096);
    unsigned percent = 0;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        const std::string module = modules[rng.below(std::size(modules))];
        const std::string file = std::string(rng.pick(subdirs)) + "/" + rng.pick(stems) + std::to_string(rng.below(400));
        const std::string object = "src/" + module + "/CMakeFiles/" + module + ".dir/" + file + ".cpp.o";
        const std::string source = "/home/build/work/project/src/" + module + "/" + file + ".cpp";
        // Rises by one every 37 groups, starting at i = 0: the first line shows 1%, i = 37 shows
        // 2%, and 100% is reached at i = 3663 and then held.
        if (i % 37 == 0) percent = std::min(100u, percent + 1);
        // Pads the number to three characters, so 7 gives "[  7%]" and 42 gives "[ 42%]".
        text += "[" + std::string(percent < 10 ? "  " : percent < 100 ? " " : "") + std::to_string(percent) +
                "%] Building CXX object " + object + "\n";
        // About one group in three also carries the long compiler command, which repeats the
        // object and source paths of the line before it.
        if (rng.below(3) == 0) {
            text += "/usr/bin/c++ -DNDEBUG -DPROJECT_VERSION=\\\"4.2\\\" -I/home/build/work/project/src -I/home/build/"
                    "work/project/third_party/" + module + "/include -O2 -g -Wall -Wextra -std=c++20 -fPIC -o " +
                    object + " -c " + source + "\n";
        }
        // One roll of 0 to 99 picks at most one extra: 0-8 a warning, 9-10 an include note, 11-12
        // a make pair, 13 a link line, 14 an install line. The other 85 values add nothing, so the
        // bounds below must stay in ascending order.
        const std::size_t roll = rng.below(100);
        if (roll < 9) {
            // A copy, because the placeholder is replaced in place and the template must stay
            // intact for later groups.
            std::string message = warnings[rng.below(std::size(warnings))];
            const std::size_t hole = message.find("{}");
            // Two of the four templates have no placeholder. Without this test, replace would get
            // npos as its position and throw.
            if (hole != std::string::npos) message.replace(hole, 2, vars[rng.below(std::size(vars))]);
            // Kept in a variable because the location and the quoted source line below must show
            // the same number.
            const std::string line = std::to_string(10 + rng.below(900));
            text += source + ":" + line + ":" + std::to_string(1 + rng.below(40)) + ": warning: " + message + "\n";
            text += "  " + line + " |     auto value = compute(" + std::to_string(rng.below(64)) + ");\n";
            text += "      |          ^~~~~\n";
        } else if (roll < 11) {
            // A repeated block: the same note paragraph, tabs included.
            text += "In file included from /home/build/work/project/src/core/detail/config.hpp:12,\n"
                    "\t\t from /home/build/work/project/src/core/api.hpp:4:\n"
                    "note: this is the location of the previous definition\n";
        } else if (roll < 13) {
            text += "make[2]: Entering directory '/home/build/work/project/build'\n"
                    "make[2]: Leaving directory '/home/build/work/project/build'\n";
        } else if (roll < 14) {
            text += "[ " + std::to_string(percent) + "%] Linking CXX static library lib" + module + ".a\n";
        } else if (roll < 15) {
            // The two blanks before the line feed put trailing whitespace into the input, which a
            // restored text has to reproduce.
            text += "-- Up-to-date: /usr/local/include/project/" + module + "/" + rng.pick(stems) + ".hpp  \n";
        }
        // An empty line after every 200th group, the first one included.
        if (i % 200 == 0) text += "\n";
    }
    return text;
}

// Works like build_log with its own seed, but each entry starts from a simulated clock, and most
// kinds carry a stamp, a host and varying numbers, so that neighbouring lines are similar without
// being equal.
std::string system_log(std::size_t bytes) {
    static const char* const hosts[] = {"web-01", "web-02", "db-01", "cache-03"};
    static const char* const users[] = {"deploy", "root", "ana", "backup", "monitor"};
    static const char* const paths[] = {"/api/v1/items", "/api/v1/users", "/static/app.js", "/healthz", "/login"};
    Random rng(2);
    std::string text;
    text.reserve(bytes + 4096);
    std::uint64_t second = 0;
    for (unsigned i = 0; text.size() < bytes; ++i) {
        // The clock moves on in about one entry of four, so runs of entries share a stamp and time
        // does not go back within the 28-day cycle.
        if (rng.below(4) == 0) ++second;
        char stamp[32];
        // Splits the seconds into day, hour, minute and second. For second = 90061 the day is 1 +
        // 1 = 2 and the rest is 01:01:01, giving "Mar  2 01:01:01". The day wraps after 28, so it
        // stays valid for the fixed month.
        std::snprintf(stamp, sizeof stamp, "Mar %2u %02u:%02u:%02u", static_cast<unsigned>(1 + second / 86400 % 28),
                      static_cast<unsigned>(second / 3600 % 24), static_cast<unsigned>(second / 60 % 60),
                      static_cast<unsigned>(second % 60));
        const std::string head = std::string(stamp) + " " + rng.pick(hosts) + " ";
        const std::string pid = std::to_string(1000 + rng.below(30000));
        // Ten equally likely values; the kinds with two labels, logins and web requests, come up
        // twice as often as the others.
        switch (rng.below(10)) {
            case 0:
            case 1:
                text += head + "sshd[" + pid + "]: Accepted publickey for " + rng.pick(users) + " from 10.0." +
                        std::to_string(rng.below(8)) + "." + std::to_string(rng.below(250)) + " port " +
                        std::to_string(30000 + rng.below(30000)) + " ssh2\n";
                break;
            case 2:
                text += head + "CRON[" + pid + "]: (root) CMD (/usr/lib/sysstat/debian-sa1 1 1)\n";
                break;
            case 3:
                text += head + "kernel: [" + std::to_string(100000 + second) + "." + std::to_string(rng.below(999999)) +
                        "] eth0: link up, 1000Mbps, full-duplex, lpa 0x45E1\n";
                break;
            case 4:
            case 5:
                // The process number is fixed here, so the drawn pid goes unused; the tab before
                // the agent string puts a tab inside a line.
                text += head + "nginx[812]: 10.1." + std::to_string(rng.below(4)) + "." + std::to_string(rng.below(250)) +
                        " - - \"GET " + rng.pick(paths) + "/" + std::to_string(rng.below(5000)) +
                        " HTTP/1.1\" 200 " + std::to_string(200 + rng.below(9000)) + "\t\"Mozilla/5.0\"\n";
                break;
            case 6:
                text += head + "systemd[1]: Started Session " + std::to_string(rng.below(90000)) + " of user " +
                        rng.pick(users) + ".\n";
                break;
            // Leaves out the stamp and host, since they would make each copy differ.
            case 7:
                // Repeated lines: the same text many times over.
                text += "systemd[1]: logrotate.service: Succeeded.\n"
                        "systemd[1]: Finished Rotate log files.   \n";
                break;
            case 8:
                text += head + "postgres[" + pid + "]: LOG:  checkpoint complete: wrote " +
                        std::to_string(rng.below(2000)) + " buffers; write=" + std::to_string(rng.below(30)) + "." +
                        std::to_string(rng.below(1000)) + " s\n";
                break;
            // Reached only for 9. The entry spans two lines, the second a continuation that starts
            // with a tab and has no stamp.
            default:
                text += head + "app[" + pid + "]: ERROR failed to refresh token for " + rng.pick(users) +
                        ": connection reset by peer\n\tretrying in 5s\n";
                break;
        }
    }
    return text;
}

struct Input {
    const char* name;
    // A function rather than a text, because every child is a new program image and has to make
    // the input again.
    std::string (*make)(std::size_t);
    std::size_t bytes;
    bool scaling;  // measured on 1, 2, 4 and all CPUs (else on all CPUs only)
};

// A child finds its input by position in this array, and print_table takes entry 0 as the
// reference for decompress time per MB, so the 1 MB record has to stay first.
constexpr Input kInputs[] = {
    {"build log 1 MB", build_log, 1 * kMB, false},
    {"build log 10 MB", build_log, 10 * kMB, true},
    {"build log 100 MB", build_log, 100 * kMB, true},
    {"system log 100 MB", system_log, 100 * kMB, true},
};

// ---- Measurements (in children) ------------------------------------------------------------

double seconds_since(std::chrono::steady_clock::time_point start) {
    // The steady clock is not affected by changes to the system time, so an interval cannot come
    // out negative.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::size_t status_bytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon must follow the key directly, so a key that is merely the beginning of a
        // longer name does not match.
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
            // strtoull skips the blanks before the number and stops at the unit; the kernel
            // reports kB, so "VmRSS:  2048 kB" gives 2097152.
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
        }
    }
    // Zero stands both for a file that could not be opened and for a key that was not found.
    return 0;
}

// Makes the peak resident size start again from the current one.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string compress_with_config(std::string_view text, const PipelineConfig& config) {
    CompressionPipeline pipeline(config, default_plugins(), ObservabilityCollector(ObservabilityConfig{}));
    CompressionOutput output = pipeline.compress(text);
    // The time differs from run to run and is part of the JSON; left in, it would make every
    // digest different.
    output.metadata.processing_time_ms = 0;
    return write_compression_output(output);
}

PipelineConfig sequential_config() {
    PipelineConfig config;
    // The largest 64-bit value is a threshold no real text size gets to, which keeps every input
    // on the sequential body.
    config.parallel_threshold = std::numeric_limits<std::uint64_t>::max();
    return config;
}

// Compresses through the module's body; prints "seconds peak_bytes json_bytes decompress_seconds".
void child_compress(const Input& input) {
    const std::string text = input.make(input.bytes);
    // Done before the peak is reset and the clock starts, so that neither figure includes this
    // one-time work.
    compress_entry(build_log(300000));  // builds the process-wide tables
    reset_peak_rss();
    // Taken with the input and the tables already resident, so subtracting it leaves only what the
    // compress adds.
    const std::size_t base = status_bytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    OutputJson fragments = compress_entry_fragments(text);
    // As the module does: the fragments written into the result's fresh storage.
    const std::size_t size = fragments.size();
    // Leaves the bytes uninitialized: zeroing them first would add a pass over the whole result to
    // the measured time.
    const std::unique_ptr<char[]> storage = std::make_unique_for_overwrite<char[]>(size);
    // Consumes the fragments, which is why the size was read beforehand.
    std::move(fragments).move_to(storage.get());
    const double seconds = seconds_since(start);
    const std::string_view json(storage.get(), size);
    // Read before decompression starts, because the peak only grows and would otherwise include
    // the memory of the restore.
    const std::size_t peak = status_bytes("VmHWM");
    const auto restore_start = std::chrono::steady_clock::now();
    const std::string restored = decompress_entry(json);
    const double restore_seconds = seconds_since(restore_start);
    // The sizes are unsigned, so a peak below the base would wrap to a huge number; it is reported
    // as 0 instead.
    std::printf("%.6f %zu %zu %.6f\n", seconds, peak > base ? peak - base : 0, json.size(), restore_seconds);
}

void child_sequential(const Input& input) {
    const std::string text = input.make(input.bytes);
    // A warm-up through the same path as the timed call, outside the clock.
    compress_with_config(build_log(300000), sequential_config());
    const auto start = std::chrono::steady_clock::now();
    const std::string json = compress_with_config(text, sequential_config());
    // The zeros fill the peak and decompress fields, because run_child accepts only a line with
    // all four numbers.
    std::printf("%.6f 0 %zu 0\n", seconds_since(start), json.size());
}

// The text cut at line starts into pieces of at most kPieceBytes (a longer line is a piece alone).
std::vector<std::string_view> pieces_of(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        std::size_t end = std::min(text.size(), kPieceBytes);
        if (end < text.size()) {
            // Searching back from end - 1 keeps the line feed inside the limit. With a limit of 10
            // and line feeds at 3, 7 and 12 it finds 7, and the piece takes bytes 0 to 7.
            const std::size_t lf = text.rfind('\n', end - 1);
            end = lf == std::string_view::npos ? text.find('\n', end) : lf + 1;
            if (end == std::string_view::npos) end = text.size();
        }
        // The pieces are views into the caller's text, which must outlive them.
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return pieces;
}

// Independent processes, each compressing every `procs`-th piece on its own.
void child_pieces(const Input& input, int procs) {
    const std::string text = input.make(input.bytes);
    const std::vector<std::string_view> pieces = pieces_of(text);
    compress_entry(build_log(300000));  // the children inherit the built tables
    // The clock covers the forks as well as the compression, since starting the processes is part
    // of the cost of this approach.
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int k = 0; k < procs; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Strides through the pieces so that no two processes share one: with 3 processes and
            // 7 pieces, process 0 takes 0, 3 and 6. The results are discarded.
            for (std::size_t i = k; i < pieces.size(); i += procs) compress_entry(pieces[i]);
            std::fflush(stdout);
            // Ends the process at once, without running the exit handlers and static destructors
            // copied from its parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    // The measured time ends with the slowest process, so an uneven split shows up in the figure.
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    std::printf("%.6f 0 0 0\n", seconds_since(start));
}

// ---- The parent -----------------------------------------------------------------------------

struct Figures {
    // The fields follow the order of the numbers in a child's line; a mode that does not measure
    // one of them leaves it 0.
    double seconds = 0;
    std::size_t peak = 0;
    std::size_t json = 0;
    double restore_seconds = 0;
};

// Reads the affinity mask of the process rather than the CPU count of the machine, so a run under
// taskset or in a restricted container counts only what it may use.
std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Set at the start of main, before any run_child; execl takes it as a path and does not search
// PATH.
const char* g_self = nullptr;

// Runs this program in a child pinned to the first `cpus` allowed CPUs and reads its figures.
Figures run_child(const char* mode, std::size_t input, std::size_t cpus, int extra = 0) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        const std::vector<int> allowed = allowed_cpus();
        cpu_set_t set;
        CPU_ZERO(&set);
        // Asking for more CPUs than are allowed simply gives all of them.
        for (std::size_t i = 0; i < cpus && i < allowed.size(); ++i) CPU_SET(allowed[i], &set);
        // The mask survives the exec and is inherited by threads and forked processes, so
        // everything the child starts stays on these CPUs.
        sched_setaffinity(0, sizeof set, &set);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        const std::string index = std::to_string(input);
        const std::string procs = std::to_string(extra);
        execl(g_self, g_self, "--child", mode, index.c_str(), procs.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails; the nonzero status makes the parent report the run as
        // failed.
        _exit(127);
    }
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the data.
    close(fds[1]);
    std::string out;
    char buffer[256];
    // Reads to the end before waiting, so a child cannot block on a full pipe while the parent
    // waits for it to exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Figures f;
    // Needs both four parsed numbers and a normal exit with status 0, so a child that crashes
    // after printing is not counted.
    if (std::sscanf(out.c_str(), "%lf %zu %zu %lf", &f.seconds, &f.peak, &f.json, &f.restore_seconds) != 4 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child %s %zu on %zu CPUs failed\n", mode, input, cpus);
        std::exit(1);
    }
    return f;
}

// Takes the minimum of each figure on its own, so the result can mix runs: 0.5 s with 300 MB and
// 0.4 s with 320 MB give 0.4 s and 300 MB. The JSON size stays that of the first run.
Figures best_of(int repeat, const char* mode, std::size_t input, std::size_t cpus, int extra = 0) {
    Figures best = run_child(mode, input, cpus, extra);
    for (int r = 1; r < repeat; ++r) {
        const Figures f = run_child(mode, input, cpus, extra);
        if (f.seconds < best.seconds) {
            best.seconds = f.seconds;
        }
        best.peak = std::min(best.peak, f.peak);
        // A decompress time of 0 means the mode did not measure it and must not win as the
        // fastest.
        if (f.restore_seconds > 0 && f.restore_seconds < best.restore_seconds) best.restore_seconds = f.restore_seconds;
    }
    return best;
}

// best_of for two modes on `cpus` CPUs, their runs alternating, so that a machine whose load
// drifts weighs on both alike; `extra` goes to the second mode.
std::pair<Figures, Figures> best_of_alternating(int repeat, const char* first, const char* second, std::size_t input,
                                                std::size_t cpus = 1, int extra = 0) {
    // A braced list is evaluated from left to right, so the first mode runs before the second here
    // as well as in the loop.
    std::pair<Figures, Figures> best{run_child(first, input, cpus), run_child(second, input, cpus, extra)};
    for (int r = 1; r < repeat; ++r) {
        const Figures a = run_child(first, input, cpus);
        const Figures b = run_child(second, input, cpus, extra);
        // Only the times are merged; peak, JSON size and decompress time stay those of the first
        // round.
        best.first.seconds = std::min(best.first.seconds, a.seconds);
        best.second.seconds = std::min(best.second.seconds, b.seconds);
    }
    return best;
}

// Calls of the parallel body per input whose JSON and restored texts --digests compares.
constexpr int kDigestCalls = 4;

void print_digests() {
    for (const Input& input : kInputs) {
        const std::string text = input.make(input.bytes);
        const std::string sequential = compress_with_config(text, sequential_config());
        const std::string restored_sequential = decompress_entry(sequential);
        std::vector<std::string> jsons;
        std::vector<std::string> restored;
        for (int call = 0; call < kDigestCalls; ++call) {
            // JSON is digested from this path because it zeroes the processing time; the restored
            // text on the next line goes through the module's entry points instead.
            const std::string json = md5_hex(compress_with_config(text, PipelineConfig{}));
            const std::string back = md5_hex(decompress_entry(compress_entry(text)));
            // Collects distinct digests only, so a list of length 1 at the end means that all the
            // calls agreed.
            if (std::find(jsons.begin(), jsons.end(), json) == jsons.end()) jsons.push_back(json);
            if (std::find(restored.begin(), restored.end(), back) == restored.end()) restored.push_back(back);
        }
        std::printf("%-18s sequential JSON %s  restored %s\n", input.name, md5_hex(sequential).c_str(),
                    md5_hex(restored_sequential).c_str());
        // Shows the first digest of each list; the counts tell whether the others matched it.
        std::printf("%-18s parallel JSON %s  restored %s  (%zu and %zu distinct in %d calls)\n", "", jsons[0].c_str(),
                    restored[0].c_str(), jsons.size(), restored.size(), kDigestCalls);
    }
}

void print_table(int repeat) {
    const std::size_t all = allowed_cpus().size();
    std::vector<std::size_t> widths;
    for (const std::size_t cpus : {std::size_t{1}, std::size_t{2}, std::size_t{4}, all}) {
        // Drops widths above the allowed count and duplicates: 3 CPUs give 1, 2, 3 and 4 give 1,
        // 2, 4. The full count always ends up last, which the loop over the widths relies on.
        if (cpus <= all && std::find(widths.begin(), widths.end(), cpus) == widths.end()) widths.push_back(cpus);
    }
    std::printf("CPUs allowed: %zu; best of %d run(s); MB/s of input for compress, of JSON for decompress\n", all,
                repeat);
    double per_mb_1mb = 0;
    for (std::size_t index = 0; index < std::size(kInputs); ++index) {
        const Input& input = kInputs[index];
        // Uses the requested size in decimal MB; the generated text is slightly longer.
        const double mb = static_cast<double>(input.bytes) / kMB;
        std::printf("\n%s\n", input.name);
        Figures one;
        Figures widest;
        for (const std::size_t cpus : widths) {
            if (!input.scaling && cpus != all) continue;
            const Figures f = best_of(repeat, "compress", index, cpus);
            // The reference for the speed-up is the run on one CPU. An input measured only on all
            // CPUs becomes its own reference and shows 1.00x.
            if (cpus == 1 || (!input.scaling && one.seconds == 0)) one = f;
            // After the loop this holds the run on all CPUs, since that width comes last.
            widest = f;
            std::printf("  compress %zu CPU%s %8.1f MB/s  speed-up %5.2fx  peak +%7.1f MB (%.2f x input)  "
                        "decompress %7.1f MB/s of %.1f MB JSON\n",
                        cpus, cpus == 1 ? " " : "s", mb / f.seconds, one.seconds / f.seconds, f.peak / 1e6,
                        static_cast<double>(f.peak) / input.bytes, f.json / 1e6 / f.restore_seconds, f.json / 1e6);
        }
        const double restore_per_mb = widest.restore_seconds / (widest.json / 1e6);
        // The first input has to set this before any later one divides by it.
        if (index == 0) per_mb_1mb = restore_per_mb;
        if (!input.scaling) continue;
        // The module's body and the sequential body on one CPU, measured side by side.
        const auto [one_again, sequential] = best_of_alternating(repeat, "compress", "sequential", index);
        // The module's body and the processes on pieces on all CPUs, measured side by side.
        const auto [widest_again, pieces] =
            best_of_alternating(repeat, "compress", "pieces", index, all, static_cast<int>(all));
        // Compares against the fresh alternating runs, not the earlier one-CPU row. The ratio
        // divides the sequential time by the module's, so 2.0 s against 1.6 s prints 1.25, and
        // above 1 the module is faster.
        std::printf("  sequential body on 1 CPU %8.1f MB/s  (1 CPU / sequential %.2f, %.1f against %.1f MB/s in "
                    "alternating runs)\n",
                    mb / sequential.seconds, sequential.seconds / one_again.seconds, mb / one_again.seconds,
                    mb / sequential.seconds);
        // Same direction as above: a value over 1 means one call on all CPUs beats the separate
        // processes.
        std::printf("  %zu processes on pieces < 1 MiB %8.1f MB/s  (all CPUs / pieces %.2f, %.1f against %.1f MB/s in "
                    "alternating runs)\n",
                    all, mb / pieces.seconds, pieces.seconds / widest_again.seconds, mb / widest_again.seconds,
                    mb / pieces.seconds);
        // The limit is printed for comparison and not enforced: a 10 MB input gives 90 MB, a 100
        // MB input 450 MB.
        std::printf("  peak on all CPUs +%.1f MB, limit 4 x input + 50 MB = %.1f MB\n", widest.peak / 1e6,
                    4 * mb + 50);
        // Stays near 1 when decompression is linear in the JSON size: 0.010 s per MB against 0.008
        // s for the small record prints 1.25.
        std::printf("  decompress per-MB time / that of the 1 MB record: %.2f\n", restore_per_mb / per_mb_1mb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_self = argv[0];
    // The arguments arrive in the order run_child passes them: mode, input index, process count.
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const std::string_view mode = argv[2];
        const Input& input = kInputs[std::strtoul(argv[3], nullptr, 10)];
        const int extra = argc >= 5 ? std::atoi(argv[4]) : 0;
        // A mode that matches none of the three prints nothing, which the parent then reports as a
        // failed run.
        if (mode == "compress") child_compress(input);
        if (mode == "sequential") child_sequential(input);
        if (mode == "pieces") child_pieces(input, extra);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--digests") == 0) {
        print_digests();
        return 0;
    }
    int repeat = 1;
    // atoi gives 0 for text that is not a number, and the lower bound turns that, like a negative
    // count, into one run.
    if (argc >= 3 && std::strcmp(argv[1], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[2]));
    print_table(repeat);
}

#pragma once
// What the per-module benches share: a generated text of about a given size, the best of a few
// timed runs, and the table of entries timed on 1 MB and 10 MB of their kind (MB/s, and the 10 MB
// time as a multiple of the 1 MB time, which stays near 10 when the entry is linear).

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace brevora::bench_support {

// Lines from `line(i)` after the echoed `command` until the text holds about `bytes`.
template <class Line>
std::string generated(std::string_view command, std::size_t bytes, Line line) {
    std::string text(command);
    text += '\n';
    for (unsigned i = 0; text.size() < bytes; ++i) text += line(i);
    return text;
}

// N of "--reps N" (timed runs per entry and size, the best one counts); 3 without it.
inline int reps_from_arguments(int argc, char** argv) {
    int reps = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    }
    return reps;
}

using TextEntry = std::function<std::string(std::string_view)>;

// The best of `reps` runs of `entry` on `text`, in seconds; `out_size` is the result's size.
inline double best_seconds(const TextEntry& entry, std::string_view text, int reps, std::size_t& out_size) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = entry(text);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        out_size = out.size();
    }
    return best;
}

// One entry and the maker of its texts.
struct ScalingRow {
    std::string_view name;
    std::string (*make)(std::size_t bytes);
    TextEntry run;
};

// Prints one line per row: MB/s on 1 MB and on 10 MB, their time ratio, and output per input.
inline void print_scaling_rows(std::span<const ScalingRow> rows, int reps) {
    constexpr double kMB = 1e6;
    fmt::print("{:<40} {:>10} {:>10} {:>10} {:>10}\n", "entry", "1 MB MB/s", "10 MB MB/s", "10MB/1MB", "out/in");
    for (const ScalingRow& row : rows) {
        const std::string small = row.make(1'000'000);
        const std::string large = row.make(10'000'000);
        std::size_t small_out = 0;
        std::size_t large_out = 0;
        const double t1 = best_seconds(row.run, small, reps, small_out);
        const double t10 = best_seconds(row.run, large, reps, large_out);
        fmt::print("{:<40} {:>10.1f} {:>10.1f} {:>10.2f} {:>10.2f}\n", row.name, small.size() / kMB / t1,
                   large.size() / kMB / t10, t10 / t1, static_cast<double>(large_out) / large.size());
    }
}

}  // namespace brevora::bench_support

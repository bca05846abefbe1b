// Whether some work grows linearly with its input: the same work at n and at 4 n, timed in turn,
// takes less than 8 times as long at 4 n (more where merely reading the input does). No test
// compares a duration with a fixed bound.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brevora::testing_support {

// The CPU seconds this process has used, all its threads together. Unlike the wall clock, it
// does not run on while other processes of a busy machine hold the CPUs.
inline double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace growth_detail {

// Work timed at n takes at least this long, so that timer and scheduling noise do not decide.
inline constexpr double kFloorSeconds = 0.005;
// n grows (doubling) towards the floor up to this many times the n a test names, while the input
// at n stays within twice kMostGrownBytes; beyond, the work runs several times over in each timing.
inline constexpr std::size_t kMostGrowth = 16;
inline constexpr std::size_t kMostGrownBytes = 2 << 20;
// The largest input at 4 n whose work is compared with the work at 16 n as well.
inline constexpr std::size_t kMostLargerBytes = 32 << 20;
inline constexpr double kMostRatio = 8.0;
// The most that the machine's own cost of reading the input may widen kMostRatio by: still below
// the 16 times of a quadratic cost.
inline constexpr double kMostWidening = 1.5;
inline constexpr int kRounds = 3;
inline constexpr int kMostRepeats = 4096;

// Keeps memory that the process frees for its next allocations instead of returning it to the
// kernel (glibc's default for blocks from 128 KiB, a threshold it moves as blocks come and go):
// pages the kernel hands out afresh must be zeroed, a cost per byte that work would otherwise
// pay at some sizes and not at others.
inline void keep_freed_memory() {
    static const bool kept = [] {
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)kept;
}

// Reads 8 MiB, more than the processor's own caches hold, so that the next run finds its input
// and its buffers no nearer than a run on a larger input does.
inline volatile unsigned caches_left = 0;
inline void leave_caches() {
    static const std::vector<unsigned char> room(8 << 20, 1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < room.size(); i += 64) sum += room[i];
    caches_left = sum;
}

// The bytes of an input that has a size; 0 for any other.
template <class Input>
std::size_t input_bytes(const Input& input) {
    if constexpr (requires { input.size(); }) {
        return static_cast<std::size_t>(input.size());
    } else {
        return 0;
    }
}

// The CPU seconds of `repeats` runs of `work(input)`; runs repeated leave the caches before each
// (not timed).
template <class Input, class Work>
double timed(const Input& input, Work& work, int repeats) {
    if (repeats == 1) {
        const double start = process_cpu_seconds();
        work(input);
        return process_cpu_seconds() - start;
    }
    double seconds = 0;
    for (int i = 0; i < repeats; ++i) {
        leave_caches();
        const double start = process_cpu_seconds();
        work(input);
        seconds += process_cpu_seconds() - start;
    }
    return seconds;
}

// The best times of the work at n and at 4 n, timed in turn, `first_at_n` being the time of a
// run at n already made. Work shorter than the floor runs several times over in each timing.
template <class Input, class Work>
std::pair<double, double> best_times(const Input& at_n, const Input& at_4n, Work& work, double first_at_n, int& repeats) {
    repeats = 1;
    double best_n = first_at_n;
    while (best_n < kFloorSeconds && repeats < kMostRepeats) {
        repeats *= 2;
        best_n = timed(at_n, work, repeats);
    }
    double best_4n = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) best_n = std::min(best_n, timed(at_n, work, repeats));
        best_4n = std::min(best_4n, timed(at_4n, work, repeats));
    }
    return {best_n, best_4n};
}

// The CPU seconds of `repeats` copies of the input's bytes into a fresh buffer, each read through,
// leaving the caches before each: what merely streaming through the input and writing as much costs
// the machine at this size. 0 for an input without contiguous bytes.
template <class Input>
double streaming_seconds(const Input& input, int repeats) {
    if constexpr (requires { input.data(); input.size(); }) {
        const std::size_t size = static_cast<std::size_t>(input.size()) * sizeof(*input.data());
        if (size == 0) return 0;
        double seconds = 0;
        for (int i = 0; i < repeats; ++i) {
            leave_caches();
            const double start = process_cpu_seconds();
            std::vector<unsigned char> copy(size);
            std::memcpy(copy.data(), static_cast<const void*>(input.data()), size);
            unsigned sum = 0;
            for (std::size_t at = 0; at < size; at += 64) sum += copy[at];
            caches_left = sum;
            seconds += process_cpu_seconds() - start;
        }
        return seconds;
    } else {
        return 0;
    }
}

// The ratio allowed to the work: kMostRatio, widened as much as streaming through the input grows
// more than 4 times from n to 4 n (caches and memory that a busy machine shares make it so at some
// sizes), by at most kMostWidening.
template <class Input>
double allowed_ratio(const Input& at_n, const Input& at_4n, int repeats) {
    double best_n = std::numeric_limits<double>::infinity();
    double best_4n = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
        best_n = std::min(best_n, streaming_seconds(at_n, repeats));
        best_4n = std::min(best_4n, streaming_seconds(at_4n, repeats));
    }
    if (!(best_n > 0) || !(best_4n > 0)) return kMostRatio;
    return kMostRatio * std::clamp(best_4n / best_n / 4.0, 1.0, kMostWidening);
}

// Whether the work at 4 n takes less than kMostRatio times as long as at n, or than the ratio
// allowed where streaming through the input grows more than 4 times. A comparison that
// fails is made once more, all timings anew, before it counts: a busy machine may slow any
// single run, a cost that grows faster than its input slows every one.
template <class Input, class Work>
::testing::AssertionResult compare(const Input& at_n, const Input& at_4n, Work& work, double first_at_n) {
    ::testing::AssertionResult result = ::testing::AssertionFailure();
    for (int attempt = 0; attempt < 2; ++attempt) {
        int repeats = 1;
        const auto [best_n, best_4n] = best_times(at_n, at_4n, work, attempt == 0 ? first_at_n : timed(at_n, work, 1), repeats);
        if (best_4n < kMostRatio * best_n) return ::testing::AssertionSuccess();
        const double allowed = allowed_ratio(at_n, at_4n, repeats);
        if (best_4n < allowed * best_n) return ::testing::AssertionSuccess();
        result << (attempt == 0 ? "" : "; then ") << "the work at 4 n took " << best_4n / best_n << " times as long as at n ("
               << best_n << " s against " << best_4n << " s of CPU, best of " << kRounds << ", each timing " << repeats
               << " run(s); allowed " << allowed << " times)";
    }
    return result;
}

// grows_linearly with n taken at most `most_growth` times as large as the n given.
template <class Make, class Work>
::testing::AssertionResult grows_linearly_from(std::size_t most_growth, std::size_t n, Make& make, Work& work) {
    keep_freed_memory();
    auto at_n = make(n);
    work(at_n);  // builds what is built once
    double first = timed(at_n, work, 1);
    for (std::size_t growth = 1; first < kFloorSeconds && growth < most_growth && input_bytes(at_n) <= kMostGrownBytes;
         growth *= 2) {
        n *= 2;
        at_n = make(n);
        first = timed(at_n, work, 1);
    }
    ::testing::AssertionResult result = compare(at_n, make(4 * n), work, first);
    if (result) return result;
    // A cost that grows faster than its input does so at every size; a step of the machine's
    // caches that falls between n and 4 n does not fall again between 4 n and 16 n.
    auto at_4n = make(4 * n);
    if (input_bytes(at_4n) > kMostLargerBytes) return result;
    const ::testing::AssertionResult larger = compare(at_4n, make(16 * n), work, timed(at_4n, work, 1));
    if (larger) return larger;
    return result << "; and from 4 n to 16 n: " << larger.message();
}

}  // namespace growth_detail

// Checks that `work(make(4 n))` takes less than 8 times as long as `work(make(n))`, or else that
// `work(make(16 n))` takes less than 8 times as long as `work(make(4 n))`: a linear cost grows 4
// times, a quadratic one 16 times at every size. Where copying the input's bytes grows more than 4 times
// on this machine, the 8 widens as much, up to 12. The two are timed in turn, three times each, and the
// best times compared. Where the work at n takes less than a few milliseconds, n is taken larger
// (up to 16 times, while the input stays within 4 MiB) and then, if still that short, the work
// runs several times over in each timing: small timings are mostly noise.
template <class Make, class Work>
::testing::AssertionResult grows_linearly(std::size_t n, Make&& make, Work&& work) {
    return growth_detail::grows_linearly_from(growth_detail::kMostGrowth, n, make, work);
}

// The scale at which a test builds its texts: `scale(size)` is a size written for the full text,
// taken at `quarters` quarters of it.
struct Scale {
    std::size_t quarters = 4;
    std::size_t operator()(std::size_t full) const { return full * quarters / 4; }
};

// A named text of bad or very large input.
using NamedText = std::pair<const char*, std::string>;

// Named texts built at a scale.
using NamedTextsAtScale = std::function<std::vector<NamedText>(Scale)>;

// Checks, text by text and work by work, that each of `works` takes time that grows linearly with
// the text, from a quarter of its full size (up to the full size, as grows_linearly takes n larger).
template <class Work>
void expect_each_text_handled_in_linear_time(const NamedTextsAtScale& texts, const std::vector<Work>& works) {
    std::map<std::size_t, std::vector<NamedText>> built;  // by quarters
    const auto table = [&](std::size_t quarters) -> const std::vector<NamedText>& {
        auto found = built.find(quarters);
        if (found == built.end()) found = built.emplace(quarters, texts(Scale{quarters})).first;
        return found->second;
    };
    const std::size_t rows = table(1).size();
    for (std::size_t row = 0; row < rows; ++row) {
        SCOPED_TRACE(table(1)[row].first);
        const auto text_at = [&](std::size_t quarters) { return table(quarters)[row].second; };
        for (std::size_t i = 0; i < works.size(); ++i) {
            auto work = works[i];
            EXPECT_TRUE(growth_detail::grows_linearly_from(4, 1, text_at, work)) << "work " << i;
        }
        std::erase_if(built, [](const auto& entry) { return entry.first != 1 && entry.first != 4; });
    }
}

// The same for one work.
template <class Work>
void expect_each_text_handled_in_linear_time(const NamedTextsAtScale& texts, Work work) {
    expect_each_text_handled_in_linear_time(texts, std::vector<Work>{work});
}

}  // namespace brevora::testing_support

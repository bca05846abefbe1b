// What the Perforce module costs: the three dispatchers and compact_p4_diff_for_ai on 1 MB and
// 10 MB of fstat, opened, describe and changes output (MB/s, and the 10 MB time as a multiple of
// the 1 MB time, which stays near 10 when the entry is linear), and the other-dispatcher on output
// that no rule takes, so that all of its eighteen tests run.
//
// Run: vcs_p4_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugins/vcs_p4_plugin/p4_changes.hpp"
#include "plugins/vcs_p4_plugin/p4_dispatchers.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;
using Entry = std::string (*)(std::string_view);

constexpr double kMB = 1e6;

// Lines from `line(i)` after the echoed `command` until the text holds about `bytes`.
template <class Line>
std::string generated(std::string_view command, std::size_t bytes, Line line) {
    std::string text(command);
    text += '\n';
    for (unsigned i = 0; text.size() < bytes; ++i) text += line(i);
    return text;
}

std::string fstat_text(std::size_t bytes) {
    return generated("p4 fstat //depot/main/...", bytes, [](unsigned i) {
        return fmt::format(
            "... depotFile //depot/main/src/module{0}/file{1}.c\n... clientFile /home/dev/ws/main/src/module{0}/file{1}.c\n"
            "... isMapped \n... headAction edit\n... headType text\n... headTime {2}\n... headRev {3}\n"
            "... headChange {4}\n... headModTime {2}\n... haveRev {3}\n\n",
            i % 40, i, 1700000000 + i, i % 9 + 1, 1000 + i);
    });
}

std::string opened_text(std::size_t bytes) {
    return generated("p4 opened", bytes, [](unsigned i) {
        constexpr std::string_view kActions[] = {"edit", "add", "delete", "move/add"};
        return i % 3 == 0 ? fmt::format("//depot/main/src/module{}/file{}.c#{} - {} default change (text)\n", i % 40, i,
                                        i % 9 + 1, kActions[i % 4])
                          : fmt::format("//depot/main/src/module{}/file{}.c#{} - {} change {} (text)\n", i % 40, i,
                                        i % 9 + 1, kActions[i % 4], 1000 + i % 50);
    });
}

std::string describe_text(std::size_t bytes) {
    return generated("p4 describe -du", bytes, [](unsigned i) {
        return fmt::format(
            "Change {0} by user{1}@ws{1} on 2024/01/{2:02} 10:{3:02}:00\n\n\tFix the parser of module {1}\n\n"
            "Affected files ...\n\n... //depot/main/src/module{1}/file{0}.c#3 edit\n"
            "... //depot/main/tests/test{0}.c#1 add\n\nDifferences ...\n\n"
            "==== //depot/main/src/module{1}/file{0}.c#3 (text) ====\n\n"
            "--- //depot/main/src/module{1}/file{0}.c\n+++ //depot/main/src/module{1}/file{0}.c\n"
            "@@ -10,5 +10,5 @@\n int a = {0};\n int b = {1};\n-int c = 0;\n+int c = {3};\n int d = 4;\n\n",
            1000 + i, i % 17, i % 28 + 1, i % 60);
    });
}

std::string changes_text(std::size_t bytes) {
    return generated("p4 changes -l //depot/main/...", bytes, [](unsigned i) {
        return fmt::format("Change {0} on 2024/01/{1:02} by user{2}@ws{2} *pending*\n\n\tFix the parser of module {2}\n"
                           "\tand add a test\n\n",
                           100000 - i, i % 28 + 1, i % 17);
    });
}

std::string unclaimed_text(std::size_t bytes) {
    return generated("p4 print //depot/main/src/a.c", bytes, [](unsigned i) {
        return fmt::format("int value_{0} = compute({0}, \"text\");\n", i);
    });
}

// The best of `reps` runs of `entry` on `text`, in seconds.
double best_seconds(Entry entry, std::string_view text, int reps, std::size_t& out_size) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto start = Clock::now();
        const std::string out = entry(text);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        out_size = out.size();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
    }
    struct Row {
        std::string_view name;
        std::string (*make)(std::size_t);
        Entry run;
    };
    const Row rows[] = {
        {"compact_p4_other_for_ai (fstat)", fstat_text, compact_p4_other_for_ai},
        {"compact_p4_status_for_ai (opened)", opened_text, compact_p4_status_for_ai},
        {"compact_p4_diff_for_ai (describe)", describe_text, compact_p4_diff_for_ai},
        {"compact_p4_log_family_for_ai (changes)", changes_text, compact_p4_log_family_for_ai},
        {"compact_p4_other_for_ai (no rule)", unclaimed_text, compact_p4_other_for_ai},
    };
    fmt::print("{:<40} {:>10} {:>10} {:>10} {:>10}\n", "entry", "1 MB MB/s", "10 MB MB/s", "10MB/1MB", "out/in");
    for (const Row& row : rows) {
        const std::string small = row.make(1'000'000);
        const std::string large = row.make(10'000'000);
        std::size_t small_out = 0;
        std::size_t large_out = 0;
        const double t1 = best_seconds(row.run, small, reps, small_out);
        const double t10 = best_seconds(row.run, large, reps, large_out);
        fmt::print("{:<40} {:>10.1f} {:>10.1f} {:>10.2f} {:>10.2f}\n", row.name, small.size() / kMB / t1,
                   large.size() / kMB / t10, t10 / t1, static_cast<double>(large_out) / large.size());
    }
    return 0;
}

// What the Perforce module costs: the three dispatchers and compact_p4_diff_for_ai on 1 MB and
// 10 MB of fstat, opened, describe and changes output (MB/s, and the 10 MB time as a multiple of
// the 1 MB time, which stays near 10 when the entry is linear), and the other-dispatcher on output
// that no rule takes, so that all of its eighteen tests run.
//
// Run: vcs_p4_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "plugins/vcs_p4_plugin/p4_changes.hpp"
#include "plugins/vcs_p4_plugin/p4_dispatchers.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using bench_support::generated;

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

}  // namespace

int main(int argc, char** argv) {
    const bench_support::ScalingRow rows[] = {
        {"compact_p4_other_for_ai (fstat)", fstat_text, compact_p4_other_for_ai},
        {"compact_p4_status_for_ai (opened)", opened_text, compact_p4_status_for_ai},
        {"compact_p4_diff_for_ai (describe)", describe_text, compact_p4_diff_for_ai},
        {"compact_p4_log_family_for_ai (changes)", changes_text, compact_p4_log_family_for_ai},
        {"compact_p4_other_for_ai (no rule)", unclaimed_text, compact_p4_other_for_ai},
    };
    bench_support::print_scaling_rows(rows, bench_support::reps_from_arguments(argc, argv));
    return 0;
}

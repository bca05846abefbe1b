// What the Mercurial module costs: the log-family dispatcher, the diff and the status entries on
// 1 MB and 10 MB of their kind (MB/s, and the 10 MB time as a multiple of the 1 MB time, which
// stays near 10 when the entry is linear), and the six block tests the router asks on every
// echoed hg command.
//
// Run: vcs_hg_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "plugins/vcs_hg_plugin/hg_commands.hpp"
#include "plugins/vcs_hg_plugin/hg_entry_operations.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using bench_support::generated;

// hg log: the dispatcher asks twelve block tests before the log parser takes it.
std::string log_text(std::size_t bytes) {
    return generated("hg log", bytes, [](unsigned i) {
        return fmt::format(
            "changeset:   {0}:{1:012x}\nbranch:      stable\ntag:         tip\nuser:        User {2} <user{2}@example.org>\n"
            "date:        Mon Jan {3} 10:{4:02}:00 2024 +0100\nsummary:     Fix the parser of module {2}\n\n",
            100000 - i, 0x9a3f00000000ULL + i * 7919ULL, i % 17, i % 28 + 1, i % 60);
    });
}

std::string diff_text(std::size_t bytes) {
    return generated("hg diff", bytes, [](unsigned i) {
        return fmt::format(
            "diff -r {2:012x} src/module{0}/file{1}.c\n"
            "--- a/src/module{0}/file{1}.c\tMon Jan 15 10:30:00 2024 +0100\n"
            "+++ b/src/module{0}/file{1}.c\tTue Jan 16 09:00:00 2024 +0100\n"
            "@@ -{3},7 +{3},7 @@\n int a = {1};\n int b = {2};\n-int c = 0;\n+int c = {3};\n int d = 4;\n",
            i % 40, i, 0x1a2b00000000ULL + i, 10 + i % 300);
    });
}

std::string status_text(std::size_t bytes) {
    return generated("hg status", bytes, [](unsigned i) {
        constexpr std::string_view kCodes[] = {"M", "A", "R", "!", "?", "C"};
        return fmt::format("{} src/module{}/file{}.c\n", kCodes[i % 6], i % 40, i);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = bench_support::reps_from_arguments(argc, argv);
    const bench_support::ScalingRow rows[] = {
        {"compact_hg_log_family_for_ai", log_text, compact_hg_log_family_for_ai},
        {"compact_hg_diff_for_ai", diff_text, compact_hg_diff_for_ai},
        {"compact_hg_status_for_ai", status_text, compact_hg_status_for_ai},
    };
    bench_support::print_scaling_rows(rows, reps);

    // The router's six tests on a 1 MB text none of them accepts: each reads the echoed line and
    // searches the text for its markers.
    const std::string other = generated("hg cat src/a.c", 1'000'000, [](unsigned i) {
        return fmt::format("int value_{0} = compute({0}, \"text\");\n", i);
    });
    using Test = bool (*)(std::string_view);
    const Test tests[] = {is_hg_status_block, is_hg_log_block,      is_hg_heads_block,
                          is_hg_parents_block, is_hg_incoming_block, is_hg_outgoing_block};
    const auto start = std::chrono::steady_clock::now();
    int yes = 0;
    for (int r = 0; r < reps; ++r) {
        for (const Test test : tests) yes += test(other) ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
    fmt::print("{:<40} {:>10.1f} MB/s for all six on 1 MB ({} accepted)\n", "hg block tests",
               other.size() / 1e6 / seconds, yes);
    return 0;
}

// What the Subversion module costs: the log, diff, status and info entries on 1 MB and 10 MB of
// their kind (MB/s, and the 10 MB time as a multiple of the 1 MB time, which stays near 10 when
// the entry is linear), and the six block tests the router asks on every echoed svn command.
//
// Run: vcs_svn_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "plugins/vcs_svn_plugin/svn_commands.hpp"
#include "plugins/vcs_svn_plugin/svn_entry_operations.hpp"
#include "plugins/vcs_svn_plugin/svn_status_parsers.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using bench_support::generated;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1e6;

std::string log_text(std::size_t bytes) {
    return generated("svn log -v", bytes, [](unsigned i) {
        return fmt::format(
            "------------------------------------------------------------------------\n"
            "r{0} | user{1} | 2024-01-{2:02} 10:{3:02}:00 +0100 (Mon, {2:02} Jan 2024) | 2 lines\n"
            "Changed paths:\n   M /trunk/src/module{1}/file{0}.c\n   A /trunk/tests/test{0}.c\n\n"
            "Fix the parser of module {1}\nand add a test\n",
            100000 - i, i % 17, i % 28 + 1, i % 60);
    });
}

std::string diff_text(std::size_t bytes) {
    return generated("svn diff", bytes, [](unsigned i) {
        return fmt::format(
            "Index: src/module{0}/file{1}.c\n"
            "===================================================================\n"
            "--- src/module{0}/file{1}.c\t(revision {2})\n+++ src/module{0}/file{1}.c\t(working copy)\n"
            "@@ -{3},7 +{3},7 @@\n int a = {1};\n int b = {2};\n-int c = 0;\n+int c = {3};\n int d = 4;\n"
            "\n",
            i % 40, i, 1000 + i, 10 + i % 300);
    });
}

std::string status_text(std::size_t bytes) {
    return generated("svn status", bytes, [](unsigned i) {
        constexpr std::string_view kCodes[] = {"M      ", "A      ", "?      ", " M     ", "D      ", "C      "};
        return fmt::format("{} src/module{}/file{}.c\n", kCodes[i % 6], i % 40, i);
    });
}

std::string info_text(std::size_t bytes) {
    return generated("svn info", bytes, [](unsigned i) {
        return fmt::format(
            "Path: src/file{0}.c\nName: file{0}.c\nWorking Copy Root Path: /home/dev/wc\n"
            "URL: file:///srv/repo/trunk/src/file{0}.c\nRelative URL: ^/trunk/src/file{0}.c\n"
            "Repository Root: file:///srv/repo\nRepository UUID: 2f1c0a3e-5b7d-4c19-9e2a-6d8f4b0c1a57\n"
            "Revision: {1}\nNode Kind: file\nSchedule: normal\nLast Changed Author: user{2}\n"
            "Last Changed Rev: {1}\nLast Changed Date: 2024-01-15 10:30:45 +0100 (Mon, 15 Jan 2024)\n"
            "Text Last Updated: 2024-01-16 09:00:00 +0100 (Tue, 16 Jan 2024)\nChecksum: {3:040x}\n\n",
            i, 1000 + i, i % 9, i);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = bench_support::reps_from_arguments(argc, argv);
    const bench_support::ScalingRow rows[] = {
        {"compact_svn_log_for_ai", log_text, compact_svn_log_for_ai},
        {"compact_svn_diff_for_ai", diff_text, compact_svn_diff_for_ai},
        {"process_parser(SvnStatusParser)", status_text,
         [](std::string_view text) { return vcs_svn_plugin::process_parser(SvnStatusParser{}, text); }},
        {"compact_svn_info_for_ai", info_text, compact_svn_info_for_ai},
    };
    bench_support::print_scaling_rows(rows, reps);

    // The block tests read the echoed line and then every line: a 1 MB text none of them accepts.
    const std::string other = generated("svn cat src/a.c", 1'000'000, [](unsigned i) {
        return fmt::format("int value_{0} = compute({0}, \"text\");\n", i);
    });
    const auto start = Clock::now();
    int yes = 0;
    for (int r = 0; r < reps; ++r) {
        for (const auto test : {is_svn_status_block, is_svn_log_block, is_svn_info_block, is_svn_list_block,
                                is_svn_prop_block, is_svn_blame_block}) {
            yes += test(other) ? 1 : 0;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / reps;
    fmt::print("{:<34} {:>10.1f} MB/s for all six on 1 MB ({} accepted)\n", "svn block tests", other.size() / kMB / seconds,
               yes);
    return 0;
}

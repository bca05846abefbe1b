// What the code-hosting CLI modules cost: the gh and Gerrit generic passes and the repo diff
// pass on 1 MB and 10 MB (MB/s, and the 10 MB time as a multiple of the 1 MB time, which stays
// near 10 when the pass is linear), the URL tags of gh over 1 MB, and the six first-line
// detectors that the router asks on every text it is offered.
//
// Run: vcs_hosting_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

#include "plugins/vcs_hosting_plugin/gerrit_output.hpp"
#include "plugins/vcs_hosting_plugin/gh_output.hpp"
#include "plugins/vcs_hosting_plugin/hosting_detection.hpp"
#include "plugins/vcs_hosting_plugin/hosting_urls.hpp"
#include "plugins/vcs_hosting_plugin/repo_output.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using bench_support::generated;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1e6;

// What the gh generic filter reads: tables, field lines, status marks, URLs and failures.
std::string gh_text(std::size_t bytes) {
    return generated("gh repo view octo/hello", bytes, [](unsigned i) {
        return fmt::format(
            "NAME  DESCRIPTION  UPDATED\n"
            "\u2713  check-{0}   pass   {1}s   https://github.com/octo/hello/actions/runs/{0}\n"
            "State: OPEN\nhtml_url: https://github.com/octo/hello/pull/{0}\n"
            "- Labels: bug, ui\nCreated issue #{0}\nmerge failed for branch fix-{0}\n\n",
            i, i % 60);
    });
}

// What the Gerrit generic pass reads: server noise, URLs and failures.
std::string gerrit_text(std::size_t bytes) {
    return generated("gerrit stream-events", bytes, [](unsigned i) {
        return fmt::format(
            "remote: Processing changes: refs: 1, new: {0}, done\n"
            "remote: error: branch refs/heads/topic-{0}: you are not allowed to upload merges\n"
            "https://gerrit.example.com/c/app/+/{0}\nWaiting...\n"
            "change {0} merged into main by Ada Dev at 2024-01-15\n",
            i);
    });
}

// A repo diff over many projects.
std::string repo_diff_text(std::size_t bytes) {
    return generated("repo diff", bytes, [](unsigned i) {
        return fmt::format(
            "project module{0}/\ndiff --git a/src/file{0}.c b/src/file{0}.c\nindex {1:07x}..{2:07x} 100644\n"
            "--- a/src/file{0}.c\n+++ b/src/file{0}.c\n@@ -{3},7 +{3},7 @@ int f{0}(void)\n int a = {0};\n"
            "-int b = 0;\n--- old comment\n+int b = {3};\n+-- new comment\n int c = 4;\n",
            i, i * 7, i * 11, 10 + i % 300);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = bench_support::reps_from_arguments(argc, argv);
    const bench_support::ScalingRow rows[] = {
        {"gh generic filter", gh_text, compact_gh_other_for_ai},
        {"gerrit generic pass", gerrit_text, compact_gerrit_other_for_ai},
        {"repo diff pass", repo_diff_text, compact_repo_other_for_ai},
    };
    bench_support::print_scaling_rows(rows, reps);

    const std::string urls = gh_text(1'000'000);
    std::size_t url_out = 0;
    const double url_seconds = bench_support::best_seconds(abbreviate_gh_url, urls, reps, url_out);
    fmt::print("{:<24} {:>10.1f} MB/s on 1 MB (six prefix passes)\n", "abbreviate_gh_url", urls.size() / kMB / url_seconds);

    // The detectors on a slice that none accepts and on one that the first accepts.
    constexpr int kCalls = 1'000'000;
    int yes = 0;
    for (const std::string_view slice : {std::string_view("\n\n  [INFO] Building module core 1.0\n"),
                                         std::string_view("gh pr list --state open\n#12 Fix\n")}) {
        const auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            for (const auto detector : {is_gh_log_block, is_glab_log_block, is_az_log_block, is_bitbucket_log_block,
                                        is_repo_log_block, is_gerrit_log_block}) {
                yes += detector(slice) ? 1 : 0;
            }
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
        fmt::print("{:<24} {:>10.1f} ns for all six on {:?}\n", "hosting detectors", ns, slice.substr(0, 12));
    }
    return yes == kCalls ? 0 : 1;
}

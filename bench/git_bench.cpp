// Throughput of the git_diff plugin and the git log parser: can_handle per slice on log lines
// and on diff hunks, compress on 1 MB and 10 MB diffs with ten lines of context, and
// GitLogParser::parse on 1 MB and 10 MB of full "git log --stat" output.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/text_slicer/slice.hpp"
#include "core/utils/arena.hpp"
#include "plugins/git_diff_plugin/git_diff_plugin.hpp"
#include "plugins/vcs_git_plugin/parser/git_parsers.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Files of hunks shaped like `git diff -U10`: ten context lines, a changed line, ten more.
std::string synthetic_diff(std::size_t bytes) {
    std::string text;
    for (std::size_t file = 0; text.size() < bytes; ++file) {
        text += fmt::format("diff --git a/src/module_{0}.c b/src/module_{0}.c\nindex 1a2b3c4..5d6e7f8 100644\n"
                            "--- a/src/module_{0}.c\n+++ b/src/module_{0}.c\n",
                            file);
        for (std::size_t hunk = 0; hunk < 20; ++hunk) {
            const std::size_t at = hunk * 40 + 1;
            text += fmt::format("@@ -{0},21 +{0},21 @@ int function_{1}(void)\n", at, hunk);
            for (std::size_t i = 0; i < 10; ++i) text += fmt::format(" int value_{}(void) {{ return {}; }}\n", at + i, i);
            text += fmt::format("-int value_{0}(void) {{ return 0; }}\n+int value_{0}(void) {{ return 1; }}\n", at + 10);
            for (std::size_t i = 11; i < 21; ++i) text += fmt::format(" int value_{}(void) {{ return {}; }}\n", at + i, i);
        }
    }
    return text;
}

std::string synthetic_log(std::size_t bytes) {
    std::string text = "git log --stat\n";
    for (unsigned long long commit = 1; text.size() < bytes; ++commit) {
        text += fmt::format("commit {:040x}\nAuthor: Ada Lovelace <ada@example.com>\n"
                            "Date:   Mon Jan 15 10:30:00 2024 +0100\n\n    Change number {}\n\n    More text.\n\n"
                            " src/module_{}.c | 4 ++--\n 1 file changed, 2 insertions(+), 2 deletions(-)\n\n",
                            commit * 0x9E3779B97F4A7C15ULL, commit, commit % 97);
    }
    return text;
}

Slice slice_of(std::string_view text) {
    return Slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Line};
}

// The best of five runs: the machine may be busy with other work.
template <class Body>
double seconds(Body&& body) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void bench_can_handle(const GitDiffPlugin& plugin, const char* label, const std::vector<std::string>& slices) {
    constexpr int kRounds = 40;
    std::size_t matches = 0;
    const double s = seconds([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (const std::string& text : slices) matches += plugin.can_handle(slice_of(text)).first ? 1 : 0;
        }
    });
    std::printf("git_diff can_handle, %-22s %8.1f ns per slice (%zu matches)\n", label,
                s * 1e9 / (kRounds * static_cast<double>(slices.size())), matches);
}

double bench_compress(const GitDiffPlugin& plugin, std::size_t megabytes) {
    const std::string diff = synthetic_diff(megabytes << 20);
    BlockDedupConfig config;
    LocalBlockDedup dedup(config);
    Arena arena;
    PluginCallContext ctx{nullptr, dedup, arena, nullptr};
    std::size_t out_bytes = 0;
    const double s = seconds([&] { out_bytes = plugin.compress_in_arena(slice_of(diff), ctx).tokens[0].text.size(); });
    const double rate = static_cast<double>(diff.size()) / 1e6 / s;
    std::printf("git_diff compress %3zu MB: %8.1f MB/s, %.1f%% of the input kept\n", megabytes, rate,
                100.0 * static_cast<double>(out_bytes) / static_cast<double>(diff.size()));
    return s;
}

double bench_log(std::size_t megabytes) {
    const std::string log = synthetic_log(megabytes << 20);
    std::size_t records = 0;
    const double s = seconds([&] { records = GitLogParser{}.parse(log)->size(); });
    std::printf("GitLogParser::parse %3zu MB: %8.1f MB/s, %zu records\n", megabytes,
                static_cast<double>(log.size()) / 1e6 / s, records);
    return s;
}

}  // namespace

int main() {
    const GitDiffPlugin plugin;
    std::vector<std::string> log_lines;
    for (int i = 0; i < 1000; ++i) {
        log_lines.push_back(fmt::format("2024-01-15T10:30:{:02}Z INFO request {} served in {} ms from /srv/app\n",
                                        i % 60, i, i % 97));
    }
    bench_can_handle(plugin, "log lines:", log_lines);
    std::vector<std::string> hunks;
    const std::string diff = synthetic_diff(1 << 20);
    for (std::size_t at = diff.find("@@ -"); at != std::string::npos && hunks.size() < 1000;) {
        const std::size_t next = diff.find("\n@@ -", at + 1);
        hunks.push_back(diff.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    bench_can_handle(plugin, "hunks (~900 bytes):", hunks);

    const double diff_1 = bench_compress(plugin, 1);
    const double diff_10 = bench_compress(plugin, 10);
    std::printf("git_diff 10 MB took %.1f times 1 MB (limit 12)\n", diff_10 / diff_1);
    const double log_1 = bench_log(1);
    const double log_10 = bench_log(10);
    std::printf("GitLogParser 10 MB took %.1f times 1 MB (limit 12)\n", log_10 / log_1);
    return 0;
}

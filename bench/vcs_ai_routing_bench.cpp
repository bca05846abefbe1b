// The "vcs" plugin's compaction mode against its lossless route: VcsPlugin::compress on 1 MB and
// 10 MB of git log, diff and status output, with the thread's compaction mode on and off.
// Run: vcs_ai_routing_bench

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;

// Generates git log, diff and status output and times the plugin on it with compaction on and off.
// For each kind, bench() builds a text of 1 MB and one of 10 MB and has seconds_of_compress()
// measure both modes. It prints the rates and the share of bytes that compaction keeps, then
// compares the two compaction times to show how the cost grows with the input. The generators stop
// only after a complete entry, so texts end slightly above the requested size.
std::string git_log(std::size_t bytes) {
    std::string text = "git log --stat\n";
    for (unsigned long long commit = 1; text.size() < bytes; ++commit) {
        // The product wraps modulo 2^64, which is well defined for unsigned values, and the odd
        // multiplier gives distinct commits distinct ids. At most 16 hex digits result, and the
        // format pads them with zeros to 40.
        text += fmt::format("commit {:040x}\nAuthor: Ada Lovelace <ada@example.com>\n"
                            "Date:   Mon Jan 15 10:30:00 2024 +0100\n\n    Change number {}\n\n"
                            " src/module_{}.c | 4 ++--\n 1 file changed, 2 insertions(+), 2 deletions(-)\n\n",
                            commit * 0x9E3779B97F4A7C15ULL, commit, commit % 97);
    }
    return text;
}

std::string git_diff(std::size_t bytes) {
    std::string text = "git diff\n";
    for (std::size_t file = 0; text.size() < bytes; ++file) {
        text += fmt::format("diff --git a/src/module_{0}.c b/src/module_{0}.c\nindex 1a2b3c4..5d6e7f8 100644\n"
                            "--- a/src/module_{0}.c\n+++ b/src/module_{0}.c\n",
                            file);
        for (std::size_t hunk = 0; hunk < 10; ++hunk) {
            text += fmt::format("@@ -{0},7 +{0},7 @@ int function_{1}(void)\n", hunk * 20 + 1, hunk);
            for (std::size_t i = 0; i < 3; ++i) text += fmt::format(" int value_{}(void) {{ return {}; }}\n", i, i);
            text += fmt::format("-int changed_{0}(void) {{ return 0; }}\n+int changed_{0}(void) {{ return 1; }}\n", hunk);
            for (std::size_t i = 3; i < 6; ++i) text += fmt::format(" int value_{}(void) {{ return {}; }}\n", i, i);
        }
    }
    return text;
}

std::string git_status(std::size_t bytes) {
    std::string text = "git status\nOn branch main\nChanges not staged for commit:\n"
                       "  (use \"git add <file>...\" to update what will be committed)\n";
    for (std::size_t file = 0; text.size() < bytes; ++file) {
        text += fmt::format("\tmodified:   src/area_{}/module_{}.c\n", file % 50, file);
    }
    return text;
}

// The best of three runs: the machine may be busy with other work.
double seconds_of_compress(const VcsPlugin& plugin, const std::string& text, bool ai, std::size_t& out_bytes) {
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        // The mode is set for this scope only and has to be in place before compress() runs.
        // Manager, dedup and arena are also new in each run, so no run finds entries left by the
        // one before.
        const ScopedVcsModeHint context(VcsHintKind::None, ai);
        DictionaryManager manager;
        LocalBlockDedup dedup(BlockDedupConfig{});
        Arena arena;
        PluginCallContext ctx{&manager, dedup, arena, nullptr};
        const Slice slice{CowText::borrowed(text), 1, 0, 1, 1, SliceFeatures{}, SliceType::Paragraph};
        const auto start = Clock::now();
        // Only the first token's size is reported, and at() throws if there is no token. The value
        // kept is that of the last run.
        out_bytes = plugin.compress(slice, ctx).tokens.at(0).text.size();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void bench(const VcsPlugin& plugin, const char* name, std::string (*make)(std::size_t)) {
    double ai_seconds[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::size_t megabytes = i == 0 ? 1 : 10;
        const std::string text = make(megabytes << 20);
        // Texts are sized in binary megabytes but rates use decimal ones, so the small text counts
        // as roughly 1.05.
        const double mb = static_cast<double>(text.size()) / 1e6;
        std::size_t lossless_bytes = 0;
        std::size_t ai_bytes = 0;
        const double lossless = seconds_of_compress(plugin, text, false, lossless_bytes);
        ai_seconds[i] = seconds_of_compress(plugin, text, true, ai_bytes);
        std::printf("vcs compress git %-6s %2zu MB: compaction %7.1f MB/s (%.1f%% kept), lossless %7.1f MB/s\n", name,
                    megabytes, mb / ai_seconds[i], 100.0 * static_cast<double>(ai_bytes) / static_cast<double>(text.size()),
                    mb / lossless);
    }
    // Linear cost gives a factor near 10: 0.020 s and 0.210 s print as 10.5. The limit is only
    // printed; exceeding it does not change the exit code.
    std::printf("vcs compress git %-6s compaction: 10 MB took %.1f times 1 MB (limit 12)\n", name,
                ai_seconds[1] / ai_seconds[0]);
}

}  // namespace

int main() {
    // These sources supply no settings: the first is empty, the lookup finds nothing for any name,
    // and the last callback ignores what it receives.
    const VcsPlugin plugin(VcsConfigSources{
        std::nullopt, [](std::string_view) { return std::optional<std::string>{}; }, [](std::string_view) {}});
    bench(plugin, "log", git_log);
    bench(plugin, "diff", git_diff);
    bench(plugin, "status", git_status);
    return 0;
}

// What the compaction mode's line passes cost: compact_vcs_text with the whole summary chain,
// the summariser alone on every line, normalize_sizes and the revision summary, each on 1 MB
// and 10 MB of mixed VCS output (MB/s, and the 10 MB time as a multiple of the 1 MB time,
// which stays near 10 when the entry is linear).
//
// Run: vcs_line_summary_bench [--reps N]   (N timed runs per entry and size, the best one counts; default 3)

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/arena.hpp"
#include "core/utils/lines.hpp"
#include "plugins/vcs_plugin/vcs_command_summary.hpp"
#include "plugins/vcs_plugin/vcs_revision_lines.hpp"
#include "plugins/vcs_plugin/vcs_size_normalize.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"
#include "scaling_bench_support.hpp"

namespace {

using namespace brevora;
using bench_support::generated;

// Output of several tools: lines the rules take (branch switches, svn and hg progress, p4 file
// lines, reflog entries, sizes) between lines that no rule takes and diff bodies.
std::string mixed_text(std::size_t bytes) {
    return generated("git pull", bytes, [](unsigned i) {
        return fmt::format(
            "Switched to branch 'feature/{0}'\n"
            "Your branch is up to date with 'origin/feature/{0}'.\n"
            "HEAD@{{{0}}}: commit: Fix the parser of module {1}\n"
            "Sending        src/module{1}/file{0}.c\n"
            "Committed revision {0}.\n"
            "pulling from /srv/hg/project{1}\n"
            "searching for changes\n"
            "//depot/main/src/m{1}/f{0}.c#{2} - updating /ws/src/m{1}/f{0}.c\n"
            "  ✓ Created pull request #{0}\n"
            "Receiving objects: 100% ({0}/{0}), 1536 bytes | 2048 bytes/s, done.\n"
            "size: {3}  Content-Length: {3}  \"filesize\": {3}\n"
            "the build of module {1} finished in {2} s with no warnings\n"
            "diff -r {0} -r {4} src/m{1}/f{0}.c\n"
            "--- a/src/m{1}/f{0}.c\t(revision {0})\n"
            "+++ b/src/m{1}/f{0}.c\t(working copy)\n"
            "@@ -1,2 +1,2 @@\n"
            "-int value_{0} = {2};\n"
            "+int value_{0} = {4};\n"
            " return value_{0};\n",
            i, i % 40, i % 9 + 1, 1024 * (i + 1), i + 1);
    });
}

// Lines that no rule takes: what every kept line pays at least.
std::string plain_text(std::size_t bytes) {
    return generated("git pull", bytes, [](unsigned i) {
        return fmt::format("the build of module {} finished in {} s with no warnings\n", i % 40, i % 9 + 1);
    });
}

std::string compact(std::string_view text) {
    DictionaryManager manager;
    Arena arena;
    return compact_vcs_text(VcsTextOptions{}, text, &manager, arena, false);
}

std::string summarize_each_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string_view line : lines(text)) {
        out += summarize_vcs_command(line);
        out += '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bench_support::ScalingRow rows[] = {
        {"compact_vcs_text (whole chain)", mixed_text, [](std::string_view text) { return compact(text); }},
        {"summarize_vcs_command, every line", mixed_text, summarize_each_line},
        {"summarize_vcs_command, lines no rule takes", plain_text, summarize_each_line},
        {"normalize_sizes", mixed_text, [](std::string_view text) { return normalize_sizes(text); }},
        {"add_revision_summary", mixed_text,
         [](std::string_view text) { return add_revision_summary(text, std::string(text.substr(0, 4096))); }},
    };
    bench_support::print_scaling_rows(rows, bench_support::reps_from_arguments(argc, argv));
    return 0;
}

// Walks that must stay linear in the number of distinct items they meet: the VCS override
// reader on tool keys, the path legend of a build log on its "$P" references and on grouped
// directories, a whole compress of a build log on its include directories, and the ansible
// summary on task names. Each row times one input of n items and
// one of 10 n (the input made beforehand); a linear walk takes about 10 times as long on the
// second, a walk that searches what it has seen for every new item about 100 times. A ratio
// above 15 is flagged, and the program then ends with status 1.
// Run: growth_bench [--scale S] [--row NAME]   (S multiplies every n, default 1; NAME picks the
// rows whose name begins with it)

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/path_optimizer/path_optimizer.hpp"
#include "core/utils/arena.hpp"
#include "plugins/ansible_plugin/ansible_plugin.hpp"
#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"
#include "plugins/vcs_plugin/vcs_override_config.hpp"
#include "python_module/entry_points.hpp"

namespace {

using namespace brevora;
using Clock = std::chrono::steady_clock;
using Walk = std::function<std::size_t()>;

constexpr double kMaxRatio = 15.0;

// The options the gcc_log plugin gives its legend.
constexpr PathOptimizerOptions kLegendOptions{2, 2, 0, 0, 1, 1, true, true};

// An override file naming `n` tools, each with a list of two words.
Walk override_reader(std::size_t n) {
    auto text = std::make_shared<std::string>("{\"command_whitelists\": {");
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(*text), "{}\"tool{}\": [\"status\", \"log\"]", i == 0 ? "" : ", ", i);
    }
    *text += "}}";
    return [text] { return parse_vcs_override_json(*text).command_whitelists.size(); };
}

// A build log of `n` compile lines, each with an include directory of its own, its paths put in
// the dictionary as the gcc_log plugin does: the legend then lists `n` references.
Walk reference_legend(std::size_t n) {
    struct Input {
        DictionaryManager manager;
        Arena arena;
        std::string compacted;
    };
    auto input = std::make_shared<Input>();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string line =
            fmt::format("gcc -c src/unit{0}.c -I/opt/sdk/components/module{0}/include -o build/unit{0}.o\n", i);
        input->compacted += intern_gcc_paths(line, &input->manager, input->arena);
    }
    return [input] { return legend_path_tokens(input->compacted, &input->manager, kLegendOptions).size(); };
}

// A listing of `n` files, two in each directory of their own, under a legend line: `n / 2`
// directory groups to choose, name and fold.
Walk directory_grouping(std::size_t n) {
    auto text = std::make_shared<std::string>();
    for (std::size_t i = 0; i < n; ++i) fmt::format_to(std::back_inserter(*text), "M  module{}/source/f{}.c\n", i / 2, i % 2);
    *text += "paths: $P1=unused\n";
    return [text] { return render_path_groups(*text, kLegendOptions).size(); };
}

// A build log of `n` compile lines, each with an include directory of its own, through the
// module's compress.
Walk include_directories(std::size_t n) {
    auto text = std::make_shared<std::string>();
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(*text), "gcc -c src/unit{0}.c -I/opt/sdk/components/module{0}/include -o build/unit{0}.o\n", i);
    }
    return [text] { return compress_entry(*text).size(); };
}

// A playbook run of `n` tasks, each with one host result.
Walk ansible_summary(std::size_t n) {
    auto text = std::make_shared<std::string>("PLAY [all] ****\n");
    for (std::size_t i = 0; i < n; ++i) {
        fmt::format_to(std::back_inserter(*text), "TASK [configure service {}] ****\nok: [web{}]\n", i, i % 7);
    }
    *text += "PLAY RECAP ****\nweb1   : ok=2    changed=1    failed=0\n";
    return [text] { return compact_ansible(*text).size(); };
}

// The fastest of five runs: other processes of a shared machine slow single runs down. Both
// sizes run equally often, so that neither is timed with caches warmer than the other.
double seconds_of(const Walk& walk) {
    double best = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        if (walk() == 0) fmt::print("  (empty result)\n");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

struct GrowthRow {
    const char* name;
    const char* item;
    std::size_t n;
    Walk (*prepare)(std::size_t n);
};

}  // namespace

int main(int argc, char** argv) {
    double scale = 1;
    std::string_view only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) == "--scale") scale = std::atof(argv[i + 1]);
        if (std::string_view(argv[i]) == "--row") only = argv[i + 1];
    }
    const GrowthRow rows[] = {
        {"VCS override reader", "tool keys", 10'000, override_reader},
        {"path legend", "references", 4'000, reference_legend},
        {"path grouping", "files", 10'000, directory_grouping},
        {"include directories", "-I directories", 10'000, include_directories},
        {"ansible task summary", "tasks", 8'000, ansible_summary},
    };
    fmt::print("{:<22} {:>22} {:>10} {:>10} {:>10} {:>6}\n", "walk", "n", "n: s", "10 n: s", "10 n / n", "");
    int failed = 0;
    for (const GrowthRow& row : rows) {
        if (!only.empty() && !std::string_view(row.name).starts_with(only)) continue;
        const auto n = static_cast<std::size_t>(static_cast<double>(row.n) * scale);
        const double small = seconds_of(row.prepare(n));
        const double large = seconds_of(row.prepare(10 * n));
        const double ratio = large / small;
        const bool linear = ratio <= kMaxRatio;
        failed += linear ? 0 : 1;
        fmt::print("{:<22} {:>22} {:>10.4f} {:>10.4f} {:>10.1f} {:>6}\n", row.name, fmt::format("{} {}", n, row.item),
                   small, large, ratio, linear ? "" : "GROWS");
    }
    return failed == 0 ? 0 : 1;
}

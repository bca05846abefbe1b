#include "plugins/ci_log_plugin/ci_log_lines.hpp"

#include <cstddef>
#include <vector>

#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_error_lines.hpp"
#include "plugins/ci_log_plugin/ci_log_compaction.hpp"
#include "plugins/ci_log_plugin/ci_runner_lines.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
// A closing line pairs with one of the latest this many frames still open: deeper ones stay open.
constexpr std::size_t kOpenFramesSearched = 64;

// Whether the trimmed line tells of a failure: an error line, or a test result with failures.
bool tells_failure(std::string_view t) {
    if (is_ci_error_line(t)) return true;
    const auto results = parse_test_results(t);
    return results && results->second != 0;
}

}  // namespace

void settle_ci_line_fates(std::span<CiLogLine> lines, bool collapse_passing_steps) {
    const std::size_t n = lines.size();
    std::vector<RunnerLine> runner(n);
    std::vector<std::size_t> closed_at(n, kNoLine);
    std::vector<std::size_t> open;               // opening lines not closed yet, latest last
    std::vector<std::size_t> failures_before(n + 1, 0);  // lines telling of a failure before each line
    for (std::size_t i = 0; i < n; ++i) {
        runner[i] = read_runner_line(lines[i].text);
        const bool failure = collapse_passing_steps && tells_failure(trim(lines[i].text));
        failures_before[i + 1] = failures_before[i] + (failure ? 1 : 0);
        if (runner[i].kind == RunnerLineKind::Opening) open.push_back(i);
        if (runner[i].kind != RunnerLineKind::Closing) continue;
        const std::size_t deepest = open.size() > kOpenFramesSearched ? open.size() - kOpenFramesSearched : 0;
        for (std::size_t k = open.size(); k-- > deepest;) {
            if (!runner[open[k]].closed_by(runner[i])) continue;
            closed_at[open[k]] = i;
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const bool unclosed = runner[i].kind == RunnerLineKind::Opening && closed_at[i] == kNoLine;
        lines[i].fate = !runner[i] ? CiLineFate::Kept : unclosed ? CiLineFate::Header : CiLineFate::Folded;
    }
    if (!collapse_passing_steps) return;
    // The outermost step that collapses takes the steps inside it along: the scan goes on after it.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t end = closed_at[i];
        if (end == kNoLine || failures_before[end] != failures_before[i + 1] || !parse_step_name(lines[i].text)) continue;
        for (std::size_t k = i + 1; k < end; ++k) {
            if (stays_as_written(lines[k].fate)) lines[k].fate = CiLineFate::Collapsed;
        }
        i = end;
    }
}

}  // namespace brevora

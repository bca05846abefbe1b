#include "plugins/pytest_plugin/pytest_report.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora::pytest_plugin {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::pytest_plugin::methods";

// The node id that ends an xdist result line runs to the line's end: its parameters may hold
// blanks.
constinit const LazyRegex kXdistResult{
    R"(^\[gw\d+\]\s+\[\s*\d+%\]\s+(?P<status>PASSED|FAILED|SKIPPED|ERROR|XFAIL|XPASS|RERUN)\s+(?P<test>\S+::.*\S))",
    "pytest xdist result pattern"};
constinit const LazyRegex kOutcomeCount{
    R"((?i)(?P<count>\d+)\s+(?P<kind>failed|passed|skipped|error|errors|xfailed|xpassed|rerun|reruns|warnings?))",
    "pytest outcome count pattern"};

constexpr std::size_t kInfoLines = 8;
constexpr std::size_t kFailureLines = 12;

// Exceptions whose lines belong to a failure's details.
constinit const Lazy<KeywordTable> g_detail_markers{
    [] { return KeywordTable({{"AssertionError", "ModuleNotFoundError", "FixtureLookupError"}}); }};

constinit const Lazy<KeywordTable> g_coverage_failures{[] {
    return KeywordTable({{"coverage failure", "required test coverage", "failed to generate report"}},
                        KeywordCase::AsciiInsensitive);
}};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The outcome counters of a run.
struct Outcomes {
    std::uint64_t passed = 0, failed = 0, skipped = 0, errors = 0, xfail = 0, xpass = 0, reruns = 0;

    bool any_test() const noexcept { return passed || failed || skipped || errors || xfail || xpass; }

    // The counter a status word or summary word names (any letter case); null for warnings.
    std::uint64_t* counter(std::string_view word) noexcept {
        if (eq_ignore_ascii_case(word, "passed")) return &passed;
        if (eq_ignore_ascii_case(word, "failed")) return &failed;
        if (eq_ignore_ascii_case(word, "skipped")) return &skipped;
        if (eq_ignore_ascii_case(word, "error") || eq_ignore_ascii_case(word, "errors")) return &errors;
        if (eq_ignore_ascii_case(word, "xfail") || eq_ignore_ascii_case(word, "xfailed")) return &xfail;
        if (eq_ignore_ascii_case(word, "xpass") || eq_ignore_ascii_case(word, "xpassed")) return &xpass;
        if (eq_ignore_ascii_case(word, "rerun") || eq_ignore_ascii_case(word, "reruns")) return &reruns;
        return nullptr;
    }

    std::string line() const {
        std::string out = fmt::format("PYTEST: passed={} failed={} skipped={} errors={} xfail={} xpass={}", passed, failed,
                                      skipped, errors, xfail, xpass);
        if (reruns != 0) fmt::format_to(std::back_inserter(out), " reruns={}", reruns);
        return out;
    }
};

// The lines of the report after its head, each list kept only as far as the report shows it.
class RunReport {
public:
    // `first_line`: the report's first line, a view of the text (is_kept_first_line).
    RunReport(DictionaryManager* manager, std::string_view first_line) : manager_(manager), first_line_(first_line) {}

    // Applies the first rule that takes the line.
    void read(std::string_view line) {
        const std::string_view t = trim(line);
        Captures caps;
        if (const std::optional<VerboseResult> verbose = verbose_result(t)) {
            count_result(verbose->status, verbose->test);
        } else if (t.starts_with("[gw") && kXdistResult->captures_at(t, 0, caps)) {
            count_result(*caps.name("status"), *caps.name("test"));
        } else if (t.starts_with("FAILED ") || t.starts_with("ERROR ")) {
            push_failure_line(t);
        } else if ((contains_ignore_ascii_case(t, "created:") && contains_ignore_ascii_case(t, "worker")) ||
                   contains_ignore_ascii_case(t, "scheduling tests via")) {
            push_info("XDIST: ", t);
        } else if (is_junit_xml_line(t)) {
            push_info("JUNITXML: ", t);
        } else if (t.starts_with("TOTAL ") && contains(t, '%')) {
            push_info("COVERAGE: ", t);
        } else if (g_coverage_failures->contains_any(t)) {
            push_failure_line(t);
        } else if (t.starts_with("E   ") || t.starts_with('>') || g_detail_markers->contains_any(t)) {
            push_failure_line(t);
        }
    }

    Outcomes& outcomes() noexcept { return outcomes_; }

    // Whether a result line, a count or a failure line was found; info lines alone only name
    // the options of a command line.
    bool found_results() const noexcept { return outcomes_.any_test() || outcomes_.reruns != 0 || !failures_.empty(); }

    void append_to(std::vector<std::string>& report) {
        if (outcomes_.any_test() || outcomes_.reruns != 0) report.push_back(outcomes_.line());
        for (std::string& line : info_) report.push_back(std::move(line));
        for (std::string& line : failures_) report.push_back(std::move(line));
    }

private:
    // 'generated xml file: /ci/report.xml', which pytest prints inside a separator of dashes, or
    // a command line that asks for the report.
    static bool is_junit_xml_line(std::string_view t) {
        return starts_with_ignore_ascii_case(trim_start(trim_start_any(t, "-")), "generated xml file:") ||
               contains_ignore_ascii_case(t, "--junitxml") || contains_ignore_ascii_case(t, "junitxml=");
    }

    void count_result(std::string_view status, std::string_view test) {
        std::uint64_t* counter = outcomes_.counter(status);
        *counter = saturating_add(*counter, 1);
        if (status == "FAILED" || status == "ERROR" || status == "RERUN") {
            push_failure(fmt::format("{} {}", status, compact_test_node_id(test, manager_)));
        }
    }

    // The report shows the first twelve failure lines, so no more are kept.
    void push_failure(std::string line) {
        if (failures_.size() < kFailureLines) failures_.push_back(std::move(line));
    }

    // The trimmed line `t` itself as a failure line, unless it is the report's first line, which
    // the report does not hold twice.
    void push_failure_line(std::string_view t) {
        if (!is_kept_first_line(t, first_line_)) push_failure(collapse_blank_runs(t));
    }

    void push_info(std::string_view tag, std::string_view line) {
        if (info_.size() < kInfoLines) info_.push_back(fmt::format("{}{}", tag, collapse_blank_runs(line)));
    }

    DictionaryManager* manager_;
    std::string_view first_line_;
    Outcomes outcomes_;
    std::vector<std::string> info_;
    std::vector<std::string> failures_;
};

// A line that holds an outcome count and " in ", as the closing line of a run does ('3 failed,
// 10 passed in 1.23s').
bool is_count_line(std::string_view line) { return contains(line, " in ") && kOutcomeCount->is_match(line); }

// The run's part of the text: up to the end of its last count line, where pytest's output ends;
// the whole text when it has none. What follows is another program's output.
std::string_view run_part(std::string_view text) {
    std::size_t end = text.size();
    std::size_t offset = 0;
    for (const std::string_view line : lines_inclusive(text)) {
        offset += line.size();
        if (is_count_line(line)) end = offset;
    }
    return text.substr(0, end);
}

// The counts of the first count line; a count too large for 64 bits counts 0. Reruns already
// counted from "RERUN" result lines are not counted again from the closing line.
void read_fallback_counts(std::string_view text, Outcomes& outcomes) {
    const bool reruns_counted = outcomes.reruns != 0;
    for (const std::string_view line : lines(text)) {
        if (!is_count_line(line)) continue;
        for (const Captures& caps : kOutcomeCount->captures_iter(line)) {
            std::uint64_t* counter = outcomes.counter(*caps.name("kind"));
            if (counter == nullptr || (counter == &outcomes.reruns && reruns_counted)) continue;
            *counter = saturating_add(*counter, parse_u64(*caps.name("count")).value_or(0));
        }
        return;
    }
}

// The first line that begins with "collected " behind white space, trimmed; nothing without one.
std::optional<std::string_view> collected_line(std::string_view text) {
    for (const std::string_view line : lines(text)) {
        if (trim_start(line).starts_with("collected ")) return trim(line);
    }
    return std::nullopt;
}

}  // namespace

std::string compact_test_node_id(std::string_view node_id, DictionaryManager* manager) {
    const std::size_t separator = node_id.find("::");
    if (separator == std::string_view::npos || manager == nullptr) return std::string(node_id);
    const std::string_view rest = node_id.substr(separator);
    return compact_path_with_dictionary(*manager, node_id.substr(0, separator), rest) + std::string(rest);
}

std::string compact_pytest(std::string_view text, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compact_pytest", DiagLevel::Trace};
    std::vector<std::string> report;
    const std::string_view first_line = push_first_non_empty_line(report, text);
    const std::string_view run_text = run_part(text);
    RunReport run(manager, first_line);
    for (const std::string_view line : lines(run_text)) run.read(line);
    // Reruns alone do not make a count; the run's closing line may give the others.
    if (!run.outcomes().any_test()) read_fallback_counts(run_text, run.outcomes());
    const std::optional<std::string_view> collected = collected_line(run_text);
    // A text that only names pytest (a workflow, a script) is no run: it stays as it is.
    if (!collected && !run.found_results()) return std::string(text);
    // The collected line once, also where it is the report's first line.
    if (collected && !is_kept_first_line(*collected, first_line)) report.push_back(collapse_blank_runs(*collected));
    run.append_to(report);
    // The lines after the run (a command run next, its traceback) are no part of its report.
    for (const std::string_view line : lines(text.substr(run_text.size()))) report.emplace_back(line);
    return join_lines_or_original(std::move(report), text);
}

}  // namespace brevora::pytest_plugin

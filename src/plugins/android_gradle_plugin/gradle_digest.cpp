#include "plugins/android_gradle_plugin/gradle_digest.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::android_gradle_plugin::methods";

constinit const LazyRegex kActionableCount{R"((?P<count>\d+)\s+(?P<label>executed|up-to-date|from cache|skipped))"};

constexpr std::string_view kTaskPrefix = "> Task ";
constexpr std::string_view kDownloadPrefix = "Download ";

// A log with fewer task lines than this is returned as it is.
constexpr std::size_t kMinimumTasks = 5;

constexpr std::array<std::string_view, 5> kResultPrefixes = {
    "BUILD ", "FAILURE:", "* What went wrong:", "Execution failed", "Gradle build daemon",
};

constexpr std::array<std::string_view, 17> kDiagnosticPrefixes = {
    "warning:", "e: ", "at ", "java.", "org.", "com.", "Error in ", "Signed APK:", "Zip aligning ",
    "Zip aligned APK:", "> A failure occurred while executing ", "D8:", "Deprecated Gradle features",
    "You can use '--warning-mode", "Publishing build scan", "http://", "https://",
};
constinit const Lazy<KeywordTable> g_diagnostic_words{[] {
    return KeywordTable({{"expected", "unresolved reference", "type mismatch", "not found"}}, KeywordCase::AsciiInsensitive);
}};

constexpr std::array<std::string_view, 16> kCiPrefixes = {
    "Run ./gradlew", "$ ./gradlew", "GitHub Actions runner ", "Current runner version:", "Running with gitlab-runner ",
    "Preparing the ", "Using Docker image ", "Azure Pipelines hosted agent ", "Bitrise step ", "::error",
    "ERROR: Job failed", "Error: Process completed with exit code", "There were failing tests.", "See the report at:",
    "Buildkite agent ", "CircleCI received job ",
};
constinit const Lazy<KeywordTable> g_ci_test_words{[] {
    return KeywordTable({{"tests failed", "failed test", "connectedandroidtest", "test report"}}, KeywordCase::AsciiInsensitive);
}};

bool is_task_line(std::string_view line) noexcept { return trim_start(line).starts_with(kTaskPrefix); }

// Compiler, test and packaging lines a reader of a failed build needs.
bool is_diagnostic_detail(std::string_view t) {
    return starts_with_any(t, kDiagnosticPrefixes) || contains(t, "AssertionError") ||
           contains(t, "AssertionFailedError") || g_diagnostic_words->contains_any(t);
}

// Lines of CI runners around a Gradle build, and test failures they report.
bool is_ci_gradle_signal(std::string_view t) {
    if (starts_with_any(t, kCiPrefixes)) return true;
    if ((t.starts_with("Starting ") || t.starts_with("Finished ")) && contains_ignore_ascii_case(t, " tests on ")) {
        return true;
    }
    return contains(t, " FAILED") || contains(t, "FAILURE") || g_ci_test_words->contains_any(t);
}

bool is_build_result(std::string_view t) {
    return starts_with_any(t, kResultPrefixes) || contains(t, " actionable tasks:");
}

// Gradle's failure report states what failed under "* What went wrong:", up to a blank line or
// the next "* " heading, with the causes behind "> " ('> There were failing tests. See the report
// at: ...', '> Compilation failed; see the compiler error output for details.').
class FailureCause {
public:
    // Whether the trimmed line belongs to a "* What went wrong:" section.
    bool read(std::string_view t) noexcept {
        if (t.empty() || t.starts_with("* ")) within_ = t.starts_with(kWhatWentWrong);
        return within_;
    }

private:
    static constexpr std::string_view kWhatWentWrong = "* What went wrong:";
    bool within_ = false;
};

std::uint64_t saturating_sum(std::initializer_list<std::uint64_t> values) noexcept {
    std::uint64_t sum = 0;
    for (const std::uint64_t value : values) sum = value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
    return sum;
}

struct TaskCounts {
    std::uint64_t tasks = 0;
    std::uint64_t executed = 0;
    std::uint64_t up_to_date = 0;
    std::uint64_t from_cache = 0;
    std::uint64_t skipped = 0;
    std::uint64_t no_source = 0;
    std::vector<std::string_view> failed;  // trimmed task lines, in log order
};

TaskCounts count_tasks(const std::vector<std::string_view>& task_lines) {
    TaskCounts counts;
    counts.tasks = task_lines.size();
    for (const std::string_view line : task_lines) {
        const std::string_view t = trim(line);
        if (contains(t, " FAILED")) {
            counts.failed.push_back(t);
        } else if (contains(t, " UP-TO-DATE")) {
            ++counts.up_to_date;
        } else if (contains(t, " FROM-CACHE")) {
            ++counts.from_cache;
        } else if (contains(t, " SKIPPED")) {
            ++counts.skipped;
        } else if (contains(t, " NO-SOURCE")) {
            ++counts.no_source;
        } else {
            ++counts.executed;
        }
    }
    return counts;
}

std::string gradle_task_summary(const TaskCounts& counts) {
    const DiagSpan span{kTarget, "gradle_task_summary", DiagLevel::Trace};
    std::string line = fmt::format("[GRADLE] tasks={} executed={}", counts.tasks, counts.executed);
    const auto part = [&](std::string_view label, std::uint64_t value) {
        if (value > 0) fmt::format_to(std::back_inserter(line), " {}={}", label, value);
    };
    part("up_to_date", counts.up_to_date);
    part("from_cache", counts.from_cache);
    part("skipped", counts.skipped);
    part("no_source", counts.no_source);
    part("failed", counts.failed.size());
    return line;
}

// The digest's lines, each distinct line once except those appended directly.
class DigestLines {
public:
    void push_unique(std::string_view line) {
        if (seen_.insert(std::string(line)).second) lines_.emplace_back(line);
    }
    void append(std::string line) {
        seen_.insert(line);
        lines_.push_back(std::move(line));
    }
    std::string joined() const {
        std::string out;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) out += '\n';
            out += lines_[i];
        }
        return out;
    }

private:
    std::vector<std::string> lines_;
    std::unordered_set<std::string> seen_;
};

// The trimmed lines before the first task line, downloads and blank lines left out; the first task
// line itself when nothing comes before it.
void leading_semantic_context(const std::vector<std::string_view>& lines, DigestLines& out) {
    const DiagSpan span{kTarget, "leading_semantic_context", DiagLevel::Trace};
    bool taken = false;
    for (const std::string_view line : lines) {
        const std::string_view t = trim(line);
        if (t.empty() || t.starts_with(kDownloadPrefix)) continue;
        if (t.starts_with(kTaskPrefix)) {
            if (!taken) out.push_unique(t);
            return;
        }
        out.push_unique(t);
        taken = true;
    }
}

}  // namespace

std::optional<ActionableTasks> parse_actionable_summary(std::string_view line) {
    const DiagSpan span{kTarget, "parse_actionable_summary", DiagLevel::Trace};
    if (!contains(line, " actionable tasks:")) return std::nullopt;
    const std::string_view counts = line.substr(line.find(':') + 1);
    ActionableTasks tasks;
    for (const Captures& caps : kActionableCount->captures_iter(counts)) {
        const std::optional<std::uint64_t> count = parse_u64(*caps.name("count"));
        if (!count) return std::nullopt;
        const std::string_view label = *caps.name("label");
        if (label == "executed") {
            tasks.executed = *count;
        } else if (label == "up-to-date") {
            tasks.up_to_date = *count;
        } else if (label == "from cache") {
            tasks.from_cache = *count;
        } else {
            tasks.skipped = *count;
        }
    }
    return tasks;
}

std::string optimize_generic_gradle(std::string_view text) {
    const DiagSpan span{kTarget, "optimize_generic_gradle", DiagLevel::Trace};
    const std::vector<std::string_view> lines = split_lines(text);
    std::vector<std::string_view> task_lines;
    for (const std::string_view line : lines) {
        if (is_task_line(line)) task_lines.push_back(line);
    }
    if (task_lines.size() < kMinimumTasks) return std::string(text);

    TaskCounts counts = count_tasks(task_lines);
    for (const std::string_view line : lines) {
        if (const std::optional<ActionableTasks> summary = parse_actionable_summary(trim(line))) {
            counts.executed = summary->executed;
            counts.up_to_date = summary->up_to_date;
            counts.from_cache = summary->from_cache;
            counts.skipped = summary->skipped;
            counts.tasks = saturating_sum({summary->executed, summary->up_to_date, summary->from_cache, summary->skipped});
            break;
        }
    }
    const std::size_t downloads = static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [](std::string_view line) { return trim_start(line).starts_with(kDownloadPrefix); }));

    DigestLines out;
    leading_semantic_context(lines, out);
    out.append(gradle_task_summary(counts));
    if (downloads > 0) out.append(fmt::format("[GRADLE] downloads={}", downloads));
    for (const std::string_view failed : counts.failed) out.push_unique(failed);
    FailureCause cause;
    for (const std::string_view line : lines) {
        const std::string_view t = trim(line);
        const bool names_cause = cause.read(t);
        if (t.starts_with(kTaskPrefix) || t.starts_with(kDownloadPrefix)) continue;
        if (names_cause || is_build_result(t) || is_diagnostic_detail(t) || is_ci_gradle_signal(t)) out.push_unique(t);
    }
    return guard_no_inflation(text, out.joined());
}

}  // namespace brevora

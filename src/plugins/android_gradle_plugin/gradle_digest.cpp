#include "plugins/android_gradle_plugin/gradle_digest.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/line_fates.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::android_gradle_plugin::methods";

constinit const LazyRegex kActionableCount{R"((?P<count>\d+)\s+(?P<label>executed|up-to-date|from cache|skipped))"};

constexpr std::string_view kTaskPrefix = "> Task :";
constexpr std::string_view kDownloadPrefix = "Download ";

// A log with fewer task lines than this is returned as it is.
constexpr std::size_t kMinimumTasks = 5;

// The outcomes Gradle writes after a task's path.
constexpr std::array<std::string_view, 5> kOutcomes = {"UP-TO-DATE", "FROM-CACHE", "SKIPPED", "NO-SOURCE", "FAILED"};

// Lines Gradle prints as they stand here around every build: its daemon's start, its notices and
// the headings of the advice after a failure report.
constexpr std::array<std::string_view, 4> kGradleNotices = {
    "Starting a Gradle Daemon (subsequent builds will be faster)",
    "Configuration on demand is an incubating feature.",
    "* Try:",
    "* Get more help at https://help.gradle.org",
};
// The sentences of Gradle's advice, one a line behind "> " or several on one line.
constexpr std::array<std::string_view, 5> kAdviceSentences = {
    "Run with --stacktrace option to get the stack trace.",
    "Run with --info or --debug option to get more log output.",
    "Run with --debug option to get more log output.",
    "Run with --scan to get full insights.",
    "Get more help at https://help.gradle.org.",
};

// The outcome of a task line in Gradle's form, "> Task :app:compileKotlin" with one of its outcome
// words after a blank at most: empty for a task without one, nothing for another line.
std::optional<std::string_view> task_outcome(std::string_view line) noexcept {
    if (!line.starts_with(kTaskPrefix)) return std::nullopt;
    const std::string_view rest = trim_end(line.substr(kTaskPrefix.size()));
    const std::size_t blank = rest.find(' ');
    const std::string_view path = rest.substr(0, blank);
    if (path.empty() || std::any_of(path.begin(), path.end(), is_ascii_white_space)) return std::nullopt;
    if (blank == std::string_view::npos) return std::string_view{};
    const std::string_view outcome = rest.substr(blank + 1);
    if (std::find(kOutcomes.begin(), kOutcomes.end(), outcome) == kOutcomes.end()) return std::nullopt;
    return outcome;
}

// "Download https://repo.example.org/m2/a.pom": the word "Download" and one address.
bool is_download_line(std::string_view line) noexcept {
    if (!line.starts_with(kDownloadPrefix)) return false;
    const std::string_view address = trim_end(line.substr(kDownloadPrefix.size()));
    return contains(address, "://") && std::none_of(address.begin(), address.end(), is_ascii_white_space);
}

// Gradle's advice after a failure report, its sentences as it writes them.
bool is_gradle_advice(std::string_view line) noexcept {
    std::string_view rest = line.starts_with("> ") ? line.substr(2) : line;
    if (rest.empty()) return false;
    while (!rest.empty()) {
        const auto sentence = std::find_if(kAdviceSentences.begin(), kAdviceSentences.end(),
                                           [&](std::string_view words) { return rest.starts_with(words); });
        if (sentence == kAdviceSentences.end()) return false;
        rest.remove_prefix(sentence->size());
        if (rest.starts_with(' ')) rest.remove_prefix(1);
    }
    return true;
}

// The lines of Gradle's own that carry nothing a reader needs.
bool is_gradle_chatter(std::string_view line) noexcept {
    const std::string_view t = trim_end(line);
    return std::find(kGradleNotices.begin(), kGradleNotices.end(), t) != kGradleNotices.end() || is_gradle_advice(t);
}

// "27 actionable tasks: 11 executed, 14 up-to-date, 2 from cache" as Gradle writes it: the line
// holds its counts and nothing else, so the task summary stands for it.
bool is_actionable_summary_form(std::string_view line) noexcept {
    constexpr std::string_view kLabels[] = {"executed", "up-to-date", "from cache", "skipped"};
    std::string_view rest = trim_end(line);
    std::size_t digits = count_digits(rest);
    if (digits == 0 || !rest.substr(digits).starts_with(" actionable tasks: ")) return false;
    rest.remove_prefix(digits + std::string_view(" actionable tasks: ").size());
    for (;;) {
        digits = count_digits(rest);
        if (digits == 0 || !rest.substr(digits).starts_with(' ')) return false;
        rest.remove_prefix(digits + 1);
        const auto label = std::find_if(std::begin(kLabels), std::end(kLabels),
                                        [&](std::string_view word) { return rest.starts_with(word); });
        if (label == std::end(kLabels)) return false;
        rest.remove_prefix(label->size());
        if (rest.empty()) return true;
        if (!rest.starts_with(", ")) return false;
        rest.remove_prefix(2);
    }
}

struct TaskCounts {
    std::uint64_t tasks = 0;
    std::uint64_t executed = 0;
    std::uint64_t up_to_date = 0;
    std::uint64_t from_cache = 0;
    std::uint64_t skipped = 0;
    std::uint64_t no_source = 0;
    std::vector<std::string_view> failed;  // distinct trimmed task lines, in log order
    std::unordered_set<std::string_view> failed_seen;
};

void count_task(TaskCounts& counts, std::string_view line, std::string_view outcome) {
    ++counts.tasks;
    if (outcome == "FAILED") {
        const std::string_view t = trim(line);
        if (counts.failed_seen.insert(t).second) counts.failed.push_back(t);
    } else if (outcome == "UP-TO-DATE") {
        ++counts.up_to_date;
    } else if (outcome == "FROM-CACHE") {
        ++counts.from_cache;
    } else if (outcome == "SKIPPED") {
        ++counts.skipped;
    } else if (outcome == "NO-SOURCE") {
        ++counts.no_source;
    } else {
        ++counts.executed;
    }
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

// The records that stand in the place of the first task line: the task summary, the count of
// downloads, the failed tasks.
std::string task_records(const TaskCounts& counts, std::size_t downloads) {
    std::string records = gradle_task_summary(counts);
    if (downloads > 0) fmt::format_to(std::back_inserter(records), "\n[GRADLE] downloads={}", downloads);
    for (const std::string_view failed : counts.failed) fmt::format_to(std::back_inserter(records), "\n{}", failed);
    return records;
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
    const std::size_t task_lines = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [](std::string_view line) { return task_outcome(line).has_value(); }));
    if (task_lines < kMinimumTasks) return std::string(text);

    // Gradle's own lines go: its task lines into the records that stand in the first one's place,
    // its downloads into their count, the actionable-tasks line that gives the counts into the
    // summary, and its notices and advice. Every other line stays as written, where it stood.
    std::vector<LineFate> fates(lines.size());
    TaskCounts counts;
    std::size_t first_task = lines.size();
    std::size_t downloads = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const std::optional<std::string_view> outcome = task_outcome(lines[i])) {
            count_task(counts, lines[i], *outcome);
            first_task = std::min(first_task, i);
        } else if (is_download_line(lines[i])) {
            ++downloads;
        } else if (!is_gradle_chatter(lines[i])) {
            continue;
        }
        fates[i] = LineFate::dropped();
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const std::optional<ActionableTasks> summary = parse_actionable_summary(trim(lines[i]))) {
            counts.executed = summary->executed;
            counts.up_to_date = summary->up_to_date;
            counts.from_cache = summary->from_cache;
            counts.skipped = summary->skipped;
            counts.tasks = saturating_add(saturating_add(summary->executed, summary->up_to_date),
                                          saturating_add(summary->from_cache, summary->skipped));
            if (is_actionable_summary_form(lines[i])) fates[i] = LineFate::dropped();
            break;
        }
    }
    fates[first_task] = LineFate::record(task_records(counts, downloads));
    return guard_no_inflation(text, written_with_fates(text, lines, std::move(fates), {}, {}));
}

}  // namespace brevora

#include "plugins/ci_log_plugin/ci_log_compaction.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_envelope.hpp"
#include "plugins/ci_log_plugin/ci_error_lines.hpp"
#include "plugins/ci_log_plugin/ci_log_lines.hpp"
#include "plugins/ci_log_plugin/ci_markers.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"
#include "plugins/ci_log_plugin/ci_verdict.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ci_log_plugin::methods";
constexpr std::size_t kMaxStepRecords = 6;
constexpr std::string_view kOutsideSteps = "job";

// The line classes, searched in the lower-cased trimmed line.
const Lazy<KeywordTable> g_cache_lines{[] {
    return KeywordTable({{"restore cache", "restoring cache", "saving cache", "save cache", "cache hit", "cache miss",
                          "setting up build cache", "store cache"}});
}};
const Lazy<KeywordTable> g_artifact_lines{[] {
    return KeywordTable({{"uploading artifact", "uploading artifacts", "download artifact", "downloading artifact",
                          "store_artifacts", "artifacts uploaded", "publish artifacts", "publishing artifacts"}});
}};
const Lazy<KeywordTable> g_retry_lines{
    [] { return KeywordTable({{"retrying", "re-running", "job retry", "retry attempt"}}); }};
const Lazy<KeywordTable> g_warning_lines{
    [] { return KeywordTable({{"::warning", "##[warning]", "warning:", "warn ", "status='warning'"}}); }};
constexpr std::array<std::string_view, 4> kStatuses = {"failed", "success", "unstable", "canceled"};
constexpr std::string_view kUnstableWords[] = {"finished: unstable", "unstable"};
constexpr std::string_view kCanceledWords[] = {"canceled", "cancelled"};
// Row 0: unstable words; row 1: canceled words.
const Lazy<KeywordTable> g_status_lines{[] {
    return KeywordTable(std::vector<std::vector<std::string_view>>{
        {std::begin(kUnstableWords), std::end(kUnstableWords)},
        {std::begin(kCanceledWords), std::end(kCanceledWords)},
    });
}};

constexpr std::string_view kTestResultMarker = "test result:";
constexpr std::string_view kEscape = "\x1b";
// Every word that can make a line tell anything of a run's status, in any ASCII case, and the
// escape that may hide one: a line without any of them tells nothing.
const Lazy<LiteralMatcher> g_status_telling_words{[] {
    std::vector<std::string_view> words = {kTestResultMarker, kEscape};
    for (const std::span<const std::string_view> list :
         {ci_verdict_literals(), ci_error_literals(), std::span<const std::string_view>(kUnstableWords),
          std::span<const std::string_view>(kCanceledWords)}) {
        words.insert(words.end(), list.begin(), list.end());
    }
    return LiteralMatcher(words, LiteralMatcherOptions{{}, true});
}};

// The status that the words of a lower-cased line tell, when they tell one: "unstable" or
// "canceled". Failure and success are told by the runner's verdict and the error lines.
std::optional<std::string_view> status_class(std::string_view lower) {
    const std::optional<std::size_t> row = g_status_lines->first_row(lower);
    return row ? std::optional(kStatuses[*row + 2]) : std::nullopt;
}

// What the lines of a run tell of its status, fed the lines that are no step header, group end
// or test-result line (and the failed test runs apart).
class CiStatusLines {
public:
    void read_line(std::string_view t, std::string_view lower) {
        if (const std::optional<std::string_view> verdict = runner_verdict(t)) {
            verdict_ = verdict;
            strong_failure_ = strong_failure_ || *verdict == kStatuses[0];
        } else {
            strong_failure_ = strong_failure_ || is_strong_failure_sign(t);
        }
        if (const std::optional<std::string_view> status = status_class(lower)) status_ = *status;
    }
    void read_failed_tests() { strong_failure_ = true; }

    // The runner's last verdict, unless a strong sign of failure outweighs it. Without a verdict,
    // the last line that tells the run unstable or canceled; without one, failed when the run
    // holds an error line, else success.
    std::string_view status(bool any_error) const {
        if (verdict_) return strong_failure_ ? kStatuses[0] : *verdict_;
        if (status_ != kUnknown) return status_;
        return any_error ? kStatuses[0] : kStatuses[1];
    }

private:
    static constexpr std::string_view kUnknown = "unknown";
    std::optional<std::string_view> verdict_;
    bool strong_failure_ = false;
    std::string_view status_ = kUnknown;
};

// The last run of digits in `prefix` whose value fits 64 bits.
std::optional<std::uint64_t> last_count_in(std::string_view prefix) {
    std::size_t end = prefix.size();
    while (end > 0) {
        while (end > 0 && !is_ascii_digit(prefix[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && is_ascii_digit(prefix[start - 1])) --start;
        if (start == end) break;
        if (const std::optional<std::uint64_t> value = parse_u64(prefix.substr(start, end - start))) return value;
        end = start;
    }
    return std::nullopt;
}

// The message of an error line: annotation prefixes removed, a TeamCity text='...' value or
// the part after "::" kept, blanks collapsed, cut to 64 characters.
std::string clean_error_message(std::string_view t) {
    std::string message(t);
    for (const std::string_view marker : {"::error::", "##[error]", "ERROR:", "Error:"}) {
        if (contains(message, marker)) message = replace_all_literal(message, marker, "");
    }
    if (std::optional<std::string> value = extract_service_value(message, "text")) message = std::move(*value);
    if (const std::size_t colons = message.find("::"); colons != std::string::npos) message.erase(0, colons + 2);
    return truncate_ci_text(collapse_blank_runs(message));
}

// The state of one compaction, fed line by line.
class CiRun {
public:
    void read_line(std::string_view t);
    // A line that stays in the document of a peeled log: it counts as a line of the step it
    // stands in, and of its classes only an error line or a failed test counts.
    void read_body_line(std::string_view t);
    // The summary, step and error records after the first line; the summary gives `run_status`
    // when given, else the status the lines read tell.
    void append_records(std::vector<std::string>& lines, std::string_view provider,
                        std::optional<std::string_view> run_status);

private:
    CiStep& current() { return steps_[current_]; }
    void enter_current_step() {
        if (!in_step_) current_ = steps_.push_step(kOutsideSteps);
    }
    // Where the first error goes: the record of the summarised lines, or that of the body
    // lines, written only when the summarised lines give none.
    std::optional<std::string>& error_slot() { return reading_body_ ? body_error_record_ : error_record_; }
    void note_error(std::string record) {
        if (!error_slot()) error_slot() = std::move(record);
    }
    void read_test_results(std::uint64_t passed, std::uint64_t failed);
    void read_classes(std::string_view t);
    // Counts the line as an error of the current step; the first one gives the error record.
    void count_error(std::string_view t);

    CiSteps steps_;
    std::size_t current_ = 0;
    bool in_step_ = false;
    bool reading_body_ = false;
    std::optional<std::string> error_record_;
    std::optional<std::string> body_error_record_;
    CiStatusLines status_lines_;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
    std::uint64_t artifacts_ = 0;
    std::uint64_t caches_ = 0;
    std::uint64_t retries_ = 0;
    std::string lower_;  // the current line lower-cased, reused from line to line
};

void CiRun::read_line(std::string_view t) {
    if (std::optional<std::string> name = parse_step_name(t)) {
        in_step_ = true;
        current_ = steps_.push_step(*name);
        return;
    }
    if (is_ci_group_end_line(t)) {
        in_step_ = false;
        return;
    }
    enter_current_step();
    ++current().lines;
    if (const auto results = parse_test_results(t)) {
        read_test_results(results->first, results->second);
        return;
    }
    read_classes(t);
}

void CiRun::read_body_line(std::string_view t) {
    reading_body_ = true;
    enter_current_step();
    ++current().lines;
    if (const auto results = parse_test_results(t)) {
        if (results->second != 0) read_test_results(results->first, results->second);
    } else if (is_ci_error_line(t)) {
        count_error(t);
    }
    reading_body_ = false;
}

void CiRun::read_test_results(std::uint64_t passed, std::uint64_t failed) {
    CiStep& step = current();
    step.tests_passed = passed;
    step.tests_failed = failed;
    if (failed == 0) return;
    status_lines_.read_failed_tests();
    step.failed = true;
    ++errors_;
    note_error(fmt::format("s={} msg=test failed: passed={} failed={}", step.name, passed, failed));
}

void CiRun::read_classes(std::string_view t) {
    lower_.assign(t);
    make_ascii_lower(lower_);
    CiStep& step = current();
    if (g_cache_lines->contains_any(lower_)) ++caches_;
    if (g_artifact_lines->contains_any(lower_)) ++artifacts_;
    if (g_retry_lines->contains_any(lower_)) ++retries_;
    if (g_warning_lines->contains_any(lower_)) {
        ++warnings_;
        ++step.warnings;
    }
    if (is_ci_error_line(t)) count_error(t);
    status_lines_.read_line(t, lower_);
}

void CiRun::count_error(std::string_view t) {
    CiStep& step = current();
    ++errors_;
    ++step.errors;
    step.failed = true;
    if (!error_slot()) note_error(fmt::format("s={} msg={}", step.name, clean_error_message(t)));
}

void CiRun::append_records(std::vector<std::string>& lines, std::string_view provider,
                           std::optional<std::string_view> run_status) {
    const std::string_view status = run_status.value_or(status_lines_.status(errors_ != 0));
    const std::vector<CiStep>& steps = steps_.steps();
    lines.push_back(fmt::format("CI|SUMMARY|provider={} status={} steps={} errors={} warn={} art={} cache={} retry={}",
                                provider, status, steps.size(), errors_, warnings_, artifacts_, caches_, retries_));
    const auto notable = [](const CiStep& step) { return step.failed || step.errors != 0 || step.warnings != 0; };
    const bool any_notable = std::any_of(steps.begin(), steps.end(), notable);
    std::size_t written = 0;
    for (const CiStep& step : steps) {
        if (written == kMaxStepRecords) break;
        if (any_notable && !notable(step)) continue;
        std::string record = fmt::format("CI|STEP|n={} st={} l={} e={} w={}", step.name, step.failed ? "failed" : "ok",
                                         step.lines, step.errors, step.warnings);
        if (step.tests_passed != 0 || step.tests_failed != 0) {
            fmt::format_to(std::back_inserter(record), " t={} f={}", step.tests_passed, step.tests_failed);
        }
        lines.push_back(std::move(record));
        ++written;
    }
    if (!error_record_) error_record_ = std::move(body_error_record_);
    if (error_record_) lines.push_back("!CI|ERROR|" + *error_record_);
}

// The first line and the records of a run, read by `read` from a fresh CiRun. The first line is
// the text's first non-empty line, trimmed, or `first_line` where one is given.
template <class Read>
std::string compact_run(std::string_view text, std::optional<std::string_view> run_status, Read&& read,
                        std::optional<std::string_view> first_line = std::nullopt) {
    const std::string_view provider = detect_provider(text);
    CiRun run;
    read(run);
    std::vector<std::string> out;
    if (first_line) {
        out.emplace_back(*first_line);
    } else {
        push_first_non_empty_line(out, text);
    }
    run.append_records(out, provider, run_status);
    return join_lines_or_original(std::move(out), text);
}

// The first non-blank line of a log, as the compact form of its lines opens with it: where it is
// no runner line and stays, as the log holds it, its blanks included (the line of another tool);
// none where the compact form opens with it trimmed.
std::optional<std::string_view> first_line_as_kept(std::span<const CiLogLine> lines) {
    const auto first = std::find_if(lines.begin(), lines.end(), [](const CiLogLine& line) { return !is_blank(line.text); });
    if (first == lines.end() || first->fate != CiLineFate::Kept) return std::nullopt;
    return first->text;
}

// The status that a run's lines tell, fed its lines in order.
class CiStatusReading {
public:
    // Reads one line as compact_ci_log reads it, behind a CI time stamp and without escapes.
    void read_line(std::string_view line) {
        const CowText plain = strip_ansi_cow(line);
        std::string_view t = trim(plain.view());
        t = trim(t.substr(ci_stamp_length(t)));
        if (t.empty() || parse_step_name(t) || is_ci_group_end_line(t)) return;
        if (const auto results = parse_test_results(t)) {
            if (results->second != 0) {
                any_error_ = true;
                status_lines_.read_failed_tests();
            }
            return;
        }
        lower_.assign(t);
        make_ascii_lower(lower_);
        any_error_ = any_error_ || is_ci_error_line(t);
        status_lines_.read_line(t, lower_);
    }
    std::string_view status() const { return status_lines_.status(any_error_); }

private:
    CiStatusLines status_lines_;
    bool any_error_ = false;
    std::string lower_;
};

}  // namespace

std::size_t CiSteps::push_step(std::string_view name) {
    if (const auto found = index_.find(name); found != index_.end()) return found->second;
    steps_.push_back(CiStep{.name = std::string(name)});
    index_.emplace(std::string(name), steps_.size() - 1);
    return steps_.size() - 1;
}

std::optional<std::uint64_t> parse_count_before_keyword(std::string_view text, std::string_view keyword) {
    const std::size_t at = text.find(keyword);
    if (at == std::string_view::npos) return std::nullopt;
    return last_count_in(text.substr(0, at));
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_test_results(std::string_view line) {
    constexpr std::string_view kMarker = "test result:";
    if (!contains_ignore_ascii_case(line, kMarker)) return std::nullopt;
    const DiagSpan span{kTarget, "parse_test_results", DiagLevel::Trace};
    const std::string lower = to_ascii_lower(line);
    const std::string_view rest = std::string_view(lower).substr(lower.find(kMarker) + kMarker.size());
    const std::optional<std::uint64_t> passed = parse_count_before_keyword(rest, "passed");
    if (!passed) return std::nullopt;
    // The runner's status word "failed" may stand before the counts: the count belongs to the
    // first "failed" with digits before it.
    std::uint64_t failed = 0;
    for (std::size_t at = rest.find("failed"); at != std::string_view::npos; at = rest.find("failed", at + 1)) {
        if (const std::optional<std::uint64_t> count = last_count_in(rest.substr(0, at))) {
            failed = *count;
            break;
        }
    }
    return std::pair{*passed, failed};
}

std::string ci_run_status(std::string_view text) {
    const DiagSpan span{kTarget, "ci_run_status", DiagLevel::Trace};
    CiStatusReading reading;
    std::size_t read_to = 0;  // the lines before this offset are read
    g_status_telling_words->for_each_occurrence(text, [&](std::size_t, std::size_t end) {
        if (end <= read_to) return;
        const std::size_t newline = text.substr(read_to, end - read_to).rfind('\n');
        const std::size_t start = newline == std::string_view::npos ? read_to : read_to + newline + 1;
        const std::size_t stop = std::min(text.find('\n', end), text.size());
        reading.read_line(text.substr(start, stop - start));
        read_to = stop;
    });
    return std::string(reading.status());
}

std::string compact_ci_log(std::string_view text, std::optional<std::string_view> run_status) {
    const DiagSpan span{kTarget, "compact_ci_log", DiagLevel::Trace};
    return compact_run(text, run_status, [&](CiRun& run) {
        for (const std::string_view line : lines(text)) {
            const std::string_view t = trim(line);
            if (!t.empty()) run.read_line(t);
        }
    });
}

std::string compact_ci_log_keeping(std::string_view text, std::span<const CiLogLine> lines,
                                  std::optional<std::string_view> run_status) {
    const DiagSpan span{kTarget, "compact_ci_log", DiagLevel::Trace};
    // The lines are read as compact_ci_log reads those of the text: trimmed, the blank ones passed
    // over (trimming takes the carriage return that a last line without a line feed may keep).
    std::string out = compact_run(text, run_status, [&](CiRun& run) {
        for (const CiLogLine& line : lines) {
            const std::string_view t = trim(line.text);
            if (!t.empty()) run.read_line(t);
        }
    }, first_line_as_kept(lines));
    if (out.size() == text.size() && out == text) return out;  // no non-empty line
    const auto first = std::find_if(lines.begin(), lines.end(), [](const CiLogLine& line) { return !is_blank(line.text); });
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        if (line == first || !stays_as_written(line->fate)) continue;
        if (!out.ends_with('\n')) out += '\n';
        out.append(line->written);
    }
    if (!text.ends_with('\n') && out.ends_with('\n')) out.pop_back();
    return out;
}

std::string compact_ci_outline(std::string_view outline, std::span<const CiLogLine> lines,
                               std::string_view run_status) {
    const DiagSpan span{kTarget, "compact_ci_log", DiagLevel::Trace};
    return compact_run(outline, run_status, [&](CiRun& run) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view t = trim(lines[i].text);
            if (t.empty()) continue;
            if (i == 0 || lines[i].fate != CiLineFate::Kept || parse_step_name(t)) {
                run.read_line(t);
            } else {
                run.read_body_line(t);
            }
        }
    }, first_line_as_kept(lines.first(std::min<std::size_t>(lines.size(), 1))));
}

}  // namespace brevora

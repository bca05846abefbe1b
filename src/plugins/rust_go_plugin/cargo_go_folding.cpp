#include "plugins/rust_go_plugin/cargo_go_folding.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/utils/ascii_run.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/rust_go_plugin/rust_go_locations.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

constinit const LazyRegex kDotProgress{R"(^[.iIsSuUeEfF]{1,}(?:\s+\d+/\d+)?$)", "dot_progress 正则编译失败"};
constinit const LazyRegex kTestResult{R"((\d+)\s+passed;\s+(\d+)\s+failed;\s+(\d+)\s+ignored)", "test_result 正则编译失败"};
constinit const LazyRegex kWarnRenderNoise{R"(^\s*(\d+\s+)?\|[\s^]*$)", "warn_render_noise 正则编译失败"};

using Lines = std::vector<std::string_view>;

using Fold = FoldedRun;

// A text without white space.
bool is_single_word(std::string_view t) {
    std::size_t count = 0;
    for ([[maybe_unused]] const std::string_view word : whitespace_words(t)) {
        if (++count > 1) return false;
    }
    return count == 1;
}

// '   Compiling ledger v0.3.1 (/work/ledger)': cargo's word, the crate and its version.
bool is_cargo_compiling_line(std::string_view line) {
    const std::string_view t = trim(line);
    if (!t.starts_with("Compiling ")) return false;
    const std::string_view crate = t.substr(10);
    const std::size_t blank = crate.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return false;
    const std::string_view version = crate.substr(blank + 1);
    return version.size() > 1 && version[0] == 'v' && is_ascii_digit(version[1]);
}

// '    Finished dev [unoptimized + debuginfo] target(s) in 4.20s', the line that closes a build.
bool is_cargo_finished_line(std::string_view line) {
    const std::string_view t = trim(line);
    return t.starts_with("Finished ") && contains(t, "target(s) in ");
}

// The counts of a 'test result:' line, or nothing when one does not fit 64 bits.
std::optional<TestResultCounts> counts_of(std::string_view passed, std::string_view failed, std::string_view ignored) {
    const std::optional<std::uint64_t> p = parse_u64(passed);
    const std::optional<std::uint64_t> f = parse_u64(failed);
    const std::optional<std::uint64_t> i = parse_u64(ignored);
    if (!p || !f || !i) return std::nullopt;
    return TestResultCounts{*p, *f, *i};
}

// Where the run of characters that `in_run` takes and that ends at `end` begins.
template <class InRun>
std::size_t run_start(std::string_view text, std::size_t end, InRun in_run) noexcept {
    while (end > 0 && in_run(text[end - 1])) --end;
    return end;
}

// At `i`: white space, a count, white space and `word`; the count, with `i` moved past the word.
// Nothing when the text there reads otherwise.
std::optional<std::string_view> count_before(std::string_view text, std::size_t& i, std::string_view word) noexcept {
    const auto white_space_end = [text](std::size_t at) {
        while (at < text.size() && is_ascii_white_space(text[at])) ++at;
        return at;
    };
    const std::size_t digits = white_space_end(i);
    const std::size_t count = count_digits(text, digits);
    const std::size_t at = white_space_end(digits + count);
    if (digits == i || count == 0 || at == digits + count || !text.substr(at).starts_with(word)) return std::nullopt;
    i = at + word.size();
    return text.substr(digits, count);
}

// parse_test_result_counts for a line of ASCII characters, where the pattern's digits and white
// space are ASCII ones: each "passed;" gives at most one place where the pattern can match (the
// digits before its blanks), and those places come in the order of their "passed;".
std::optional<TestResultCounts> read_ascii_test_result_counts(std::string_view line) {
    for (std::size_t at = line.find("passed;"); at != std::string_view::npos; at = line.find("passed;", at + 1)) {
        const std::size_t blanks = run_start(line, at, is_ascii_white_space);
        const std::size_t digits = run_start(line, blanks, is_ascii_digit);
        if (blanks == at || digits == blanks) continue;
        std::size_t i = at + 7;
        const std::optional<std::string_view> failed = count_before(line, i, "failed;");
        if (!failed) continue;
        if (const std::optional<std::string_view> ignored = count_before(line, i, "ignored")) {
            return counts_of(line.substr(digits, blanks - digits), *failed, *ignored);
        }
    }
    return std::nullopt;
}

// Adds the tests a progress line marks ("..F.i 5/9": three passed, one failed, one ignored).
void count_progress_marks(std::string_view progress, TestResultCounts& counts) noexcept {
    for (const char mark : progress.substr(0, progress.find_first_not_of(".iIsSuUeEfF"))) {
        if (mark == '.') {
            ++counts.passed;
        } else if (mark == 'i') {
            ++counts.ignored;
        } else if (mark == 'F' || mark == 'f' || mark == 'E' || mark == 'e') {
            ++counts.failed;
        }
    }
}

// Adds the outcome of a 'test name ... ok' line ("ok", "FAILED", or "ignored" with or without its
// reason) and answers whether the test failed.
bool count_test_outcome(std::string_view line, TestResultCounts& counts) noexcept {
    const std::size_t dots = line.find(" ... ");
    if (dots == std::string_view::npos) return false;
    const std::string_view outcome = line.substr(dots + 5);
    if (outcome.starts_with("ok")) {
        ++counts.passed;
    } else if (outcome.starts_with("FAILED")) {
        ++counts.failed;
        return true;
    } else if (outcome.starts_with("ignored")) {
        ++counts.ignored;
    }
    return false;
}

// The counts of the 'test result:' line that closes a run whose lines ended before it (cargo
// prints the output of the failed tests in between): the first such line from `from` on, before
// the header of another run.
std::optional<TestResultCounts> closing_test_result(const Lines& lines, std::size_t from) {
    for (std::size_t j = from; j < lines.size() && !is_running_tests_line(lines[j]); ++j) {
        if (lines[j].starts_with("test result:")) return parse_test_result_counts(lines[j]);
    }
    return std::nullopt;
}

Fold fold_cargo_compiling(const Lines& lines, std::size_t start) {
    const DiagSpan span{kTarget, "fold_cargo_compiling", DiagLevel::Trace};
    std::size_t end = start;
    while (end < lines.size() && is_cargo_compiling_line(lines[end])) ++end;
    Fold fold{fmt::format("[CARGO] Compiling {} crates (details suppressed)\n", end - start), end - start};
    if (end < lines.size() && is_cargo_finished_line(lines[end])) {
        fmt::format_to(std::back_inserter(fold.text), "[CARGO] {}\n", trim(lines[end]));
        ++fold.lines;
    }
    return fold;
}

// "= note: ..." and "= help: ..." lines carry their text after the "=" characters; rustc writes
// the "=" in its gutter column.
std::optional<std::string_view> warning_note(std::string_view line, std::size_t gutter) {
    const std::string_view t = trim_start(line);
    if (line.size() - t.size() != gutter || t.size() < 6 || !(t.starts_with("= note") || t.starts_with("= help"))) {
        return std::nullopt;
    }
    return trim_start(t.substr(t.find_first_not_of('=')));
}

// A gutter line of rustc's that shows nothing ('  |', '3 |', '  |     ^^^'): its "|" in the
// gutter column, behind blanks or a line number.
bool is_gutter_noise(std::string_view line, std::size_t gutter) {
    if (gutter >= line.size() || line[gutter] != '|') return false;
    const std::string_view margin = trim_end(line.substr(0, gutter));
    return std::all_of(margin.begin(), margin.end(), [](char c) { return is_ascii_digit(c); }) &&
           kWarnRenderNoise->is_match(line);
}

Fold compress_cargo_warning(const Lines& lines, std::size_t start) {
    const DiagSpan span{kTarget, "compress_cargo_warning", DiagLevel::Trace};
    Fold fold;
    fold.text.append(trim_end(lines[start])).append("\n");
    fold.lines = 1;
    // rustc's warning block names its place on the line after the header; a warning line without
    // one (cargo's count of warnings, another tool's line) is a block of its own alone.
    if (start + 1 == lines.size() || !is_cargo_location_line(trim_end(lines[start + 1]))) return fold;
    // The block's gutter stands one column right of the place line's "-->"; only rustc's own
    // lines there are its gutter and notes, and any other line of the block stays as it is.
    const std::size_t gutter = lines[start + 1].find("-->") + 1;
    std::vector<std::string_view> notes;
    for (std::size_t j = start + 1; j < lines.size() && !is_blank(lines[j]); ++j) {
        ++fold.lines;
        const std::string_view line = trim_end(lines[j]);
        if (is_gutter_noise(line, gutter)) continue;
        if (const std::optional<std::string_view> note = warning_note(line, gutter)) {
            notes.push_back(*note);
        } else {
            fold.text.append(line).append("\n");
        }
    }
    for (const std::string_view note : notes) fold.text.append("  = ").append(note).append("\n");
    return fold;
}

// The count a 'running N tests' header announces, when the line is exactly that.
std::optional<std::uint64_t> announced_test_count(std::string_view line) {
    if (!line.starts_with("running ")) return std::nullopt;
    std::string_view middle = line.substr(8);
    if (middle.ends_with(" tests")) {
        middle.remove_suffix(6);
    } else if (middle.ends_with(" test")) {
        middle.remove_suffix(5);
    } else {
        return std::nullopt;
    }
    return parse_u64(trim(middle));
}

// libtest's terse progress as cargo prints it, a trimmed line: "." for a test that passed, "F"
// or "E" for one that failed, "i" for one ignored, and behind a long row the count of tests run
// ("..F.i", "....... 88/100"). A word of other marks ("Issue", "see") is none.
bool is_cargo_progress_line(std::string_view t) {
    const std::size_t marks = t.find_first_not_of(".iFE");
    return marks != 0 && (marks == std::string_view::npos || white_space_length_at(t, marks) > 0) && is_dot_progress(t);
}

// A line of a cargo test run that cargo writes besides its outcomes, progress and result: a
// blank line, a test's panic ("thread 'tests::b' panicked at ..."), or after "failures:" a failed
// test's name indented by four blanks.
bool is_cargo_test_run_line(std::string_view line, bool in_failure_list) {
    if (is_blank(line)) return true;
    if (line.starts_with("thread '")) return contains(line, "' panicked at ");
    return in_failure_list && line.starts_with("    ") && is_single_word(trim(line));
}

Fold compress_cargo_test(const Lines& lines, std::size_t start) {
    const DiagSpan span{kTarget, "compress_cargo_test", DiagLevel::Trace};
    const std::optional<std::uint64_t> announced = announced_test_count(lines[start]);
    std::size_t counted = announced ? 1 : 0;
    std::vector<std::string_view> failed_names;
    TestResultCounts seen;  // the outcomes the run's test and progress lines show
    std::optional<TestResultCounts> result;
    bool ended_at_result = false;
    bool in_failure_list = false;  // after a "failures:" line, the names of the failed tests
    for (std::size_t j = announced ? start + 1 : start; j < lines.size(); ++j) {
        const std::string_view line = lines[j];
        if (line.starts_with("failures:")) {
            ++counted;
            in_failure_list = true;
        } else if (const std::string_view t = trim(line); is_cargo_progress_line(t)) {
            ++counted;
            count_progress_marks(t, seen);
        } else if (is_cargo_test_run_line(line, in_failure_list)) {
            ++counted;
        } else if (line.starts_with("test result:")) {
            // Tried before the test lines, which it would otherwise pass for: the result line
            // ends the run with the counts it reports.
            ++counted;
            result = parse_test_result_counts(line);
            ended_at_result = true;
            break;
        } else if (is_cargo_test_outcome_line(line)) {
            ++counted;
            if (count_test_outcome(line, seen)) {
                const std::string_view name = line.substr(5);
                failed_names.push_back(name.substr(0, name.find(" ... ")));
            }
        } else {
            break;
        }
    }
    Fold fold;
    fold.lines = counted;
    if (counted == 0) return fold;
    // The run's own totals where it prints them; else what its lines show.
    if (!ended_at_result) result = closing_test_result(lines, start + counted);
    const TestResultCounts counts = result.value_or(seen);
    const std::uint64_t total =
        announced.value_or(saturating_add(saturating_add(counts.passed, counts.failed), counts.ignored));
    fmt::format_to(std::back_inserter(fold.text), "[TEST] Running {} tests\n[TEST] {} passed, {} failed, {} ignored{}\n",
                   total, counts.passed, counts.failed, counts.ignored, failed_names.empty() ? "" : " (details below)");
    for (const std::string_view name : failed_names) fmt::format_to(std::back_inserter(fold.text), "test {} ... FAILED\n", name);
    return fold;
}

// A byte of a test runner's compact progress line.
bool is_progress_mark(char c) noexcept {
    switch (c) {
        case '.': case 'i': case 'I': case 's': case 'S': case 'u': case 'U': case 'e': case 'E': case 'f': case 'F':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool is_dot_progress(std::string_view trimmed) {
    // The marks run to the end, or to white space before the count (a byte beyond ASCII may begin
    // white space of its own).
    const auto marks = static_cast<std::size_t>(std::find_if_not(trimmed.begin(), trimmed.end(), is_progress_mark) -
                                                trimmed.begin());
    if (marks == 0) return false;
    const bool run_ends_well = marks == trimmed.size() || static_cast<unsigned char>(trimmed[marks]) >= 0x80 ||
                               white_space_length_at(trimmed, marks) > 0;
    return run_ends_well && kDotProgress->is_match(trimmed);
}

bool is_cargo_test_outcome_line(std::string_view line) {
    if (!line.starts_with("test ")) return false;
    const std::size_t dots = line.find(" ... ");
    if (dots == std::string_view::npos) return false;
    const std::string_view outcome = line.substr(dots + 5);
    return outcome.starts_with("ok") || outcome.starts_with("FAILED") || outcome.starts_with("ignored");
}

bool names_an_error_only(std::string_view line) {
    return is_go_test_line(line) || line.starts_with("ok  \t") || is_cargo_test_outcome_line(line) ||
           is_cargo_compiling_line(line);
}

bool is_running_tests_line(std::string_view line) {
    if (!line.starts_with("running ")) return false;
    std::size_t index = 0;
    for (const std::string_view word : whitespace_words(line.substr(8))) {
        if (index == 0 && !parse_u64(word)) return false;
        if (index == 1) return word == "test" || word == "tests";
        ++index;
    }
    return false;
}

std::optional<TestResultCounts> parse_test_result_counts(std::string_view line) {
    if (!contains(line, "passed;")) return std::nullopt;
    if (is_ascii_text(line)) return read_ascii_test_result_counts(line);
    // Digits and white space of other scripts count as the pattern's "\d" and "\s".
    Captures caps;
    if (!kTestResult->captures_at(line, 0, caps)) return std::nullopt;
    return counts_of(*caps.get(1), *caps.get(2), *caps.get(3));
}

std::string apply_advanced_compression(std::string_view text, const GoTestsElsewhere& elsewhere) {
    const DiagSpan span{kTarget, "apply_advanced_compression", DiagLevel::Trace};
    const Lines lines = split_lines(text);
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        Fold fold;
        if (is_cargo_compiling_line(line)) {
            fold = fold_cargo_compiling(lines, i);
        } else if (trim_start(line).starts_with("warning:")) {
            fold = compress_cargo_warning(lines, i);
        } else if (is_running_tests_line(line)) {
            fold = compress_cargo_test(lines, i);
        }
        if (fold.lines == 0 && is_go_test_line(line)) fold = fold_go_test_run(lines, i, elsewhere);
        if (fold.lines == 0) {
            out.append(line).append("\n");
            ++i;
            continue;
        }
        out += fold.text;
        i += fold.lines;
    }
    return out;
}

}  // namespace brevora

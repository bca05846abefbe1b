#include "plugins/pytest_plugin/pytest_run_lines.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/utils/byte_run.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora::pytest_plugin {

namespace {

// A line the claim reads holds one of them: the rows of "=" around pytest's headers and its
// closing count line, the collected line's word, pytest's version on the platform line, xdist's
// first worker and its scheduling, the end of a node id's "file.py::", the end of a progress mark,
// the row of "_" before a failure section's title, the title of the row of "!" that tells of a run
// interrupted. Each begins where its first two bytes are rare in other output, which keeps the
// search fast.
constexpr std::string_view kRunLineLiterals[] = {"==",  "ollected ", ", pytest-", "[gw", "gw0 ", "tests via ",
                                                 "y::", "%]",        "__ ",       "! Interrupted: "};

constinit const Lazy<LiteralMatcher> g_run_line_literals{[] {
    return LiteralMatcher(kRunLineLiterals);
}};

constexpr std::string_view kOutcomeWords[] = {"PASSED", "FAILED", "SKIPPED", "ERROR", "XFAIL", "XPASS", "RERUN"};
constexpr std::string_view kSummaryWords[] = {"PASSED", "FAILED", "ERROR", "XFAIL", "XPASS", "RERUN"};
constexpr std::string_view kCountWords[] = {"failed",  "passed",   "skipped", "deselected", "xfailed", "xpassed",
                                            "error",   "errors",   "warning", "warnings",   "rerun",   "reruns"};
constexpr std::string_view kCollectedTails[] = {"deselected", "selected", "error", "errors", "skipped"};
// The titles of the sections pytest opens with a row of "=", besides "slowest N durations".
constexpr std::string_view kSectionTitles[] = {"FAILURES",      "ERRORS",  "short test summary info",
                                               "warnings summary", "PASSES", "XFAILURES",
                                               "XPASSES",       "rerun test summary info", "tests coverage",
                                               "slowest durations"};

constexpr std::string_view kTestReportSections[] = {"FAILURES", "ERRORS", "PASSES", "XFAILURES", "XPASSES"};

// Removes the ASCII digits that `text` starts with; how many there were.
std::size_t skip_digits(std::string_view& text) {
    const std::size_t digits = count_digits(text);
    text.remove_prefix(digits);
    return digits;
}

bool skip_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Removes the blanks that `text` starts with; how many there were.
std::size_t skip_blanks(std::string_view& text) {
    const std::size_t blanks = leading_run(text, ' ');
    text.remove_prefix(blanks);
    return blanks;
}

// The text up to its first blank or tab, found by two byte searches: a node id is a long word.
std::string_view first_word(std::string_view text) {
    if (text.empty()) return text;
    const auto first = [&](char byte, std::size_t end) {  // where `byte` first stands before `end`
        const void* const found = std::memchr(text.data(), byte, end);
        return found == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    };
    return text.substr(0, first('\t', first(' ', text.size())));
}

// Whether a word holds a node id's "file.py::" with a byte before it; where the "::" ends.
std::size_t node_id_file_end(std::string_view word) {
    const std::size_t at = word.find(".py::");
    return at == 0 || at == std::string_view::npos ? std::string_view::npos : at + 5;
}

// Whether what follows an outcome word ends a result line: nothing, or the progress ("[ 50%]")
// or the reason ("(needs the network)") behind white space.
bool ends_result_line(std::string_view rest) {
    const std::string_view after = trim_start(rest);
    return after.empty() || (after.size() < rest.size() && (after.front() == '[' || after.front() == '('));
}

// "2 failed, 1 passed in 0.03s", "no tests ran in 0.01s", "3 passed in 61.45s (0:01:01)".
bool is_closing_counts(std::string_view text) {
    if (!skip_prefix(text, "no tests ran")) {
        do {
            if (skip_digits(text) == 0 || !skip_prefix(text, " ")) return false;
            const std::size_t letters =
                static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), is_ascii_alpha) - text.begin());
            if (!is_one_of(text.substr(0, letters), kCountWords)) return false;
            text.remove_prefix(letters);
        } while (skip_prefix(text, ", "));
    }
    if (!skip_prefix(text, " in ") || skip_digits(text) == 0) return false;
    if (skip_prefix(text, ".") && skip_digits(text) == 0) return false;
    if (!skip_prefix(text, "s")) return false;
    if (text.empty()) return true;
    // The duration again in hours, minutes and seconds.
    return skip_prefix(text, " (") && text.size() > 1 && text.ends_with(')') &&
           std::all_of(text.begin(), text.end() - 1, [](char c) { return is_ascii_digit(c) || c == ':' || c == '.'; });
}

// "slowest 10 durations".
bool is_durations_title(std::string_view title) {
    return skip_prefix(title, "slowest ") && skip_digits(title) > 0 && title == " durations";
}

RunLineKind bar_kind(std::string_view line) {
    const std::string_view title = bar_title(line);
    if (title.empty()) return RunLineKind::None;
    if (title == "test session starts") return RunLineKind::SessionHeader;
    if (is_one_of(title, kSectionTitles) || is_durations_title(title)) return RunLineKind::SectionBar;
    return is_closing_counts(title) ? RunLineKind::Closing : RunLineKind::None;
}

// "collected 6 items", "collected 1 item / 1 error", "collecting ... collected 6 items / 2
// deselected / 4 selected".
bool is_collected_line(std::string_view line) {
    skip_prefix(line, "collecting ... ");
    if (!skip_prefix(line, "collected ") || skip_digits(line) == 0 || !skip_prefix(line, " item")) return false;
    skip_prefix(line, "s");
    while (skip_prefix(line, " / ")) {
        if (skip_digits(line) == 0 || !skip_prefix(line, " ")) return false;
        const std::size_t letters =
            static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_ascii_alpha) - line.begin());
        if (!is_one_of(line.substr(0, letters), kCollectedTails)) return false;
        line.remove_prefix(letters);
    }
    return line.empty();
}

// "[gw0] ...": a line of an xdist worker; `line` is left behind its "] ".
bool skip_worker_name(std::string_view& line) {
    return skip_prefix(line, "[gw") && skip_digits(line) > 0 && skip_prefix(line, "] ");
}

// "gw0 I / gw1 I", "gw0 [6] / gw1 [6]": the state of each worker; whether each shows a count.
std::optional<bool> worker_states(std::string_view line) {
    bool counts = true;
    do {
        if (!skip_prefix(line, "gw") || skip_digits(line) == 0 || !skip_prefix(line, " ")) return std::nullopt;
        if (skip_prefix(line, "[")) {
            if (skip_digits(line) == 0 || !skip_prefix(line, "]")) return std::nullopt;
        } else if (!line.empty() && is_ascii_upper(line.front())) {
            line.remove_prefix(1);
            counts = false;
        } else {
            return std::nullopt;
        }
    } while (skip_prefix(line, " / "));
    if (!line.empty()) return std::nullopt;
    return counts;
}

// '[gw0] [ 50%] PASSED tests/a.py::test_x': the node id runs to the line's end.
std::optional<VerboseResult> worker_result(std::string_view line) {
    if (!skip_worker_name(line)) return std::nullopt;
    skip_blanks(line);
    if (!skip_prefix(line, "[")) return std::nullopt;
    skip_blanks(line);
    if (skip_digits(line) == 0 || !skip_prefix(line, "%]") || skip_blanks(line) == 0) return std::nullopt;
    const std::string_view status = first_word(line);
    if (!is_one_of(status, kOutcomeWords)) return std::nullopt;
    line.remove_prefix(status.size());
    if (skip_blanks(line) == 0) return std::nullopt;
    const std::string_view test = trim_end(line);
    if (node_id_file_end(first_word(test)) == std::string_view::npos) return std::nullopt;
    return VerboseResult{test, status};
}

// 'tests/a.py::test_x FAILED  [ 66%]': the node id runs to the first outcome word that ends the
// line or stands before the progress or the reason. One pass over the words of the line.
std::optional<VerboseResult> verbose_result(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end() || node_id_file_end(*word) == std::string_view::npos) return std::nullopt;
    std::size_t test_end = (*word).size();  // the end of the words before the one under way
    for (++word; word != words.end(); ++word) {
        const std::size_t at = static_cast<std::size_t>((*word).data() - line.data());
        if (is_one_of(*word, kOutcomeWords) && ends_result_line(line.substr(at + (*word).size()))) {
            return VerboseResult{line.substr(0, test_end), *word};
        }
        test_end = at + (*word).size();
    }
    return std::nullopt;
}

// "FAILED tests/a.py::test_x - assert 0", "PASSED tests/a.py::test_x", as the short summary
// lists outcomes, or "SKIPPED [1] tests/a.py:12: needs the network"; `word` is the line's first
// word.
bool is_summary_line(std::string_view line, std::string_view word) {
    if (line.size() <= word.size() + 1 || line[word.size()] != ' ') return false;
    std::string_view rest = line.substr(word.size() + 1);
    if (word == "SKIPPED") {
        if (!skip_prefix(rest, "[") || skip_digits(rest) == 0 || !skip_prefix(rest, "] ")) return false;
        const std::string_view place = first_word(rest);
        const std::size_t py = place.find(".py:");
        return py != std::string_view::npos && py > 0 && place.ends_with(':');
    }
    return is_one_of(word, kSummaryWords) && node_id_file_end(first_word(rest)) != std::string_view::npos;
}

// 'tests/a.py::TestCart::test_total': "test_" and a word byte after the "file.py::" and any
// class names; `file_end` is where the line's "file.py::" ends (node_id_file_end).
bool opens_with_test_node_id(std::string_view line, std::size_t file_end) {
    std::string_view rest = line.substr(file_end);
    for (;;) {
        if (rest.starts_with("test_") && rest.size() > 5 && is_ascii_word_byte(rest[5])) return true;
        const std::size_t word =
            static_cast<std::size_t>(std::find_if_not(rest.begin(), rest.end(), is_ascii_word_byte) - rest.begin());
        if (word == 0 || !rest.substr(word).starts_with("::")) return false;
        rest.remove_prefix(word + 2);
    }
}

// "____ test_x ____", "____ ERROR at setup of test_db ____", "_ TestCart.test_total[a very long
// id] _": a title between rows of "_", each behind or before one blank.
bool is_failure_header(std::string_view line) {
    const std::size_t open = leading_run(line, '_');
    if (open == line.size() || line[open] != ' ') return false;
    const std::size_t close = trailing_run(line, '_');
    if (close == 0 || open + close + 3 > line.size() || line[line.size() - close - 1] != ' ') return false;
    const std::string_view title = line.substr(open + 1, line.size() - open - close - 2);
    return !title.empty() && title.front() != ' ' && title.front() != '_' && title.back() != ' ' && title.back() != '_';
}

// "platform linux -- Python 3.11.2, pytest-7.2.1, pluggy-1.0.0+repack -- /usr/bin/python3".
bool is_platform_line(std::string_view line) {
    if (!skip_prefix(line, "platform ")) return false;
    const std::size_t python = line.find(" -- Python ");
    return python != std::string_view::npos && line.find(", pytest-", python) != std::string_view::npos;
}

// "!!!! Interrupted: 3 errors during collection !!!!": a title between rows of "!", each behind or
// before one blank.
bool is_interruption(std::string_view line) {
    const std::size_t open = leading_run(line, '!');
    const std::size_t close = trailing_run(line, '!');
    if (open == 0 || close == 0 || open + close + 2 >= line.size()) return false;
    std::string_view title = line.substr(open, line.size() - open - close);
    if (!skip_prefix(title, " Interrupted: ") || skip_digits(title) == 0) return false;
    return title == " error during collection " || title == " errors during collection ";
}

// 'created: 4/4 workers', 'scheduling tests via LoadScheduling'.
bool is_xdist_info(std::string_view line) {
    if (skip_prefix(line, "scheduling tests via ")) return !line.empty() && first_word(line).size() == line.size();
    if (!skip_prefix(line, "created: ") || skip_digits(line) == 0 || !skip_prefix(line, "/") || skip_digits(line) == 0) {
        return false;
    }
    return line == " worker" || line == " workers";
}

// The kind of a line that begins with "[".
RunLineKind bracketed_kind(std::string_view line) {
    if (worker_result(line)) return RunLineKind::Result;
    std::string_view rest = line;
    return skip_worker_name(rest) ? RunLineKind::Worker : RunLineKind::None;
}

// The line after the one `line` is, without its break.
std::string_view next_line(const ToolLine& line) {
    const std::string_view following = line.following;
    return following.substr(0, std::min(following.find('\n'), following.size()));
}

// Whether the line a claim reads opens with a blank or a tab in `text`: ToolLine's text begins
// behind the white space that opens the line, which is walked back over to the line's start.
bool opens_indented(std::string_view text, const ToolLine& line) {
    auto start = static_cast<std::size_t>(line.text.data() - text.data());
    while (start > 0 && text[start - 1] != '\n') --start;
    return start < text.size() && is_blank_or_tab(text[start]);
}

// The lines that are not blank at the top of a slice whose share of pytest's lines claims it.
constexpr std::size_t kShareSample = 4;

// The kinds of pytest's lines a claim found, one bit each.
struct Evidence {
    unsigned kinds = 0;

    void add(RunLineKind kind) { kinds |= 1u << static_cast<unsigned>(kind); }
    bool of_two_kinds() const noexcept { return std::popcount(kinds) >= 2; }
};

}  // namespace

bool is_report_row(std::string_view line) {
    if (!line.starts_with('_')) return false;
    const std::string_view row = trim_end(line);
    if (is_failure_header(row)) return true;
    // "_ _ _ _": at least three "_", each after the first behind one blank.
    if (row.size() < 5 || row.size() % 2 == 0) return false;
    for (std::size_t at = 1; at < row.size(); at += 2) {
        if (row[at] != ' ' || row[at + 1] != '_') return false;
    }
    return true;
}

bool is_marked_traceback_line(std::string_view line) {
    if (!line.starts_with('E') && !line.starts_with('>')) return false;
    const std::string_view rest = line.substr(1);
    const std::size_t blanks = leading_run(rest, ' ');
    return blanks >= 3 || (line.front() == 'E' && trim_end(rest).empty());
}

std::size_t progress_marks(std::string_view line) {
    if (!line.ends_with("%]")) return 0;
    const std::size_t open = line.rfind('[');
    if (open == std::string_view::npos || open == 0) return 0;
    std::string_view percent = line.substr(open + 1, line.size() - open - 3);
    skip_blanks(percent);
    if (skip_digits(percent) == 0 || !percent.empty()) return 0;
    const std::size_t marks_end = open - trailing_run(line.substr(0, open), ' ');  // 0 when none
    if (marks_end == open) return 0;
    const auto is_mark = [](char c) {
        return c == '.' || c == 'F' || c == 'E' || c == 's' || c == 'x' || c == 'X' || c == 'R';
    };
    std::size_t start = marks_end;  // where the marks begin; runs of "." are passed eight at a time
    while (start > 0 && is_mark(line[start - 1])) {
        start -= line[start - 1] == '.' ? trailing_run(line.substr(0, start), '.') : 1;
    }
    if (start == marks_end) return 0;
    const std::string_view file = line.substr(0, start);
    const bool behind_file = file.size() > 4 && file.ends_with(".py ") && first_word(file).size() == file.size() - 1;
    return file.empty() || behind_file ? marks_end - start : 0;
}

std::string_view bar_title(std::string_view line) {
    const std::size_t open = leading_run(line, '=');  // where the title's blank stands
    if (open == 0 || open == line.size() || line[open] != ' ') return {};
    const std::size_t close = line.size() - trailing_run(line, '=') - 1;  // the blank after the title
    if (close + 1 == line.size() || close <= open + 1 || line[close] != ' ') return {};
    return line.substr(open + 1, close - open - 1);
}

bool opens_test_reports(std::string_view title) { return is_one_of(title, kTestReportSections); }

bool opens_short_summary(std::string_view title) { return title == "short test summary info"; }

bool ends_section(RunLineKind kind) {
    return kind == RunLineKind::SessionHeader || kind == RunLineKind::SectionBar || kind == RunLineKind::Closing;
}

std::optional<VerboseResult> result_line(std::string_view line) {
    if (line.starts_with('[')) return worker_result(line);
    return verbose_result(line);
}

RunLineKind line_kind(std::string_view line) {
    if (line.empty() || is_blank_or_tab(line.front())) return RunLineKind::None;
    return run_line_kind(trim(line));
}

RunLineKind run_line_kind(std::string_view line) {
    if (line.empty()) return RunLineKind::None;
    switch (line.front()) {
        case '=': return bar_kind(line);
        case '_': return is_failure_header(line) ? RunLineKind::FailureHeader : RunLineKind::None;
        case '[': return bracketed_kind(line);
        case '!': return is_interruption(line) ? RunLineKind::Interrupted : RunLineKind::None;
        case 'g':
            if (const std::optional<bool> counts = worker_states(line)) {
                return *counts ? RunLineKind::WorkerCollected : RunLineKind::Worker;
            }
            return RunLineKind::None;
        default: break;
    }
    if (progress_marks(line) > 0) return RunLineKind::Progress;
    if (line.front() == 'p' && is_platform_line(line)) return RunLineKind::Platform;
    if (is_xdist_info(line)) return RunLineKind::XdistInfo;
    if (is_ascii_digit(line.front()) || line.starts_with("no tests ran")) {
        return is_closing_counts(line) ? RunLineKind::Closing : RunLineKind::None;
    }
    const std::string_view word = first_word(line);
    if (word == "collected" || word == "collecting") {
        return is_collected_line(line) ? RunLineKind::Collected : RunLineKind::None;
    }
    if (is_summary_line(line, word)) return RunLineKind::Summary;
    const std::size_t file_end = node_id_file_end(word);
    if (file_end == std::string_view::npos) return RunLineKind::None;
    if (verbose_result(line)) return RunLineKind::Result;
    return opens_with_test_node_id(line, file_end) ? RunLineKind::NodeId : RunLineKind::None;
}

std::span<const std::string_view> run_line_literals() noexcept { return kRunLineLiterals; }

bool shows_run(std::string_view text, LineTable* table) {
    Evidence evidence;
    // The opening lines first: pytest's lines as most of them (the results of a long run) tell at
    // once, and so do two forms among them.
    std::size_t sampled = 0;
    std::size_t own = 0;
    for (const std::string_view line : LineRange(text, LineModel::Lines, feeds_in(table, text))) {
        const std::string_view t = trim(line);
        if (t.empty()) continue;
        // A line without one of the literals is read by no claim (claim_literals skips such texts).
        const RunLineKind kind = g_run_line_literals->is_match(t) ? line_kind(line) : RunLineKind::None;
        if (kind != RunLineKind::None) {
            evidence.add(kind);
            if (2 * ++own > kShareSample || evidence.of_two_kinds()) return true;
        }
        if (++sampled == kShareSample) break;
    }
    if (2 * own > sampled || evidence.of_two_kinds()) return true;
    return holds_tool_line(text, *g_run_line_literals, [&](const ToolLine& line) {
        if (opens_indented(text, line)) return false;
        const RunLineKind kind = run_line_kind(trim_end(line.text));
        if (kind == RunLineKind::None) return false;
        evidence.add(kind);
        // -q writes its count line bare, after the marks, the short summary or the interruption.
        if ((kind == RunLineKind::Progress || kind == RunLineKind::Summary || kind == RunLineKind::Interrupted) &&
            line_kind(next_line(line)) == RunLineKind::Closing) {
            evidence.add(RunLineKind::Closing);
        }
        return evidence.of_two_kinds();
    }, table);
}

}  // namespace brevora::pytest_plugin

#include "plugins/pytest_plugin/pytest_report.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/byte_run.hpp"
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

constinit const LazyRegex kOutcomeCount{
    R"((?i)(?P<count>\d+)\s+(?P<kind>failed|passed|skipped|deselected|error|errors|xfailed|xpassed|rerun|reruns|warnings?))",
    "pytest outcome count pattern"};

constexpr std::size_t kInfoLines = 8;
constexpr std::size_t kDetailLines = 12;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The sections opened by a row of "=" with one of these titles and closed by the next row of "="
// or closing line, whose spans lie inside them: tests' reports (opens_test_reports) and the
// coverage table. The warnings summary and the durations are sections of their own forms.
constexpr std::string_view kReportSections[] = {"FAILURES", "ERRORS", "PASSES", "XFAILURES", "XPASSES",
                                                "tests coverage"};

constexpr std::string_view kDurationPhases[] = {"call", "setup", "teardown"};

// The lines of the session header's own forms between its row of "=" and the collected line
// (besides the platform and xdist's worker lines).
constexpr std::string_view kSessionLines[] = {"rootdir: ",  "cachedir: ", "configfile: ",        "inifile: ",
                                              "testpaths: ", "plugins: ", "benchmark: ",         "asyncio: ",
                                              "hypothesis profile ", "Using --randomly-seed="};

// Exceptions whose lines belong to a failure's details.
constinit const Lazy<KeywordTable> g_detail_markers{
    [] { return KeywordTable({{"AssertionError", "ModuleNotFoundError", "FixtureLookupError"}}); }};

constinit const Lazy<KeywordTable> g_coverage_failures{[] {
    return KeywordTable({{"coverage failure", "required test coverage", "failed to generate report"}},
                        KeywordCase::AsciiInsensitive);
}};

// The outcome counters of a run, and the deselected tests and warnings its closing line counts.
struct Outcomes {
    std::uint64_t passed = 0, failed = 0, skipped = 0, errors = 0, xfail = 0, xpass = 0, reruns = 0;
    std::uint64_t deselected = 0, warnings = 0;

    bool any() const noexcept {
        return passed || failed || skipped || errors || xfail || xpass || reruns || deselected || warnings;
    }

    // The counter a status word or summary word names (any letter case).
    std::uint64_t* counter(std::string_view word) noexcept {
        if (eq_ignore_ascii_case(word, "passed")) return &passed;
        if (eq_ignore_ascii_case(word, "failed")) return &failed;
        if (eq_ignore_ascii_case(word, "skipped")) return &skipped;
        if (eq_ignore_ascii_case(word, "error") || eq_ignore_ascii_case(word, "errors")) return &errors;
        if (eq_ignore_ascii_case(word, "xfail") || eq_ignore_ascii_case(word, "xfailed")) return &xfail;
        if (eq_ignore_ascii_case(word, "xpass") || eq_ignore_ascii_case(word, "xpassed")) return &xpass;
        if (eq_ignore_ascii_case(word, "rerun") || eq_ignore_ascii_case(word, "reruns")) return &reruns;
        if (eq_ignore_ascii_case(word, "deselected")) return &deselected;
        if (eq_ignore_ascii_case(word, "warning") || eq_ignore_ascii_case(word, "warnings")) return &warnings;
        return nullptr;
    }

    void add(std::string_view word, std::uint64_t count) {
        if (std::uint64_t* const at = counter(word)) *at = saturating_add(*at, count);
    }

    // The tests' outcomes counted, a rerun each: neither deselected tests nor warnings.
    std::uint64_t outcomes() const noexcept {
        std::uint64_t sum = 0;
        for (const std::uint64_t count : {passed, failed, skipped, errors, xfail, xpass, reruns}) {
            sum = saturating_add(sum, count);
        }
        return sum;
    }

    std::string line() const {
        std::string out = fmt::format("PYTEST: passed={} failed={} skipped={} errors={} xfail={} xpass={}", passed, failed,
                                      skipped, errors, xfail, xpass);
        if (reruns != 0) fmt::format_to(std::back_inserter(out), " reruns={}", reruns);
        if (deselected != 0) fmt::format_to(std::back_inserter(out), " deselected={}", deselected);
        if (warnings != 0) fmt::format_to(std::back_inserter(out), " warnings={}", warnings);
        return out;
    }
};

// The counts of a closing count line; a count too large for 64 bits counts 0.
Outcomes closing_counts(std::string_view line) {
    Outcomes counts;
    for (const Captures& caps : kOutcomeCount->captures_iter(line)) {
        counts.add(*caps.name("kind"), parse_u64(*caps.name("count")).value_or(0));
    }
    return counts;
}

// '------------- generated xml file: /ci/report.xml -------------'.
bool is_junit_xml_line(std::string_view t) { return trim_start(trim_start_any(t, "-")).starts_with("generated xml file:"); }

// 'TOTAL      120     12    90%'.
bool is_coverage_total(std::string_view t) { return t.starts_with("TOTAL ") && contains(t, '%'); }

// '---------- coverage: platform linux, python 3.11.2-final-0 -----------', which opens the
// coverage table up to its "TOTAL" row.
bool opens_coverage_table(std::string_view t) {
    return t.starts_with("-") && t.ends_with("-") && contains(t, " coverage: ");
}

// Whether a line of a failure section's body (without its indentation) is one of the error's own
// lines: 'E   assert 0 == 1', 'E         - line 2'.
bool is_error_detail(std::string_view t) { return t.starts_with("E   "); }

// Whether a line of a failure section's body is one of its details.
bool is_detail_line(std::string_view t) {
    return is_error_detail(t) || t.starts_with('>') || g_detail_markers->contains_any(t) ||
           g_coverage_failures->contains_any(t);
}

// Whether a word is a percentage as coverage writes it: '89%', '88.89%'.
bool is_percentage(std::string_view word) {
    if (!word.ends_with('%')) return false;
    word.remove_suffix(1);
    const std::size_t whole = count_digits(word);
    if (whole == 0) return false;
    word.remove_prefix(whole);
    return word.empty() || (word.size() > 1 && word.front() == '.' && count_digits(word.substr(1)) == word.size() - 1);
}

// 'Name                 Stmts   Miss  Cover   Missing', a row of "-", 'ledger/__init__.py   9   1
// 89%   12': the lines of the coverage table above its "TOTAL" row.
bool is_coverage_table_line(std::string_view t) {
    if (t.size() >= 3 && leading_run(t, '-') == t.size()) return true;
    if (t.starts_with("Name ")) return contains(t, " Stmts ");
    const WhitespaceWords words = whitespace_words(t);
    auto word = words.begin();
    if (word == words.end()) return false;
    std::size_t counts = 0;  // the numbers of statements, misses and branches after the file
    for (++word; word != words.end() && count_digits(*word) == (*word).size(); ++word) ++counts;
    return counts >= 2 && word != words.end() && is_percentage(*word);
}

// 'tests/a.py::test_x', 'tests/a.py: 12 warnings', '../lib/_pytest/config/__init__.py:1204': the
// place a group of the warnings summary names, its warnings indented below it.
bool is_warnings_place(std::string_view t, RunLineKind kind) {
    if (kind == RunLineKind::NodeId) return true;
    const std::size_t blank = t.find(' ');
    if (blank != std::string_view::npos) {
        std::string_view rest = t.substr(blank + 1);
        const std::size_t digits = count_digits(rest);
        rest.remove_prefix(digits);
        return blank > 4 && t.substr(0, blank).ends_with(".py:") && digits > 0 &&
               (rest == " warning" || rest == " warnings");
    }
    const std::size_t colon = t.rfind(':');
    return colon != std::string_view::npos && colon > 3 && t.substr(0, colon).ends_with(".py") &&
           colon + 1 < t.size() && count_digits(t.substr(colon + 1)) == t.size() - colon - 1;
}

// '0.51s call     tests/a.py::test_x', '(3 durations < 0.005s hidden.  Use -vv to show these
// durations.)': the lines of the durations.
bool is_durations_line(std::string_view t) {
    if (t.starts_with('(')) return contains(t, " durations < ") && t.ends_with(')');
    const std::size_t whole = count_digits(t);
    if (whole == 0) return false;
    std::string_view rest = t.substr(whole);
    if (rest.starts_with('.')) rest.remove_prefix(1 + count_digits(rest.substr(1)));
    if (!rest.starts_with("s ")) return false;
    const WhitespaceWords words = whitespace_words(rest.substr(2));
    auto word = words.begin();
    if (word == words.end() || !is_one_of(*word, kDurationPhases)) return false;
    return ++word != words.end();
}

// Whether a line of this form shows tests run: pytest's other lines (a node id, the platform,
// xdist's workers) may stand in a text that only names pytest.
bool shows_outcomes(RunLineKind kind) {
    switch (kind) {
        case RunLineKind::None:
        case RunLineKind::NodeId:
        case RunLineKind::Platform:
        case RunLineKind::Worker:
        case RunLineKind::WorkerCollected:
        case RunLineKind::XdistInfo: return false;
        default: return true;
    }
}

// 'rootdir: /tmp/app, configfile: setup.cfg', 'plugins: cov-4.0.0': a line of the session header.
bool is_session_line(std::string_view line) {
    return std::any_of(std::begin(kSessionLines), std::end(kSessionLines),
                       [&](std::string_view start) { return line.starts_with(start); });
}

// What a line is to the spans of the slice, each closed in the slice by its own closing line.
enum class Span : std::uint8_t {
    Free,     // no span holds it, or it is of none of the forms of the span that holds it: it stays
    Opener,   // it opens a span: it goes
    Failure,  // the body of a test's report: it goes but for its details and short summary lines
    Own,      // a line of the span's own forms (the session header's, the warnings', a coverage
              // table's, the durations'): it goes
};

// A line of the report: a view of the text, or a line the report wrote.
struct Piece {
    std::string_view text;
    std::size_t written = kNone;  // index into the lines the report wrote
    bool dropped = false;
};

// The count line of the run under way and the lines it stands for.
struct Segment {
    Outcomes counted;                   // from result lines
    std::size_t slot = kNone;           // the piece the count line goes to
    std::vector<std::size_t> marks;     // the pieces of progress lines
    bool shown = false;                 // a result or progress line was read
    std::uint64_t outcomes_shown = 0;   // by the marks of its progress lines and its result lines
};

class SliceReport {
public:
    SliceReport(std::string_view text, std::span<const std::uint32_t> feeds, DictionaryManager* manager,
                const RunsElsewhere& elsewhere)
        : text_(text), feeds_(feeds), manager_(manager), elsewhere_(elsewhere) {}

    std::string make() {
        read_lines();
        if (!found_run_) return std::string(text_);
        mark_spans();
        for (std::size_t i = 0; i < lines_.size(); ++i) read(i);
        end_segment_at_slice_end();
        if (!changed_ || written_lines_ <= 1 || (kept_lines() <= 1 && !folded_elsewhere_)) return std::string(text_);
        return joined();
    }

private:
    // The lines, their forms, the slice's closing lines and short summary lines.
    void read_lines() {
        for (const std::string_view line : LineRange(text_, LineModel::Lines, feeds_)) {
            const std::string_view t = trim(line);
            const RunLineKind kind = line_kind(line);
            if (first_ == kNone && !t.empty()) first_ = lines_.size();
            if (kind == RunLineKind::Closing) closing_.push_back(lines_.size());
            if (kind == RunLineKind::Summary && (t.starts_with("FAILED ") || t.starts_with("ERROR "))) summaries_.push_back(t);
            if (kind == RunLineKind::Result && t.starts_with('[')) worker_results_ = true;
            if (kind == RunLineKind::SectionBar && opens_short_summary(bar_title(t))) short_summary_ = true;
            found_run_ = found_run_ || shows_outcomes(kind);
            if (!t.empty()) ++written_lines_;
            lines_.push_back(line);
            trimmed_.push_back(t);
            kinds_.push_back(kind);
        }
        std::sort(summaries_.begin(), summaries_.end());
    }

    // The spans that pytest's own lines open and close in the slice, and the lines of their own
    // forms: the session header up to the collected line; a section of tests' reports up to the
    // next row of "=" or closing line, in which each test's report runs from its header row of "_"
    // to the next such header or section end; the warnings summary and the durations up to the
    // next row of "="; the coverage table up to its "TOTAL" row. A header of a test's report goes
    // only inside such a section (opened in the slice, or before it in the input).
    void mark_spans() {
        const std::size_t n = lines_.size();
        spans_.assign(n, Span::Free);
        // Where the next line of each kind stands after each line (n: nowhere).
        std::vector<std::size_t> next_end(n, n), next_report_end(n, n), next_collected(n, n), next_blank(n, n),
            next_total(n, n);
        for (std::size_t i = n; i-- > 1;) {
            const bool end = ends_section(kinds_[i]);
            next_end[i - 1] = end ? i : next_end[i];
            next_report_end[i - 1] = end || kinds_[i] == RunLineKind::FailureHeader ? i : next_report_end[i];
            next_collected[i - 1] = kinds_[i] == RunLineKind::Collected || kinds_[i] == RunLineKind::WorkerCollected
                                        ? i
                                        : next_collected[i];
            next_blank[i - 1] = trimmed_[i].empty() ? i : next_blank[i];
            next_total[i - 1] = is_coverage_total(trimmed_[i]) ? i : next_total[i];
        }
        bool in_reports = elsewhere_.opens_in_test_reports();
        for (std::size_t i = 0; i < n; ++i) {
            switch (kinds_[i]) {
                case RunLineKind::SessionHeader:
                    in_reports = false;
                    if (next_collected[i] < std::min(next_blank[i], next_end[i])) {
                        i = mark_own_lines(i, next_collected[i], [&](std::size_t j) { return is_session_line(lines_[j]); });
                    }
                    break;
                case RunLineKind::Closing: in_reports = false; break;
                case RunLineKind::SectionBar:
                    in_reports = opens_test_reports(bar_title(trimmed_[i]));
                    if (next_end[i] < n) i = mark_section(i, next_end[i]);
                    break;
                case RunLineKind::FailureHeader:
                    if (in_reports && next_report_end[i] < n) {
                        spans_[i] = Span::Opener;
                        std::fill(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  spans_.begin() + static_cast<std::ptrdiff_t>(next_report_end[i]), Span::Failure);
                        i = next_report_end[i] - 1;
                    }
                    break;
                case RunLineKind::None:
                    if (at_margin(i) && opens_coverage_table(trimmed_[i]) && next_total[i] < next_blank[i]) {
                        i = mark_own_lines(i, next_total[i],
                                           [&](std::size_t j) { return at_margin(j) && is_coverage_table_line(trimmed_[j]); });
                    }
                    break;
                default: break;
            }
        }
    }

    // Whether a line opens with neither a blank nor a tab, as pytest's own lines do.
    bool at_margin(std::size_t i) const { return !lines_[i].empty() && !is_blank_or_tab(lines_[i].front()); }

    // The span from `open` to `close` (not included): its opener goes, and its lines for which
    // `own` holds; the line before `close`, where the walk goes on.
    template <class Own>
    std::size_t mark_own_lines(std::size_t open, std::size_t close, Own own) {
        spans_[open] = Span::Opener;
        for (std::size_t j = open + 1; j < close; ++j) {
            if (own(j)) spans_[j] = Span::Own;
        }
        return close - 1;
    }

    // A section that the row of "=" at `open` opens and the line at `close` ends: a section of
    // tests' reports or of coverage holds spans of its own, walked next; the warnings summary and
    // the durations are marked here. The line where the walk goes on.
    std::size_t mark_section(std::size_t open, std::size_t close) {
        const std::string_view title = bar_title(trimmed_[open]);
        if (title.starts_with("slowest ")) {
            return mark_own_lines(open, close, [&](std::size_t j) { return at_margin(j) && is_durations_line(trimmed_[j]); });
        }
        if (title == "warnings summary") {
            bool in_group = false;  // below a place, among its indented warnings
            return mark_own_lines(open, close, [&](std::size_t j) {
                if (!trimmed_[j].empty() && !at_margin(j)) return in_group;
                in_group = is_warnings_place(trimmed_[j], kinds_[j]);
                return in_group || trimmed_[j].starts_with("-- Docs: https://docs.pytest.org/");
            });
        }
        if (is_one_of(title, kReportSections)) spans_[open] = Span::Opener;
        return open;
    }

    void read(std::size_t i) {
        const std::string_view t = trimmed_[i];
        if (spans_[i] == Span::Failure) {
            read_report_line(i);
            return;
        }
        if (spans_[i] == Span::Own) {
            changed_ = true;
            return;
        }
        if (i == first_) {
            read_first_line(i);
            return;
        }
        if (t.empty()) {  // blank lines go, as pytest's blank lines around its sections
            changed_ = true;
            return;
        }
        switch (kinds_[i]) {
            case RunLineKind::SessionHeader:
            case RunLineKind::Platform:
            case RunLineKind::Worker:
            case RunLineKind::WorkerCollected: changed_ = true; return;
            case RunLineKind::SectionBar: {
                const std::string_view title = bar_title(t);
                if (spans_[i] == Span::Opener || opens_short_summary(title) || title == "rerun test summary info") {
                    changed_ = true;
                } else {
                    keep(i);
                }
                return;
            }
            case RunLineKind::FailureHeader:
                if (spans_[i] == Span::Opener) start_report(i);
                // Without a short summary (-rN) a report's header is what names its test.
                if (spans_[i] == Span::Opener && (short_summary_ || elsewhere_.has_short_summary())) {
                    changed_ = true;
                } else {
                    keep(i);
                }
                return;
            case RunLineKind::Closing: end_segment_at_closing(i, false); return;
            case RunLineKind::XdistInfo: push_info("XDIST: ", t); return;
            case RunLineKind::Collected: write(collapse_blank_runs(t)); return;
            case RunLineKind::Result: read_result(t, true); return;
            case RunLineKind::Progress:
                read_progress(t);
                segment_.marks.push_back(pieces_.size());
                keep(i);
                return;
            case RunLineKind::Summary:
                if (t.starts_with("PASSED ") || t.starts_with("RERUN ")) {
                    changed_ = true;
                } else {
                    write(collapse_blank_runs(t));
                }
                return;
            case RunLineKind::NodeId:
                // xdist names each test as a worker takes it up, before its result line.
                if (worker_results_) {
                    changed_ = true;
                } else {
                    keep(i);
                }
                return;
            case RunLineKind::Interrupted: keep(i); return;
            case RunLineKind::None: read_other_line(i); return;
        }
    }

    // The first line stays, trimmed where it is pytest's; what it shows counts all the same.
    void read_first_line(std::size_t i) {
        const std::string_view t = trimmed_[i];
        if (kinds_[i] == RunLineKind::None) {
            read_other_line(i, true);
            return;
        }
        pieces_.push_back(Piece{t});
        if (t.size() != lines_[i].size()) changed_ = true;
        switch (kinds_[i]) {
            case RunLineKind::Result: read_result(t, false); return;
            case RunLineKind::Progress: read_progress(t); return;
            case RunLineKind::Closing: end_segment_at_closing(i, true); return;
            default: return;
        }
    }

    // A result line counts for its run; a failed or erroring test is named here unless a short
    // summary line names it, a rerun always (`named`: the line is not kept as it is).
    void read_result(std::string_view t, bool named) {
        const std::optional<VerboseResult> result = result_line(t);
        open_slot();
        segment_.shown = true;
        segment_.counted.add(result->status, 1);
        segment_.outcomes_shown = saturating_add(segment_.outcomes_shown, 1);
        changed_ = true;
        const bool failure = result->status == "FAILED" || result->status == "ERROR";
        if (!named || !(failure || result->status == "RERUN")) return;
        if (failure && named_by_summary(result->status, result->test)) return;
        write(fmt::format("{} {}", result->status, compact_test_node_id(result->test, manager_)));
    }

    void read_progress(std::string_view t) {
        open_slot();
        segment_.shown = true;
        segment_.outcomes_shown = saturating_add(segment_.outcomes_shown, progress_marks(t));
    }

    bool named_by_summary(std::string_view status, std::string_view test) const {
        std::string key = fmt::format("{} {}", status, test);
        auto at = std::lower_bound(summaries_.begin(), summaries_.end(), std::string_view(key));
        if (at != summaries_.end() && *at == key) return true;
        key += " - ";
        at = std::lower_bound(summaries_.begin(), summaries_.end(), std::string_view(key));
        return (at != summaries_.end() && at->starts_with(key)) || elsewhere_.summary_names(status, test);
    }

    // A line of a test's report: its details stay as written, blanks included (twelve at most), a
    // short summary line of a failure or an error is kept as the short summary's are.
    void read_report_line(std::size_t i) {
        const std::string_view t = trimmed_[i];
        if (kinds_[i] == RunLineKind::Summary && (t.starts_with("FAILED ") || t.starts_with("ERROR "))) {
            write(collapse_blank_runs(t));
            return;
        }
        changed_ = true;
        if (is_coverage_total(t)) {
            push_info("COVERAGE: ", t);
        } else if (const std::string_view line = trim_start(lines_[i]); is_error_detail(line)) {
            // Read with the blanks at its end: 'E         ' is the empty line of a diff.
            if (error_details_ > 0) {
                --error_details_;
                keep(i);
            }
        } else if (is_detail_line(line)) {
            if (other_details_to_skip_ > 0) {
                --other_details_to_skip_;
            } else {
                keep(i);
            }
        }
    }

    // The report whose header is at `header` keeps twelve of its details: its error's own "E"
    // lines first, what is left for the last of its ">" lines and lines naming an exception
    // (those of the frames nearest the error), each in its place.
    void start_report(std::size_t header) {
        std::size_t errors = 0;
        std::size_t others = 0;
        for (std::size_t j = header + 1; j < lines_.size() && spans_[j] == Span::Failure; ++j) {
            const std::string_view line = trim_start(lines_[j]);
            if (is_error_detail(line)) {
                ++errors;
            } else if (is_detail_line(line)) {
                ++others;
            }
        }
        error_details_ = std::min(errors, kDetailLines);
        const std::size_t room = kDetailLines - error_details_;
        other_details_to_skip_ = others > room ? others - room : 0;
    }

    // A line of no form of pytest's own: xdist's, JUnit XML's and coverage's lines become info
    // lines (but for the first line, which stays); any other stays as written.
    void read_other_line(std::size_t i, bool first = false) {
        const std::string_view t = trimmed_[i];
        if (first) {
            keep(i);
        } else if (is_junit_xml_line(t)) {
            push_info("JUNITXML: ", t);
        } else if (is_coverage_total(t)) {
            push_info("COVERAGE: ", t);
        } else if (spans_[i] == Span::Opener) {
            changed_ = true;
        } else {
            keep(i);
        }
    }

    void push_info(std::string_view tag, std::string_view t) {
        changed_ = true;
        if (info_ == kInfoLines) return;
        ++info_;
        write(fmt::format("{}{}", tag, collapse_blank_runs(t)));
    }

    // The run's count line goes where its first result, progress or count line stands.
    void open_slot() {
        if (segment_.slot != kNone) return;
        segment_.slot = pieces_.size();
        pieces_.push_back(Piece{{}, kNone, true});
    }

    void fill_slot(const Outcomes& counts) {
        open_slot();
        pieces_[segment_.slot] = Piece{{}, written_.size(), false};
        written_.push_back(counts.line());
        for (const std::size_t mark : segment_.marks) pieces_[mark].dropped = true;
    }

    // The closing line ends its run: the count line stands for it, with its counts; a closing
    // line without a count stays. Where the marks and results before it show more outcomes than
    // it counts, some are of a run cut short before it (killed, crashed), which has no closing
    // line of its own: they stay, and the count line stands where the closing line does.
    void end_segment_at_closing(std::size_t i, bool kept) {
        const Outcomes counts = closing_counts(trimmed_[i]);
        if (counts.any() && segment_.outcomes_shown > counts.outcomes()) {
            write(counts.line());
        } else if (counts.any()) {
            fill_slot(counts);
            changed_ = true;
        } else if (!kept) {
            keep(i);
        }
        segment_ = Segment{};
    }

    // A run whose closing line is in a later slice has its count line there; else the results
    // of the slice are counted here.
    void end_segment_at_slice_end() {
        if (!segment_.shown) return;
        if (elsewhere_.closes_after(closing_, lines_.size())) {
            for (const std::size_t mark : segment_.marks) pieces_[mark].dropped = true;
            folded_elsewhere_ = true;
        } else if (segment_.counted.any()) {
            fill_slot(segment_.counted);
        }
    }

    void keep(std::size_t i) { pieces_.push_back(Piece{lines_[i]}); }

    void write(std::string line) {
        changed_ = true;
        pieces_.push_back(Piece{{}, written_.size()});
        written_.push_back(std::move(line));
    }

    std::size_t kept_lines() const {
        return static_cast<std::size_t>(
            std::count_if(pieces_.begin(), pieces_.end(), [](const Piece& piece) { return !piece.dropped; }));
    }

    std::string joined() const {
        std::string out;
        out.reserve(text_.size());
        bool first = true;
        for (const Piece& piece : pieces_) {
            if (piece.dropped) continue;
            if (!first) out += '\n';
            first = false;
            out += piece.written == kNone ? piece.text : std::string_view(written_[piece.written]);
        }
        return out;
    }

    std::string_view text_;
    std::span<const std::uint32_t> feeds_;  // its line feeds where a line table holds them
    DictionaryManager* manager_;
    const RunsElsewhere& elsewhere_;

    std::vector<std::string_view> lines_;    // without their line breaks
    std::vector<std::string_view> trimmed_;  // the same without surrounding white space
    std::vector<RunLineKind> kinds_;
    std::vector<Span> spans_;
    std::vector<std::size_t> closing_;            // the closing lines
    std::vector<std::string_view> summaries_;     // the short summary's failures and errors, sorted
    std::size_t first_ = kNone;                   // the first line that is not blank
    std::size_t written_lines_ = 0;               // the lines that are not blank
    bool found_run_ = false;
    bool worker_results_ = false;
    bool short_summary_ = false;  // the slice holds a short summary's row

    std::vector<Piece> pieces_;
    std::vector<std::string> written_;
    Segment segment_;
    std::size_t info_ = 0;
    // Of the test's report under way: the "E" lines still to keep, and the other details to leave
    // out before those that stay.
    std::size_t error_details_ = kDetailLines;
    std::size_t other_details_to_skip_ = 0;
    bool changed_ = false;
    bool folded_elsewhere_ = false;  // a count line of a later slice stands for dropped lines
};

}  // namespace

std::string compact_test_node_id(std::string_view node_id, DictionaryManager* manager) {
    const std::size_t separator = node_id.find("::");
    if (separator == std::string_view::npos || manager == nullptr) return std::string(node_id);
    const std::string_view rest = node_id.substr(separator);
    return compact_path_with_dictionary(*manager, node_id.substr(0, separator), rest) + std::string(rest);
}

std::string compact_pytest(std::string_view text, DictionaryManager* manager, const RunsElsewhere& elsewhere,
                           std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compact_pytest", DiagLevel::Trace};
    return SliceReport(text, feeds, manager, elsewhere).make();
}

}  // namespace brevora::pytest_plugin

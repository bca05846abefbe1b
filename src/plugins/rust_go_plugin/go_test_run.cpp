#include "plugins/rust_go_plugin/go_test_run.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/plugin_dispatcher/whole_input.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/flat_text_map.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/sorted_lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::rust_go_plugin::methods";

// What a line is to a go test run.
enum class GoLineKind : std::uint8_t {
    Start,    // "=== RUN   TestA" (also PAUSE, CONT and NAME): the test's lines follow
    Pass,     // "--- PASS: TestA (0.00s)", at any depth
    Fail,     // "--- FAIL: TestA (0.00s)"
    Skip,     // "--- SKIP: TestA (0.00s)"
    Last,     // "PASS" or "FAIL": the run's last line
    Closing,  // "ok  \tpkg\t0.012s": the run's last line, its last word the run's time
    Output,   // a blank line, or one indented by four blanks: the current test's output
    Other,    // no line of the run
};

struct GoLine {
    GoLineKind kind = GoLineKind::Other;
    std::string_view name;  // the test a start or verdict line names
};

constexpr std::string_view kStarts[] = {"=== RUN   ", "=== PAUSE ", "=== CONT ", "=== NAME "};

struct Verdict {
    std::string_view prefix;
    GoLineKind kind;
};
constexpr Verdict kVerdicts[] = {
    {"--- PASS: ", GoLineKind::Pass}, {"--- FAIL: ", GoLineKind::Fail}, {"--- SKIP: ", GoLineKind::Skip}};

// A start or verdict line: its kind and the test it names; Other for any other line.
GoLine read_test_line(std::string_view line) noexcept {
    if (line.starts_with("=== ")) {
        for (const std::string_view start : kStarts) {
            if (line.starts_with(start)) return {GoLineKind::Start, trim(line.substr(start.size()))};
        }
        return {};
    }
    // A sub-test's verdict stands four blanks deeper than its parent's.
    const std::string_view verdict = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (!verdict.starts_with("--- ")) return {};
    for (const Verdict& v : kVerdicts) {
        if (!verdict.starts_with(v.prefix)) continue;
        const std::string_view rest = verdict.substr(v.prefix.size());
        return {v.kind, rest.substr(0, rest.find(' '))};
    }
    return {};
}

GoLine read_run_line(std::string_view line) noexcept {
    if (const GoLine test = read_test_line(line); test.kind != GoLineKind::Other) return test;
    if (const std::string_view t = trim_end(line); t == "PASS" || t == "FAIL") return {GoLineKind::Last, {}};
    if (line.starts_with("ok  \t")) return {GoLineKind::Closing, {}};
    if (is_blank(line) || line.starts_with("    ")) return {GoLineKind::Output, {}};
    return {};
}

// A line that a test writes through t.Log or t.Error, as go test -v prints it: indented by four
// blanks for each level of the test, the file and the line, then the message ('    calc_test.go:13:
// Add(-2, -3) = -4, want -6'). Returns its indent, 0 for any other line.
std::size_t go_log_indent(std::string_view line) noexcept {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == 0 || indent == std::string_view::npos || indent % 4 != 0) return 0;
    const std::string_view t = line.substr(indent);
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos || !t.substr(0, colon).ends_with(".go") ||
        t.substr(0, colon).find_first_of(" \t") != std::string_view::npos) {
        return 0;
    }
    const std::size_t digits = count_digits(t, colon + 1);
    const std::string_view rest = t.substr(colon + 1 + digits);
    return digits > 0 && rest.starts_with(':') && (rest.size() == 1 || rest[1] == ' ') ? indent : 0;
}

// Whether an indented line of a run is the output of the test that runs: a log line, or a line
// that continues the log line above it deeper indented (a message of several lines). Other
// indented lines are another program's and stay. `log_indent`: the indent of the log line that
// the lines above continue, 0 for none; updated.
bool is_go_test_output(std::string_view line, std::size_t& log_indent) noexcept {
    if (is_blank(line)) return true;
    if (const std::size_t indent = go_log_indent(line); indent > 0) {
        log_indent = indent;
        return true;
    }
    if (log_indent > 0 && line.find_first_not_of(' ') > log_indent) return true;
    log_indent = 0;
    return false;
}

}  // namespace

bool GoTestsElsewhere::keeps(std::string_view name) const {
    return input_ == nullptr || find_sorted_line(input_->derived(&go_tests_to_keep), name).has_value();
}

std::string go_tests_to_keep(std::string_view text) {
    const DiagSpan span{kTarget, "go_tests_to_keep", DiagLevel::Trace};
    enum class State : std::uint8_t { Started, Passed, Failed };
    FlatTextMap<std::string_view, State> tests;
    for (const std::string_view line : lines(text)) {
        const GoLine test = read_test_line(line);
        if (test.kind == GoLineKind::Other || test.name.empty()) continue;
        const auto [at, fresh] = tests.emplace(test.name, State::Started);
        State& state = at->second;
        if (test.kind == GoLineKind::Fail) {
            state = State::Failed;
        } else if (state == State::Failed) {
            continue;  // a failure anywhere keeps the test's lines everywhere
        } else if (test.kind == GoLineKind::Start) {
            state = State::Started;  // run again (-count): a verdict is due once more
        } else {
            state = State::Passed;
        }
    }
    std::vector<std::string_view> names;
    for (const auto& [name, state] : tests) {
        if (state != State::Passed) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const std::string_view name : names) sorted.append(name).append("\n");
    return sorted;
}

bool is_go_test_line(std::string_view line) noexcept { return read_test_line(line).kind != GoLineKind::Other; }

FoldedRun fold_go_test_run(std::span<const std::string_view> lines, std::size_t start,
                            const GoTestsElsewhere& elsewhere) {
    const DiagSpan span{kTarget, "compress_go_test", DiagLevel::Trace};
    std::vector<GoLine> run;  // each line of the run, an output line with the test it belongs to
    FlatTextMap<std::string_view, GoLineKind> verdicts;  // a failure stands over a pass
    run.reserve(lines.size() - start);
    std::uint64_t passed = 0, failed = 0, skipped = 0;
    std::string_view current;  // the test the output lines belong to
    std::string_view closing;
    std::size_t log_indent = 0;
    for (std::size_t j = start; j < lines.size(); ++j) {
        GoLine line = read_run_line(lines[j]);
        if (line.kind == GoLineKind::Other) break;
        // A test's output stands between its start line and its verdict.
        if (line.kind == GoLineKind::Output && is_go_test_output(lines[j], log_indent)) line.name = current;
        if (line.kind != GoLineKind::Output) log_indent = 0;
        if (line.kind == GoLineKind::Start) current = line.name;
        if (line.kind == GoLineKind::Pass || line.kind == GoLineKind::Fail || line.kind == GoLineKind::Skip) current = {};
        switch (line.kind) {
            case GoLineKind::Pass: ++passed; break;
            case GoLineKind::Fail: ++failed; break;
            case GoLineKind::Skip: ++skipped; break;
            case GoLineKind::Closing:
                for (const std::string_view word : whitespace_words(lines[j])) closing = word;
                break;
            default: break;
        }
        if (line.kind == GoLineKind::Pass || line.kind == GoLineKind::Fail || line.kind == GoLineKind::Skip) {
            const auto [at, fresh] = verdicts.emplace(line.name, line.kind);
            if (!fresh && line.kind == GoLineKind::Fail) at->second = GoLineKind::Fail;
        }
        run.push_back(line);
        if (line.kind == GoLineKind::Last || line.kind == GoLineKind::Closing) break;
    }
    FoldedRun fold;
    fold.lines = run.size();
    fmt::format_to(std::back_inserter(fold.text), "[GO TEST] {} passed, {} failed", passed, failed);
    if (skipped > 0) fmt::format_to(std::back_inserter(fold.text), ", {} skipped", skipped);
    if (!closing.empty()) fmt::format_to(std::back_inserter(fold.text), " ({})", closing);
    fold.text += '\n';
    // A test's start and output lines stay when it failed, or when its verdict stands elsewhere
    // and keeps them; a run that ends in "PASS" or "ok" had no failure. A verdict stays when the
    // test failed or was skipped. Lines outside every test's output stay.
    const bool run_passed = !run.empty() && (run.back().kind == GoLineKind::Closing ||
                                             (run.back().kind == GoLineKind::Last && lines[start + run.size() - 1].starts_with("PASS")));
    const auto keeps_lines_of = [&](std::string_view name) {
        if (name.empty()) return true;  // a line of no test's output
        const auto verdict = verdicts.find(name);
        if (verdict != verdicts.end()) return verdict->second == GoLineKind::Fail;
        return !run_passed && elsewhere.keeps(name);
    };
    for (std::size_t k = 0; k < run.size(); ++k) {
        const GoLine& line = run[k];
        bool kept = false;
        switch (line.kind) {
            case GoLineKind::Fail: case GoLineKind::Skip: kept = true; break;
            case GoLineKind::Start: case GoLineKind::Output: kept = keeps_lines_of(line.name); break;
            default: break;
        }
        if (kept) fold.text.append(lines[start + k]).append("\n");
    }
    return fold;
}

}  // namespace brevora

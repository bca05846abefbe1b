#pragma once
// The summary of a "go test -json" event stream: one line per package with its test counts, a
// line per failed test and per passing test slower than one second, and a closing total.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

class DictionaryManager;

// One event, read from one JSON object: "Action" a string (required); "Package", "Test",
// "Time", "Output" strings and "Elapsed" a number, each optional (null counts as absent). Time
// and Output are checked but not kept.
struct GoTestEvent {
    std::string action;
    std::optional<std::string> package;
    std::optional<std::string> test;
    std::optional<double> elapsed;  // seconds
};

enum class GoTestStatus : std::uint8_t { Pass, Fail, Skip };

struct GoTestResult {
    std::optional<double> elapsed;  // of the test's latest result event
    GoTestStatus status = GoTestStatus::Pass;
};

struct GoPackageSummary {
    std::map<std::string, GoTestResult, std::less<>> tests;  // by test name, in byte order
    // Each counts the entries of `tests` with that status.
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t skipped = 0;
};

// By package name ("unknown" for events without one), in byte order.
using GoTestSummaries = std::map<std::string, GoPackageSummary, std::less<>>;

// The events of the lines that hold one (the first JSON object of a line is read; text around
// it is ignored), in line order. Every other line that is not blank is no part of the stream:
// it is skipped, or appended to `other_lines` as it stands, each line after a "\n" but the first.
std::vector<GoTestEvent> parse_go_test_events(std::string_view text, std::string* other_lines = nullptr);

// Every event adds its package; "pass", "fail" and "skip" events with a "Test" record its result.
GoTestSummaries aggregate_go_test_events(const std::vector<GoTestEvent>& events);

// Sets the test's result to the latest event's status and elapsed time, moving it between the
// package's counters.
void record_test_result(GoPackageSummary& summary, std::string_view test, GoTestStatus status,
                        std::optional<double> elapsed);

// "go test -json", a "PKG:" line per package (its name path-compacted with a manager) followed
// by its "  ✗" failed tests and "  ✓" passes above 1.0 s, then the "SUMMARY:" line; joined by
// "\n" without a final one.
std::string render_go_test_summary(const GoTestSummaries& summaries, DictionaryManager* manager);

}  // namespace brevora

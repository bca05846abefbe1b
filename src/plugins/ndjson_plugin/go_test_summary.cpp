/*
 * Condenses the event stream of "go test -json" in three steps the caller runs in order. Parsing
 * turns each line that holds a valid event into a GoTestEvent and can collect the other lines.
 * Aggregation groups the events by package and keeps the last result of each test, with the
 * package counters updated in the same step. Rendering only reads those summaries and trusts that
 * counters and test maps agree.
 */
#include "plugins/ndjson_plugin/go_test_summary.hpp"

#include <fmt/format.h>

#include <array>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_reader.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::ndjson_plugin::methods";
constexpr std::string_view kUnknownPackage = "unknown";
// The comparison is strict, so a pass of exactly 1.0 seconds is not listed.
constexpr double kSlowPassSeconds = 1.0;

// A field's position here is the number the switch in read_event receives: 1 is Action, 2 Package,
// 3 Test and 5 Elapsed. Reordering the table means renumbering those cases. Action is the one
// field an event cannot do without.
constexpr std::array<JsonField, 6> kEventFields{{
    {"Time", true},
    {"Action", false},
    {"Package", true},
    {"Test", true},
    {"Output", true},
    {"Elapsed", true},
}};
constexpr JsonRecordShape kEventShape{"struct GoTestEvent", kEventFields};

// An explicit null ends up the same as a missing field.
std::optional<std::string> read_optional_text(JsonReader& reader) {
    if (reader.read_null()) return std::nullopt;
    return reader.read_string();
}

// All or nothing: a JsonError from any field, or from finish(), discards the whole event, so a
// half-filled one never reaches the caller.
std::optional<GoTestEvent> read_event(std::string_view object) {
    GoTestEvent event;
    try {
        JsonReader reader(object);
        std::string scratch;
        reader.read_record(kEventShape, [&](std::size_t field) {
            switch (field) {
                case 1:
                    event.action = reader.read_string();
                    break;
                case 2:
                    event.package = read_optional_text(reader);
                    break;
                case 3:
                    event.test = read_optional_text(reader);
                    break;
                case 5:
                    if (!reader.read_null()) event.elapsed = reader.read_f64();
                    break;
                default:  // Time and Output: checked, not kept
                    // The value has to be consumed even though it is not kept, or the reader would
                    // not stand at the next field. A value of the wrong type still rejects the
                    // event.
                    if (!reader.read_null()) reader.read_str(scratch);
                    break;
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        return std::nullopt;
    }
    return event;
}

// The event of a trimmed line, read from its first JSON object.
std::optional<GoTestEvent> read_event_line(std::string_view trimmed) {
    const std::optional<JsonObjectSpan> object = find_json_object(trimmed);
    // Without the key "Action" (written plainly or with a \u escape) no read can succeed.
    if (!object || !(contains(object->text, "Action") || contains(object->text, "\\u"))) return std::nullopt;
    return read_event(object->text);
}

// Other actions, such as "run" or "output", have no status and so change no counter.
std::optional<GoTestStatus> result_status(std::string_view action) {
    if (action == "pass") return GoTestStatus::Pass;
    if (action == "fail") return GoTestStatus::Fail;
    if (action == "skip") return GoTestStatus::Skip;
    return std::nullopt;
}

// Returns a reference so that record_test_result can both raise and lower the count through it.
// Skip leaves the switch and shares the final return.
std::uint64_t& counter(GoPackageSummary& summary, GoTestStatus status) {
    switch (status) {
        case GoTestStatus::Pass:
            return summary.passed;
        case GoTestStatus::Fail:
            return summary.failed;
        case GoTestStatus::Skip:
            break;
    }
    return summary.skipped;
}

// An unknown time adds nothing, not even the leading blank; 1.25 gives " (1.25s)".
std::string seconds_suffix(const std::optional<double>& elapsed) {
    return elapsed ? fmt::format(" ({}s)", format_fixed(*elapsed, 2)) : std::string();
}

}  // namespace

// Non-blank lines that are no events go to other_lines when it is given, and are dropped when it
// is null.
std::vector<GoTestEvent> parse_go_test_events(std::string_view text, std::string* other_lines) {
    const DiagSpan span{kTarget, "parse_go_test_events"};
    std::vector<GoTestEvent> events;
    for (std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        if (std::optional<GoTestEvent> event = read_event_line(trimmed)) {
            events.push_back(std::move(*event));
        } else if (other_lines != nullptr) {
            // Separates from whatever the string already holds, so the caller may pass one with
            // content, and no line feed is left at the end.
            if (!other_lines->empty()) *other_lines += '\n';
            // Appends the untrimmed line, which keeps its indentation.
            other_lines->append(line);
        }
    }
    return events;
}

// Keeps passed + failed + skipped equal to the number of entries in tests, given that the counters
// start at 0 and change only here. A test that first fails and then passes takes failed from 1 to
// 0 and passed from 0 to 1, and stays one test.
void record_test_result(GoPackageSummary& summary, std::string_view test, GoTestStatus status,
                        std::optional<double> elapsed) {
    auto found = summary.tests.find(test);
    if (found == summary.tests.end()) {
        summary.tests.emplace(std::string(test), GoTestResult{elapsed, status});
        ++counter(summary, status);
        return;
    }
    GoTestResult& result = found->second;
    if (result.status != status) {
        std::uint64_t& old_count = counter(summary, result.status);
        // The counters are unsigned, so lowering one that is already 0 would wrap around to a huge
        // number.
        if (old_count > 0) --old_count;
        ++counter(summary, status);
    }
    result.status = status;
    // The time belongs to the latest result: a repeat without one clears the earlier time.
    result.elapsed = elapsed;
}

GoTestSummaries aggregate_go_test_events(const std::vector<GoTestEvent>& events) {
    const DiagSpan span{kTarget, "aggregate_go_test_events"};
    GoTestSummaries summaries;
    for (const GoTestEvent& event : events) {
        const std::string_view package = event.package ? std::string_view(*event.package) : kUnknownPackage;
        auto found = summaries.find(package);
        // The package is entered before the action is looked at, so one whose events hold no test
        // result still appears, with 0 tests.
        if (found == summaries.end()) found = summaries.emplace(std::string(package), GoPackageSummary{}).first;
        const std::optional<GoTestStatus> status = result_status(event.action);
        // A result without a test name is the verdict on the package as a whole and must not be
        // counted as a test.
        if (status && event.test) record_test_result(found->second, *event.test, *status, event.elapsed);
    }
    return summaries;
}

std::string render_go_test_summary(const GoTestSummaries& summaries, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "render_go_test_summary"};
    std::string out = "go test -json";
    std::uint64_t tests = 0, passed = 0, failed = 0, skipped = 0;
    for (const auto& [package, summary] : summaries) {
        // Without a manager the package name is shown as it is.
        const std::string shown = manager ? compact_path_with_dictionary(*manager, package) : package;
        fmt::format_to(std::back_inserter(out), "\nPKG: {} | {} tests, {} passed, {} failed, {} skipped", shown,
                       summary.tests.size(), summary.passed, summary.failed, summary.skipped);
        for (const auto& [name, result] : summary.tests) {
            // Failures are listed whether or not their time is known, passes only when a known
            // time is above the threshold. Skipped tests show up in the counts alone.
            if (result.status == GoTestStatus::Fail) {
                fmt::format_to(std::back_inserter(out), "\n  \u2717 {}{}", name, seconds_suffix(result.elapsed));
            } else if (result.status == GoTestStatus::Pass && result.elapsed && *result.elapsed > kSlowPassSeconds) {
                fmt::format_to(std::back_inserter(out), "\n  \u2713 {}{}", name, seconds_suffix(result.elapsed));
            }
        }
        // The totals add up the per-package figures, so a test name that occurs in two packages
        // counts twice.
        tests += summary.tests.size();
        passed += summary.passed;
        failed += summary.failed;
        skipped += summary.skipped;
    }
    fmt::format_to(std::back_inserter(out), "\nSUMMARY: {} packages, {} tests, {} passed, {} failed, {} skipped",
                   summaries.size(), tests, passed, failed, skipped);
    return out;
}

}  // namespace brevora

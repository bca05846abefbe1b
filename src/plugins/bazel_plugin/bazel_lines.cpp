#include "plugins/bazel_plugin/bazel_lines.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/utils/shell_prompt.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

// `text` behind `prefix`, or nothing when it does not open with it.
std::optional<std::string_view> behind(std::string_view text, std::string_view prefix) noexcept {
    if (!text.starts_with(prefix)) return std::nullopt;
    return text.substr(prefix.size());
}

// What follows the number that opens `text` (digits, grouped by commas as bazel writes large
// counts: "1,204"), or nothing when no digit opens it.
std::optional<std::string_view> behind_number(std::string_view text) noexcept {
    if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
    std::size_t end = 1;
    while (end < text.size() && (is_ascii_digit(text[end]) || (text[end] == ',' && end + 1 < text.size() &&
                                                               is_ascii_digit(text[end + 1])))) {
        ++end;
    }
    return text.substr(end);
}

// A target label: "//orders:receipt", "@repo//a:b", with no white space.
bool is_label(std::string_view word) noexcept {
    return (word.starts_with("//") || word.starts_with("@")) && word.size() > 2 &&
           std::none_of(word.begin(), word.end(), is_ascii_white_space);
}

// The label that opens `text` and what follows it (from the blank after it on).
std::optional<std::string_view> behind_label(std::string_view text) noexcept {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || !is_label(text.substr(0, blank))) return std::nullopt;
    return text.substr(blank);
}

// "(42 packages loaded, ..." or "(1 package loaded, ...".
bool opens_with_loaded_count(std::string_view text) noexcept {
    const std::optional<std::string_view> rest = behind(text, "(");
    const std::optional<std::string_view> tail = rest ? behind_number(*rest) : std::nullopt;
    return tail && (tail->starts_with(" packages loaded") || tail->starts_with(" package loaded"));
}

// "INFO: Analyzed 6 targets (42 packages loaded, ...)." or "INFO: Analyzed target //a:b (4 packages loaded, ...).".
bool is_analysis(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "INFO: Analyzed ");
    if (!rest) return false;
    if (const std::optional<std::string_view> target = behind(*rest, "target ")) {
        const std::optional<std::string_view> tail = behind_label(*target);
        return tail && opens_with_loaded_count(tail->substr(1));
    }
    std::optional<std::string_view> tail = behind_number(*rest);
    if (!tail) return false;
    tail = behind(*tail, " target");
    if (!tail) return false;
    if (tail->starts_with('s')) tail->remove_prefix(1);
    return tail->starts_with(" ") && opens_with_loaded_count(tail->substr(1));
}

// "INFO: Found 1 target...", "INFO: Found 3 targets and 3 test targets...".
bool is_found(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "INFO: Found ");
    const std::optional<std::string_view> tail = rest ? behind_number(*rest) : std::nullopt;
    return tail && (tail->starts_with(" target") || tail->starts_with(" test target")) && t.ends_with("...");
}

// "INFO: Elapsed time: 0.375s, Critical Path: 0.06s".
bool is_elapsed(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "INFO: Elapsed time: ");
    return rest && behind_number(*rest) && contains(*rest, "s, Critical Path: ");
}

constexpr std::string_view kNotCompleted = "Build did NOT complete successfully";

// "INFO: Build completed successfully, 3 total actions", "INFO: Build completed, 1 test FAILED,
// 12 total actions", "FAILED: Build did NOT complete successfully" (or behind "ERROR: ", "INFO: ").
bool is_completion(std::string_view t) noexcept {
    if (t.starts_with("INFO: Build completed")) return t.ends_with(" total action") || t.ends_with(" total actions");
    const std::size_t colon = t.find(": ");
    if (colon == std::string_view::npos) return false;
    const std::string_view level = t.substr(0, colon);
    return (level == "FAILED" || level == "ERROR" || level == "INFO") && t.substr(colon + 2).starts_with(kNotCompleted);
}

// "Target //a:b up-to-date:", "Target //a:b up-to-date (nothing to build)", "Target //a:b failed to build".
bool is_target_result(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "Target ");
    const std::optional<std::string_view> tail = rest ? behind_label(*rest) : std::nullopt;
    return tail && (*tail == " up-to-date:" || *tail == " up-to-date (nothing to build)" || *tail == " failed to build");
}

// "Executed 3 out of 3 tests: ...".
bool is_executed(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "Executed ");
    std::optional<std::string_view> tail = rest ? behind_number(*rest) : std::nullopt;
    tail = tail ? behind(*tail, " out of ") : std::nullopt;
    tail = tail ? behind_number(*tail) : std::nullopt;
    return tail && tail->starts_with(" test");
}

// The openings of the other messages bazel writes behind "INFO: " ("From " is read apart).
constexpr std::string_view kInfoMessages[] = {
    "Analyzed ", "Found ", "Elapsed time: ", "Build completed", "Build did NOT complete",
    "Current date is ", "Invocation ID: ", "Streaming build results to: ", "Starting clean",
    "Repository cache hit", "Reading rc options", "Options provided by the client", "Running command line: ",
    "Build option ", "Deleting stale sandbox base", "Writing tracer profile to ", "Build Event Protocol files",
};

// "INFO: 3 processes: 1 internal, 2 local.", the head of an action's output ("INFO: From Testing
// //orders:ledger_test:") and the other messages of kInfoMessages.
bool is_info_message(std::string_view t) noexcept {
    const std::optional<std::string_view> message = behind(t, "INFO: ");
    if (!message) return false;
    if (const std::optional<std::string_view> tail = behind_number(*message)) {
        if (tail->starts_with(" process: ") || tail->starts_with(" processes: ")) return true;
    }
    if (message->starts_with("From ")) return message->ends_with(':');
    return !message->empty() && std::any_of(std::begin(kInfoMessages), std::end(kInfoMessages), [&](std::string_view opening) {
               return opening.front() == message->front() && message->starts_with(opening);
           });
}

// "[12 / 40] Compiling ...", "[1,204 / 2,000] ...".
bool is_action_progress(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "[");
    std::optional<std::string_view> tail = rest ? behind_number(*rest) : std::nullopt;
    tail = tail ? behind(*tail, " / ") : std::nullopt;
    tail = tail ? behind_number(*tail) : std::nullopt;
    return tail && tail->starts_with("]");
}

// "<path>:3:8: " opens `text`: a location in a BUILD or .bzl file.
bool opens_with_location(std::string_view text) noexcept {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        std::any_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), is_ascii_white_space)) {
        return false;
    }
    std::optional<std::string_view> tail = behind_number(text.substr(colon + 1));
    tail = tail ? behind(*tail, ":") : std::nullopt;
    tail = tail ? behind_number(*tail) : std::nullopt;
    return tail && tail->starts_with(": ");
}

// "ERROR: /ws/orders/BUILD:3:8: ...", and the same behind "WARNING: " and "DEBUG: ".
bool is_located_message(std::string_view t) noexcept {
    for (const std::string_view level : {"ERROR: ", "WARNING: ", "DEBUG: "}) {
        if (const std::optional<std::string_view> rest = behind(t, level)) return opens_with_location(*rest);
    }
    return false;
}

// "//orders:ledger_test   (cached) PASSED in 0.3s": a label, blanks and a test status, with its time.
bool is_test_status(std::string_view t) noexcept {
    const std::size_t blank = t.find(' ');
    if (blank == std::string_view::npos || !t.starts_with("//") || !is_label(t.substr(0, blank))) return false;
    std::string_view rest = trim_start_spaces_tabs(t.substr(blank));
    if (rest.starts_with("(cached) ")) rest.remove_prefix(9);
    for (const std::string_view status :
         {"FAILED TO BUILD", "PASSED", "FAILED", "FLAKY", "TIMEOUT", "NO STATUS", "INCOMPLETE", "SKIPPED"}) {
        if (const std::optional<std::string_view> tail = behind(rest, status)) {
            return tail->empty() || tail->starts_with(" in ") || tail->starts_with(",");
        }
    }
    return false;
}

// "Loading: 3 packages loaded": bazel's progress while it loads packages, behind which it may
// name what it is loading ("; currently loading: //orders").
bool is_loading_progress(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "Loading: ");
    const std::optional<std::string_view> counted = rest ? behind_number(*rest) : std::nullopt;
    if (!counted) return false;
    std::optional<std::string_view> tail = behind(*counted, " packages loaded");
    if (!tail) tail = behind(*counted, " package loaded");
    return tail && (tail->empty() || tail->starts_with(';') || tail->starts_with(','));
}

// "Analyzing: target //orders:ledger (0 packages loaded, 0 targets configured)" or "Analyzing: 6
// targets (42 packages loaded, 611 targets configured)": bazel's progress while it analyses.
bool is_analysis_progress(std::string_view t) noexcept {
    const std::optional<std::string_view> rest = behind(t, "Analyzing: ");
    if (!rest) return false;
    std::optional<std::string_view> tail;
    if (const std::optional<std::string_view> target = behind(*rest, "target ")) {
        tail = behind_label(*target);
    } else if ((tail = behind_number(*rest)) && (tail = behind(*tail, " target"))) {
        if (tail->starts_with('s')) tail->remove_prefix(1);
    }
    tail = tail ? behind(*tail, " ") : std::nullopt;
    return tail && opens_with_loaded_count(*tail) && contains(*tail, ')');
}

// The lines bazel writes that open with a fixed text.
constexpr std::string_view kOwnOpenings[] = {
    "Use --verbose_failures", "Use --sandbox_debug",
    "There were tests whose specified size is too big", "Starting local Bazel server",
    "Extracting Bazel installation", "Computing main repo mapping:", "Fetching repository @", "Fetching @",
    "Build label: ", "Build target: ", "Build time: ", "Build timestamp: ", "Build timestamp as int: ",
    "Bazelisk version: ",
};

// Whether `t` opens with one of kOwnOpenings; only those that open with its first byte are compared.
bool opens_as_own_line(std::string_view t) noexcept {
    return std::any_of(std::begin(kOwnOpenings), std::end(kOwnOpenings), [&](std::string_view opening) {
        return opening.front() == t.front() && t.starts_with(opening);
    });
}

// A bazel command typed at a prompt: at the line's very start, behind a "$ " or user@host prompt.
// A command without one is another program's echo of it (make's, a script's), which stays.
bool is_bazel_command(std::string_view line) noexcept {
    if (line.starts_with("# ")) return false;
    const std::string_view command = skip_shell_prompt(line);
    return command.size() != line.size() && runs_command(trim_start(command), "bazel");
}

}  // namespace

BazelForm bazel_run_form(std::string_view t) noexcept {
    if (t.starts_with("INFO: ")) {
        if (is_analysis(t)) return BazelForm::analysis;
        if (is_found(t)) return BazelForm::found;
        if (is_elapsed(t)) return BazelForm::elapsed;
    }
    if (is_completion(t)) return BazelForm::completion;
    if (is_target_result(t)) return BazelForm::target;
    if (is_executed(t)) return BazelForm::executed;
    return BazelForm::none;
}

bool is_bazel_own_line(std::string_view line) noexcept { return is_bazel_own_trimmed_line(trim(line), line); }

bool is_bazel_own_trimmed_line(std::string_view t, std::string_view line) noexcept {
    if (t.empty()) return false;
    // Each form is asked only of the lines that open as it does.
    switch (t.front()) {
        case 'I':
            return is_info_message(t) || bazel_run_form(t) != BazelForm::none;
        case 'E':
        case 'W':
        case 'D':
            return is_located_message(t) || bazel_run_form(t) != BazelForm::none || opens_as_own_line(t);
        case 'F':
        case 'T':
            if (bazel_run_form(t) != BazelForm::none) return true;
            // "Target //a:b built" and the other results of a target.
            if (const std::optional<std::string_view> target = behind(t, "Target ")) {
                if (behind_label(*target)) return true;
            }
            return opens_as_own_line(t);
        case '[':
            return is_action_progress(t);
        case '/':
            // A test's status, the log of a test that did not pass, a target label alone (but not
            // a "// comment").
            return is_test_status(t) || (t.ends_with("/test.log") && contains(t, "/testlogs/")) ||
                   (t.starts_with("//") && is_label(t));
        case 'L':
            return t == "Loading:" || is_loading_progress(t);
        case 'A':
            return is_analysis_progress(t);
        default:
            if (opens_as_own_line(t)) return true;
    }
    return t.data() == line.data() && is_bazel_command(t);
}

std::string_view behind_time_stamp(std::string_view line) noexcept {
    constexpr std::string_view kForm = "(00:00:00) ";
    if (line.size() < kForm.size()) return line;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        if (kForm[i] == '0' ? !is_ascii_digit(line[i]) : line[i] != kForm[i]) return line;
    }
    return line.substr(kForm.size());
}

bool opens_test_output(std::string_view t) noexcept {
    const std::size_t rule = t.find_first_not_of('=');
    return rule != std::string_view::npos && rule >= 3 && t.substr(rule).starts_with(" Test output for ");
}

bool closes_test_output(std::string_view t) noexcept {
    constexpr std::size_t kClosingRow = 80;  // bazel's row is this wide; other tools' rules are others
    return t.size() == kClosingRow && t.find_first_not_of('=') == std::string_view::npos;
}

}  // namespace brevora

#include "plugins/ci_log_plugin/ci_verdict.hpp"

#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_markers.hpp"
#include "plugins/ci_log_plugin/ci_step_recognition.hpp"

namespace brevora {

namespace {

constexpr std::string_view kSuccess = "success";
constexpr std::string_view kFailed = "failed";
constexpr std::string_view kUnstable = "unstable";
constexpr std::string_view kCanceled = "canceled";

// The prefixes with which GitHub shows an error annotation: in the raw log, in the web view, and
// as the workflow command.
constexpr std::string_view kAnnotations[] = {"##[error]", "Error: ", "::error::"};

constexpr std::string_view kVerdictLiterals[] = {
    "finished: ",        "job succeeded",      "error: job failed", "exited with code exit status",
    "received exit code", "your build exited with", "buildstatus", "process completed with exit code",
    "the operation was canceled", "##[error]", "::error", "the command ",
    "killed", "abort", "segmentation fault", "bus error", "illegal instruction", "illegal hardware instruction",
    "(core dumped)",
};

constinit const LazyRegex kSignalReport{
    R"(^(?:(?:Killed|Aborted)(?::\s*\d+)?)"
    R"(|(?:Segmentation fault|Bus error|Illegal instruction)(?:[\s:(].*)?)"
    R"(|\S.*:\s+\d+\s+(?:Killed|Aborted|Segmentation fault|Bus error|Illegal instruction)(?:\s.*)?)"
    R"(|make(?:\[\d+\])?: \*\*\* \[.*\] (?:Killed|Aborted|Segmentation fault|Bus error|Illegal instruction)(?:\s.*)?)"
    R"(|zsh: (?:killed|abort|segmentation fault|bus error|illegal hardware instruction)\s.*)"
    R"(|.*\(core dumped\).*)$)"};

// The rest of `line` after `prefix` (any ASCII case); none when the line does not begin with it.
std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) noexcept {
    if (!starts_with_ignore_ascii_case(line, prefix)) return std::nullopt;
    return line.substr(prefix.size());
}

// The line without the annotation prefix that GitHub may show it behind.
std::string_view without_annotation(std::string_view line) noexcept {
    for (const std::string_view annotation : kAnnotations) {
        if (const std::optional<std::string_view> rest = after_prefix(line, annotation)) return *rest;
    }
    return line;
}

// The verdict of the exit code that `rest` begins with, when `end` follows its digits: a success
// for a code of zeros, else a failure.
std::optional<std::string_view> exit_code_verdict(std::string_view rest, std::string_view end) noexcept {
    const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
    if (digits.empty() || !rest.substr(digits.size()).starts_with(end)) return std::nullopt;
    return digits.find_first_not_of('0') == std::string_view::npos ? kSuccess : kFailed;
}

// Jenkins' result after "Finished: ".
std::optional<std::string_view> jenkins_result(std::string_view result) noexcept {
    constexpr std::pair<std::string_view, std::string_view> kResults[] = {
        {"SUCCESS", kSuccess}, {"FAILURE", kFailed}, {"UNSTABLE", kUnstable}, {"ABORTED", kCanceled}};
    for (const auto& [word, verdict] : kResults) {
        if (eq_ignore_ascii_case(result, word)) return verdict;
    }
    return std::nullopt;
}

// The status attribute of a TeamCity build status message.
std::optional<std::string_view> teamcity_status(std::string_view attributes) {
    const std::optional<std::string> status = extract_service_value(attributes, "status");
    if (!status) return std::nullopt;
    if (eq_ignore_ascii_case(*status, "SUCCESS")) return kSuccess;
    if (eq_ignore_ascii_case(*status, "FAILURE") || eq_ignore_ascii_case(*status, "ERROR")) return kFailed;
    return std::nullopt;
}

// Whether Travis reports a command that ended with a non-zero code: 'The command "make" exited
// with 2.'
bool is_failed_travis_command(std::string_view line) noexcept {
    constexpr std::string_view kExited = " exited with ";
    if (!starts_with_ignore_ascii_case(line, "The command ")) return false;
    const std::size_t at = line.rfind(kExited);
    return at != std::string_view::npos && exit_code_verdict(line.substr(at + kExited.size()), ".") == kFailed;
}

}  // namespace

std::optional<std::string_view> runner_verdict(std::string_view line) {
    // The lines of a verdict open with few letters: the others are passed over by their first.
    switch (line.empty() ? '\0' : to_ascii_lower(line.front())) {
        case 'f':
            if (const auto rest = after_prefix(line, "Finished: ")) return jenkins_result(*rest);
            return std::nullopt;
        case 'j':
            if (starts_with_ignore_ascii_case(line, "Job succeeded")) return kSuccess;
            return std::nullopt;
        case 'c':
            if (const auto code = after_prefix(line, "CircleCI received exit code ")) {
                return exit_code_verdict(*code, "");
            }
            return std::nullopt;
        case 'd':
            if (const auto code = after_prefix(line, "Done. Your build exited with ")) {
                return exit_code_verdict(*code, ".");
            }
            return std::nullopt;
        case 'e':
            if (starts_with_ignore_ascii_case(line, "ERROR: Job failed")) return kFailed;
            if (const auto code = after_prefix(line, "Exited with code exit status ")) {
                return exit_code_verdict(*code, "");
            }
            break;
        case '#':
            if (const auto rest = after_prefix(line, "##teamcity[buildStatus ")) return teamcity_status(*rest);
            break;
        case ':':
        case 'p':
        case 't': break;
        default: return std::nullopt;
    }
    const std::string_view shown = without_annotation(line);
    if (const auto rest = after_prefix(shown, "Process completed with exit code ")) {
        return exit_code_verdict(*rest, ".");
    }
    if (starts_with_ignore_ascii_case(shown, "The operation was canceled")) return kCanceled;
    return std::nullopt;
}

bool is_strong_failure_sign(std::string_view line) {
    if (const std::optional<std::string_view> verdict = runner_verdict(line)) return *verdict == kFailed;
    return starts_with_ignore_ascii_case(line, "##[error]") || is_error_workflow_command(line) ||
           is_failed_travis_command(line) || is_signal_report(line);
}

bool is_signal_report(std::string_view line) { return kSignalReport->is_match(line); }

std::span<const std::string_view> ci_verdict_literals() noexcept { return kVerdictLiterals; }

}  // namespace brevora

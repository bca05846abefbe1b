#include "plugins/ci_log_plugin/ci_error_lines.hpp"

#include <algorithm>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/ci_log_plugin/ci_verdict.hpp"

namespace brevora {

namespace {

constexpr std::string_view kWarningOpenings[] = {
    "WARNING", "Warning:", "warning:", "warning[", "WARN ", "WARN:", "[WARNING]", "[WARN]", "##[warning]", "::warning",
};

constexpr std::string_view kErrorOpenings[] = {
    "Error:", "error:", "ERROR:", "ERROR ", "ERROR!", "error[", "[ERROR]", "fatal:", "FATAL:", "FATAL ",
    "Fatal error", "fatal error", "PANIC:", "PANIC ", "panic:", "npm ERR!", "make: *** ", "--- FAIL:", "Failed!",
    "Failed ", "failed to ", "Traceback (most recent call last):", "Exception in thread ", "The following tests FAILED",
    "##teamcity[buildProblem", "##teamcity[testFailed",
};

// The words that open a verdict of a test tool when they stand alone as the line's first word.
constexpr std::string_view kVerdictWords[] = {"FAIL", "FAILED"};

// The endings of a test runner's verdict on one test, and CTest's mark of a failed test.
constexpr std::string_view kVerdictEndings[] = {" ... FAIL", " ... FAILED", " ... ERROR"};
constexpr std::string_view kCTestMarks[] = {"***Failed", "***Exception"};

// The words after a count of failures ("2 failed", "1 error"), and the labels before one ("Failures: 2").
constexpr std::string_view kCountedWords[] = {"failed", "failures", "failure", "errors", "error"};
constexpr std::string_view kCountLabels[] = {"Failures:", "failures:", "Failed:", "failed:", "Errors:", "errors:"};

constexpr std::string_view kLiterals[] = {
    "error",     "err!", "fatal",   "panic",       "fail",    "exit",       "traceback",
    "exception", "killed", "abort", "segmentation fault", "illegal", "core dumped", "buildproblem",
};

// A line without any of them is no error line: most lines are passed over by one scan.
const Lazy<LiteralMatcher> g_literals{
    [] { return LiteralMatcher(std::span<const std::string_view>(kLiterals), LiteralMatcherOptions{{}, true}); }};

bool opens_with_any(std::string_view t, std::span<const std::string_view> openings) noexcept {
    return std::any_of(openings.begin(), openings.end(), [&](std::string_view opening) { return t.starts_with(opening); });
}

// Whether `t` opens with `word` followed by no letter, digit or "_".
bool opens_with_word(std::string_view t, std::string_view word) noexcept {
    return t.starts_with(word) && (t.size() == word.size() || !is_ascii_word_byte(t[word.size()]));
}

// Whether the digits that `text` begins with are there and say more than zero.
bool is_count_above_zero(std::string_view text) noexcept {
    const std::size_t digits = count_digits(text);
    return digits > 0 && text.substr(0, digits).find_first_not_of('0') != std::string_view::npos;
}

// "make[2]: *** ..."
bool is_make_error(std::string_view t) noexcept {
    if (!t.starts_with("make[")) return false;
    const std::size_t digits = count_digits(t, 5);
    return digits > 0 && t.substr(5 + digits).starts_with("]: *** ");
}

// "thread 'main' panicked at src/main.rs:14:55:"
bool is_rust_panic(std::string_view t) noexcept {
    return t.starts_with("thread '") && t.find("' panicked at") != std::string_view::npos;
}

// An exception's name and message: "KeyError: 'x'", "java.io.IOException: closed".
bool is_exception_line(std::string_view t) noexcept {
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view name = t.substr(0, colon);
    const bool named = is_ascii_alpha(name.front()) && std::all_of(name.begin(), name.end(), [](char c) {
                           return is_ascii_word_byte(c) || c == '.' || c == '$';
                       });
    return named && (name.ends_with("Error") || name.ends_with("Exception")) &&
           (colon + 1 == t.size() || t[colon + 1] == ' ');
}

bool opens_with_error_form(std::string_view t) noexcept {
    if (opens_with_any(t, kErrorOpenings)) return true;
    if (std::any_of(std::begin(kVerdictWords), std::end(kVerdictWords),
                    [&](std::string_view word) { return opens_with_word(t, word); })) {
        return true;
    }
    if (const auto status = t.starts_with("exit status ") ? std::optional(t.substr(12)) : std::nullopt) {
        if (is_count_above_zero(*status)) return true;
    }
    return is_make_error(t) || is_rust_panic(t) || is_exception_line(t) ||
           (t.starts_with("##teamcity[message ") &&
            (t.find("status='ERROR'") != std::string_view::npos || t.find("status='FAILURE'") != std::string_view::npos));
}

bool ends_with_test_verdict(std::string_view t) noexcept {
    return std::any_of(std::begin(kVerdictEndings), std::end(kVerdictEndings),
                       [&](std::string_view ending) { return t.ends_with(ending); }) ||
           std::any_of(std::begin(kCTestMarks), std::end(kCTestMarks),
                       [&](std::string_view mark) { return t.find(mark) != std::string_view::npos; });
}

// A compiler's diagnostic: ": error:", ": fatal error:", or ": error " or "): error " before a
// code ("error TS2322:", "error CS1002:").
bool is_diagnostic(std::string_view t) noexcept {
    if (t.find(": fatal error:") != std::string_view::npos) return true;
    constexpr std::string_view kError = ": error";
    for (std::size_t at = t.find(kError); at != std::string_view::npos; at = t.find(kError, at + 1)) {
        const std::string_view rest = t.substr(at + kError.size());
        if (rest.starts_with(':')) return true;
        if (!rest.starts_with(' ')) continue;
        std::size_t letters = 1;
        while (letters < rest.size() && is_ascii_upper(rest[letters])) ++letters;
        if (letters >= 3 && count_digits(rest, letters) > 0) return true;
    }
    return false;
}

// A count of failures that is not zero: "2 failed", "1 error", "Failures: 2", "Failed:     1".
bool counts_failures(std::string_view t) noexcept {
    for (std::size_t at = 0; at < t.size(); ++at) {
        if (!is_ascii_digit(t[at]) || (at > 0 && (is_ascii_word_byte(t[at - 1]) || t[at - 1] == '.'))) continue;
        const std::size_t digits = count_digits(t, at);
        const std::string_view rest = t.substr(at + digits);
        if (is_count_above_zero(t.substr(at)) && rest.starts_with(' ')) {
            for (const std::string_view word : kCountedWords) {
                if (opens_with_word(rest.substr(1), word)) return true;
            }
        }
        at += digits;
    }
    for (const std::string_view label : kCountLabels) {
        for (std::size_t at = t.find(label); at != std::string_view::npos; at = t.find(label, at + 1)) {
            if (at > 0 && is_ascii_word_byte(t[at - 1])) continue;
            if (is_count_above_zero(trim_start_spaces_tabs(t.substr(at + label.size())))) return true;
        }
    }
    return false;
}

// "web-1 exited with code 1", "##[error]Bash exited with code '101'."
bool exits_with_a_code_above_zero(std::string_view t) noexcept {
    constexpr std::string_view kExited = "exited with code ";
    for (std::size_t at = t.find(kExited); at != std::string_view::npos; at = t.find(kExited, at + 1)) {
        std::string_view code = t.substr(at + kExited.size());
        if (code.starts_with('\'')) code.remove_prefix(1);
        if (is_count_above_zero(code)) return true;
    }
    return false;
}

}  // namespace

bool is_ci_error_line(std::string_view t) {
    if (t.empty() || !g_literals->is_match(t) || opens_with_any(t, kWarningOpenings)) return false;
    return opens_with_error_form(t) || is_strong_failure_sign(t) || ends_with_test_verdict(t) || is_diagnostic(t) ||
           counts_failures(t) || exits_with_a_code_above_zero(t);
}

std::span<const std::string_view> ci_error_literals() noexcept { return kLiterals; }

}  // namespace brevora

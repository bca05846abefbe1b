#include "plugins/pytest_plugin/pytest_run_lines.hpp"

#include <algorithm>
#include <cstring>

#include "core/utils/byte_run.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora::pytest_plugin {

namespace {

// A run line holds one of them: the rows of "=" around pytest's headers and its closing count
// line, the collected line's word, an xdist worker's name, the end of a node id's "file.py::",
// or the end of a progress mark (which also stands beside the closing count line that -q writes
// bare). Each begins where its first two bytes are rare in other output, which keeps the search
// fast.
constexpr std::string_view kRunLineLiterals[] = {"==", "ollected ", "[gw", "y::", "%]"};

constinit const Lazy<LiteralMatcher> g_run_line_literals{[] {
    return LiteralMatcher(kRunLineLiterals);
}};

constexpr std::string_view kOutcomeWords[] = {"PASSED", "FAILED", "SKIPPED", "ERROR", "XFAIL", "XPASS", "RERUN"};
constexpr std::string_view kClaimedOutcomes[] = {"PASSED", "FAILED", "ERROR"};
constexpr std::string_view kCountWords[] = {"failed",  "passed",   "skipped", "deselected", "xfailed", "xpassed",
                                            "error",   "errors",   "warning", "warnings",   "rerun",   "reruns"};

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

// "==== test session starts ====", "==== short test summary info ====", "==== 1 passed in 0.1s ====".
bool is_bar_line(std::string_view line) {
    const std::size_t open = leading_run(line, '=');  // where the title's blank stands
    if (open == 0 || open == line.size() || line[open] != ' ') return false;
    const std::size_t close = line.size() - trailing_run(line, '=') - 1;  // the blank after the title
    if (close + 1 == line.size() || close <= open + 1 || line[close] != ' ') return false;
    const std::string_view title = line.substr(open + 1, close - open - 1);
    return title == "test session starts" || title == "short test summary info" || is_closing_counts(title);
}

// "collected 6 items", "collected 1 item / 1 error".
bool is_collected_line(std::string_view line) {
    if (!skip_prefix(line, "collected ") || skip_digits(line) == 0 || !skip_prefix(line, " item")) return false;
    skip_prefix(line, "s");
    return line.empty() || line.front() == ' ' || line.front() == '\t';
}

// "[gw0] ...": a line of an xdist worker.
bool is_xdist_line(std::string_view line) {
    return skip_prefix(line, "[gw") && skip_digits(line) > 0 && line.starts_with("] ");
}

// "PASSED tests/a.py::test_x" and the like, as the short summary lists outcomes; `word` is the
// line's first word.
bool is_summary_outcome_line(std::string_view line, std::string_view word) {
    return is_one_of(word, kClaimedOutcomes) && line.size() > word.size() && line[word.size()] == ' ' &&
           node_id_file_end(first_word(line.substr(word.size() + 1))) != std::string_view::npos;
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

// ".F.sx    [ 50%]", "tests/a.py .F   [100%]" (a line that ends with "%]").
bool is_marks_line(std::string_view line) {
    const std::size_t open = line.rfind('[');
    if (open == std::string_view::npos || open == 0) return false;
    std::string_view percent = line.substr(open + 1, line.size() - open - 3);
    percent.remove_prefix(std::min(percent.find_first_not_of(' '), percent.size()));
    if (skip_digits(percent) == 0 || !percent.empty()) return false;
    const std::size_t marks_end = open - trailing_run(line.substr(0, open), ' ');  // 0 when none
    if (marks_end == open) return false;
    const auto is_mark = [](char c) {
        return c == '.' || c == 'F' || c == 'E' || c == 's' || c == 'x' || c == 'X' || c == 'R';
    };
    std::size_t start = marks_end;  // where the marks begin; runs of "." are passed eight at a time
    while (start > 0 && is_mark(line[start - 1])) {
        start -= line[start - 1] == '.' ? trailing_run(line.substr(0, start), '.') : 1;
    }
    if (start == marks_end) return false;
    const std::string_view file = line.substr(0, start);
    return file.empty() ||
           (file.size() > 4 && file.ends_with(".py ") && first_word(file).size() == file.size() - 1);
}

// Whether a line without its surrounding white space is a run line (holds_run_line). Its first
// byte and word tell which form it may be.
bool is_run_line(std::string_view line) {
    if (line.empty()) return false;
    if (line.front() == '=') return is_bar_line(line);
    if (line.front() == '[') return is_xdist_line(line);
    if (line.ends_with("%]") && is_marks_line(line)) return true;
    const std::string_view word = first_word(line);
    if (word == "collected") return is_collected_line(line);
    if (is_summary_outcome_line(line, word)) return true;
    const std::size_t file_end = node_id_file_end(word);
    if (file_end == std::string_view::npos) return false;
    if (opens_with_test_node_id(line, file_end)) return true;
    const std::optional<VerboseResult> result = verbose_result(line);
    return result && is_one_of(result->status, kClaimedOutcomes);
}

}  // namespace

std::optional<VerboseResult> verbose_result(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto word = words.begin();
    if (word == words.end()) return std::nullopt;
    const std::size_t colons = (*word).find("::");
    if (colons == 0 || colons == std::string_view::npos) return std::nullopt;
    std::size_t test_end = (*word).size();  // the end of the words before the one under way
    for (++word; word != words.end(); ++word) {
        const std::size_t at = static_cast<std::size_t>((*word).data() - line.data());
        if (test_end >= colons + 3 && is_one_of(*word, kOutcomeWords) &&
            ends_result_line(line.substr(at + (*word).size()))) {
            return VerboseResult{line.substr(0, test_end), *word};
        }
        test_end = at + (*word).size();
    }
    return std::nullopt;
}

std::span<const std::string_view> run_line_literals() noexcept { return kRunLineLiterals; }

bool holds_run_line(std::string_view text) {
    return holds_tool_line(text, *g_run_line_literals,
                           [](const ToolLine& line) { return is_run_line(trim_end(line.text)); });
}

}  // namespace brevora::pytest_plugin

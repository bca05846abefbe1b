#include "plugins/maven_plugin/maven_block_rules.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/maven_plugin/maven_patterns.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::maven_plugin::methods";

// javac's explanation lines under a diagnostic, which it indents by two blanks ("  symbol:   class
// Discount"). A line indented further is some other text's.
bool is_explanation_line(std::string_view line) noexcept {
    return line.size() > 2 && line.starts_with("  ") && !is_blank_or_tab(line[2]);
}

std::size_t skip_explanation_lines(const std::vector<std::string_view>& lines, std::size_t j) noexcept {
    while (j < lines.size() && is_explanation_line(lines[j])) ++j;
    return j;
}

// javac's count line as Maven prints it: "[INFO] 1 error", "[INFO] 3 errors ", "[INFO] 2 warnings".
bool is_javac_count_line(std::string_view line) noexcept {
    if (line.size() < 8 || !line.starts_with("[INFO] ") || !is_ascii_digit(line[7])) return false;
    const WhitespaceWords words = whitespace_words(line.substr(7));
    auto word = words.begin();
    if (word == words.end() || !parse_u64(*word)) return false;
    if (++word == words.end()) return false;
    const std::string_view noun = *word;
    return (noun == "error" || noun == "errors" || noun == "warning" || noun == "warnings") && ++word == words.end();
}

std::uint64_t u64_or_zero(std::optional<std::string_view> digits) noexcept {
    return digits ? parse_u64(*digits).value_or(0) : 0;
}

std::int32_t i32_or_zero(std::optional<std::string_view> digits) noexcept {
    return digits ? parse_i32(*digits).value_or(0) : 0;
}

// The group of one warning message: its first location and how many more it has.
struct WarningGroup {
    std::string_view message;
    std::string_view file;
    std::uint64_t line = 0;
    std::uint64_t col = 0;
    std::size_t further = 0;
};

}  // namespace

BlockRuleResult compress_javac_warnings(const std::vector<std::string_view>& lines, std::size_t start) {
    const DiagSpan span{kTarget, "compress_javac_warnings", DiagLevel::Trace};
    std::vector<WarningGroup> groups;
    std::unordered_map<std::string_view, std::size_t> group_of;
    Captures caps;
    std::size_t j = start;
    while (j < lines.size()) {
        const std::string_view line = lines[j];
        if (line.starts_with("[WARNING]") && contains(line, ":[") && javac_warning_regex().captures_at(line, 0, caps)) {
            const std::string_view message = *caps.name("message");
            const auto [found, fresh] = group_of.try_emplace(message, groups.size());
            if (fresh) {
                groups.push_back({message, *caps.name("file"), u64_or_zero(caps.name("line")), u64_or_zero(caps.name("col"))});
            } else {
                ++groups[found->second].further;
            }
            j = skip_explanation_lines(lines, j + 1);
        } else if ((line.starts_with("[WARNING]") && !contains(line, "warnings")) || line.starts_with("[INFO]") ||
                   is_blank(line)) {
            ++j;
        } else {
            break;
        }
    }
    BlockRuleResult result;
    result.walk_end = j;
    if (groups.empty()) return result;
    for (const WarningGroup& group : groups) {
        fmt::format_to(std::back_inserter(result.text), "[JAVAC] Warning: {} in {}:{}:{}", group.message, group.file,
                       group.line, group.col);
        if (group.further > 0) fmt::format_to(std::back_inserter(result.text), " ({} similar warnings suppressed)", group.further);
        result.text += '\n';
    }
    result.taken = j - start;
    return result;
}

BlockRuleResult compress_javac_errors(const std::vector<std::string_view>& lines, std::size_t start) {
    const DiagSpan span{kTarget, "compress_javac_errors", DiagLevel::Trace};
    BlockRuleResult result;
    Captures caps;
    std::size_t j = start;
    while (j < lines.size()) {
        const std::string_view line = lines[j];
        if (line.starts_with("[ERROR]") && contains(line, ":[") && javac_error_regex().captures_at(line, 0, caps)) {
            fmt::format_to(std::back_inserter(result.text), "[JAVAC] Error: {} in {}:{}:{}\n", *caps.name("message"),
                           *caps.name("file"), i32_or_zero(caps.name("line")), i32_or_zero(caps.name("col")));
            const std::size_t first = ++j;
            j = skip_explanation_lines(lines, j);
            if (j > first) {
                result.text += "  ";
                for (std::size_t k = first; k < j; ++k) {
                    if (k > first) result.text += ' ';
                    result.text += trim(lines[k]);
                }
                result.text += '\n';
            }
        } else if ((line.starts_with("[ERROR]") && !contains(line, "COMPILATION ERROR")) || is_javac_count_line(line)) {
            // javac's own count of its errors stays with them.
            result.text += trim_end_any(line, "\r");
            result.text += '\n';
            ++j;
        } else if (line.starts_with("[INFO]") || is_blank(line)) {
            ++j;
        } else {
            break;
        }
    }
    result.walk_end = j;
    result.taken = j - start;
    if (result.taken == 0) result.text.clear();
    return result;
}

namespace {

// The state of a walk over a test section: whether it is inside the section, and whether it is
// collecting the entries of a failure list. Packed as in_block * 2 + collecting.
struct SectionState {
    bool in_block = true;
    bool collecting = false;

    std::uint8_t index() const noexcept { return static_cast<std::uint8_t>((in_block ? 2 : 0) + (collecting ? 1 : 0)); }
};

struct TestTotals {
    std::uint64_t run = 0;
    std::uint64_t failures = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
};

// The failed tests of a section, each listed once, in order of first appearance.
class FailedTests {
public:
    void add(std::string_view entry) {
        if (seen_.insert(entry).second) entries_.push_back(entry);
    }
    bool empty() const noexcept { return entries_.empty(); }
    const std::vector<std::string_view>& entries() const noexcept { return entries_; }

private:
    std::vector<std::string_view> entries_;
    std::unordered_set<std::string_view> seen_;
};

// What one line does to a walk: end it, or leave it going with the line taken or only looked at.
enum class LineStep { Taken, LookedAt, End };

// A line that closes a failure list: empty, a "----" rule, a totals line or a build result, once
// its "[INFO]" prefixes are removed.
bool closes_failure_list(std::string_view entry) noexcept {
    return entry.empty() || entry.starts_with("----") || entry.starts_with("Tests run:") || contains(entry, "BUILD");
}

// One step of the walk. Totals, when the line is a totals line read inside the section, are
// stored in `totals` and `read_totals` is set; failed tests go to `failed` when it is given.
LineStep step_line(std::string_view line, SectionState& state, TestTotals& totals, bool& read_totals,
                   FailedTests* failed) {
    read_totals = false;
    if (contains(line, "T E S T S")) {
        state.in_block = true;
        return LineStep::Taken;
    }
    if (!state.in_block) return LineStep::LookedAt;
    Captures caps;
    if (contains(line, "Tests run:") && tests_run_regex().captures_at(line, 0, caps)) {
        totals = {u64_or_zero(caps.name("run")), u64_or_zero(caps.name("failures")), u64_or_zero(caps.name("errors")),
                  u64_or_zero(caps.name("skipped"))};
        read_totals = true;
        return LineStep::Taken;
    }
    if (contains(line, "Failed tests:") || contains(line, "Errors:") || contains(line, "Failures:")) {
        state.collecting = true;
        return LineStep::Taken;
    }
    if (state.collecting) {
        const std::string_view entry = trim(trim_start_repeats(trim(line), "[INFO]"));
        if (closes_failure_list(entry)) {
            state.collecting = false;
            state.in_block = false;
        } else if (failed != nullptr) {
            failed->add(entry);
        }
        return LineStep::Taken;
    }
    if (line.starts_with("[ERROR]") && contains(line, "<<<")) {
        if (failed != nullptr) failed->add(trim(line.substr(0, line.find("<<<"))));
        return LineStep::Taken;
    }
    if (contains(line, "Results:") || line.starts_with("[INFO]") || line.starts_with("[ERROR]") || is_blank(line)) {
        return LineStep::Taken;
    }
    return LineStep::End;
}

constexpr std::uint8_t visited_bit(std::uint8_t state) noexcept { return static_cast<std::uint8_t>(1u << state); }
constexpr std::uint8_t totals_after_bit(std::uint8_t state) noexcept { return static_cast<std::uint8_t>(1u << (4 + state)); }

}  // namespace

BlockRuleResult SurefireSections::compress(std::size_t start) {
    const DiagSpan span{kTarget, "compress_junit_output", DiagLevel::Trace};
    SectionState state;
    TestTotals totals;
    FailedTests failed;
    std::vector<std::uint8_t> path;  // the state at each line from `start` on, while the walk may still fail
    std::size_t last_totals = 0;     // one past the path index of the last totals line read
    bool follow_marks = true;
    std::size_t taken_end = start;
    std::size_t j = start;
    for (; j < lines_.size(); ++j) {
        const std::uint8_t s = state.index();
        if (follow_marks && !marks_.empty() && (marks_[j] & visited_bit(s))) {
            // From here this walk goes on as a marked one did: its last totals line, if it reads one
            // from here, counts no test; if it reads none, the totals so far decide.
            const bool totals_after = (marks_[j] & totals_after_bit(s)) != 0;
            if (totals_after || totals.run == 0) {
                for (std::size_t k = 0; k < path.size(); ++k) {
                    marks_[start + k] |= visited_bit(path[k]);
                    if (totals_after || k < last_totals) marks_[start + k] |= totals_after_bit(path[k]);
                }
                return BlockRuleResult{{}, 0, j};
            }
            follow_marks = false;  // the walk takes its section: walk it to the end
        }
        if (follow_marks) path.push_back(s);
        bool read_totals = false;
        const LineStep step = step_line(lines_[j], state, totals, read_totals, &failed);
        if (read_totals && follow_marks) last_totals = path.size();
        if (step == LineStep::End) break;
        if (step == LineStep::Taken) taken_end = j + 1;
    }
    if (totals.run == 0) {
        if (marks_.empty()) marks_.assign(lines_.size(), 0);
        for (std::size_t k = 0; k < path.size(); ++k) {
            marks_[start + k] |= visited_bit(path[k]);
            if (k < last_totals) marks_[start + k] |= totals_after_bit(path[k]);
        }
        return BlockRuleResult{{}, 0, j};
    }
    BlockRuleResult result;
    result.walk_end = j;
    result.taken = taken_end - start;
    fmt::format_to(std::back_inserter(result.text), "[JUNIT] Tests run: {}, Failures: {}, Errors: {}, Skipped: {}\n",
                   totals.run, totals.failures, totals.errors, totals.skipped);
    if (!failed.empty()) {
        result.text += "[JUNIT] Failed tests: ";
        for (std::size_t k = 0; k < failed.entries().size(); ++k) {
            if (k > 0) result.text += ", ";
            result.text += failed.entries()[k];
        }
        result.text += '\n';
    }
    return result;
}

}  // namespace brevora

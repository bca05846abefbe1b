/*
 * Gathers error, warning and note counts from a log and decides which repeats of a warning to
 * fold. Lines must first be classified one by one with rising indices; the summaries and fold
 * decisions read those totals, so they are complete only after the last line. Warnings are grouped
 * by a signature that leaves out their location. The free functions hold no state and tell
 * diagnostic headers from the source excerpts beneath them.
 */
#include "plugins/gcc_log_plugin/gcc_diagnostic_state.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/gcc_log_patterns.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

// Occurrences of one warning that stay before the rest are folded.
constexpr std::size_t kShownWarnings = 3;

// The place is optional and may be "main.c:4:14:" or just "4:14:". A file name with a blank or a
// colon does not fit the place.
constinit const LazyRegex kHeader{
    R"(^\s*(?:[^\s:]+:\d+:\d+:|\d+:\d+:)?\s*(?:fatal error|error|warning|note):|^\s*-->)"};
// Accepts "12 | int x;" and a bare "| ^~~" gutter. A number must have white space before the bar,
// so "12|x" does not match.
constinit const LazyRegex kContext{R"(^\s*(?:\d+\s+\|.*|\|.*)$)"};

}  // namespace

// Puts a line in at most one class, tested in the order linker error, error, warning, note. The
// index must be higher than those given before, since the fold test searches the stored indices by
// bisection.
void GccLogState::classify(std::string_view line, std::uint64_t index) {
    const DiagSpan span{kTarget, "classify", DiagLevel::Trace};
    if (contains(line, "undefined reference")) {
        ++linker_errors_;
        return;
    }
    const bool warning = contains(line, "warning:");
    // A line holding both "error:" and "warning:" counts as a warning, unless it also has " Error
    // ", as in make's "*** [all] Error 2".
    if ((contains(line, "error:") && !warning) || find_after_common_byte(line, " Error ") != std::string_view::npos) {
        ++errors_;
        return;
    }
    if (warning) {
        // Read without a check: the signature is missing only when "warning:" is, and the line has
        // just been found to hold it.
        std::string signature = *gcc_warning_signature(line);
        auto entry = warnings_.find(signature);
        if (entry == warnings_.end()) entry = warnings_.emplace(std::move(signature), std::vector<std::uint64_t>{}).first;
        entry->second.push_back(index);
        // Counts each occurrence, while the map's size is the number of distinct signatures.
        ++warning_lines_;
        return;
    }
    if (contains(line, "note:")) ++notes_;
}

// Notes do not count as issues, so a log with notes alone gets no summary.
bool GccLogState::has_issues() const noexcept { return !warnings_.empty() || errors_ > 0 || linker_errors_ > 0; }

std::optional<std::string> GccLogState::generate_summary() const {
    const DiagSpan span{kTarget, "generate_summary", DiagLevel::Trace};
    if (!has_issues()) return std::nullopt;
    std::string summary = "[SUMMARY] ";
    const std::size_t start = summary.size();
    // Skips zero counts and writes a comma only once something follows the head: 2 errors, 1
    // linker error, no warnings and 1 note give "[SUMMARY] 3 errors, 1 notes".
    const auto add_part = [&](std::uint64_t count, std::string_view word) {
        if (count == 0) return;
        if (summary.size() > start) summary += ", ";
        fmt::format_to(std::back_inserter(summary), "{} {}", count, word);
    };
    add_part(errors_ + linker_errors_, "errors");
    add_part(warning_lines_, "warnings");
    add_part(notes_, "notes");
    return summary;
}

bool GccLogState::should_fold_warning(std::uint64_t index, std::string_view signature) const {
    const DiagSpan span{kTarget, "should_fold_warning", DiagLevel::Trace};
    const auto entry = warnings_.find(signature);
    if (entry == warnings_.end() || entry->second.size() <= kShownWarnings) return false;
    // The indices were added in ascending order, so the occurrence is found by bisection.
    const std::vector<std::uint64_t>& indices = entry->second;
    // The search gives the first stored index not below `index`, so the equality test is needed to
    // reject a line never recorded under this signature.
    const auto at = std::lower_bound(indices.begin(), indices.end(), index);
    return at != indices.end() && *at == index && static_cast<std::size_t>(at - indices.begin()) >= kShownWarnings;
}

// Uses the same threshold as the fold test, so a summary exists exactly when something is folded:
// 5 occurrences give "first 3 shown, 2 suppressed".
std::optional<std::string> GccLogState::generate_fold_summary(std::string_view signature) const {
    const DiagSpan span{kTarget, "generate_fold_summary", DiagLevel::Trace};
    const auto entry = warnings_.find(signature);
    if (entry == warnings_.end() || entry->second.size() <= kShownWarnings) return std::nullopt;
    const std::size_t count = entry->second.size();
    return fmt::format("[WARNING] Same warning {} repeated {} times (first {} shown, {} suppressed)", signature, count,
                       kShownWarnings, count - kShownWarnings);
}

// "a.c:4:9: warning: unused variable 'x' [-Wunused-variable]" gives "[-Wunused-variable] unused
// variable 'x'", so the same warning at another place shares the signature.
std::optional<std::string> gcc_warning_signature(std::string_view line) {
    const DiagSpan span{kTarget, "gcc_warning_signature", DiagLevel::Trace};
    const std::optional<std::string_view> part = between_first_and_second(line, "warning:");
    if (!part) return std::nullopt;
    const std::string_view message = trim(*part);
    std::string_view flag = "[unknown]";
    if (const std::size_t open = line.find("[-W"); open != std::string_view::npos) {
        if (const std::size_t close = line.find(']', open); close != std::string_view::npos) {
            flag = line.substr(open, close - open + 1);
        }
    }
    // Cuts at "[-W" even when the bracket is never closed; the flag then stays "[unknown]".
    const std::string_view core = trim(message.substr(0, message.find("[-W")));
    std::string signature;
    signature.reserve(flag.size() + 1 + core.size());
    signature.append(flag).append(" ").append(core);
    return signature;
}

bool is_gcc_diagnostic_header_line(std::string_view line) {
    const DiagSpan span{kTarget, "is_gcc_diagnostic_header_line", DiagLevel::Trace};
    // Every header holds a severity word with its colon, or "-->".
    if (!has_gcc_severity(line) && !contains(line, "-->")) return false;
    return kHeader->is_match(line);
}

bool is_gcc_excerpt_line(std::string_view line) {
    constexpr std::size_t kGutter = 6;  // gcc right-aligns a line number in five columns, then " |"
    // The length test comes first, as it keeps both index reads in range.
    if (line.size() <= kGutter || line[kGutter] != '|' || line[kGutter - 1] != ' ') return false;
    const std::string_view margin = line.substr(0, kGutter - 1);
    const std::size_t digits = margin.find_first_not_of(' ');
    // The margin may be blank, as under a caret line, or end in digits; "12" followed by blanks in
    // the margin is refused, though the looser context test would take it.
    return (digits == std::string_view::npos || margin.substr(digits).find_first_not_of("0123456789") == std::string_view::npos) &&
           is_gcc_diagnostic_context_line(line);
}

// "main.c:4:14: error: x" and "4:14: error: x" pass; "error: x" and "--> main.c" do not.
bool is_located_gcc_diagnostic_header_line(std::string_view line) {
    if (!is_gcc_diagnostic_header_line(line)) return false;
    // A bare header opens with its severity word and the word's colon; a file named after the
    // word ("errors.c:4:14: warning: ...") names a place.
    const std::string_view t = trim_start(line);
    for (const std::string_view bare : {"fatal error:", "error:", "warning:", "note:", "-->"}) {
        if (t.starts_with(bare)) return false;
    }
    return true;
}

bool is_gcc_diagnostic_context_line(std::string_view line) {
    const DiagSpan span{kTarget, "is_gcc_diagnostic_context_line", DiagLevel::Trace};
    // Both forms of the pattern need a bar, so the plain search spares the regex for lines without
    // one.
    return contains(line, '|') && kContext->is_match(line);
}

}  // namespace brevora

/*
 * Text helpers that a compactor calls while building its output and that its plugin frame calls on
 * the result. A compactor opens its list with the first non-blank line, adds records and joins
 * them, getting the input back when there are fewer than two. The frame then checks that an error
 * word in the input still shows in the result, and last restores the closing line feed. Two word
 * lists drive the error tests: the wider one also counts "failed" and "rollback".
 */
#include "plugins/infra_tools_common/infra_tools_common.hpp"

#include <algorithm>

#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr LiteralMatcherOptions kAnyCase{LiteralMatchKind::Standard, true};

const Lazy<LiteralMatcher> g_error_line_words{
    [] { return LiteralMatcher({"error", "fatal", "panic", "failed", "rollback"}, kAnyCase); }};
const Lazy<LiteralMatcher> g_error_signal_words{
    [] { return LiteralMatcher({"error", "fatal", "panic"}, kAnyCase); }};

}  // namespace

std::string_view push_first_non_empty_line(std::vector<std::string>& lines, std::string_view text) {
    // The qualifier is needed because the parameter `lines` hides the function of that name.
    for (std::string_view line : brevora::lines(text)) {
        const std::string_view trimmed = trim(line);
        if (!trimmed.empty()) {
            lines.emplace_back(trimmed);
            // The view points into `text`, not into the stored string, so it survives growth of
            // the vector and is_kept_first_line can compare its address.
            return trimmed;
        }
    }
    return {};
}

bool is_error_line(std::string_view text) { return g_error_line_words->is_match(text); }

std::string collapse_blank_runs(std::string_view text) {
    const std::string_view trimmed = trim(text);
    std::string out;
    out.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size();) {
        std::size_t run_end = i;
        while (run_end < trimmed.size() && is_blank_or_tab(trimmed[run_end])) ++run_end;
        // A run of 0 or 1 falls to the else branch, which copies one character, so `i` advances
        // either way: "a \t b" becomes "a b", while "a\tb" is unchanged.
        if (run_end - i >= 2) {
            out.push_back(' ');
            i = run_end;
        } else {
            out.push_back(trimmed[i++]);
        }
    }
    return out;
}

bool mentions_error(std::string_view text) { return g_error_signal_words->is_match(text); }

namespace {

// Whether a line of `compacted` outside the counter records mentions an error.
bool signal_kept(std::string_view compacted, std::span<const std::string_view> counter_records) {
    if (!mentions_error(compacted)) return false;
    // With no records to discount, the hit in the whole text settles it and no line needs reading.
    if (counter_records.empty()) return true;
    for (std::string_view line : lines(compacted)) {
        const bool counter = std::any_of(counter_records.begin(), counter_records.end(),
                                         [&](std::string_view prefix) { return line.starts_with(prefix); });
        if (!counter && mentions_error(line)) return true;
    }
    return false;
}

}  // namespace

std::string keep_error_signal(std::string_view input, std::string compacted,
                              std::span<const std::string_view> counter_records,
                              bool (*names_only)(std::string_view line)) {
    if (!mentions_error(input) || signal_kept(compacted, counter_records)) return compacted;
    // No keyword holds a line feed, so some line of the input holds the one found.
    for (std::string_view line : lines(input)) {
        // If `names_only` rejects every line that matches, nothing is appended.
        if (mentions_error(line) && (names_only == nullptr || !names_only(line))) {
            compacted.push_back('\n');
            compacted.append(trim(line));
            break;
        }
    }
    return compacted;
}

std::string join_lines_or_original(std::vector<std::string> lines, std::string_view input) {
    if (lines.size() < 2) return std::string(input);
    // Counts the separators, one fewer than the lines; the return above keeps this from wrapping
    // on an empty list. "ab" and "c" reserve 1 + 3 = 4 bytes.
    std::size_t size = lines.size() - 1;
    for (const std::string& line : lines) size += line.size();
    std::string joined;
    joined.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined.append(lines[i]);
    }
    return joined;
}

std::string keep_final_line_feed(std::string_view input, std::string compacted) {
    if (input.ends_with('\n') && !compacted.empty() && !compacted.ends_with('\n')) compacted += '\n';
    return compacted;
}

std::string take_chars(std::string_view text, std::size_t n) { return std::string(first_chars(text, n)); }

}  // namespace brevora

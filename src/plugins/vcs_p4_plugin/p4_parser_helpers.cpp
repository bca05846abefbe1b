/*
 * Reads single p4 lines and hands back the parts that the parsers need. Apart from the count line,
 * which builds a new string, the results are views into the caller's text and must not outlive it.
 * An empty optional means that the line has another shape, which lets a parser try one reader
 * after another.
 */
#include "plugins/vcs_p4_plugin/p4_parser_helpers.hpp"

#include <algorithm>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// Compares the two pieces from the end, so the joined suffix need not be built. The size test
// comes first because the subtractions would wrap on a shorter text.
bool ends_with_ignore_ascii_case(std::string_view text, std::string_view a, std::string_view b) noexcept {
    return text.size() >= a.size() + b.size() && eq_ignore_ascii_case(text.substr(text.size() - b.size()), b) &&
           eq_ignore_ascii_case(text.substr(text.size() - b.size() - a.size(), a.size()), a);
}

// True for an empty text as well.
bool all_ascii_digits(std::string_view text) noexcept { return std::all_of(text.begin(), text.end(), is_ascii_digit); }

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_first_token(std::string_view text) noexcept {
    const std::string_view s = trim_start(text);
    if (s.empty()) return std::nullopt;
    if (const auto split = split_at_white_space(s)) return std::pair{split->first, trim_start(split->second)};
    return std::pair{s, std::string_view{}};
}

std::optional<std::string_view> extract_depot_path(std::string_view text) noexcept {
    const std::size_t at = text.find("//");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view from = text.substr(at);
    if (const auto split = split_at_white_space(from)) return split->first;
    return from;
}

std::optional<std::pair<std::string_view, std::string_view>> parse_path_and_action(std::string_view line) noexcept {
    const std::string_view t = trim(line);
    const std::optional<P4LineSplit> split = split_p4_line(t, " - ");
    if (!split) return std::nullopt;
    std::optional<std::string_view> path = extract_depot_path(split->before);
    // Reached when the depot path stands behind the separator, as in "file - //depot/a.c".
    if (!path) path = extract_depot_path(t);
    if (!path && !trim(split->before).empty()) path = trim(split->before);
    if (!path) return std::nullopt;
    return std::pair{*path, split->rest};
}

std::optional<std::string_view> parse_change_number(std::string_view line) noexcept {
    bool after_change = false;
    for (const std::string_view word : whitespace_words(line)) {
        if (after_change) {
            const std::string_view number = trim_end_any(word, ":.");
            // The search ends at the first "change", whatever follows it: "change list 12" gives
            // none.
            if (!all_ascii_digits(number)) return std::nullopt;
            return number;
        }
        // The word must match whole, so "changes" or "change:" does not announce a number.
        after_change = eq_ignore_ascii_case(word, "change");
    }
    return std::nullopt;
}

std::optional<std::string> compact_p4_file_count_line(std::string_view line, std::string_view word) {
    // Without a final dot this stays empty and fails the size test of the suffix check below.
    const std::string_view without_dot = line.ends_with('.') ? line.substr(0, line.size() - 1) : std::string_view{};
    const bool counted = ends_with_ignore_ascii_case(line, " files ", word) ||
                         ends_with_ignore_ascii_case(without_dot, " files ", word);
    if (!counted) return std::nullopt;
    // Reading the first word is valid here: a counted line contains "files", so it has at least
    // one word.
    const std::string_view count = *whitespace_words(line).begin();
    if (!all_ascii_digits(count)) return std::nullopt;
    std::string out(count);
    out += ' ';
    // The word is written as the caller spells it: "3 Files Restored." gives "3 restored".
    out += word;
    return out;
}

}  // namespace brevora

/*
 * Recognises the words of a textual date and reorders them into a sortable form.
 * compact_hg_date_value splits the value and puts each word through the small tests, passing
 * span_target on so that their spans carry the same target as its own. All tests look at form
 * only, so an impossible date can pass.
 */
#include "plugins/vcs_line_grammar/vcs_date_helpers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_helper_span.hpp"

namespace brevora {

namespace {

// The order matters: a month's number is its position plus one, so "Mar" at 2 gives 3.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// True for an empty text, so callers fix the length first.
bool all_ascii_digits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), is_ascii_digit);
}

}  // namespace

std::optional<std::uint32_t> hg_month_number(std::string_view word, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "hg_month_number");
    const auto month = std::find(kMonths.begin(), kMonths.end(), word);
    if (month == kMonths.end()) return std::nullopt;
    return static_cast<std::uint32_t>(month - kMonths.begin()) + 1;
}

bool looks_like_hg_weekday(std::string_view word, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "looks_like_hg_weekday");
    return std::find(kWeekdays.begin(), kWeekdays.end(), word) != kWeekdays.end();
}

bool looks_like_hg_year(std::string_view word, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "looks_like_hg_year");
    return word.size() == 4 && all_ascii_digits(word);
}

bool looks_like_hg_time_token(std::string_view word, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "looks_like_hg_time_token");
    // The size test comes first and keeps word[2] and word[5] in range.
    return word.size() == 8 && word[2] == ':' && word[5] == ':' && all_ascii_digits(word.substr(0, 2)) &&
           all_ascii_digits(word.substr(3, 2)) && all_ascii_digits(word.substr(6, 2));
}

std::optional<std::string> compact_hg_date_value(std::string_view value, std::string_view span_target) {
    const VcsHelperSpan span(span_target, "compact_hg_date_value");
    std::array<std::string_view, 5> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(value)) {
        words[count++] = word;
        // Stops at the fifth word; a sixth would be written past the end of the array.
        if (count == words.size()) break;
    }
    if (count < words.size()) return std::nullopt;
    // With a weekday the year is words[4], the last slot. Without one it is words[3], yet a fifth
    // word is still required: "Jan 15 10:30:00 2024" gives none.
    const std::size_t k = looks_like_hg_weekday(words[0], span_target) ? 1 : 0;
    const std::optional<std::uint32_t> month = hg_month_number(words[k], span_target);
    if (!month) return std::nullopt;
    const std::optional<std::uint32_t> day = parse_u32(words[k + 1]);
    if (!day || !looks_like_hg_time_token(words[k + 2], span_target) || !looks_like_hg_year(words[k + 3], span_target)) {
        return std::nullopt;
    }
    // Only the month and day are numbers, padded to two digits; time and year are copied as text,
    // and no zone offset is applied.
    return fmt::format("{}-{:02}-{:02} {}", words[k + 3], *month, *day, words[k + 2]);
}

}  // namespace brevora

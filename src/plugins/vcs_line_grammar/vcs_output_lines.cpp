/*
 * Looks for failure words in a line, with one search shared by a narrow and a wider word list.
 */
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

#include <algorithm>
#include <array>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

template <std::size_t N>
bool contains_any_ignoring_case(std::string_view line, const std::array<std::string_view, N>& words) noexcept {
    return std::any_of(words.begin(), words.end(),
                       [line](std::string_view word) { return contains_ignore_ascii_case(line, word); });
}

}  // namespace

bool has_vcs_error_word(std::string_view line) noexcept {
    // The colon matters: "2 errors found" does not match here, but it does in
    // has_vcs_failure_word.
    static constexpr std::array<std::string_view, 4> kWords = {"conflict", "error:", "failed", "rejected"};
    return contains_any_ignoring_case(line, kWords);
}

bool has_vcs_failure_word(std::string_view line) noexcept {
    // Parts of words count, so "abort" also finds "aborted". This list accepts every line that
    // has_vcs_error_word accepts.
    static constexpr std::array<std::string_view, 6> kWords = {"abort",    "error",    "failed",
                                                               "conflict", "rejected", "nothing known about"};
    return contains_any_ignoring_case(line, kWords);
}

}  // namespace brevora

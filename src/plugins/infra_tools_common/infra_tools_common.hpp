#pragma once
// Line helpers shared by the tool compactors (terraform, ansible, CI, bazel, pytest and kin):
// open with the echoed command, keep an error line, return the input when nothing was found.
//
// A compactor seeds its line list with push_first_non_empty_line, appends its records, joins
// with join_lines_or_original, and its plugin frame passes the result through keep_error_signal.
// The reverse step of such plugins is expand_with_dictionary (core/plugin_dispatcher/plugin.hpp),
// whose body is rehydrate_placeholders (core/dictionary_engine/placeholders.hpp).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// Appends the first line of `text` that is not empty once trimmed (Unicode white space), trimmed;
// appends nothing when every line is blank. Lines are cut at "\n", a "\r" before it dropped.
// Returns the line appended as a view of `text` (empty when none).
std::string_view push_first_non_empty_line(std::vector<std::string>& lines, std::string_view text);

// Whether `line` is `first_line` itself, both views of the same text: the line that
// push_first_non_empty_line kept first, which a compactor does not record a second time as an
// error line. A later line equal to it is another line.
inline bool is_kept_first_line(std::string_view line, std::string_view first_line) noexcept {
    return !first_line.empty() && line.data() == first_line.data() && line.size() == first_line.size();
}

// Whether the text holds "error", "fatal", "panic", "failed" or "rollback" in any ASCII letter
// case, also inside a longer word. Copies nothing.
bool is_error_line(std::string_view text);

// The text trimmed, with every run of two or more blanks or tabs (in any mix) made one blank;
// a lone tab stays a tab.
std::string collapse_blank_runs(std::string_view text);

// Whether the text holds "error", "fatal" or "panic" in any ASCII letter case, also inside a
// longer word: the error signal that a compacted text must keep.
bool mentions_error(std::string_view text);

// `compacted`, followed by "\n" and the first input line that mentions "error", "fatal" or
// "panic" (trimmed) when the input mentions one of them (any ASCII case) and `compacted` none.
// Lines of `compacted` that begin with one of `counter_records` are not read: records whose field
// names hold such a word ("CI|SUMMARY|... errors=0") say nothing of an error. Input lines for
// which `names_only` holds are not taken: lines whose word can only be part of a name (a passed
// test's "=== RUN   TestErrorPath"), which a record stands for.
std::string keep_error_signal(std::string_view input, std::string compacted,
                              std::span<const std::string_view> counter_records = {},
                              bool (*names_only)(std::string_view line) = nullptr);

// The lines joined by "\n" (no final one) when there are two or more; else a copy of `input`:
// a compactor that found nothing beyond the first line returns its input unchanged.
std::string join_lines_or_original(std::vector<std::string> lines, std::string_view input);

// `compacted` ending in a line feed where `input` does: one is appended when the input ends in
// "\n" and the compacted text does not (an empty compacted text stays empty).
std::string keep_final_line_feed(std::string_view input, std::string compacted);

// The first `n` characters of the text (the whole text when shorter); never splits a character.
std::string take_chars(std::string_view text, std::size_t n);

}  // namespace brevora

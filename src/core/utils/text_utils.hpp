// Text helpers shared across stages: substring tests, removal of terminal escape sequences,
// location of a JSON object embedded in a log line, and replacement of standalone occurrences.
#pragma once

#include <cstddef>
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cow_text.hpp"

namespace brevora {

// Whether `part` occurs in `text`.
constexpr bool contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}
constexpr bool contains(std::string_view text, char c) noexcept { return text.find(c) != std::string_view::npos; }
// Whether `text` holds any byte of `bytes` (a small set such as "/\\"), in one pass over the
// text; unlike find_first_of it calls no search routine per byte of the text.
constexpr bool contains_any_byte(std::string_view text, std::string_view bytes) noexcept {
  for (const char c : text) {
    for (const char b : bytes) {
      if (c == b) return true;
    }
  }
  return false;
}

// Removes every terminal escape sequence (ESC followed by one byte "@".."Z", "-" or "_", or a
// complete control sequence), and nothing else; borrows the input when there is none.
CowText strip_escape_sequences(std::string_view text);
// Whether the text holds such an escape sequence.
bool has_escape_sequence(std::string_view text);
// Whether `word` is one of `words`, byte for byte.
inline bool is_one_of(std::string_view word, std::span<const std::string_view> words) noexcept {
  return std::find(words.begin(), words.end(), word) != words.end();
}
// Whether `word` is one of `words`, ASCII letters in either case.
bool is_one_of_ignore_ascii_case(std::string_view word, std::span<const std::string_view> words) noexcept;
// Whether `text` begins with one of `prefixes`.
inline bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) noexcept {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Removes terminal escape sequences (ESC followed by one byte "@".."Z", "-" or "_", or a
// complete control sequence "ESC [ params intermediates final") and then bare colour codes
// "[<digits and ;>m" that lost their ESC. A bare code stays when it is ordinary text: directly
// followed by "]" that is not itself followed by "[" ('timeout [5m]'), by an "s" that no ASCII
// letter or digit follows (a duration: 'took [10ms]', '[250ms: x'), or right after an escape
// written out in source code ('"\033[0m"', also "\x1b", "\x1B", "\e", "\u001b", "\u001B").
// Other escapes (ESC ] ..., ESC ( ...) stay untouched. Always returns an owned copy.
std::string strip_ansi(std::string_view text);
// The same, borrowing the input unchanged (no allocation) when nothing is removed.
CowText strip_ansi_cow(std::string_view text);

// A range of bytes of a text, [from, to).
struct ByteRange {
  size_t from = 0;
  size_t to = 0;
};

// strip_ansi_cow, also appending to `removed` the ranges of `text` that it removed, in order,
// neither overlapping nor touching.
CowText strip_ansi_cow(std::string_view text, std::vector<ByteRange>& removed);

// Whether strip_ansi leaves every run of whole lines of `text` as it stands: the text holds no
// escape byte and strip_ansi removes none of its bare colour codes (whether it removes one
// depends on the code's own line alone). Then a slice of such lines needs no look for escapes.
bool strip_ansi_keeps_lines(std::string_view text);
// strip_ansi_cow, also telling in `keeps_lines` whether strip_ansi_keeps_lines(text), from the
// same look.
CowText strip_ansi_cow(std::string_view text, bool& keeps_lines);

// Whether `part` is a run of whole lines of `text`: a view inside it that begins at its start or
// after a "\n" or "\r" and ends at its end or before one.
bool is_run_of_lines(std::string_view text, std::string_view part) noexcept;

// A balanced JSON object found in a line: its bytes and its byte range (end exclusive).
struct JsonObjectSpan {
  std::string_view text;
  size_t start = 0;
  size_t end = 0;
};

// The first balanced "{...}" of a line, skipping braces inside double-quoted strings (with
// backslash escapes). Starts at the first "{" outside a string, or at the first "{" at all when
// every brace lies inside a string. Nothing when the line has no "{" or the object is not closed.
std::optional<JsonObjectSpan> find_json_object(std::string_view line);

// `text` with each occurrence of `needle` (left to right, never overlapping) replaced by
// `replacement`, except where `runs_on(text, end)` says that the text right after the
// occurrence, at `end`, continues it. An empty needle changes nothing.
template <class RunsOn>
std::string replace_standalone(std::string_view text, std::string_view needle, std::string_view replacement,
                               RunsOn runs_on) {
  if (needle.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t hit = text.find(needle); hit != std::string_view::npos; hit = text.find(needle, pos)) {
    const size_t end = hit + needle.size();
    out.append(text.substr(pos, hit - pos));
    out.append(runs_on(text, end) ? needle : replacement);
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

// `text` with every occurrence of `needle` (left to right, never overlapping) replaced by
// `replacement`. An empty needle changes nothing.
inline std::string replace_all_literal(std::string_view text, std::string_view needle,
                                       std::string_view replacement) {
  return replace_standalone(text, needle, replacement, [](std::string_view, size_t) { return false; });
}

}  // namespace brevora

// Carriage returns as a terminal renders them: a "\r" followed by more text on its line
// rewrites the line in place; one right before the line end, or at the end, rewrites nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

class ThreadPool;

// Whether some "\r" of the text is followed, on its line, by more text (a byte other than
// "\r" before the next "\n" or the end).
bool has_overwriting_cr(std::string_view text) noexcept;

// Whether some "\r" of the text is other than the CR of a CR LF line end: one inside or at the end
// of a line ("a\rb", "a\r\r\n"), or one that no "\n" follows.
bool holds_carriage_return_within_lines(std::string_view text) noexcept;

// What a terminal shows of one line (without its "\n"): the "\r" bytes at its end go, then
// everything up to the last "\r" that is left. "a\rb\r" -> "b"; "a\r" -> "a".
std::string_view terminal_line_state(std::string_view line) noexcept;

// What the terminal-output cleaners keep of one line: when a "\r" rewrites it, its terminal
// state trimmed, or nothing when that is blank; otherwise the line without its final "\r" bytes.
std::optional<std::string_view> kept_terminal_line(std::string_view line) noexcept;

// The length of the text with each CR LF line end counted as one byte: the same for a text
// with CR LF line ends and for the text with LF ones.
std::size_t content_length(std::string_view text) noexcept;
// The same, a long text read by the workers of `pool` side by side.
std::size_t content_length(std::string_view text, ThreadPool& pool);

// The text with each "\r" after its last "\n" written as "\n": there, where no line feed is left,
// a lone "\r" ends a line (carriage-return-only line ends), as the lines of the text are read
// (LineIter). Borrowed when no "\r" stands there.
CowText with_lone_carriage_returns_as_line_feeds(std::string_view text);

// The text with every line replaced by its terminal state, line feeds kept where they stand
// (so a "\r\n" line end becomes "\n"); borrowed when the text holds no "\r".
CowText with_overwrites_resolved(std::string_view text);

}  // namespace brevora

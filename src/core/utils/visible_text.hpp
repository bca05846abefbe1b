#pragma once
// Text as a terminal shows it, which is what the output holds wherever its text comes from: no
// escape sequence, and each line that carriage returns rewrite at its last state.

#include <string_view>

#include "core/utils/cow_text.hpp"

namespace brevora {

// Whether the text holds an escape byte or a carriage return, the bytes a terminal does not show
// as they stand. One byte search each.
bool holds_escape_or_carriage_return(std::string_view text) noexcept;

// The text without its terminal escapes (strip_ansi) and with each line at its terminal state
// (with_overwrites_resolved: a "\r\n" line end becomes "\n"). Borrowed when nothing changes.
CowText visible_text(std::string_view text);

// visible_text for a text that holds an escape byte or a carriage return; any other text is
// borrowed as it stands, without the look for bare colour codes.
CowText visible_if_escaped(std::string_view text);

}  // namespace brevora

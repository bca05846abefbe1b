#pragma once
// The labels of compiler diagnostics: the text that a source-gutter line carries after the marks
// that underline a span ("   |     ^^^ expected `u32`, found `&str`"), which explains the error.

#include <string>
#include <string_view>

namespace brevora {

// The label of a gutter line (its first character after white space is "|"): its text from the
// word that holds the first character after that "|" that is neither white space nor a mark
// that underlines, points at or joins spans ("^", "~", "-", "+", "_", "|", "/", "\\"), to its
// end. Empty for a line of marks alone and for a line that is no gutter line.
std::string_view gutter_label(std::string_view line) noexcept;

// Appends the gutter line as its label alone: the line up to its "|", one blank and the label,
// which gutter_label gave for it ("  |     ^^^ expected `u32`" becomes "  | expected `u32`").
void append_label_line(std::string_view line, std::string_view label, std::string& out);

}  // namespace brevora

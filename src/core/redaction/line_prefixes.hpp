#pragma once
// The prefix that a log writes before every line (a service's name and "|", a time stamp, a
// host and a process), read by comparing a line with an earlier line of the same log.

#include <cstddef>
#include <string_view>

namespace brevora {

// A blank within a line: a space, a tab, or the "\r" of a line end.
constexpr bool is_line_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

// Whether `line` begins with `shape`, runs of ASCII digits aside (any run of digits stands for
// any other, as in time stamps and process ids): the length of `line` it takes, or npos.
std::size_t shape_length(std::string_view line, std::string_view shape) noexcept;

// The prefix that `line` repeats from `earlier`: the longest stretch at the start of both that
// is the same, runs of digits aside, and that ends after a byte other than an ASCII letter, a
// digit, "_", "." or "-" (so that it ends between words), holding more than blanks. Its length
// in `line`; 0 when there is none.
std::size_t repeated_line_prefix(std::string_view earlier, std::string_view line) noexcept;

}  // namespace brevora

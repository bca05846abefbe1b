#pragma once
// The prefix that a log writes before every line (a service's name and "|", a time stamp, a
// host and a process), read by comparing a line with an earlier line of the same log; and the
// string members of a log's JSON records, one record a line, whose members frame each message.

#include <cstddef>
#include <optional>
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

// A member of a JSON record whose value is a string: its key and the bytes between the quotes of
// its value, as written (escapes kept); views of the record's line.
struct RecordString {
    std::string_view key;
    std::string_view content;
};

// Reads the members of the JSON record that a line holds (it begins with "{" and ends with "}",
// blanks aside) whose values are strings, those of nested objects included, in order; a line
// that holds no record has none. Reading stops at a string that is not closed.
class RecordStrings {
public:
    explicit RecordStrings(std::string_view line) noexcept;
    std::optional<RecordString> next() noexcept;

private:
    std::string_view line_;
    std::size_t at_;  // where the search for the next member goes on
};

// The first member of the record `line` whose key is written as `key` and whose value is a
// string, if any.
std::optional<RecordString> record_string(std::string_view line, std::string_view key) noexcept;

}  // namespace brevora

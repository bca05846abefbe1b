#pragma once
// How a rule's match is read in the text around it: where its value ends as the text reads it,
// whether a quote before it opens a value or closes a string, and whether a value on a later line
// than its name stands alone there.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/redaction/redaction_edits.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/regex.hpp"

namespace brevora {

// Reads the quotes of a text's lines from the left, for places asked in increasing order (a
// place before the last one asked is read again from its line start). A quote counts unless a
// backslash escapes it or it stands between two ASCII letters or digits (an apostrophe); the
// double quotes that a backslash escapes are counted apart, as the quotes of the strings inside a
// JSON string.
class LineQuotes {
public:
    explicit LineQuotes(std::string_view text) noexcept : text_(text) {}

    // Whether `at` stands inside a string that a counted `quote` before it on its line opened:
    // an odd number of them stands there.
    bool inside(std::size_t at, char quote) noexcept;
    // The same for the double quotes that a backslash escapes.
    bool inside_escaped(std::size_t at) noexcept;

private:
    void advance_to(std::size_t at) noexcept;

    std::string_view text_;
    std::size_t at_ = 0;  // the quotes before here, back to the line start, are counted
    bool double_open_ = false;
    bool single_open_ = false;
    bool escaped_double_open_ = false;
    bool escaped_ = false;  // a backslash before at_ escapes the byte there
};

// Where the value [from, to) of `text` ends as the text reads it: before a backslash that escapes
// a quote, before a terminal escape (ESC), and, when `in_string` (the value stands in a
// double-quoted string), before a JSON escape that stands for white space, a control character,
// a quote, ",", "}" or "]", each of which ends a value once the string is decoded. `from` when
// the value is read as empty.
std::size_t read_value_end(std::string_view text, std::size_t from, std::size_t to, bool in_string) noexcept;

// Whether a value whose name waits for it on an earlier line stands alone on its own line: it
// ends at `value_end` without a ":" that would make it a name of its own, and only blanks follow
// `match_end` up to the line end, or the rest of a JSON record whose string the value begins (a
// line ending with "}" that holds a quote after the value), when that string does not end with a
// ":" of a name of its own.
bool stands_alone_on_line(std::string_view text, std::size_t value_end, std::size_t match_end) noexcept;

// What a match of a value rule must show to be redacted, as bits.
enum MatchCheck : std::uint8_t {
    // A value on a later line than its name (group 1 holds a line end) stands alone on its line
    // (stands_alone_on_line); otherwise the name waits for nothing there, and the line stays.
    kValueAloneAcrossLines = 1,
    // The quote before the value opens it, rather than closing a string that holds the name:
    // it is no odd quote of its line (among the escaped ones when a backslash escapes it).
    kQuoteOpensValue = 2,
    // The element's end tag (the last group) names the element that its start tag (group 2)
    // opens.
    kOwnEndTag = 4,
    // The value ends at white space: inside a double-quoted string, also at a JSON escape that
    // decodes to white space (read_value_end).
    kEndsAtBlank = 8,
    // The name is no source file's name before a place in it: "TokenStore.java:27:" and
    // "api_key.go:14:2:" are a compiler's locations, not a name and its value
    // (names_source_location).
    kNoSourceLocation = 16,
    // The pattern's two groups are a name up to its first ":" or "=" with the white space and the
    // one quote after it, and the value, the rest of the match: no byte of the name before the
    // separator can be ":" or "=", and the value begins with none of White_Space or a quote. The
    // groups are read from the match, which the engine finds faster without them.
    kSeparatorSplitsGroups = 32,
};

// Whether a match's name and value (`name` from its optional quote to the separator, `value` as
// matched) are a file name and a place in it: the name ends in an extension of a letter and up to
// seven letters or digits right before ":" (the name's secret word stands before the extension),
// and the value is a line number, with a column after it, closed by ":".
bool names_source_location(std::string_view name, std::string_view value) noexcept;

// A rule whose matches replace their value alone: the first of the groups [groups_begin,
// groups_end) that matched a non-empty text, up to where the text reads the value as ended
// (read_value_end), becomes `marker`, and the rest of the match stays.
struct ValueRule {
    std::string_view marker;
    std::size_t groups_begin = 0;
    std::size_t groups_end = 0;  // 0: no value rule
    std::uint8_t checks = 0;     // MatchCheck bits
};

// `part` with the values of every match of `pattern` that passes the checks of `rule` replaced;
// a match that does not pass stays, and the search goes on at its value. `part` stands at `at` of
// `text`, what it becomes at `written_at` of the text written, which `trail`, when given, learns.
// `quotes` reads the quotes of `text`.
CowText replace_values(const Regex& pattern, const ValueRule& rule, std::string_view text, std::size_t at,
                       std::string_view part, EditTrail* trail, std::size_t written_at, LineQuotes& quotes);

}  // namespace brevora

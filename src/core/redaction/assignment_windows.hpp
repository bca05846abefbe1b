#pragma once
// Where the generic secret-assignment rule can match: the stretches around the key words that
// an assignment follows, so that the rule's pattern runs on them alone.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// The bytes of a name that the assignment rules take ("db_password", "api-key.v2"), and the quotes
// that may stand around a name or a value.
constexpr bool is_secret_name_byte(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-';
}
constexpr bool is_quote(char c) noexcept { return c == '"' || c == '\''; }

// Fed the ends of the key words a text holds ("key", "token", "secret", "password"), in
// increasing order, it tells whether an assignment may follow each of them and gathers windows
// that hold every match the assignment rule has in the text.
//
// A match is an optional quote, a run of name characters holding a key word, an optional quote
// (which a backslash may escape),
// white space, ":" or "=", white space, an optional quote and a value that ends before white
// space, ",", a quote, "}" or "]"; after an opening quote (also one that a backslash escapes), a
// window also reaches the closing one on the value's line, so that it holds a quoted value with
// blanks whole. Every key word of one
// run of name characters shares its answer and its window, so each run is walked once and a text
// of one key word repeated stays linear. The windows hold every match only while the text has no
// letter outside ASCII that the rule folds to an ASCII one, which the caller checks.
class AssignmentWindows {
public:
    explicit AssignmentWindows(std::string_view text) : text_(text) {}

    // Whether an assignment may follow the key word that ends at `end`.
    bool may_follow(std::size_t end);
    // Whether the windows hold every match: false when a byte outside ASCII stands where ":" or
    // "=" must, which the windows leave to a search of the whole text.
    bool complete() const noexcept { return complete_; }
    // The windows in text order, overlapping and nearby ones joined.
    const std::vector<ByteRange>& windows() const noexcept { return windows_; }
    // Whether a quoted value may hold a blank: false only when the windows are complete and no
    // quoted value of an assignment does, so that the rule for quoted values with blanks has
    // nothing to find.
    bool quoted_blanks() const noexcept { return quoted_blanks_ || !complete_; }
    // The run of name characters around the key word that may_follow was last asked about.
    ByteRange run() const noexcept { return {run_from_, run_end_}; }

private:
    // The end of the assignment that follows the run of name characters ending at `at`, if one
    // may follow: past its value.
    std::size_t assignment_end(std::size_t at);
    // The end of the value that starts at `at`.
    std::size_t value_end(std::size_t at);
    // Just past the quote `quote` that closes a value starting at `at`, on its line; or where the
    // line ends.
    std::size_t quoted_end(std::size_t at, char quote);
    void add_window(std::size_t from, std::size_t to);

    std::string_view text_;
    std::size_t run_from_ = 1;  // an empty range until the first key word
    std::size_t run_end_ = 0;
    bool follows_ = false;
    std::size_t value_from_ = 1;  // an empty range until the first value
    std::size_t value_end_ = 0;
    std::size_t quoted_end_[2] = {0, 0};  // the last quoted_end for a double and a single quote
    bool complete_ = true;
    bool quoted_blanks_ = false;
    std::vector<ByteRange> windows_;
};

}  // namespace brevora

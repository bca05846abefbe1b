#pragma once
// How a secret's value is read in the syntax around its name, by every rule that replaces a
// value: where it ends, whether a quote before it opens it, and which values are no secret.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/redaction/text_forms.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

// Whether the byte at `at` of `text` is escaped: an odd number of backslashes stands right before
// it.
bool is_escaped_at(std::string_view text, std::size_t at) noexcept;

// Reads the quotes and parentheses of a text's lines from the left, for places asked in
// increasing order (a place before the last one asked is read again from its line start). A quote
// counts unless a backslash escapes it or it stands between two ASCII letters or digits (an
// apostrophe, but for the prefix of a Python string literal such as "b'"); the double quotes that a backslash escapes are counted apart, as the quotes of the
// strings inside a JSON string, from the last escaped line end ("\n", "\r") on.
class LineQuotes {
public:
    explicit LineQuotes(std::string_view text) noexcept : text_(text) {}

    // Whether `at` stands inside a string that a counted `quote` before it on its line opened:
    // an odd number of them stands there.
    bool inside(std::size_t at, char quote) noexcept;
    // The same for the double quotes that a backslash escapes.
    bool inside_escaped(std::size_t at) noexcept;
    // Whether a "(" that no ")" closes stands before `at` on its line: `at` is among a call's
    // arguments.
    bool inside_call(std::size_t at) noexcept;

private:
    void advance_to(std::size_t at) noexcept;

    std::string_view text_;
    std::size_t at_ = 0;  // the quotes before here, back to the line start, are counted
    bool double_open_ = false;
    bool single_open_ = false;
    bool escaped_double_open_ = false;
    bool escaped_ = false;        // a backslash before at_ escapes the byte there
    std::size_t open_calls_ = 0;  // the "(" before at_ on its line that no ")" closes
};

// A quoted text: the bytes between its quotes, and where it ends past its closing quote.
struct QuotedText {
    ByteRange content;
    std::size_t end;
};

// The quoted text whose opening quote stands at `open` of `text` (a quote escaped as a JSON string
// writes it, when `open` is the backslash of "\""): up to the next quote of its kind that no
// backslash escapes; for an escaped quote, up to the next escaped double quote, or to the double
// quote that ends the string around it. None when the line or the text ends first.
std::optional<QuotedText> quoted_text(std::string_view text, std::size_t open) noexcept;

// Whether `value` is a JSON literal: a number, "true", "false" or "null". Such a value is no
// secret, whatever name it stands under.
bool is_json_literal(std::string_view value) noexcept;

// Where the bare value of a "value" member or attribute that begins at `from` of `text` and may run
// to `to` ends, read in the syntax its separator tells: after "=" (an attribute, a logfmt field) at
// white space; after ":" (a YAML or flow mapping, whose plain values may hold blanks) before a
// comment (" #") and the blanks before it or before `to`.
std::size_t bare_member_value_end(std::string_view text, std::size_t from, std::size_t to) noexcept;

// Whether a value on a later line than its name, as read, or the line that holds it, from the
// value on, is a setting, an option or a marker of its own ("DB_NAME=app", "export DB_HOST=db", "--host=db",
// "-v", "- item", "---") rather than a value alone. A key of its own ("host:") ends with ":",
// which no value alone does (stands_alone_on_line).
bool is_setting_of_its_own(std::string_view line) noexcept;

// Whether a value on a later line than its name stands alone on its line: it ends at `value_end`
// without a ":" that would make it a name of its own, and after `rest_from` (past its closing
// quote, or past what the rule's pattern took) stand only blanks, a "," after a quoted value as a
// JSON member's, or the rest of a JSON record whose string the value begins (a line ending with
// "}" that holds a quote after the value), when that string does not end with a ":" of a name of
// its own.
bool stands_alone_on_line(std::string_view text, std::size_t value_end, std::size_t rest_from, bool quoted) noexcept;

// Reads the values of the rules in one text, at places asked in increasing order.
class ValueReader {
public:
    // `decoding`, when given, tells that `text` is decoded from JSON escapes and how; `decoded`,
    // that it is so even when the way back is not known.
    explicit ValueReader(std::string_view text, const JsonDecoding* decoding = nullptr,
                         bool decoded = false) noexcept
        : text_(text), quotes_(text), decoding_(decoding), decoded_(decoded || decoding != nullptr) {
        if (decoding_ != nullptr) source_quotes_.emplace(decoding_->source);
    }

    struct Value {
        ByteRange range;           // the value's bytes
        std::size_t rest_from;     // past its closing quote, or past what the pattern took
        bool quoted = false;       // a quote of its own opens it
    };

    // The value that a rule's pattern found at [from, to) after the name that begins at
    // `name_from`, read in its syntax: after a quote of its own (right before it, or its first
    // byte), up to the matching quote, also past `to`, unless that quote closes a string holding
    // the name (in a text as written); otherwise bare, up to the first of `to`, white space, a
    // quote, ",", "}", "]", ";", an end tag ("</"), an escaped quote, a terminal escape, "&" before
    // another parameter, "&" and "#" in a URL query (the name follows "?" or "&"), ")" among a
    // call's arguments, and, inside a quoted string, an escape of a line end or a tab, or in a
    // double-quoted one any JSON escape that decodes to white space, a control character, a quote,
    // ",", "}" or "]". None when nothing is read, or when a bare value is a JSON literal, a word
    // for no value ("YES", "no", "None", "nil", "undefined", in any case), a label ending with
    // ":", a duration ("3600s"), an object of a type ("AppWindowToken{9f4ef63 ...}", "Token {",
    // "BinderProxy@2bd79ce"), an expression of source code (a call or an index: "text.split()",
    // "os.environ['KEY']"; a path of identifiers: "settings.API_KEY") or a place in a source file: a line number right after ":", perhaps with a column and more
    // after a ":" ("tokenizer.rs:14:5", "secrets.rb:12:in", "Class.method:374"), or the "In" of a
    // compiler's note right after a file name ("token.c: In function").
    std::optional<Value> read(std::size_t name_from, std::size_t from, std::size_t to);
    // The value of a rule whose pattern takes it whole (an element's text, a member's value):
    // [from, to) cut before an escaped quote or a terminal escape, none when empty or a bare JSON
    // literal.
    std::optional<Value> read_whole(std::size_t from, std::size_t to) const;
    // Whether the quote at `quote` closes a string that holds the name before it rather than
    // opening a value: it is the odd one on its line, among the escaped double quotes when a
    // backslash escapes it. In a decoded text, the quote is judged where it stands in the text it
    // was decoded from (a quote that a "\u" escape spells opens); never when that is not known.
    bool closes_string(std::size_t quote);

private:
    // Where a bare value that starts at `from` ends, at `to` at the latest; `call` tells whether
    // its name stands among a call's arguments.
    std::size_t bare_end(std::size_t name_from, bool call, std::size_t from, std::size_t to);
    // quoted_text, remembering the last scan of each kind of quote: a value that starts inside a
    // quoted text read before ends where that one does, so a line of many opening quotes is read
    // once.
    std::optional<QuotedText> quoted(std::size_t open);

    std::string_view text_;
    LineQuotes quotes_;
    const JsonDecoding* decoding_;
    std::optional<LineQuotes> source_quotes_;  // of the text `text_` was decoded from
    bool decoded_;
    // The last quoted text read for a double and for a single quote: its content's start and end.
    struct LastQuoted {
        std::size_t from = 1;
        std::size_t to = 0;
        std::optional<QuotedText> found;
    };
    LastQuoted last_[2];
};

}  // namespace brevora

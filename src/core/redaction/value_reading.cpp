#include "core/redaction/value_reading.hpp"

#include <algorithm>
#include <cstring>

#include "core/redaction/assignment_windows.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The bytes that a value cannot hold once a JSON string is decoded: white space, controls, the
// quotes, ",", "}" and "]".
constexpr bool ends_decoded_value(unsigned code) noexcept {
    return code <= 0x20 || code == 0x7F || code == '"' || code == '\'' || code == ',' || code == '}' || code == ']';
}

// The code of the "\uXXXX" escape whose backslash stands at `at`, or none.
constexpr unsigned kNoCode = 0x110000;
unsigned escaped_code(std::string_view text, std::size_t at) noexcept {
    if (at + 6 > text.size() || text[at + 1] != 'u' || !is_ascii_hex(text.substr(at + 2, 4))) return kNoCode;
    unsigned code = 0;
    for (const char c : text.substr(at + 2, 4)) {
        code = code * 16 + static_cast<unsigned>(is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return code;
}

std::size_t digits_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    return at;
}

// Whether a parameter ("name=") begins at `at`, as one does after the "&" of a query or a form.
bool begins_parameter(std::string_view text, std::size_t at) noexcept {
    const std::size_t start = at;
    while (at < text.size() && is_secret_name_byte(text[at])) ++at;
    return at > start && at < text.size() && text[at] == '=';
}

// Whether the run of name characters that ends at `end` of `text` is a file name: an extension of
// a letter and up to seven letters or digits after a "." that something precedes.
bool ends_with_file_name(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end;
    while (start > 0 && is_secret_name_byte(text[start - 1])) --start;
    const std::string_view name = text.substr(start, end - start);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 8 && is_ascii_alpha(extension.front()) &&
           std::all_of(extension.begin(), extension.end(), is_ascii_alphanumeric);
}

// Whether the bare value [from, end) of `text` is a place in a source file (ValueReader::read).
bool is_source_position(std::string_view text, std::size_t from, std::size_t end) noexcept {
    if (from > 0 && text[from - 1] == ':' && from < end && is_ascii_digit(text[from])) {
        const std::size_t at = digits_end(text, from);
        if (at == text.size()) return true;
        const char after = text[at];
        return is_ascii_white_space(after) || after == ':' || after == ')' || after == ',' || after == ']';
    }
    return text.substr(from, end - from) == "In" && end < text.size() && text[end] == ' ' && from >= 2 &&
           text[from - 1] == ' ' && text[from - 2] == ':' && ends_with_file_name(text, from - 2);
}

// Whether a bare value is a word that answers a question or stands for no value in a language's
// own notation ("YES" in "using password: YES", Python's "None", "nil", "undefined"), in any case.
bool is_no_value_word(std::string_view value) noexcept {
    for (const std::string_view word : {"yes", "no", "none", "nil", "undefined", "true", "false", "null"}) {
        if (eq_ignore_ascii_case(value, word)) return true;
    }
    return false;
}

constexpr bool is_type_name_byte(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '$'; }

// Where a type's name that begins at `at` of `text` ends: words of name bytes joined by ".",
// the last one beginning with an upper-case letter and holding a lower-case one
// ("AppWindowToken", "android.os.BinderProxy"); `at` itself when none begins there.
std::size_t type_name_end(std::string_view text, std::size_t at, std::size_t to) noexcept {
    std::size_t word = at;
    std::size_t end = at;
    while (end < to && is_type_name_byte(text[end])) {
        while (end < to && is_type_name_byte(text[end])) ++end;
        if (end + 1 < to && text[end] == '.' && is_type_name_byte(text[end + 1])) {
            word = ++end;
            continue;
        }
        break;
    }
    const std::string_view last = text.substr(word, end - word);
    const bool named = !last.empty() && last.front() >= 'A' && last.front() <= 'Z' &&
                       std::any_of(last.begin(), last.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return named ? end : at;
}

// Whether the bare value [from, end) of `text` shows an object of a type rather than a secret: the
// type's name and "{" opening its fields, in the value or after blanks ("AppWindowToken{9f4ef63
// token=...}", "Token { kind: ... }"), or the name, "@" and the object's hexadecimal identity
// ("android.os.BinderProxy@2bd79ce"). The fields after a "{" in the value go on past it.
bool is_type_instance(std::string_view text, std::size_t from, std::size_t end) noexcept {
    const std::size_t name_end = type_name_end(text, from, end);
    if (name_end == from) return false;
    if (name_end == end) {
        std::size_t at = end;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        return at > end && at < text.size() && text[at] == '{';
    }
    if (text[name_end] == '@') {
        return name_end + 1 < end && is_ascii_hex(text.substr(name_end + 1, end - name_end - 1));
    }
    if (text[name_end] != '{') return false;
    // The first field or the identity after "{" ends at a blank, "=", ":" or the closing "}".
    std::size_t at = name_end + 1;
    while (at < text.size() && is_type_name_byte(text[at])) ++at;
    return at < text.size() && std::string_view(" \t=:}").find(text[at]) != std::string_view::npos;
}

// Where the path of identifiers that begins at `at` of `text` ends ("os.environ", "self.tokenizer"):
// words of name bytes, each beginning with a letter or "_", joined by "."; the number of words
// goes to `words`.
std::size_t identifier_path_end(std::string_view text, std::size_t at, std::size_t& words) noexcept {
    words = 0;
    std::size_t end = at;
    while (end < text.size() && (is_ascii_alpha(text[end]) || text[end] == '_' || text[end] == '$')) {
        while (end < text.size() && is_type_name_byte(text[end])) ++end;
        ++words;
        if (end + 1 < text.size() && text[end] == '.' && (is_ascii_alpha(text[end + 1]) || text[end + 1] == '_')) {
            ++end;
            continue;
        }
        break;
    }
    return end;
}

constexpr std::size_t kMostCallBytes = 256;

// Whether the path of identifiers [from, end) of `text`, of two words or more, reads a setting or a
// member as code writes it: its first word begins with a lower-case letter, "_" or "$", and it
// either ends in a setting's name of capitals ("process.env.TOKEN", "settings.API_KEY") or opens
// with "self" or "this" ("self.token"). A value such as "Hunter.Two" or "correct.horse.battery"
// is no such path.
bool reads_a_setting(std::string_view text, std::size_t from, std::size_t end) noexcept {
    const std::string_view path = text.substr(from, end - from);
    if (is_ascii_upper(path.front())) return false;
    const std::string_view first = path.substr(0, path.find('.'));
    if (first == "self" || first == "this") return true;
    const std::string_view last = path.substr(path.rfind('.') + 1);
    return std::none_of(last.begin(), last.end(), [](char c) { return c != '_' && !is_ascii_upper(c); }) &&
           std::any_of(last.begin(), last.end(), is_ascii_upper);
}

// Whether the bare value [from, end) of `text` is an expression of source code rather than a
// secret: a call or an index closed on its line ("text.split()", "getenv(\"KEY\")",
// "os.environ['KEY']"), or a path of two words or more without digits that reads a setting or a
// member (reads_a_setting). The letters of an escape ("\u001b[") are none.
bool is_code_expression(std::string_view text, std::size_t from, std::size_t end) noexcept {
    if (from > 0 && text[from - 1] == '\\') return false;
    std::size_t words = 0;
    const std::size_t path_end = identifier_path_end(text, from, words);
    if (words == 0) return false;
    if (path_end < text.size() && (text[path_end] == '(' || text[path_end] == '[')) {
        // Its closing bracket stands on the same line, within a bound that keeps the search of a
        // line of many values linear.
        const char closing = text[path_end] == '(' ? ')' : ']';
        const std::string_view after = text.substr(path_end + 1, kMostCallBytes);
        const std::size_t close = after.find(closing);
        return close != std::string_view::npos && after.substr(0, close).find('\n') == std::string_view::npos;
    }
    return path_end == end && words >= 2 &&
           std::none_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(end),
                        is_ascii_digit) &&
           reads_a_setting(text, from, end);
}

// Whether a bare value is a duration ("3600s", "15m", "1.5h"), as the settings of a token's or a
// password's lifetime write it.
bool is_duration(std::string_view value) noexcept {
    const std::size_t digits = digits_end(value, 0);
    if (digits == 0) return false;
    std::size_t at = digits;
    if (at < value.size() && value[at] == '.') at = digits_end(value, at + 1);
    const std::string_view unit = value.substr(at);
    for (const std::string_view known : {"ns", "us", "ms", "s", "m", "h", "d", "w"}) {
        if (unit == known) return true;
    }
    return false;
}

// Whether the word that ends at `end` of `text` is a prefix of a Python string literal ("b'",
// "rb'", "f\""): one or two of the letters b, r, u and f.
bool ends_string_prefix(std::string_view text, std::size_t end) noexcept {
    std::size_t start = end;
    while (start > 0 && end - start < 3 && is_ascii_alphanumeric(text[start - 1])) --start;
    if (end - start > 2 || (start > 0 && is_ascii_alphanumeric(text[start - 1]))) return false;
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return std::string_view("bBrRuUfF").find(c) != std::string_view::npos; });
}

// Where the first word of `text` ends as a bare value does wherever it stands: at white space, an
// escape ("\n" in a JSON string), a quote, ",", ";", "}", "]", an end tag, a terminal escape, or
// "&" before another parameter.
std::size_t first_word_end(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (is_ascii_white_space(c) || std::string_view("\\\"',;}]\x1b").find(c) != std::string_view::npos) return at;
        if (c == '<' && at + 1 < text.size() && text[at + 1] == '/') return at;
        if (c == '&' && begins_parameter(text, at + 1)) return at;
    }
    return text.size();
}

constexpr bool is_blank_byte(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view without_leading_blanks(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size() && is_blank_byte(text[at])) ++at;
    return text.substr(at);
}

}  // namespace

bool is_escaped_at(std::string_view text, std::size_t at) noexcept {
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - backslashes - 1] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

void LineQuotes::advance_to(std::size_t at) noexcept {
    const auto restart = [&](std::size_t line_start) {
        at_ = line_start;
        double_open_ = single_open_ = escaped_double_open_ = escaped_ = false;
        open_calls_ = 0;
    };
    if (at < at_) {
        const std::size_t line_feed = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
        restart(line_feed == std::string_view::npos ? 0 : line_feed + 1);
    } else if (at > at_) {
        const void* line_feed = memrchr(text_.data() + at_, '\n', at - at_);
        if (line_feed != nullptr) restart(static_cast<std::size_t>(static_cast<const char*>(line_feed) - text_.data()) + 1);
    }
    for (; at_ < at; ++at_) {
        const char c = text_[at_];
        if (escaped_) {
            escaped_ = false;
            if (c == '"') escaped_double_open_ = !escaped_double_open_;
            // An escaped line end ends a line of the text inside the string.
            if (c == 'n' || c == 'r') escaped_double_open_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"' || c == '\'') {
            const bool apostrophe = at_ > 0 && at_ + 1 < text_.size() && is_ascii_alphanumeric(text_[at_ - 1]) &&
                                    is_ascii_alphanumeric(text_[at_ + 1]) && !ends_string_prefix(text_, at_);
            if (apostrophe) continue;
            bool& open = c == '"' ? double_open_ : single_open_;
            open = !open;
        } else if (c == '(') {
            ++open_calls_;
        } else if (c == ')' && open_calls_ > 0) {
            --open_calls_;
        }
    }
}

bool LineQuotes::inside(std::size_t at, char quote) noexcept {
    advance_to(at);
    return quote == '"' ? double_open_ : single_open_;
}

bool LineQuotes::inside_escaped(std::size_t at) noexcept {
    advance_to(at);
    return escaped_double_open_;
}

bool LineQuotes::inside_call(std::size_t at) noexcept {
    advance_to(at);
    return open_calls_ > 0;
}

std::optional<QuotedText> quoted_text(std::string_view text, std::size_t open) noexcept {
    if (text[open] == '\\') {
        const std::size_t from = open + 2;
        for (std::size_t at = from; at < text.size() && text[at] != '\n'; ++at) {
            if (text[at] != '"') continue;
            if (is_escaped_at(text, at)) return QuotedText{{from, at - 1}, at + 1};
            return QuotedText{{from, at}, at};
        }
        return std::nullopt;
    }
    const char quote = text[open];
    for (std::size_t at = open + 1; at < text.size() && text[at] != '\n'; ++at) {
        if (text[at] == '\\') {
            if (at + 1 < text.size() && text[at + 1] == '\n') return std::nullopt;
            ++at;
        } else if (text[at] == quote) {
            return QuotedText{{open + 1, at}, at + 1};
        }
    }
    return std::nullopt;
}

bool is_json_literal(std::string_view value) noexcept {
    if (value == "true" || value == "false" || value == "null") return true;
    std::size_t at = 0;
    if (at < value.size() && value[at] == '-') ++at;
    if (at == value.size() || !is_ascii_digit(value[at])) return false;
    at = value[at] == '0' ? at + 1 : digits_end(value, at);
    if (at < value.size() && value[at] == '.') {
        const std::size_t fraction = at + 1;
        at = digits_end(value, fraction);
        if (at == fraction) return false;
    }
    if (at < value.size() && (value[at] == 'e' || value[at] == 'E')) {
        ++at;
        if (at < value.size() && (value[at] == '+' || value[at] == '-')) ++at;
        const std::size_t exponent = at;
        at = digits_end(value, exponent);
        if (at == exponent) return false;
    }
    return at == value.size();
}

bool is_setting_of_its_own(std::string_view line) noexcept {
    std::string_view rest = without_leading_blanks(line);
    for (const std::string_view keyword : {std::string_view("export"), std::string_view("set")}) {
        if (rest.size() > keyword.size() && rest.starts_with(keyword) && is_blank_byte(rest[keyword.size()])) {
            rest = without_leading_blanks(rest.substr(keyword.size()));
        }
    }
    const std::string_view token = rest.substr(0, first_word_end(rest));
    if (token.empty()) return false;
    // An option, a list item or a document marker ("--host=db", "-v", "-p=1", "- x", "---").
    if (token.front() == '-') {
        return token.size() == 1 || token[1] == '-' ||
               (is_ascii_alpha(token[1]) && (token.size() == 2 || token[2] == '='));
    }
    if (!is_ascii_alpha(token.front()) && token.front() != '_') return false;
    std::size_t name_end = 0;
    while (name_end < token.size() && is_secret_name_byte(token[name_end])) ++name_end;
    if (name_end == token.size() || token[name_end] != '=') return false;
    // "NAME=value"; Base64 ends in "=" or "==" and holds no other.
    if (name_end + 1 < token.size()) return token[name_end + 1] != '=';
    // "NAME=" with nothing after it: a setting's name ("DB_NAME=", "spring.datasource.url="),
    // unless it is of mixed case, as Base64 and its URL form with their padding are.
    const std::string_view name = token.substr(0, name_end);
    const bool lower = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool upper = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return !(lower && upper);
}

std::size_t bare_member_value_end(std::string_view text, std::size_t from, std::size_t to) noexcept {
    std::size_t separator = from;
    while (separator > 0 && is_blank_byte(text[separator - 1])) --separator;
    const bool assigned = separator > 0 && text[separator - 1] == '=';
    std::size_t end = from;
    while (end < to && !is_ascii_white_space(text[end])) ++end;
    if (assigned) return end;
    // After ":", blanks end the value only before a comment or the end.
    while (end < to) {
        std::size_t next = end;
        while (next < to && is_blank_byte(text[next])) ++next;
        if (next == to || text[next] == '#') return end;
        end = next;
        while (end < to && !is_blank_byte(text[end])) ++end;
    }
    return end;
}

bool stands_alone_on_line(std::string_view text, std::size_t value_end, std::size_t rest_from, bool quoted) noexcept {
    if (value_end > 0 && text[value_end - 1] == ':') return false;
    const std::size_t line_end = std::min(text.find('\n', rest_from), text.size());
    std::string_view rest = text.substr(rest_from, line_end - rest_from);
    // A quoted value may end a JSON member, whose comma follows it.
    if (quoted) {
        rest = without_leading_blanks(rest);
        if (rest.starts_with(',')) rest.remove_prefix(1);
    }
    const std::size_t last = rest.find_last_not_of(" \t\r\f\v");
    if (last == std::string_view::npos) return true;
    // The value begins the string of a JSON record whose bytes before it the reading blanked (a
    // name that ends a string of one record, its value in the next): the record goes on after it,
    // unless the rest of the string ends with a name of its own ("Your API token:").
    const std::size_t quote = rest.find('"');
    if (rest[last] != '}' || quote == std::string_view::npos) return false;
    const std::size_t string_end = rest.find_last_not_of(" \t", quote == 0 ? std::string_view::npos : quote - 1);
    return quote == 0 || string_end == std::string_view::npos || rest[string_end] != ':';
}

namespace {

// closes_string for the quote at `quote` of `text`, whose quotes `quotes` reads.
bool closes_string_at(std::string_view text, std::size_t quote, LineQuotes& quotes) {
    if (quote > 0 && text[quote - 1] == '\\') return quotes.inside_escaped(quote - 1);
    return quotes.inside(quote, text[quote]);
}

}  // namespace

bool ValueReader::closes_string(std::size_t quote) {
    if (!decoded_) return closes_string_at(text_, quote, quotes_);
    if (decoding_ == nullptr) return false;
    const ByteRange written = decoding_->form.source_range(quote, quote + 1);
    const std::string_view source = decoding_->source;
    if (written.to - written.from == 1) return closes_string_at(source, written.from, *source_quotes_);
    // An escaped quote ("\""), as written.
    if (source.substr(written.from, 2) == "\\\"") return closes_string_at(source, written.from + 1, *source_quotes_);
    return false;
}

std::optional<QuotedText> ValueReader::quoted(std::size_t open) {
    if (text_[open] == '\\') return quoted_text(text_, open);
    LastQuoted& last = last_[text_[open] == '"' ? 0 : 1];
    const std::size_t from = open + 1;
    if (from >= last.from && from <= last.to) {
        if (!last.found) return std::nullopt;
        return QuotedText{{from, last.found->content.to}, last.found->end};
    }
    last.found = quoted_text(text_, open);
    last.from = from;
    last.to = last.found ? last.found->content.to : std::min(text_.find('\n', from), text_.size());
    return last.found;
}

std::size_t ValueReader::bare_end(std::size_t name_from, bool call, std::size_t from, std::size_t to) {
    const bool query = name_from > 0 && (text_[name_from - 1] == '?' || text_[name_from - 1] == '&');
    const bool in_double = quotes_.inside(from, '"');
    const bool in_single = quotes_.inside(from, '\'');
    for (std::size_t at = from; at < to; ++at) {
        const char c = text_[at];
        switch (c) {
            case '"': case '\'': case ',': case '}': case ']': case ';': case '\x1b':
                return at;
            case '<':
                if (at + 1 < text_.size() && text_[at + 1] == '/') return at;
                break;
            case '&':
                if (query || begins_parameter(text_, at + 1)) return at;
                break;
            case '#':
                if (query) return at;
                break;
            case ')':
                if (call) return at;
                break;
            case '\\': {
                if (at + 1 >= text_.size()) break;
                const char next = text_[at + 1];
                if (next == '"') return at;
                if ((in_double || in_single) && (next == 'n' || next == 'r' || next == 't')) return at;
                if (in_double) {
                    if (next == 'f' || next == 'b') return at;
                    const unsigned code = escaped_code(text_, at);
                    if (code != kNoCode && ends_decoded_value(code)) return at;
                }
                ++at;  // the escaped byte belongs to the value
                break;
            }
            default:
                if (is_ascii_white_space(c)) return at;
        }
    }
    return to;
}

std::optional<ValueReader::Value> ValueReader::read(std::size_t name_from, std::size_t from, std::size_t to) {
    // The quote that opens the value: right before it, or its first byte; escaped as a JSON
    // string writes it when a backslash stands before a double quote.
    std::size_t open = std::string_view::npos;
    if (from > 0 && is_quote(text_[from - 1])) {
        open = from >= 2 && text_[from - 1] == '"' && is_escaped_at(text_, from - 1) ? from - 2 : from - 1;
    } else if (from < to && is_quote(text_[from])) {
        open = from;
    } else if (from + 1 < to && text_[from] == '\\' && text_[from + 1] == '"') {
        open = from;
    }
    // The places of the text are asked about in increasing order: the name, the quote, the value.
    const bool call = quotes_.inside_call(name_from);
    if (open != std::string_view::npos) {
        const std::size_t quote = text_[open] == '\\' ? open + 1 : open;
        if (closes_string(quote)) return std::nullopt;
        if (const std::optional<QuotedText> found = quoted(open)) {
            if (found->content.from == found->content.to) return std::nullopt;
            return Value{found->content, std::max(found->end, to), true};
        }
        from = quote + 1;
        if (from >= to) return std::nullopt;
    }
    const std::size_t end = bare_end(name_from, call, from, to);
    if (end == from) return std::nullopt;
    const std::string_view value = text_.substr(from, end - from);
    // A value that ends with ":" is a name or a label of its own ("stream/token: com.apple.xpc/45: 132").
    if (is_json_literal(value) || is_no_value_word(value) || is_duration(value) || value.back() == ':' ||
        is_source_position(text_, from, end) || is_type_instance(text_, from, end) ||
        is_code_expression(text_, from, end)) {
        return std::nullopt;
    }
    return Value{{from, end}, to, false};
}

std::optional<ValueReader::Value> ValueReader::read_whole(std::size_t from, std::size_t to) const {
    std::size_t end = to;
    for (std::size_t at = from; at < to; ++at) {
        if (text_[at] == '\x1b' || (text_[at] == '\\' && at + 1 < text_.size() && text_[at + 1] == '"')) {
            end = at;
            break;
        }
        if (text_[at] == '\\') ++at;
    }
    if (end == from) return std::nullopt;
    const bool quoted = from > 0 && is_quote(text_[from - 1]);
    if (!quoted && is_json_literal(text_.substr(from, end - from))) return std::nullopt;
    return Value{{from, end}, to, quoted};
}

}  // namespace brevora

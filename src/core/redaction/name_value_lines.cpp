#include "core/redaction/name_value_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/redaction/line_prefixes.hpp"
#include "core/redaction/redaction_memo.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/redaction/value_reading.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNoMatch = std::string_view::npos;

// The two letters outside ASCII that the rules, which ignore case, read as "s" and "k".
constexpr std::string_view kFoldedS = "\xC5\xBF";      // U+017F
constexpr std::string_view kFoldedK = "\xE2\x84\xAA";  // U+212A

// The key words that make a name a secret's name in the assignment rules (the provider-key and
// the AWS secret-key names hold one of them too) are "api?key", "token", "secret", "password" and
// "private?key" (key_word_at); the names of the secret options follow. A "?" stands for an
// optional "_" or "-".
constexpr std::array<std::string_view, 6> kOptionWords{"api?key",       "token",      "secret", "password",
                                                       "client?secret", "private?key"};
constexpr std::string_view kAuthorization = "authorization";
constexpr std::string_view kBearer = "bearer";
// The keywords of a ".netrc" entry: its first, those of the pairs after it, and its password's.
constexpr std::string_view kMachine = "machine";
constexpr std::string_view kLogin = "login";
constexpr std::array<std::string_view, 3> kEntryPairWords{"login", "account", "port"};
constexpr std::string_view kPassword = "password";

// The length of the letter `lower` (an ASCII lower-case letter) at `at`, in either case or as
// the letter outside ASCII that folds to it; 0 when another character stands there.
std::size_t letter_at(std::string_view text, std::size_t at, char lower) noexcept {
    if (at >= text.size()) return 0;
    if (to_ascii_lower(text[at]) == lower) return 1;
    const std::string_view rest = text.substr(at);
    if (lower == 's' && rest.starts_with(kFoldedS)) return kFoldedS.size();
    if (lower == 'k' && rest.starts_with(kFoldedK)) return kFoldedK.size();
    return 0;
}

// Where `word` ends when it begins at `at` in `text`, or kNoMatch.
std::size_t word_end_at(std::string_view text, std::size_t at, std::string_view word) noexcept {
    for (const char c : word) {
        if (c == '?') {
            if (at < text.size() && (text[at] == '_' || text[at] == '-')) ++at;
            continue;
        }
        const std::size_t length = letter_at(text, at, c);
        if (length == 0) return kNoMatch;
        at += length;
    }
    return at;
}

constexpr bool is_name_byte(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }

// Where the run of name characters that ends at `end` begins: ASCII letters and digits, "_",
// "." and "-", and the two letters outside ASCII that fold to ASCII ones.
std::size_t name_run_start(std::string_view text, std::size_t end) noexcept {
    std::size_t at = end;
    while (at > 0) {
        const char c = text[at - 1];
        if (is_name_byte(c)) {
            --at;
        } else if (text.substr(0, at).ends_with(kFoldedS)) {
            at -= kFoldedS.size();
        } else if (text.substr(0, at).ends_with(kFoldedK)) {
            at -= kFoldedK.size();
        } else {
            break;
        }
    }
    return at;
}

// The run of name characters at the end of `text`.
std::string_view last_name_run(std::string_view text) noexcept {
    return text.substr(name_run_start(text, text.size()));
}

// Whether a key word begins at `at` of the run. Most letters are passed over by the first two.
bool key_word_at(std::string_view run, std::size_t at) noexcept {
    const char first = to_ascii_lower(run[at]);
    const char second = at + 1 < run.size() ? to_ascii_lower(run[at + 1]) : '\0';
    switch (first) {
        case 'a': return second == 'p' && word_end_at(run, at, "api?key") != kNoMatch;
        case 't': return second == 'o' && word_end_at(run, at, "token") != kNoMatch;
        case 's': return second == 'e' && word_end_at(run, at, "secret") != kNoMatch;
        case 'p':
            return (second == 'a' && word_end_at(run, at, "password") != kNoMatch) ||
                   (second == 'r' && word_end_at(run, at, "private?key") != kNoMatch);
        default: return run[at] == kFoldedS.front() && word_end_at(run, at, "secret") != kNoMatch;
    }
}

bool holds_key_word(std::string_view run) noexcept {
    for (std::size_t at = 0; at < run.size(); ++at) {
        if (key_word_at(run, at)) return true;
    }
    return false;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view word) noexcept {
    return text.size() >= word.size() && eq_ignore_ascii_case(text.substr(text.size() - word.size()), word);
}

// Whether the run ends with a secret option: "--" and one of the option words, nothing after.
bool ends_with_secret_option(std::string_view run) noexcept {
    const std::size_t dashes = run.rfind("--");
    if (dashes == std::string_view::npos) return false;
    const std::string_view option = run.substr(dashes + 2);
    for (const std::string_view word : kOptionWords) {
        if (word_end_at(option, 0, word) == option.size()) return true;
    }
    return false;
}

bool is_quote(char c) noexcept { return c == '"' || c == '\''; }

std::string_view without_opening_quote(std::string_view text) noexcept {
    return !text.empty() && is_quote(text.front()) ? text.substr(1) : text;
}

std::string_view without_closing_quote(std::string_view text) noexcept {
    return !text.empty() && is_quote(text.back()) ? text.substr(0, text.size() - 1) : text;
}

// The wait of a line whose text ends (before white space) with the separator `separator`,
// `before` being the text before that separator.
NameWait separator_wait(std::string_view before, char separator, NameWait previous) noexcept {
    const std::string_view name = trim_end(before);
    // A separator alone on its line follows a name on an earlier line.
    if (name.empty()) return waits_for(previous, NameWait::Separator) ? NameWait::Value : NameWait::None;
    const std::string_view run = last_name_run(without_closing_quote(name));
    if (holds_key_word(run) || (separator == ':' && ends_with_ignoring_case(run, kAuthorization))) {
        return NameWait::Value;
    }
    return NameWait::None;
}

// The wait of a line that ends with "Bearer" after "Authorization:" (on this line or before it),
// or nothing when its "bearer" is an ordinary word.
std::optional<NameWait> bearer_wait(std::string_view text, NameWait previous) noexcept {
    if (!ends_with_ignoring_case(text, kBearer)) return std::nullopt;
    const std::string_view rest = trim_end(without_closing_quote(text.substr(0, text.size() - kBearer.size())));
    if (rest.empty()) {
        if (waits_for(previous, NameWait::Value)) return NameWait::Value;
        return std::nullopt;
    }
    if (rest.back() != ':') return std::nullopt;
    const std::string_view name = without_closing_quote(trim_end(rest.substr(0, rest.size() - 1)));
    if (name.empty()) {
        if (waits_for(previous, NameWait::Separator)) return NameWait::Value;
        return std::nullopt;
    }
    if (ends_with_ignoring_case(last_name_run(name), kAuthorization)) return NameWait::Value;
    return std::nullopt;
}

// The wait of a line that ends with a name (and perhaps a quote after it). A secret's name may
// also be the value of a name member, whose value member follows.
NameWait name_wait(std::string_view text) noexcept {
    const std::string_view name = without_closing_quote(text);
    const std::string_view run = last_name_run(name);
    if (run.empty()) return NameWait::None;
    NameWait wait = NameWait::None;
    if (holds_key_word(run)) wait = NameWait::Separator | NameWait::Member;
    if (ends_with_ignoring_case(run, kAuthorization)) wait = wait | NameWait::Separator;
    // An option takes its value after white space, not after a quote.
    if (name.size() == text.size() && ends_with_secret_option(run)) wait = wait | NameWait::Value;
    return wait;
}

// The wait of a line that ends with a member naming a secret and the comma after it.
NameWait member_wait(std::string_view before_comma) noexcept {
    const std::string_view run = last_name_run(without_closing_quote(trim_end(before_comma)));
    return holds_key_word(run) ? NameWait::Member : NameWait::None;
}

bool may_hold_netrc_entry(std::string_view line) noexcept;

bool is_entry_pair_word(std::string_view word) noexcept {
    return std::any_of(kEntryPairWords.begin(), kEntryPairWords.end(),
                       [&](std::string_view keyword) { return eq_ignore_ascii_case(word, keyword); });
}

// The wait of a line that ends within a ".netrc" entry: "machine" and its host, then pairs of
// "login", "account" or "port" and a word, on this line or from "login" at its start, or after
// an entry on an earlier line; Word when "password" ends it.
NameWait netrc_wait(std::string_view text, NameWait previous) {
    // Unless an entry goes on from an earlier line, its "machine" or its leading "login" stand here.
    const bool after_entry = waits_for(previous, NameWait::Netrc);
    if (!after_entry && !may_hold_netrc_entry(text)) return NameWait::None;
    std::vector<std::string_view> words;
    for (const std::string_view word : whitespace_words(text)) words.push_back(word);
    const bool password = !words.empty() && eq_ignore_ascii_case(words.back(), kPassword);
    const std::size_t end = words.size() - (password ? 1 : 0);
    std::size_t pairs = end;
    while (pairs >= 2 && is_entry_pair_word(words[pairs - 2])) pairs -= 2;
    const bool entry = (pairs >= 2 && eq_ignore_ascii_case(words[pairs - 2], kMachine)) ||
                       (pairs == 0 && end > 0 && (after_entry || eq_ignore_ascii_case(words.front(), kLogin))) ||
                       (end == 0 && after_entry);
    if (!entry) return NameWait::None;
    return password ? NameWait::Word : NameWait::Netrc;
}

// The wait that the end of one reading of a line leaves.
NameWait end_wait(std::string_view line, NameWait previous) {
    const std::string_view text = trim_end(line);
    if (text.empty()) return previous;
    const char last = text.back();
    NameWait wait = NameWait::None;
    if (last == ':' || last == '=') {
        wait = separator_wait(text.substr(0, text.size() - 1), last, previous);
    } else if (last == ',') {
        wait = member_wait(text.substr(0, text.size() - 1));
    } else if (const std::optional<NameWait> bearer = bearer_wait(text, previous)) {
        wait = *bearer;
    } else {
        wait = name_wait(text);
    }
    return wait | netrc_wait(text, previous);
}

NameWait record_wait(std::string_view line);

// The wait after one reading of a line.
NameWait tail_wait(std::string_view line, NameWait previous) {
    return end_wait(line, previous) | record_wait(line);
}

// Whether the text begins with one of an entry's keywords after its first ("login", "account",
// "port", "password") and white space or its end.
bool begins_entry_keyword(std::string_view text) noexcept {
    const std::size_t end = std::min(text.find_first_of(" \t\r\f\v"), text.size());
    const std::string_view word = text.substr(0, end);
    return is_entry_pair_word(word) || eq_ignore_ascii_case(word, kPassword);
}

// Whether the text begins with a value member: "value", a quote perhaps, white space, ":" or
// "=", in any ASCII case.
bool begins_value_member(std::string_view text) noexcept {
    if (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
    if (!starts_with_ignore_ascii_case(text, "value")) return false;
    text = trim_start(without_opening_quote(text.substr(5)));
    return !text.empty() && (text.front() == ':' || text.front() == '=');
}

// Whether a value of one of the rules may begin the text, a quote escaped as a JSON string writes
// it included.
bool may_begin_value(std::string_view text) noexcept {
    const char c = text.front();
    return is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '.' || c == '~' || c == '+' || c == '/' ||
           c == '=' || is_quote(c) || text.starts_with("\\\"") || text.starts_with(kFoldedS) ||
           text.starts_with(kFoldedK);
}

// continues_name for one reading of a line.
bool continues_as_read(NameWait wait, std::string_view line) noexcept {
    const std::string_view text = trim_start(line);
    if (text.empty()) return false;
    if (waits_for(wait, NameWait::Separator) && (text.front() == ':' || text.front() == '=')) return true;
    if (waits_for(wait, NameWait::Member) && begins_value_member(text)) return true;
    if (waits_for(wait, NameWait::Netrc) && begins_entry_keyword(text)) return true;
    if (waits_for(wait, NameWait::Word)) return true;
    return waits_for(wait, NameWait::Value) && may_begin_value(text) && !is_setting_of_its_own(text);
}

// Where the line after the one that ends at `end` of `text` begins (past its line end).
std::size_t next_line_start(std::string_view text, std::size_t end) noexcept {
    if (end >= text.size()) return text.size();
    return end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
}

// The first line of `text` from `from` on that is not blank, if any.
std::optional<StreamLine> deciding_line(std::string_view text, std::size_t from) noexcept {
    LineIter lines(text.substr(from));
    while (std::optional<StreamLine> line = lines.next()) {
        if (is_name_gap(line->text)) continue;
        line->offset += from;
        return line;
    }
    return std::nullopt;
}

// Where the terminal escape (ESC and one byte, or a control sequence) or bare colour code ("["
// digits and ";" "m") that ends at `end` of `text` begins, or `end` when none ends there.
std::size_t escape_start_before(std::string_view text, std::size_t end) noexcept {
    if (end >= 2 && text[end - 2] == '\x1b' && text[end - 1] != '[') return end - 2;
    if (end == 0 || text[end - 1] < 0x40 || text[end - 1] > 0x7E) return end;
    std::size_t start = end - 1;
    while (start > 0 && text[start - 1] >= 0x20 && text[start - 1] <= 0x3F) --start;
    if (start == 0 || text[start - 1] != '[') return end;
    if (start >= 2 && text[start - 2] == '\x1b') return start - 2;
    const std::string_view code = text.substr(start, end - 1 - start);
    const bool colour = text[end - 1] == 'm' && code.find_first_not_of("0123456789;") == std::string_view::npos;
    return colour ? start - 1 : end;
}

// Where the terminal escape or bare colour code that begins at `at` of `text` ends, or `at`
// when none begins there.
std::size_t escape_end_after(std::string_view text, std::size_t at) noexcept {
    const std::size_t size = text.size();
    if (at < size && text[at] == '\x1b') {
        if (at + 1 == size) return at;
        if (text[at + 1] != '[') return at + 2;
        std::size_t end = at + 2;
        while (end < size && text[end] >= 0x20 && text[end] <= 0x3F) ++end;
        return end < size && text[end] >= 0x40 && text[end] <= 0x7E ? end + 1 : at;
    }
    if (at < size && text[at] == '[') {
        std::size_t end = at + 1;
        while (end < size && (is_ascii_digit(text[end]) || text[end] == ';')) ++end;
        if (end < size && text[end] == 'm') return end + 1;
    }
    return at;
}

// `end` moved back over the white space and terminal escapes before it.
std::size_t back_over_blanks(std::string_view text, std::size_t end) noexcept {
    while (end > 0) {
        const char last = text[end - 1];
        if (is_ascii_white_space(last)) {
            --end;
        } else if (const std::size_t trimmed = static_cast<unsigned char>(last) >= 0x80
                                                   ? trim_end(text.substr(0, end)).size()
                                                   : end;
                   trimmed != end) {
            end = trimmed;
        } else if (const std::size_t start = escape_start_before(text, end); start != end) {
            end = start;
        } else {
            break;
        }
    }
    return end;
}

// The classes of the bytes of a line's last name: name bytes, and the two letters of the pair
// that each key word holds ("ke" in token and the two key names, "cr" in secret, "wo" in
// password; the letter outside ASCII that folds to "k" ends in 0xAA).
constexpr std::uint8_t kNameClass = 1;
constexpr std::uint8_t kPairFirst = 2;
constexpr std::uint8_t kPairSecond = 4;
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (is_name_byte(static_cast<char>(c))) classes[c] = kNameClass;
    }
    for (const char c : std::string_view("kKcCwW\xAA")) classes[static_cast<unsigned char>(c)] |= kPairFirst;
    for (const char c : std::string_view("eErRoO")) classes[static_cast<unsigned char>(c)] |= kPairSecond;
    return classes;
}();

// Where the run of ASCII name bytes that ends at `end` begins; `paired` tells whether it holds
// the pair of letters of a key word.
std::size_t ascii_run_start(std::string_view text, std::size_t end, bool& paired) noexcept {
    std::uint8_t after = 0;
    std::uint8_t pairs = 0;
    std::size_t start = end;
    for (; start > 0; --start) {
        const std::uint8_t byte_class = kByteClasses[static_cast<unsigned char>(text[start - 1])];
        if ((byte_class & kNameClass) == 0) break;
        pairs |= byte_class & (after >> 1);
        after = byte_class;
    }
    paired = (pairs & kPairFirst) != 0;
    return start;
}

// may_wait for a line that ends otherwise than usually: with a separator or a comma, a quote, a
// letter outside ASCII or an escape.
bool may_wait_in_general(std::string_view line) noexcept {
    std::size_t end = back_over_blanks(line, line.size());
    if (end > 0 && (line[end - 1] == ':' || line[end - 1] == '=' || line[end - 1] == ',')) {
        end = back_over_blanks(line, end - 1);
    }
    if (end > 0 && is_quote(line[end - 1])) end = back_over_blanks(line, end - 1);
    bool paired = false;
    std::size_t start = ascii_run_start(line, end, paired);
    if (start > 0 && static_cast<unsigned char>(line[start - 1]) >= 0x80) {
        // Perhaps a letter that folds to an ASCII one: the name as the rules read it.
        start = name_run_start(line, end);
        paired = true;
    } else if (start > 0 && (line[start - 1] == '[' || line[start - 1] == '\x1b')) {
        // The run took in the parameters and final byte of an escape before it: the name begins
        // after that escape, unless the escape stands within a name.
        const std::size_t escape = start >= 2 && line[start - 2] == '\x1b' ? start - 2 : start - 1;
        if (const std::size_t after = escape_end_after(line, escape); after != escape) {
            if (escape > 0 && is_name_byte(line[escape - 1])) return true;
            start = std::min(after, end);
            ascii_run_start(line.substr(start, end - start), end - start, paired);
        }
    }
    // Every word looked for is five bytes long at least.
    if (end - start < 5) return false;
    const std::string_view run = line.substr(start, end - start);
    return (paired && holds_key_word(run)) || ends_with_ignoring_case(run, kAuthorization) ||
           ends_with_ignoring_case(run, kBearer);
}

// `line` without the white space and terminal escapes it begins with.
std::string_view after_leading_blanks(std::string_view line) noexcept {
    std::size_t at = 0;
    while (at < line.size()) {
        if (const std::size_t end = escape_end_after(line, at); end != at) {
            at = end;
        } else if (const std::size_t blank = white_space_length_at(line, at); blank != 0) {
            at += blank;
        } else {
            break;
        }
    }
    return line.substr(at);
}

// Whether `line` may begin or hold a ".netrc" entry: it holds "machine", or begins with "login".
bool may_hold_netrc_entry(std::string_view line) noexcept {
    return contains_ignore_ascii_case(line, kMachine) ||
           starts_with_ignore_ascii_case(after_leading_blanks(line), kLogin);
}

// Whether `line` may leave a name waiting after no wait, as written or with its terminal escapes
// removed: a quick look at its last name (before white space, a separator or a comma, white
// space and a quote, and the escapes among them), which must hold a key word or end with
// "authorization" or "bearer", or may be split by an escape. Every line that end_wait finds
// waiting after no wait in either reading is one. The usual end of a line, a run of ASCII name
// bytes after blanks and escapes at most, is read here; any other by may_wait_in_general.
bool may_end_waiting(std::string_view line) noexcept {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t end = line.size();
    // Blanks and the escapes that end a coloured line.
    for (;;) {
        while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\r')) --end;
        // An escape ends here only after ESC or a parameter byte.
        if (end < 2 || (bytes[end - 2] != 0x1b && (bytes[end - 2] < 0x20 || bytes[end - 2] > 0x3F))) break;
        const std::size_t start = escape_start_before(line, end);
        if (start == end) break;
        end = start;
    }
    if (end == 0) return false;
    if ((kByteClasses[bytes[end - 1]] & kNameClass) == 0) return may_wait_in_general(line);
    bool paired = false;
    const std::size_t start = ascii_run_start(line, end, paired);
    if (start > 0 && (bytes[start - 1] >= 0x80 || bytes[start - 1] == '[' || bytes[start - 1] == 0x1b)) {
        return may_wait_in_general(line);
    }
    if (end - start < 5) return false;
    const std::string_view run = line.substr(start, end - start);
    const char last = to_ascii_lower(run.back());
    return (paired && holds_key_word(run)) || (last == 'n' && ends_with_ignoring_case(run, kAuthorization)) ||
           (last == 'r' && ends_with_ignoring_case(run, kBearer));
}

// Whether `content`, the string of a member of a JSON record as written, ends with an escaped `c`
// ("\\c"), whose backslash no other escapes.
bool ends_with_escaped(std::string_view content, char c) noexcept {
    return content.size() >= 2 && content.back() == c && is_escaped_at(content, content.size() - 1);
}

// The string of a member of a JSON record without the escaped line end ("\n" or "\r\n") that ends
// it, if one does: where a name in it waits from.
std::string_view before_line_end_escape(std::string_view content) noexcept {
    if (!ends_with_escaped(content, 'n')) return content;
    content.remove_suffix(2);
    if (ends_with_escaped(content, 'r')) content.remove_suffix(2);
    return content;
}

// The first escaped line end ("\n" or "\r\n") in the string of a member of a JSON record, as
// written: where a value at its start ends.
std::optional<ByteRange> first_line_end_escape(std::string_view content) noexcept {
    for (std::size_t at = content.find('\\'); at != std::string_view::npos && at + 1 < content.size();
         at = content.find('\\', at + 2)) {
        if (content[at + 1] == 'n') return ByteRange{at, at + 2};
        if (content[at + 1] == 'r' && content.substr(at + 2, 2) == "\\n") return ByteRange{at, at + 4};
    }
    return std::nullopt;
}

// Whether `line` may hold a terminal escape or a bare colour code, which its reading with them
// removed reads otherwise.
bool may_hold_escapes(std::string_view line) noexcept {
    if (line.find('\x1b') != std::string_view::npos) return true;
    for (std::size_t at = line.find('['); at != std::string_view::npos; at = line.find('[', at + 1)) {
        if (escape_end_after(line, at) != at) return true;
    }
    return false;
}

// The pairs of letters of which every line that leaves a name waiting holds one: "ok" (token),
// "cr" (secret), "sw" (password), "ey" (the two key names) and "iz" (authorization), in any ASCII
// case, and the two letters outside ASCII that fold to "s" and "k" (a "Bearer" that waits holds
// the "Authorization" before it, on its line or on the line of the wait it carries on).
LiteralMatcher build_key_pairs() {
    return LiteralMatcher({"ok", "cr", "sw", "ey", "iz", kFoldedS, kFoldedK},
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit const Lazy<const LiteralMatcher> kKeyPairs{&build_key_pairs};

// Where the run of name characters that goes on through `at` ends: ASCII name bytes and the two
// letters outside ASCII that fold to ASCII ones.
std::size_t name_run_end(std::string_view text, std::size_t at) noexcept {
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        if (is_name_byte(rest.front())) {
            ++at;
        } else if (rest.starts_with(kFoldedS)) {
            at += kFoldedS.size();
        } else if (rest.starts_with(kFoldedK)) {
            at += kFoldedK.size();
        } else {
            break;
        }
    }
    return at;
}

// A terminal escape's ESC written as a JSON escape, in either case of its hexadecimal digits.
constexpr std::string_view kEscapedEscape = "\\u001b";

// `text`, a part of a string of a JSON record, without the white space and terminal escapes it
// begins with, those spelt in JSON escapes ("\u001b[0m") included.
std::string_view after_string_blanks(std::string_view text) noexcept {
    text = after_leading_blanks(text);
    while (starts_with_ignore_ascii_case(text, kEscapedEscape)) {
        text = after_leading_blanks(text.substr(kEscapedEscape.size()));
    }
    return text;
}

// Whether the name whose run of name characters ends at `end` of `line` may end the string that
// it stands in, waiting for its value: before the quote that closes the string stand at most a
// quote, a separator, "Bearer", white space, terminal escapes (as written or spelt in JSON
// escapes) and an escaped line end.
bool may_end_string_waiting(std::string_view line, std::size_t end) noexcept {
    std::string_view rest = line.substr(end);
    if (rest.starts_with('\'')) rest.remove_prefix(1);
    rest = after_string_blanks(rest);
    if (!rest.empty() && (rest.front() == ':' || rest.front() == '=')) rest = after_string_blanks(rest.substr(1));
    if (starts_with_ignore_ascii_case(rest, kBearer)) rest = after_string_blanks(rest.substr(kBearer.size()));
    if (rest.starts_with("\\r")) rest.remove_prefix(2);
    if (rest.starts_with("\\n")) rest.remove_prefix(2);
    return rest.starts_with('"');
}

// The words of which a name that waits holds one (key_word_at, "authorization"), in lower case.
constexpr std::array<std::string_view, 5> kKeyWords{"key", "token", "secret", "password", "authorization"};

// Where the colour code that begins at `at` of `line` ends, or `at` when none begins there: a bare
// one ("[", digits and ";", "m"), or one spelt in a JSON escape ("\u001b", then a control
// sequence or the second byte of a two-byte escape). `unsure` is set for an escape that ends in a
// letter other than "m", which some reading may join to a word.
std::size_t colour_code_end(std::string_view line, std::size_t at, bool& unsure) noexcept {
    const std::size_t size = line.size();
    if (line[at] == '[') {
        std::size_t end = at + 1;
        while (end < size && (is_ascii_digit(line[end]) || line[end] == ';')) ++end;
        return end > at + 1 && end < size && line[end] == 'm' ? end + 1 : at;
    }
    if (!starts_with_ignore_ascii_case(line.substr(at), kEscapedEscape)) return at;
    std::size_t end = at + kEscapedEscape.size();
    if (end == size) return at;
    const auto byte = [&](std::size_t i, int low, int high) { return i < size && line[i] >= low && line[i] <= high; };
    if (line[end] != '[') {
        if (!byte(end, '@', 'Z') && line[end] != '-' && line[end] != '_') return at;
        unsure = is_ascii_alpha(line[end]);
        return end + 1;
    }
    ++end;
    while (byte(end, 0x30, 0x3F)) ++end;
    while (byte(end, 0x20, 0x2F)) ++end;
    if (!byte(end, 0x40, 0x7E)) return at;
    unsure = is_ascii_alpha(line[end]) && line[end] != 'm';
    return end + 1;
}

// Whether the run of name characters `run` holds a key word, in any ASCII case.
bool holds_any_key_word(std::string_view run) noexcept {
    return std::any_of(kKeyWords.begin(), kKeyWords.end(),
                       [&](std::string_view word) { return contains_ignore_ascii_case(run, word); });
}

// Whether `line` read from `from` on with its colour codes left out holds a key word that ends
// past `past`: read until as many characters as the longest word holds stand after `past`.
// True as well where the look meets what it does not read: a JSON escape other than that of ESC,
// an escape that ends in a letter.
bool reads_key_word(std::string_view line, std::size_t from, std::size_t past) noexcept {
    constexpr std::size_t kLongest = 16;  // longer than every key word
    std::array<char, kLongest> read{};
    std::size_t count = 0;
    std::size_t after = 0;  // characters read past `past`
    const auto holds_word_now = [&] {
        for (const std::string_view word : kKeyWords) {
            if (count < word.size()) continue;
            std::size_t i = 0;
            while (i < word.size() && read[(count - 1 - i) % kLongest] == word[word.size() - 1 - i]) ++i;
            if (i == word.size()) return true;
        }
        return false;
    };
    for (std::size_t at = from; at < line.size() && after < kLongest;) {
        const char c = line[at];
        if (c == '[' || c == '\\') {
            bool unsure = false;
            const std::size_t end = colour_code_end(line, at, unsure);
            if (unsure || (end == at && c == '\\' && at + 1 < line.size() && line[at + 1] == 'u')) return true;
            if (end != at) {
                at = end;
                continue;
            }
        }
        const char letter = to_ascii_lower(c);
        read[count++ % kLongest] = letter;
        if (at++ >= past) ++after;
        // Every key word ends in one of these.
        if ((letter == 'y' || letter == 'n' || letter == 't' || letter == 'd') && holds_word_now()) return true;
    }
    return false;
}

// Whether some reading of `line` (with its escapes removed, or a string of its JSON record decoded
// and its escapes removed) may hold a key word that the line as written does not: the line read
// with the colour codes of a run of them left out holds one (reads_key_word, around each run); or
// the line holds what this look does not read: an ESC byte, a JSON escape other than that of ESC,
// a letter outside ASCII that folds to an ASCII one. No key word holds a letter of a colour code
// that stays, so a word of any reading stands in the line as written or in one of these.
// Allocates nothing.
bool may_spell_key_word(std::string_view line) {
    if (line.find('\x1b') != std::string_view::npos || line.find(kFoldedS) != std::string_view::npos ||
        line.find(kFoldedK) != std::string_view::npos) {
        return true;
    }
    constexpr std::size_t kBefore = 13;  // the longest key word, "authorization"
    // The "[" and "\" that may begin a colour code, each found by a byte search of its own.
    std::size_t bracket = line.find('[');
    std::size_t backslash = line.find('\\');
    while (bracket != std::string_view::npos || backslash != std::string_view::npos) {
        const std::size_t at = std::min(bracket, backslash);
        bool unsure = false;
        std::size_t end = colour_code_end(line, at, unsure);
        if (end == at && !unsure) {
            // A JSON escape of another character may spell a letter.
            if (line[at] == '\\' && at + 1 < line.size() && line[at + 1] == 'u') return true;
            end = at + 1;
        } else {
            for (std::size_t next = end; !unsure && end < line.size(); end = next) {
                next = colour_code_end(line, end, unsure);
                if (next == end) break;
            }
            if (unsure || reads_key_word(line, at > kBefore ? at - kBefore : 0, at)) return true;
        }
        if (bracket < end) bracket = line.find('[', end);
        if (backslash < end) backslash = line.find('\\', end);
    }
    return false;
}

// may_wait for a line that ends with "}": a string of the JSON record that it holds may end with a
// name that waits for its value, or escapes may hide such a record from this reading, where some
// reading of the line holds a key word (every key word holds one of the pairs of letters, so the
// words as written are found among the runs of names looked at). Only the names that hold one of
// the pairs of letters of a waiting name are looked at.
bool may_wait_in_record(std::string_view line) {
    const LiteralMatcher& pairs = kKeyPairs.get();
    bool written_word = false;  // a key word as written
    for (std::optional<LiteralMatch> hit = pairs.find(line); hit;) {
        const std::size_t end = name_run_end(line, hit->start);
        const std::size_t start = name_run_start(line, end);
        const std::string_view run = line.substr(start, end - start);
        if (may_end_string_waiting(line, end) && (holds_key_word(run) || ends_with_ignoring_case(run, kAuthorization))) {
            return true;
        }
        written_word = written_word || holds_any_key_word(run);
        hit = pairs.find_at(line, end);
    }
    return may_hold_escapes(line) && (written_word || may_spell_key_word(line));
}

// Whether `line` may leave a name waiting after no wait: at its end (may_end_waiting), or at the
// end of a string of the JSON record that it holds (may_wait_in_record). Every line that
// tail_wait finds waiting after no wait in either reading is one.
bool may_wait(std::string_view line) {
    if (may_end_waiting(line)) return true;
    const std::size_t end = back_over_blanks(line, line.size());
    return end > 0 && line[end - 1] == '}' && may_wait_in_record(line);
}

// Whether the string of a member of a JSON record, as written, spells a terminal escape in a JSON
// escape ("\u001b[1m"): such a string is read through its escapes, without the terminal escapes
// they spell.
bool spells_terminal_escape(std::string_view content) noexcept {
    return contains_ignore_ascii_case(content, kEscapedEscape);
}

// The string of a member of a JSON record read through one level of its JSON escapes and with the
// terminal escapes that these spell removed; ranges of the reading map back to the string as
// written.
class MemberReading {
public:
    explicit MemberReading(std::string_view content) : content_(content), decoded_(json_unescaped_form(content)) {
        if (!decoded_) return;
        std::vector<ByteRange> removed;
        strip_ansi_cow(decoded_->text(), removed);
        if (removed.empty()) return;
        for (const ByteRange range : removed) escapes_.push_back(decoded_->source_range(range.from, range.to));
        plain_.emplace(stripped_form(decoded_->text(), removed));
    }
    MemberReading(const MemberReading&) = delete;
    MemberReading& operator=(const MemberReading&) = delete;

    std::string_view text() const noexcept {
        if (plain_) return plain_->text();
        return decoded_ ? std::string_view(decoded_->text()) : content_;
    }
    // The range of the string as written that the bytes [from, to) of the reading came from.
    ByteRange written(std::size_t from, std::size_t to) const {
        if (!decoded_) return {from, to};
        if (!plain_) return decoded_->source_range(from, to);
        const ByteRange decoded = plain_->source_range(from, to);
        return decoded_->source_range(decoded.from, decoded.to);
    }
    // The terminal escapes removed, as ranges of the string as written, in order.
    const std::vector<ByteRange>& escapes() const noexcept { return escapes_; }

private:
    std::string_view content_;
    std::optional<TextForm> decoded_;
    std::optional<TextForm> plain_;
    std::vector<ByteRange> escapes_;
};

// The value at the start of the string of a member of a JSON record, as written: where it begins,
// and the bytes after it that the rules read as blanks (the first escaped line end, or, in a string
// that spells terminal escapes, what stands between the value and the white space after it in
// the reading), which end it there.
struct MemberValue {
    std::size_t start = 0;
    std::optional<ByteRange> end;
};

// What waiting_name_end, member_value and for_each_name_escape find in a string that spells terminal
// escapes, kept by the string's bytes while a RedactionMemo scope lives on the thread: the records
// of one log repeat a few such strings, and each is read as a name's and as a value's several
// times over.
class EscapedStringReadings {
public:
    struct Reading {
        std::string content;
        std::optional<std::optional<std::size_t>> name_end;  // set once found
        std::optional<std::optional<MemberValue>> value;
        std::optional<std::vector<ByteRange>> escapes;  // MemberReading::escapes
    };

    // Longer strings are read again: they are rarely repeated, and comparing them costs more.
    static constexpr std::size_t kMaxBytes = 256;

    // The reading kept for `content`, made empty in place of the one used longest ago when there
    // is none; null outside a scope or for a long string.
    static Reading* of(std::string_view content) {
        if (content.size() > kMaxBytes || !RedactionMemo::in_scope()) return nullptr;
        EscapedStringReadings& memo = local();
        for (Reading& reading : memo.readings_) {
            if (reading.content == content && (reading.name_end || reading.value || reading.escapes)) return &reading;
        }
        Reading& reading = memo.readings_[memo.next_];
        memo.next_ = (memo.next_ + 1) % memo.readings_.size();
        memo.kept_ = true;
        reading.content.assign(content);
        reading.name_end.reset();
        reading.value.reset();
        reading.escapes.reset();
        return &reading;
    }
    // Frees what was kept; a thread that kept nothing has nothing to free.
    static void forget() noexcept {
        EscapedStringReadings& memo = local();
        if (memo.kept_) memo = EscapedStringReadings();
    }

private:
    static EscapedStringReadings& local() noexcept {
        thread_local EscapedStringReadings memo;
        return memo;
    }

    std::array<Reading, 8> readings_;
    std::size_t next_ = 0;
    bool kept_ = false;  // a reading was made since the last forget
};

// Whether `name`, the end of the string of a member as read, is a name that waits for its value.
bool name_waits_for_value(std::string_view name) {
    return may_end_waiting(name) && waits_for(end_wait(name, NameWait::None), NameWait::Value);
}

// Where the name that ends the string `content` of a member of a JSON record and waits for its
// value ends in the string as written, if one does: the name ends the string, or stands right
// before an escaped line end that does; in a string that spells terminal escapes, the name ends
// its reading (MemberReading) before white space.
std::optional<std::size_t> read_waiting_name_end(std::string_view content) {
    const MemberReading reading(content);
    const std::string_view name = trim_end(reading.text());
    if (name.empty() || !name_waits_for_value(name)) return std::nullopt;
    return reading.written(name.size() - 1, name.size()).to;
}

std::optional<std::size_t> waiting_name_end(std::string_view content) {
    if (!spells_terminal_escape(content)) {
        const std::string_view name = before_line_end_escape(content);
        if (!name_waits_for_value(name)) return std::nullopt;
        return name.size();
    }
    EscapedStringReadings::Reading* kept = EscapedStringReadings::of(content);
    if (kept == nullptr) return read_waiting_name_end(content);
    if (!kept->name_end) kept->name_end = read_waiting_name_end(content);
    return *kept->name_end;
}

NameWait record_wait(std::string_view line) {
    RecordStrings members(line);
    while (std::optional<RecordString> member = members.next()) {
        if (waiting_name_end(member->content)) return NameWait::Record;
    }
    return NameWait::None;
}

// member_value of a string that spells terminal escapes.
std::optional<MemberValue> read_member_value(std::string_view content) {
    const MemberReading reading(content);
    const std::string_view text = reading.text();
    if (!continues_name(NameWait::Value, text)) return std::nullopt;
    const std::size_t from = text.size() - trim_start(text).size();
    const std::size_t to = std::min(text.find_first_of(" \t\r\n\f\v", from), text.size());
    MemberValue value{reading.written(from, from + 1).from, std::nullopt};
    const std::size_t end = reading.written(to - 1, to).to;
    const std::size_t after = to < text.size() ? reading.written(to, to + 1).to : content.size();
    if (after > end) value.end = ByteRange{end, after};
    return value;
}

// The value at the start of the string `content`, if what may begin a value begins it behind its
// own blanks.
std::optional<MemberValue> member_value(std::string_view content) {
    if (!spells_terminal_escape(content)) {
        if (!continues_name(NameWait::Value, content)) return std::nullopt;
        return MemberValue{0, first_line_end_escape(content)};
    }
    EscapedStringReadings::Reading* kept = EscapedStringReadings::of(content);
    if (kept == nullptr) return read_member_value(content);
    if (!kept->value) kept->value = read_member_value(content);
    return *kept->value;
}

// A name that ends a string of one JSON record and its value at the start of the same member's
// string in the next record.
struct RecordPair {
    RecordString name;
    std::size_t name_end;    // where the name ends in its string
    std::string_view value;  // the whole string, of which the value is the start
    MemberValue at;
};

// Calls `take(pair)` for the pairs of the records `name_line` and `line`, each read as written,
// in the order of the record `name_line`, until `take` returns false: each member of `name_line`
// whose string ends with a name that waits, with the string of its key in `line` if that begins
// with what may begin a value.
template <class Take>
void for_each_record_pair(std::string_view name_line, std::string_view line, Take take) {
    RecordStrings members(name_line);
    // The strings of `line` by their keys (the first of each key), once a second name waits.
    std::optional<std::unordered_map<std::string_view, std::string_view>> values;
    bool first = true;
    while (std::optional<RecordString> member = members.next()) {
        const std::optional<std::size_t> name_end = waiting_name_end(member->content);
        if (!name_end) continue;
        std::optional<std::string_view> value;
        if (first) {
            first = false;
            if (const std::optional<RecordString> found = record_string(line, member->key)) value = found->content;
        } else {
            if (!values) {
                values.emplace();
                RecordStrings strings(line);
                while (std::optional<RecordString> string = strings.next()) values->emplace(string->key, string->content);
            }
            if (const auto found = values->find(member->key); found != values->end()) value = found->second;
        }
        if (!value) continue;
        const std::optional<MemberValue> at = member_value(*value);
        if (at && !take(RecordPair{*member, *name_end, *value, *at})) return;
    }
}

// Whether the records `name_line` and `line`, each read as written, hold a pair.
bool holds_record_pair(std::string_view name_line, std::string_view line) {
    bool found = false;
    for_each_record_pair(name_line, line, [&](const RecordPair&) {
        found = true;
        return false;
    });
    return found;
}

// Whether the record `line` carries on with a waiting member of the record `name_line`, both
// read as written or with their terminal escapes removed.
bool continues_record(std::string_view name_line, std::string_view line) {
    if (holds_record_pair(name_line, line)) return true;
    const CowText plain_name = strip_ansi_cow(name_line);
    const CowText plain = strip_ansi_cow(line);
    return (plain_name.is_owned() || plain.is_owned()) && holds_record_pair(plain_name.view(), plain.view());
}

// The offset in `text` of `part`, a view of it.
std::size_t offset_in(std::string_view text, std::string_view part) noexcept {
    return static_cast<std::size_t>(part.data() - text.data());
}

// Calls `take(escape)` for each terminal escape that the string of the name of `pair` spells
// before the name's end, as a range of `text`: the rules read them as blanks.
template <class Take>
void for_each_name_escape(std::string_view text, const RecordPair& pair, Take take) {
    const std::string_view content = pair.name.content;
    if (!spells_terminal_escape(content)) return;
    const std::size_t at = offset_in(text, content);
    const auto take_before_name_end = [&](const std::vector<ByteRange>& escapes) {
        for (const ByteRange escape : escapes) {
            if (escape.from < pair.name_end) take(ByteRange{at + escape.from, at + std::min(escape.to, pair.name_end)});
        }
    };
    EscapedStringReadings::Reading* kept = EscapedStringReadings::of(content);
    if (kept == nullptr) {
        take_before_name_end(MemberReading(content).escapes());
        return;
    }
    if (!kept->escapes) kept->escapes = MemberReading(content).escapes();
    take_before_name_end(*kept->escapes);
}

// The gaps and the later pairs (name_value_gaps) of the records `name_line` and `value_line`,
// views of `text`: the gaps of their first pair, and each pair after it as a form of `text`.
void add_record_pairs(std::string_view text, std::string_view name_line, std::string_view value_line,
                      NameValueGaps& found) {
    bool first = true;
    for_each_record_pair(name_line, value_line, [&](const RecordPair& pair) {
        const std::size_t name_at = offset_in(text, pair.name.content);
        const std::size_t value_at = offset_in(text, pair.value);
        if (std::exchange(first, false)) {
            found.gaps.push_back({name_at + pair.name_end, offset_in(text, name_line) + name_line.size()});
            for_each_name_escape(text, pair, [&](ByteRange escape) { found.gaps.push_back(escape); });
            found.gaps.push_back({offset_in(text, value_line), value_at + pair.at.start});
            if (pair.at.end) found.gaps.push_back({value_at + pair.at.end->from, value_at + pair.at.end->to});
            return true;
        }
        TextForm& form = found.later_pairs.emplace_back();
        std::size_t copied = name_at;
        for_each_name_escape(text, pair, [&](ByteRange escape) {
            form.copy(text.substr(copied, escape.from - copied), copied);
            form.unit(" ", escape.from, escape.to);
            copied = escape.to;
        });
        const std::size_t name_end = name_at + pair.name_end;
        form.copy(text.substr(copied, name_end - copied), copied);
        const std::size_t value_from = value_at + pair.at.start;
        const std::size_t value_to = value_at + (pair.at.end ? pair.at.end->from : pair.value.size());
        form.unit(" ", name_end, value_from);
        form.copy(text.substr(value_from, value_to - value_from), value_from);
        form.finish(text.size());
        return true;
    });
}

// `ranges` in order, those that overlap or touch joined.
std::vector<ByteRange> joined_ranges(std::vector<ByteRange> ranges) {
    const auto earlier = [](const ByteRange& a, const ByteRange& b) { return a.from < b.from; };
    // Mostly found in order already.
    if (!std::is_sorted(ranges.begin(), ranges.end(), earlier)) std::stable_sort(ranges.begin(), ranges.end(), earlier);
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        if (!joined.empty() && range.from <= joined.back().to) {
            joined.back().to = std::max(joined.back().to, range.to);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

// Whether the wait after `line` may depend on the wait before it (tail_wait): a blank line, or
// one that begins with a separator, a quote or a "b" (a separator alone, "Bearer" alone), or
// with a keyword of an entry after its first.
bool may_carry_wait_on(std::string_view line) {
    if (is_name_gap(line)) return true;
    const std::string_view text = after_leading_blanks(line);
    const char first = text.empty() ? '\0' : text.front();
    return first == ':' || first == '=' || is_quote(first) || first == 'b' || first == 'B' ||
           begins_entry_keyword(text);
}

// The line of `text` that ends right before `end` (a line start, or the end of the text), from
// a line start at or after `from`; `start` is set to where it begins.
std::string_view line_before(std::string_view text, std::size_t from, std::size_t end, std::size_t& start) noexcept {
    const std::size_t line_end = end > from && text[end - 1] == '\n' ? end - 1 : end;
    const std::size_t previous = line_end == 0 ? std::string_view::npos : text.rfind('\n', line_end - 1);
    start = std::max(from, previous == std::string_view::npos ? 0 : previous + 1);
    return text.substr(start, line_end - start);
}

// The ".netrc" entry whose "password" line begins at `start` of `text`: the lines before it,
// back to `floor`, that are blank or may belong to an entry ("machine" and its host, "login" and
// the other keywords of its pairs) are added to `candidates`, in order, since the words that
// find candidates stand on the password line alone.
void add_entry_lines_before(std::string_view text, std::size_t floor, std::size_t start,
                            std::vector<std::size_t>& candidates) {
    const std::size_t line_end = std::min(text.find('\n', start), text.size());
    if (!starts_with_ignore_ascii_case(after_leading_blanks(text.substr(start, line_end - start)), kPassword)) return;
    std::size_t first = start;
    while (first > floor) {
        std::size_t line_start = 0;
        const std::string_view line = line_before(text, floor, first, line_start);
        if (!is_name_gap(line) && !may_hold_netrc_entry(line) && !begins_entry_keyword(after_leading_blanks(line))) {
            break;
        }
        first = line_start;
    }
    for (LineIter lines(text.substr(first, start - first)); std::optional<StreamLine> line = lines.next();) {
        if (!is_name_gap(line->text)) candidates.push_back(first + line->offset);
    }
}

}  // namespace

std::vector<std::size_t> waiting_line_candidates(std::string_view text) {
    std::vector<std::size_t> candidates;
    const LiteralMatcher& pairs = kKeyPairs.get();
    std::size_t looked_at = 0;  // where the lines not looked at yet begin
    for (std::optional<LiteralMatch> hit = pairs.find(text); hit;) {
        const std::size_t at = hit->start;
        const std::size_t line_feed = text.find('\n', at);
        const std::size_t previous = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
        const std::size_t start = previous == std::string_view::npos ? 0 : previous + 1;
        add_entry_lines_before(text, looked_at, start, candidates);
        // The lines as LineIter reads them: one "\r" before the "\n" dropped, and, where no "\n"
        // is left, the pieces between the "\r" bytes.
        LineIter lines(text.substr(start, (line_feed == std::string_view::npos ? text.size() : line_feed + 1) - start));
        while (std::optional<StreamLine> line = lines.next()) {
            if (may_wait(line->text)) candidates.push_back(start + line->offset);
        }
        if (line_feed == std::string_view::npos) break;
        looked_at = line_feed + 1;
        hit = pairs.find_at(text, looked_at);
    }
    return candidates;
}

namespace {

// The last answers to two questions about lines that the calling thread was asked while a
// RedactionMemo scope lives on it, found again by the bytes asked about: the block cache's look at
// a line and the slicer ask the same of each line in turn, one right after the other.
class RecentAnswers {
public:
    enum class Question : std::uint8_t { WaitAfter, ContinuesAfter };

    // Longer lines are read again: comparing them costs more, and they are seldom asked twice.
    static constexpr std::size_t kMaxBytes = 512;

    // The answer kept for the question about `first` and `second` with the wait `wait`, if any.
    static std::optional<std::uint8_t> find(Question question, NameWait wait, std::string_view first,
                                            std::string_view second) {
        if (!worth_keeping(first, second)) return std::nullopt;
        for (const Entry& entry : local().entries_) {
            if (entry.asked && entry.question == question && entry.wait == wait && entry.first == first &&
                entry.second == second) {
                return entry.answer;
            }
        }
        return std::nullopt;
    }
    // Keeps `answer` in place of the answer kept longest.
    static void keep(Question question, NameWait wait, std::string_view first, std::string_view second,
                     std::uint8_t answer) {
        if (!worth_keeping(first, second)) return;
        RecentAnswers& answers = local();
        Entry& entry = answers.entries_[answers.next_];
        answers.next_ = (answers.next_ + 1) % answers.entries_.size();
        entry.question = question;
        entry.wait = wait;
        entry.first.assign(first);
        entry.second.assign(second);
        entry.answer = answer;
        entry.asked = true;
        answers.kept_ = true;
    }
    // Frees what was kept; a thread that kept nothing has nothing to free.
    static void forget() noexcept {
        RecentAnswers& answers = local();
        if (answers.kept_) answers = RecentAnswers();
    }

private:
    struct Entry {
        bool asked = false;
        Question question = Question::WaitAfter;
        NameWait wait = NameWait::None;
        std::string first;
        std::string second;
        std::uint8_t answer = 0;
    };

    static bool worth_keeping(std::string_view first, std::string_view second) noexcept {
        return first.size() + second.size() <= kMaxBytes && RedactionMemo::in_scope();
    }
    static RecentAnswers& local() noexcept {
        thread_local RecentAnswers answers;
        return answers;
    }

    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;
    bool kept_ = false;  // an answer was kept since the last forget
};

// name_wait_after for a line that may wait, or a wait before it: the wait of both readings.
NameWait wait_after_readings(NameWait before, std::string_view line) {
    using Question = RecentAnswers::Question;
    if (const std::optional<std::uint8_t> kept = RecentAnswers::find(Question::WaitAfter, before, line, {})) {
        return static_cast<NameWait>(*kept);
    }
    NameWait wait = tail_wait(line, before);
    if (wait != NameWait::Any) {
        const CowText plain = strip_ansi_cow(line);
        if (plain.is_owned()) wait = wait | tail_wait(plain.view(), before);
    }
    RecentAnswers::keep(Question::WaitAfter, before, line, {}, static_cast<std::uint8_t>(wait));
    return wait;
}

}  // namespace

NameWait name_wait_after(NameWait before, std::string_view line) {
    if (before == NameWait::None && !may_wait(line) && !may_hold_netrc_entry(line)) return NameWait::None;
    return wait_after_readings(before, line);
}

bool is_name_gap(std::string_view line) {
    if (is_blank(line)) return true;
    const CowText plain = strip_ansi_cow(line);
    return plain.is_owned() && is_blank(plain.view());
}

bool continues_name(NameWait wait, std::string_view line) {
    if (wait == NameWait::None) return false;
    if (continues_as_read(wait, line)) return true;
    const CowText plain = strip_ansi_cow(line);
    return plain.is_owned() && continues_as_read(wait, plain.view());
}

namespace {

// continues_name_after, asked anew.
bool continues_name_anew(NameWait wait, std::string_view name_line, std::string_view line) {
    if (continues_name(wait, line)) return true;
    if (waits_for(wait, NameWait::Record) && continues_record(name_line, line)) return true;
    if (!waits_for(wait, NameWait::Value)) return false;
    const std::size_t prefix = repeated_line_prefix(name_line, line);
    return prefix != 0 && continues_name(wait, line.substr(prefix));
}

}  // namespace

bool continues_name_after(NameWait wait, std::string_view name_line, std::string_view line) {
    using Question = RecentAnswers::Question;
    if (const std::optional<std::uint8_t> kept = RecentAnswers::find(Question::ContinuesAfter, wait, name_line, line)) {
        return *kept != 0;
    }
    const bool continues = continues_name_anew(wait, name_line, line);
    RecentAnswers::keep(Question::ContinuesAfter, wait, name_line, line, continues ? 1 : 0);
    return continues;
}

namespace {

// Calls `take(line, wait, value)` for each line of `text` that leaves a name waiting for its value
// or in a JSON record after no wait, with that wait and the next line that is not blank.
template <class Take>
void for_each_waiting_line(std::string_view text, Take take) {
    if (text.find('\n') == std::string_view::npos) return;
    for (const std::size_t start : waiting_line_candidates(text)) {
        const std::optional<StreamLine> line = LineIter(text.substr(start)).next();
        if (!line) continue;
        // A candidate may wait after no wait (waiting_line_candidates), which name_wait_after would
        // look at again.
        const NameWait wait = wait_after_readings(NameWait::None, line->text);
        if (!waits_for(wait, NameWait::Value | NameWait::Record)) continue;
        const std::optional<StreamLine> value = deciding_line(text, next_line_start(text, start + line->text.size()));
        if (value) take(*line, wait, *value);
    }
}

}  // namespace

void forget_line_readings() noexcept {
    EscapedStringReadings::forget();
    RecentAnswers::forget();
}

NameValueGaps name_value_gaps(std::string_view text, bool records) {
    NameValueGaps found;
    for_each_waiting_line(text, [&](const StreamLine& line, NameWait wait, const StreamLine& value) {
        if (records && waits_for(wait, NameWait::Record)) add_record_pairs(text, line.text, value.text, found);
        if (!waits_for(wait, NameWait::Value)) return;
        const std::size_t length = repeated_line_prefix(line.text, value.text);
        if (length == 0 || is_name_gap(value.text.substr(length))) return;
        found.gaps.push_back({value.offset, value.offset + length});
    });
    found.gaps = joined_ranges(std::move(found.gaps));
    return found;
}

bool holds_name_value_lines(std::string_view text) {
    NameValueLines tracker;
    tracker.follow_text(text, waiting_line_candidates(text));
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        if (tracker.within(line->text)) return true;
    }
    return false;
}

NameWait wait_at(std::string_view text, std::size_t from, std::size_t at) {
    // Back over the lines whose wait may depend on the lines before them to one whose wait does
    // not, or to `from`, where nothing waits; then forward again.
    std::size_t anchor = at;
    while (anchor > from) {
        std::size_t start = 0;
        const std::string_view line = line_before(text, from, anchor, start);
        anchor = start;
        if (!may_carry_wait_on(line) ||
            name_wait_after(NameWait::Any, line) == name_wait_after(NameWait::None, line)) {
            break;
        }
    }
    NameWait wait = NameWait::None;
    for (std::size_t start = anchor; start < at;) {
        const std::size_t line_feed = std::min(text.find('\n', start), at);
        wait = name_wait_after(wait, text.substr(start, line_feed - start));
        start = line_feed + 1;
    }
    return wait;
}

std::size_t cut_past_name_value(std::string_view text, std::size_t from, std::size_t cut) {
    if (cut <= from || cut >= text.size()) return cut;
    // Past every line that carries on with the wait before it.
    std::size_t name_start = 0;
    std::string_view name_line = line_before(text, from, cut, name_start);
    while (is_name_gap(name_line) && name_start > from) name_line = line_before(text, from, name_start, name_start);
    for (NameWait wait = wait_at(text, from, cut); wait != NameWait::None;) {
        const std::optional<StreamLine> line = deciding_line(text, cut);
        if (!line || !continues_name_after(wait, name_line, line->text)) return cut;
        wait = name_wait_after(wait, line->text);
        name_line = line->text;
        cut = next_line_start(text, line->offset + line->text.size());
        if (cut >= text.size()) return text.size();
    }
    return cut;
}

bool NameValueLines::looked_at(std::string_view line) {
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(line.data()) - begin;
    if (text_.empty() || reinterpret_cast<std::uintptr_t>(line.data()) < begin || at > text_.size() ||
        line.size() > text_.size() - at) {
        // Without the text to look ahead in, a wait binds the lines up to the next one that is
        // not blank.
        const bool inside = open_;
        wait_ = name_wait_after(wait_, line);
        if (!(inside && is_name_gap(line))) open_ = wait_ != NameWait::None;
        return inside || open_;
    }
    if (wait_ == NameWait::None && decided_ == kNoLine) {
        // Only the candidate lines may leave a name waiting.
        while (next_candidate() < at) ++next_;
        if (next_candidate() != at) return false;
        ++next_;
    }
    bool inside = false;
    if (decided_ != kNoLine) {
        // The blank lines before the deciding line keep the wait and go with it.
        if (at < decided_) return carried_;
        inside = at == decided_ && carried_;
        decided_ = kNoLine;
    }
    wait_ = name_wait_after(wait_, line);
    if (wait_ == NameWait::None) return inside;
    return look_ahead(line) || inside;
}

bool NameValueLines::look_ahead(std::string_view line) {
    const std::size_t end = static_cast<std::size_t>(line.data() - text_.data()) + line.size();
    const std::optional<StreamLine> deciding = deciding_line(text_, next_line_start(text_, end));
    if (!deciding) {
        // Blank lines up to the end of the text: none of them goes with the wait.
        decided_ = text_.size();
        carried_ = false;
        return false;
    }
    decided_ = deciding->offset;
    carried_ = continues_name_after(wait_, line, deciding->text);
    return carried_;
}

}  // namespace brevora

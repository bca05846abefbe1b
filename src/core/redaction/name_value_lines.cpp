#include "core/redaction/name_value_lines.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "core/stream_reader/stream_line.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t kNoMatch = std::string_view::npos;

// The two letters outside ASCII that the rules, which ignore case, read as "s" and "k".
constexpr std::string_view kFoldedS = "\xC5\xBF";      // U+017F
constexpr std::string_view kFoldedK = "\xE2\x84\xAA";  // U+212A

// The words that make a name a secret's name in the assignment rules (the provider-key and the
// AWS secret-key names hold one of them too), and the names of the secret options. A "?" stands
// for an optional "_" or "-".
constexpr std::array<std::string_view, 5> kKeyWords{"api?key", "token", "secret", "password", "private?key"};
constexpr std::array<std::string_view, 6> kOptionWords{"api?key",       "token",      "secret", "password",
                                                       "client?secret", "private?key"};
constexpr std::string_view kAuthorization = "authorization";
constexpr std::string_view kBearer = "bearer";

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

// Where the run of name characters that ends at `end` begins: ASCII letters and digits, "_",
// "." and "-", and the two letters outside ASCII that fold to ASCII ones.
std::size_t name_run_start(std::string_view text, std::size_t end) noexcept {
    std::size_t at = end;
    while (at > 0) {
        const char c = text[at - 1];
        if (is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-') {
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
std::string_view last_name_run(std::string_view text) noexcept { return text.substr(name_run_start(text, text.size())); }

bool holds_key_word(std::string_view run) noexcept {
    for (std::size_t at = 0; at < run.size(); ++at) {
        for (const std::string_view word : kKeyWords) {
            if (word_end_at(run, at, word) != kNoMatch) return true;
        }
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

// The wait of a line that ends with a name (and perhaps a quote after it).
NameWait name_wait(std::string_view text) noexcept {
    const std::string_view name = without_closing_quote(text);
    const std::string_view run = last_name_run(name);
    if (run.empty()) return NameWait::None;
    NameWait wait = NameWait::None;
    if (holds_key_word(run) || ends_with_ignoring_case(run, kAuthorization)) wait = NameWait::Separator;
    // An option takes its value after white space, not after a quote.
    if (name.size() == text.size() && ends_with_secret_option(run)) wait = wait | NameWait::Value;
    return wait;
}

// The wait after one reading of a line.
NameWait tail_wait(std::string_view line, NameWait previous) noexcept {
    const std::string_view text = trim_end(line);
    if (text.empty()) return previous;
    const char last = text.back();
    if (last == ':' || last == '=') return separator_wait(text.substr(0, text.size() - 1), last, previous);
    if (const std::optional<NameWait> bearer = bearer_wait(text, previous)) return *bearer;
    return name_wait(text);
}

// Whether a value of one of the rules may begin the text.
bool may_begin_value(std::string_view text) noexcept {
    const char c = text.front();
    return is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '.' || c == '~' || c == '+' || c == '/' ||
           c == '=' || is_quote(c) || text.starts_with(kFoldedS) || text.starts_with(kFoldedK);
}

// continues_name for one reading of a line.
bool continues_as_read(NameWait wait, std::string_view line) noexcept {
    const std::string_view text = trim_start(line);
    if (text.empty()) return false;
    if (waits_for(wait, NameWait::Separator) && (text.front() == ':' || text.front() == '=')) return true;
    return waits_for(wait, NameWait::Value) && may_begin_value(text);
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

}  // namespace

NameWait name_wait_after(NameWait before, std::string_view line) {
    NameWait wait = tail_wait(line, before);
    if (wait == NameWait::Both) return wait;
    const CowText plain = strip_ansi_cow(line);
    if (plain.is_owned()) wait = wait | tail_wait(plain.view(), before);
    return wait;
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

bool holds_name_value_lines(std::string_view text) {
    NameValueLines tracker;
    tracker.follow_text(text);
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        if (tracker.within(line->text)) return true;
    }
    return false;
}

std::size_t cut_past_name_value(std::string_view text, std::size_t from, std::size_t cut) noexcept {
    if (cut <= from || cut >= text.size()) return cut;
    // Back over the lines whose wait depends on the lines before them (blank lines, a separator
    // or "Bearer" alone) to one whose wait does not, or to `from`, where nothing waits.
    std::size_t anchor = cut;
    while (anchor > from) {
        const std::size_t line_feed = anchor - 1;
        const std::size_t previous = line_feed == 0 ? std::string_view::npos : text.rfind('\n', line_feed - 1);
        const std::size_t start = std::max(from, previous + 1);
        const std::string_view line = text.substr(start, line_feed - start);
        anchor = start;
        if (line_feed == start) continue;  // an empty line
        if (name_wait_after(NameWait::Both, line) == name_wait_after(NameWait::None, line)) break;
    }
    NameWait wait = NameWait::None;
    for (std::size_t start = anchor; start < cut;) {
        const std::size_t line_feed = text.find('\n', start);
        wait = name_wait_after(wait, text.substr(start, line_feed - start));
        start = line_feed + 1;
    }
    // Past every line that carries on with the wait before it.
    while (wait != NameWait::None) {
        const std::optional<StreamLine> line = deciding_line(text, cut);
        if (!line || !continues_name(wait, line->text)) return cut;
        wait = name_wait_after(wait, line->text);
        cut = next_line_start(text, line->offset + line->text.size());
        if (cut >= text.size()) return text.size();
    }
    return cut;
}

bool NameValueLines::within(std::string_view line) {
    const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    const auto at = reinterpret_cast<std::uintptr_t>(line.data());
    if (text_.empty() || at < begin || at - begin > text_.size() || line.size() > text_.size() - (at - begin)) {
        // Without the text to look ahead in, a wait binds the lines up to the next one that is
        // not blank.
        const bool inside = open_;
        wait_ = name_wait_after(wait_, line);
        if (!(inside && is_name_gap(line))) open_ = wait_ != NameWait::None;
        return inside || open_;
    }
    bool inside = false;
    if (decided_ != nullptr) {
        // The blank lines before the deciding line keep the wait and go with it.
        if (line.data() < decided_) return carried_;
        inside = line.data() == decided_ && carried_;
        decided_ = nullptr;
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
        decided_ = text_.data() + text_.size();
        carried_ = false;
        return false;
    }
    decided_ = deciding->text.data();
    carried_ = continues_name(wait_, deciding->text);
    return carried_;
}

}  // namespace brevora

#include "core/redaction/match_values.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "core/redaction/assignment_windows.hpp"
#include "core/utils/text_utils.hpp"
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

}  // namespace

void LineQuotes::advance_to(std::size_t at) noexcept {
    const auto restart = [&](std::size_t line_start) {
        at_ = line_start;
        double_open_ = single_open_ = escaped_double_open_ = escaped_ = false;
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
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '"' || c == '\'') {
            const bool apostrophe = at_ > 0 && at_ + 1 < text_.size() && is_ascii_alphanumeric(text_[at_ - 1]) &&
                                    is_ascii_alphanumeric(text_[at_ + 1]);
            if (apostrophe) continue;
            bool& open = c == '"' ? double_open_ : single_open_;
            open = !open;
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

std::size_t read_value_end(std::string_view text, std::size_t from, std::size_t to, bool in_string) noexcept {
    for (std::size_t at = from; at < to; ++at) {
        const char c = text[at];
        if (c == '\x1b') return at;
        if (c != '\\' || at + 1 >= text.size()) continue;
        const char next = text[at + 1];
        if (next == '"') return at;
        if (in_string) {
            if (next == 'n' || next == 'r' || next == 't' || next == 'f' || next == 'b') return at;
            const unsigned code = escaped_code(text, at);
            if (code != kNoCode && ends_decoded_value(code)) return at;
        }
        ++at;  // the escaped byte belongs to the value
    }
    return to;
}

bool stands_alone_on_line(std::string_view text, std::size_t value_end, std::size_t match_end) noexcept {
    if (value_end > 0 && text[value_end - 1] == ':') return false;
    const std::size_t line_end = std::min(text.find('\n', match_end), text.size());
    const std::string_view rest = text.substr(match_end, line_end - match_end);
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

bool names_source_location(std::string_view name, std::string_view value) noexcept {
    if (!name.ends_with(':') || value.size() < 2 || !is_ascii_digit(value.front()) || !value.ends_with(':')) {
        return false;
    }
    if (!std::all_of(value.begin(), value.end(), [](char c) { return is_ascii_digit(c) || c == ':'; })) return false;
    name.remove_suffix(1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 8 && is_ascii_alpha(extension.front()) &&
           std::all_of(extension.begin(), extension.end(), is_ascii_alphanumeric);
}

namespace {

// The groups of one match that the checks of a rule read, as ranges of the searched part.
class MatchGroups {
public:
    // More than the patterns of the value rules have.
    static constexpr std::size_t kMaxGroups = 8;

    // The groups that the engine found.
    MatchGroups(std::string_view part, const Captures& caps) : part_(part) {
        for (std::size_t group = 0; group < std::min(caps.size(), kMaxGroups); ++group) {
            if (const std::optional<RegexMatch> found = caps.group(group)) groups_[group] = ByteRange{found->start, found->end};
        }
    }
    // The groups of a rule whose separator splits them (kSeparatorSplitsGroups), read from the
    // match [start, end).
    MatchGroups(std::string_view part, std::size_t start, std::size_t end) : part_(part) {
        const std::size_t separator_end = part.find_first_of(":=", start) + 1;
        std::size_t value = end - trim_start(part.substr(separator_end, end - separator_end)).size();
        if (value < end && is_quote(part[value])) ++value;
        groups_[0] = ByteRange{start, end};
        groups_[1] = ByteRange{start, value};
        groups_[2] = ByteRange{value, end};
    }

    std::size_t start() const noexcept { return groups_[0]->from; }
    std::size_t end() const noexcept { return groups_[0]->to; }
    std::string_view text() const noexcept { return part_.substr(start(), end() - start()); }
    // Group `group`, when it took part in the match.
    std::optional<ByteRange> group(std::size_t group) const noexcept {
        return group < kMaxGroups ? groups_[group] : std::nullopt;
    }
    std::optional<std::string_view> get(std::size_t group) const noexcept {
        const std::optional<ByteRange> range = this->group(group);
        if (!range) return std::nullopt;
        return part_.substr(range->from, range->to - range->from);
    }

private:
    std::string_view part_;
    std::array<std::optional<ByteRange>, kMaxGroups> groups_{};
};

// Whether the quote at `quote` of `text`, right before a value, closes a string that holds the
// name before it: it is the odd one on its line, among the escaped double quotes when a backslash
// escapes it.
bool closes_string(std::string_view text, std::size_t quote, LineQuotes& quotes) {
    if (quote > 0 && text[quote - 1] == '\\') return quotes.inside_escaped(quote - 1);
    return quotes.inside(quote, text[quote]);
}

// The value group of a match of `rule`, as a range of the searched part.
std::optional<ByteRange> match_value(const ValueRule& rule, const MatchGroups& match) {
    for (std::size_t group = rule.groups_begin; group < rule.groups_end; ++group) {
        const std::optional<ByteRange> value = match.group(group);
        if (value && value->from != value->to) return value;
    }
    return std::nullopt;
}

bool group_holds_line_end(const MatchGroups& match, std::size_t group) {
    const std::optional<std::string_view> text = match.get(group);
    return text && text->find('\n') != std::string_view::npos;
}

// The value that the match `match` of `rule` in a part standing at `at` of `text` replaces, as a
// range of the part, when the match passes the rule's checks; none when it stays as written.
std::optional<ByteRange> value_to_replace(const ValueRule& rule, std::string_view text, std::size_t at,
                                          const MatchGroups& match, LineQuotes& quotes) {
    std::optional<ByteRange> value = match_value(rule, match);
    if (!value) return std::nullopt;
    if ((rule.checks & kQuoteOpensValue) != 0 && closes_string(text, at + value->from - 1, quotes)) return std::nullopt;
    if ((rule.checks & kNoSourceLocation) != 0 && names_source_location(*match.get(1), *match.get(2))) {
        return std::nullopt;
    }
    if ((rule.checks & kOwnEndTag) != 0 && !eq_ignore_ascii_case(*match.get(2), *match.get(rule.groups_end))) {
        return std::nullopt;
    }
    const bool in_string = (rule.checks & kEndsAtBlank) != 0 && quotes.inside(at + value->from, '"');
    value->to = read_value_end(text, at + value->from, at + value->to, in_string) - at;
    if (value->to == value->from) return std::nullopt;
    if ((rule.checks & kValueAloneAcrossLines) != 0 && group_holds_line_end(match, 1) &&
        !stands_alone_on_line(text, at + value->to, at + match.end())) {
        return std::nullopt;
    }
    return value;
}

// The next match of `pattern` in `part` from `cursor` on, with the groups that `rule` reads. A
// rule whose separator splits its groups never matches an empty text, so its scan goes on at the
// match's end.
std::optional<MatchGroups> next_match(const Regex& pattern, const ValueRule& rule, std::string_view part,
                                      MatchCursor& cursor, Captures& caps) {
    if ((rule.checks & kSeparatorSplitsGroups) == 0) {
        if (!pattern.next_match(part, cursor, caps)) return std::nullopt;
        return MatchGroups(part, caps);
    }
    if (cursor.done) return std::nullopt;
    const std::optional<RegexMatch> found = pattern.find_at(part, cursor.pos);
    if (!found) {
        cursor.done = true;
        return std::nullopt;
    }
    cursor.pos = found->end;
    return MatchGroups(part, found->start, found->end);
}

}  // namespace

CowText replace_values(const Regex& pattern, const ValueRule& rule, std::string_view text, std::size_t at,
                       std::string_view part, EditTrail* trail, std::size_t written_at, LineQuotes& quotes) {
    MatchCursor cursor;
    Captures caps;
    std::string out;
    std::size_t copied = 0;
    bool rewritten = false;
    while (const std::optional<MatchGroups> match = next_match(pattern, rule, part, cursor, caps)) {
        const std::optional<ByteRange> value = value_to_replace(rule, text, at, *match, quotes);
        if (!value) {
            // The value may begin a match of its own.
            if (const std::optional<ByteRange> held = match_value(rule, *match)) cursor.pos = held->from;
            continue;
        }
        if (!rewritten) out.reserve(part.size());
        rewritten = true;
        out.append(part.substr(copied, match->start() - copied));
        const std::size_t written = out.size();
        out.append(part.substr(match->start(), value->from - match->start()));
        out.append(rule.marker);
        out.append(part.substr(value->to, match->end() - value->to));
        if (trail != nullptr) {
            trail->replaced(at + match->start(), match->text(), written_at + written, std::string_view(out).substr(written));
        }
        copied = match->end();
    }
    if (!rewritten) return CowText::borrowed(part);
    out.append(part.substr(copied));
    return CowText::owned(std::move(out));
}

}  // namespace brevora

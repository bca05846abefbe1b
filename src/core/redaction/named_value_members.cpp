#include "core/redaction/named_value_members.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>
#include <vector>

#include "core/redaction/assignment_windows.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/redaction/text_forms.hpp"
#include "core/redaction/value_reading.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevora {

namespace {

constexpr std::string_view kMarker = "[SEC]";
constexpr std::size_t kNone = std::string_view::npos;
constexpr ByteRange kNoValue{kNone, kNone};

// What one object or list item holds so far: where it starts (its "{" or "-"), the value of its
// "value" member that is not written as a marker yet, and where its "name" member that names a
// secret starts.
struct Members {
    std::size_t start = 0;
    ByteRange value = kNoValue;
    std::size_t name = kNone;
};

enum class Key { Other, Name, Value };

Key key_of(std::string_view key) {
    if (eq_ignore_ascii_case(key, "name")) return Key::Name;
    if (eq_ignore_ascii_case(key, "value")) return Key::Value;
    return Key::Other;
}

constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

std::size_t skip_white_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_ascii_white_space(text[at])) ++at;
    return at;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

std::size_t name_run_end(std::string_view text, std::size_t at) {
    while (at < text.size() && is_secret_name_byte(text[at])) ++at;
    return at;
}

// Where the quoted string that opens at `at` ends: after its closing quote (quoted_text), or at
// the line end or text end that cuts it short.
std::size_t quoted_end(std::string_view text, std::size_t at) {
    if (const std::optional<QuotedText> quoted = quoted_text(text, at)) return quoted->end;
    return std::min(text.find('\n', at), text.size());
}

// The bytes between the quotes of the string [from, end), or nothing when it is cut short.
ByteRange quoted_content(std::string_view text, std::size_t from, std::size_t end) {
    if (end - from < 2 || text[end - 1] != text[from]) return kNoValue;
    return {from + 1, end - 1};
}

// Whether the whole of `text` is a run of name characters that names a secret.
bool names_secret_whole(std::string_view text) {
    return !text.empty() && name_run_end(text, 0) == text.size() && names_secret(text);
}

bool is_marker(std::string_view text) {
    return std::any_of(kRedactionMarkers.begin(), kRedactionMarkers.end(),
                       [&](const RedactionMarker& marker) { return marker.marker == text; });
}

// The value that a "value" member holds from `at` on and where it ends. A bare member ends before
// a byte of `stops` or a line end, and its value as bare_member_value_end reads it; an object, a
// list or a block scalar (`opens` holds their first bytes), an empty value, a marker and a bare
// JSON literal (is_json_literal) give no value.
struct ValueAt {
    ByteRange value = kNoValue;
    std::size_t end = 0;
};

ValueAt value_at(std::string_view text, std::size_t at, std::string_view stops, std::string_view opens) {
    if (at >= text.size() || opens.find(text[at]) != std::string_view::npos) return {kNoValue, at};
    ValueAt found;
    if (is_quote(text[at])) {
        found.end = quoted_end(text, at);
        found.value = quoted_content(text, at, found.end);
    } else {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' &&
               stops.find(text[end]) == std::string_view::npos) {
            ++end;
        }
        found.end = end;
        end = bare_member_value_end(text, at, end);
        found.value = is_json_literal(text.substr(at, end - at)) ? kNoValue : ByteRange{at, end};
    }
    const ByteRange value = found.value;
    if (value.from == kNone || value.from == value.to || is_marker(text.substr(value.from, value.to - value.from))) {
        found.value = kNoValue;
    }
    return found;
}

// Takes the member whose key starts at `key_at` and whose value starts at `at` into `members`;
// returns where the member's value ends, or `at` when the value is left to the caller's walk.
std::size_t take_member(std::string_view text, std::size_t key_at, std::string_view key, std::size_t at,
                        Members& members, std::string_view stops, std::string_view opens) {
    switch (key_of(key)) {
        case Key::Name: {
            ByteRange name{at, name_run_end(text, at)};
            std::size_t end = name.to;
            if (at < text.size() && is_quote(text[at])) {
                end = quoted_end(text, at);
                name = quoted_content(text, at, end);
            }
            // Another name ends the pair of the one before: a value taken so far belongs to it.
            if (name.from != kNone && names_secret_whole(text.substr(name.from, name.to - name.from))) {
                members.name = key_at;
            } else {
                members.name = kNone;
                members.value = kNoValue;
            }
            return end;
        }
        case Key::Value: {
            const ValueAt found = value_at(text, at, stops, opens);
            if (found.value.from != kNone) members.value = found.value;
            return found.end;
        }
        default:
            return at;
    }
}

// A value, where the name member beside it starts, and where their object or list item starts.
struct NamedValue {
    ByteRange value;
    std::size_t name;
    std::size_t start;
};

// Adds the value of `members` to `values` once a secret's name stands beside it.
void take_named_value(Members& members, std::vector<NamedValue>& values) {
    if (members.name == kNone || members.value.from == kNone) return;
    values.push_back({members.value, members.name, members.start});
    members.value = kNoValue;
}

// Whether the "'" at `at` opens a quoted key or value: it follows "{", "[", ",", ":" or "=".
bool opens_single_quoted(std::string_view text, std::size_t at) {
    while (at > 0 && is_ascii_white_space(text[at - 1])) --at;
    return at > 0 && std::string_view("{[,:=").find(text[at - 1]) != std::string_view::npos;
}

// Whether the key at `at` stands where an object's member begins: first on its line, or behind
// "{", "[", "," or ";" and blanks ({"a":1,"value":"X"}, "{ name = x; value = y }"). A word of
// prose before a colon ("Invalid value: \"Shop.Web\"") begins none.
bool begins_member(std::string_view text, std::size_t at) {
    while (at > 0 && is_blank(text[at - 1])) --at;
    return at == 0 || std::string_view("\n\r{[,;").find(text[at - 1]) != std::string_view::npos;
}

// The values beside a secret's name among the members of each object of `text`. Objects nest:
// each "{" opens the members of its own object until its "}".
void find_object_values(std::string_view text, std::vector<NamedValue>& values) {
    constexpr std::string_view kStops = ",}]";
    constexpr std::string_view kOpens = "{[";
    std::vector<Members> open;
    std::size_t at = text.find('{');
    while (at < text.size()) {
        const char c = text[at];
        if (c == '{' || c == '}') {
            if (c == '{') open.push_back({at});
            if (c == '}' && !open.empty()) open.pop_back();
            at = open.empty() ? text.find('{', at + 1) : at + 1;
            continue;
        }
        const std::size_t key_at = at;
        std::size_t key_end = at + 1;
        std::string_view key;
        if (c == '"' || (c == '\'' && opens_single_quoted(text, at))) {
            key_end = quoted_end(text, at);
            const ByteRange content = quoted_content(text, at, key_end);
            if (content.from != kNone) key = text.substr(content.from, content.to - content.from);
        } else if (is_secret_name_byte(c)) {
            key_end = name_run_end(text, at);
            key = text.substr(at, key_end - at);
        }
        at = key_end;
        // The white space after a byte that begins no key is passed one byte at a time; only a
        // key's is looked across, so that each run of it is read once.
        if (key.empty() || !begins_member(text, key_at)) continue;
        const std::size_t separator = skip_white_space(text, key_end);
        if (separator == text.size() || (text[separator] != ':' && text[separator] != '=')) continue;
        at = take_member(text, key_at, key, skip_white_space(text, separator + 1), open.back(), kStops, kOpens);
        take_named_value(open.back(), values);
    }
}

// One item of a YAML block list: the column of its "-" and that of its keys.
struct ListItem {
    std::size_t dash;
    std::size_t keys;
    Members members;
};

// Takes the "key: value" at `from` of the line [from, to) into `members`.
void take_mapping_line(std::string_view text, std::size_t from, std::size_t to, Members& members) {
    const std::string_view line = text.substr(0, to);
    std::size_t key_end = from;
    std::string_view key;
    if (from < to && is_quote(line[from])) {
        key_end = quoted_end(line, from);
        const ByteRange content = quoted_content(line, from, key_end);
        if (content.from != kNone) key = line.substr(content.from, content.to - content.from);
    } else {
        key_end = name_run_end(line, from);
        key = line.substr(from, key_end - from);
    }
    const std::size_t colon = skip_blanks(line, key_end);
    if (key.empty() || colon == to || line[colon] != ':' || (colon + 1 < to && !is_blank(line[colon + 1]))) return;
    take_member(line, from, key, skip_blanks(line, colon + 1), members, "", "{[|>");
}

// The values beside a secret's name among the members of each item of a YAML block list: the
// "- " line and the lines at the column of its first key, until a line less indented than its
// keys or another item of the same list.
void find_list_item_values(std::string_view text, std::vector<NamedValue>& values) {
    std::vector<ListItem> items;
    for (const std::string_view line : lines(text)) {
        const std::size_t from = static_cast<std::size_t>(line.data() - text.data());
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        if (indent == line.size() || line[indent] == '#') continue;
        const bool dash = line[indent] == '-' && (indent + 1 == line.size() || is_blank(line[indent + 1]));
        while (!items.empty() && (items.back().keys > indent || (dash && items.back().dash >= indent))) items.pop_back();
        std::size_t key_at = indent;
        if (dash) {
            key_at = skip_blanks(line, indent + 1);
            items.push_back({indent, key_at == line.size() ? indent + 2 : key_at, {from + indent}});
        } else if (items.empty() || items.back().keys != indent) {
            continue;
        }
        take_mapping_line(text, from + key_at, from + line.size(), items.back().members);
        take_named_value(items.back().members, values);
    }
}

std::vector<NamedValue> named_values(std::string_view text) {
    std::vector<NamedValue> values;
    find_object_values(text, values);
    find_list_item_values(text, values);
    return values;
}

// The first position at or after `from` where "name" begins, in any letter case; npos when there
// is none. Sixteen positions at a time with SSE2: a byte with its 0x20 bit set is a lower-case
// letter only when it was that letter in either case.
std::size_t find_name_word(std::string_view text, std::size_t from) noexcept {
    const char* const data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi8(0x20);
    const auto folded_at = [&](std::size_t at) {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lower);
    };
    for (; size >= 19 && from <= size - 19; from += 16) {
        const __m128i hits = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(folded_at(from), _mm_set1_epi8('n')),
                          _mm_cmpeq_epi8(folded_at(from + 1), _mm_set1_epi8('a'))),
            _mm_and_si128(_mm_cmpeq_epi8(folded_at(from + 2), _mm_set1_epi8('m')),
                          _mm_cmpeq_epi8(folded_at(from + 3), _mm_set1_epi8('e'))));
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; from + 4 <= size; ++from) {
        if (eq_ignore_ascii_case(text.substr(from, 4), "name")) return from;
    }
    return kNone;
}

// Whether the "name" at `at` of `text` is a member or attribute whose value names a secret.
bool starts_secret_name_member(std::string_view text, std::size_t at) {
    constexpr std::string_view kName = "name";
    if (!starts_with_ignore_ascii_case(text.substr(at), kName)) return false;
    std::size_t value = at + kName.size();
    if (value < text.size() && is_quote(text[value])) ++value;
    value = skip_white_space(text, value);
    if (value == text.size() || (text[value] != ':' && text[value] != '=')) return false;
    value = skip_white_space(text, value + 1);
    if (value < text.size() && is_quote(text[value])) ++value;
    return names_secret(text.substr(value, name_run_end(text, value) - value));
}

}  // namespace

bool names_secret(std::string_view name) {
    for (const std::string_view word : {"token", "secret", "password"}) {
        if (contains_ignore_ascii_case(name, word)) return true;
    }
    for (std::size_t at = 0; at + 3 <= name.size(); ++at) {
        if (!eq_ignore_ascii_case(name.substr(at, 3), "key")) continue;
        std::string_view before = name.substr(0, at);
        if (before.ends_with('_') || before.ends_with('-')) before.remove_suffix(1);
        const auto ends_with_word = [&](std::string_view word) {
            return before.size() >= word.size() && eq_ignore_ascii_case(before.substr(before.size() - word.size()), word);
        };
        if (ends_with_word("api") || ends_with_word("private")) return true;
    }
    return false;
}

CowText redact_named_values(std::string_view text, EditTrail* trail) {
    std::vector<NamedValue> values = named_values(text);
    std::stable_sort(values.begin(), values.end(),
                     [](const NamedValue& a, const NamedValue& b) { return a.value.from < b.value.from; });
    TextRewriter out(text, trail);
    std::size_t written_to = 0;
    for (const NamedValue& found : values) {
        if (found.value.from < written_to) continue;
        out.replace(found.value.from, found.value.to, kMarker);
        written_to = found.value.to;
    }
    return std::move(out).finish();
}

std::vector<ByteRange> named_value_member_groups(std::string_view text) {
    return named_value_member_groups(text, false);
}

std::vector<ByteRange> named_value_member_groups(std::string_view text, bool plain) {
    std::vector<ByteRange> groups;
    // The members are found as the privacy plugin is asked about them: without terminal escapes.
    std::vector<ByteRange> removed;
    const CowText stripped = plain ? CowText::borrowed(text) : strip_ansi_cow(text, removed);
    if (!holds_secret_name_member(stripped.view())) return groups;
    std::optional<TextForm> form;
    if (!removed.empty()) form = stripped_form(text, removed);
    const auto in_text = [&](std::size_t at) { return form ? form->base_range(at, at).from : at; };
    std::vector<std::size_t> line_feeds;
    for (std::size_t at = text.find('\n'); at != kNone; at = text.find('\n', at + 1)) line_feeds.push_back(at);
    // A value that an object and a list item both hold is redacted wherever either reaches its
    // slice whole: only the shorter of the two binds its lines, so that an object that no "}"
    // closes does not hold every item after it.
    std::vector<std::pair<std::size_t, ByteRange>> spans;  // per value: where it starts, its group
    for (const NamedValue& found : named_values(stripped.view())) {
        const std::size_t first = in_text(found.start);
        const std::size_t last = in_text(std::max(found.value.from, found.name));
        // The line feeds from the one before `first` on; the pair spans lines when one of them
        // lies between `first` and `last`.
        const auto after_first = std::lower_bound(line_feeds.begin(), line_feeds.end(), first);
        const std::size_t line_start = after_first == line_feeds.begin() ? 0 : *(after_first - 1) + 1;
        spans.push_back({found.value.from, ByteRange{line_start, last + 1}});
    }
    std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < spans.size();) {
        ByteRange shortest = spans[i].second;
        std::size_t j = i + 1;
        for (; j < spans.size() && spans[j].first == spans[i].first; ++j) {
            const ByteRange other = spans[j].second;
            if (other.to - other.from < shortest.to - shortest.from) shortest = other;
        }
        i = j;
        // A pair on one line binds no lines.
        const auto line_feed = std::lower_bound(line_feeds.begin(), line_feeds.end(), shortest.from);
        if (line_feed != line_feeds.end() && *line_feed < shortest.to - 1) groups.push_back(shortest);
    }
    std::stable_sort(groups.begin(), groups.end(), [](ByteRange a, ByteRange b) { return a.from < b.from; });
    std::vector<ByteRange> joined;
    for (const ByteRange group : groups) {
        if (!joined.empty() && group.from <= joined.back().to) {
            joined.back().to = std::max(joined.back().to, group.to);
        } else {
            joined.push_back(group);
        }
    }
    return joined;
}

std::size_t cut_past_member_group(std::string_view text, std::span<const ByteRange> groups, std::size_t cut) noexcept {
    // The last group that begins before the cut.
    const auto after = std::upper_bound(groups.begin(), groups.end(), cut,
                                        [](std::size_t at, ByteRange group) { return at <= group.from; });
    if (after == groups.begin() || (after - 1)->to <= cut) return cut;
    const std::size_t line_feed = text.find('\n', (after - 1)->to - 1);
    return line_feed == kNone ? text.size() : line_feed + 1;
}

void NamedValueMemberLines::follow_text(std::string_view text) { follow_text(text, named_value_member_groups(text)); }

void NamedValueMemberLines::follow_text(std::string_view text, std::vector<ByteRange> groups) {
    text_ = text;
    spans_ = std::move(groups);
    next_ = 0;
    binds_next_ = false;
}

bool NamedValueMemberLines::within_spans(std::size_t at, std::size_t length) noexcept {
    while (next_ < spans_.size() && spans_[next_].to <= at) ++next_;
    if (next_ == spans_.size() || spans_[next_].from > at) return false;
    binds_next_ = spans_[next_].to > at + length;
    return true;
}

bool holds_secret_name_member(std::string_view text) {
    for (std::size_t at = find_name_word(text, 0); at != kNone; at = find_name_word(text, at + 1)) {
        if (starts_secret_name_member(text, at)) return true;
    }
    return false;
}

}  // namespace brevora

#include "core/redaction/match_values.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/redaction/assignment_windows.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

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
        if (value + 1 < end && part[value] == '\\' && part[value + 1] == '"') ++value;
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
// range of `text`, when the match passes the rule's checks; none when it stays as written.
std::optional<ByteRange> value_to_replace(const ValueRule& rule, std::string_view text, std::size_t at,
                                          const MatchGroups& match, ValueReader& reader) {
    const std::optional<ByteRange> group = match_value(rule, match);
    if (!group) return std::nullopt;
    if ((rule.checks & kOwnEndTag) != 0 && !eq_ignore_ascii_case(*match.get(2), *match.get(rule.groups_end))) {
        return std::nullopt;
    }
    const std::size_t from = at + group->from;
    const std::size_t to = at + group->to;
    const std::optional<ValueReader::Value> value =
        (rule.checks & kReadInSyntax) != 0 ? reader.read(at + match.start(), from, to) : reader.read_whole(from, to);
    if (!value) return std::nullopt;
    if ((rule.checks & kBareMemberValue) != 0 && !value->quoted) {
        return ByteRange{value->range.from, bare_member_value_end(text, value->range.from, value->range.to)};
    }
    if ((rule.checks & kValueAloneAcrossLines) != 0 && group_holds_line_end(match, 1)) {
        if (!stands_alone_on_line(text, value->range.to, value->rest_from, value->quoted)) return std::nullopt;
        const ByteRange range = value->range;
        if (!value->quoted && is_setting_of_its_own(text.substr(range.from, range.to - range.from))) return std::nullopt;
    }
    return value->range;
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
                       std::string_view part, EditTrail* trail, std::size_t written_at, ValueReader& reader) {
    MatchCursor cursor;
    Captures caps;
    std::string out;
    std::size_t copied = 0;
    bool rewritten = false;
    while (const std::optional<MatchGroups> match = next_match(pattern, rule, part, cursor, caps)) {
        const std::optional<ByteRange> value = value_to_replace(rule, text, at, *match, reader);
        if (!value) {
            // The value may begin a match of its own.
            if (const std::optional<ByteRange> held = match_value(rule, *match)) cursor.pos = held->from;
            continue;
        }
        // A quoted value may end past the match, at its closing quote.
        const std::size_t value_from = value->from - at;
        const std::size_t value_to = std::min(value->to - at, part.size());
        const std::size_t resume = std::max(value_to, match->end());
        if (!rewritten) out.reserve(part.size());
        rewritten = true;
        out.append(part.substr(copied, match->start() - copied));
        const std::size_t written = out.size();
        out.append(part.substr(match->start(), value_from - match->start()));
        out.append(rule.marker);
        out.append(part.substr(value_to, resume - value_to));
        if (trail != nullptr) {
            trail->replaced(at + match->start(), part.substr(match->start(), resume - match->start()),
                            written_at + written, std::string_view(out).substr(written));
        }
        copied = resume;
        cursor.pos = std::max(cursor.pos, resume);
    }
    if (!rewritten) return CowText::borrowed(part);
    out.append(part.substr(copied));
    return CowText::owned(std::move(out));
}

}  // namespace brevora

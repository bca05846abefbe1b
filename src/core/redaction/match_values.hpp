#pragma once
// The values that the rules' matches replace, read in the text around them (value_reading.hpp).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/redaction/redaction_edits.hpp"
#include "core/redaction/value_reading.hpp"
#include "core/utils/cow_text.hpp"
#include "core/utils/regex.hpp"

namespace brevora {

// What a match of a value rule must show to be redacted, and how its value is read, as bits.
enum MatchCheck : std::uint8_t {
    // A value on a later line than its name (group 1 holds a line end) stands alone on its line
    // (stands_alone_on_line) and is no setting, option or marker of its own
    // (is_setting_of_its_own); otherwise the name waits for nothing there, and the line stays.
    kValueAloneAcrossLines = 1,
    // The value is read in the syntax around it (ValueReader::read); otherwise it is the group
    // that the pattern matched (ValueReader::read_whole).
    kReadInSyntax = 2,
    // The element's end tag (the last group) names the element that its start tag (group 2)
    // opens.
    kOwnEndTag = 4,
    // The pattern's two groups are a name up to its first ":" or "=" with the white space and the
    // one quote after it (perhaps escaped as a JSON string writes it), and the value, the rest of
    // the match: no byte of the name before the separator can be ":" or "=", and the value begins
    // with none of White_Space or a quote. The groups are read from the match, which the engine
    // finds faster without them.
    kSeparatorSplitsGroups = 8,
    // A bare value is a "value" member's or attribute's, which ends as bare_member_value_end
    // reads it rather than where the pattern's group ends.
    kBareMemberValue = 16,
};

// A rule whose matches replace their value alone: the first of the groups [groups_begin,
// groups_end) that matched a non-empty text, read as its checks say, becomes `marker`, and the
// rest of the match stays.
struct ValueRule {
    std::string_view marker;
    std::size_t groups_begin = 0;
    std::size_t groups_end = 0;  // 0: no value rule
    std::uint8_t checks = 0;     // MatchCheck bits
};

// `part` with the values of every match of `pattern` that passes the checks of `rule` replaced;
// a match that does not pass stays, and the search goes on at its value. A value read up to a
// quote of its own past the match is replaced up to that quote, and the search goes on after it.
// `part` stands at `at` of `text`, what it becomes at `written_at` of the text written, which
// `trail`, when given, learns. `reader` reads the values of `text`.
CowText replace_values(const Regex& pattern, const ValueRule& rule, std::string_view text, std::size_t at,
                       std::string_view part, EditTrail* trail, std::size_t written_at, ValueReader& reader);

}  // namespace brevora

#pragma once
// Names whose values stand on a later line: the rules take any white space, line ends and blank
// lines included, between a key's name, its ":" or "=" and its value, so such a name and the
// line that carries on with it must reach one slice together wherever a text is cut.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/redaction/text_forms.hpp"
#include "core/utils/text_utils.hpp"

namespace brevora {

// What the end of a line leaves a rule waiting for on the lines after it, as bits: the ":" or
// "=" of a name (a name of a key, token, secret or password, or "Authorization"); the value of
// a name written with its separator, of an "Authorization: Bearer" or of a secret option
// ("--token"; Both, since it is a name as well); the "value" member that follows a member
// naming a secret ("- name: API_TOKEN", then "value: ..."); the next keyword of a ".netrc" entry
// ("machine host" or "login user", then "login", "account", "port" or "password"); the word
// after an entry's "password"; and, for a line that holds a JSON record, the value of a name that
// ends one of its string members, at the start of the same member's string in the next record.
// Any is every bit.
enum class NameWait : std::uint8_t {
    None = 0,
    Separator = 1,
    Value = 2,
    Both = 3,
    Member = 4,
    Netrc = 8,
    Word = 16,
    Record = 32,
    Any = 63,
};

constexpr NameWait operator|(NameWait a, NameWait b) noexcept {
    return static_cast<NameWait>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool waits_for(NameWait wait, NameWait part) noexcept {
    return (static_cast<std::uint8_t>(wait) & static_cast<std::uint8_t>(part)) != 0;
}

// The wait after `line` (without its line end), given the wait `before` it: a blank line keeps
// `before`, a line of a separator alone or "Bearer" alone carries it on, and any other line
// has the wait its own end leaves, and that of the strings of the JSON record it holds. The line
// is read as written and with its terminal escapes removed (as the privacy plugin is asked about
// it); the wait is that of either reading.
NameWait name_wait_after(NameWait before, std::string_view line);
// Whether `line` is blank once its terminal escapes are removed: a wait goes on past it.
bool is_name_gap(std::string_view line);
// Whether `line`, the first line after a wait that is not blank, carries on with it: it begins
// (after white space) with the separator, a value member, what may begin a value (but for a
// setting, an option or a marker of its own, is_setting_of_its_own), an entry's keyword, or any
// word, as the wait asks.
bool continues_name(NameWait wait, std::string_view line);

// continues_name, or, for a wait for a value, whether `line` carries on with it behind the log
// prefix that it repeats from `name_line`, the line that left the name waiting
// (repeated_line_prefix): the rules judge a value behind that prefix. For a wait of a JSON
// record, whether the string of the waiting member's key in the record of `line` begins, behind
// its own blanks, with what may begin a value.
bool continues_name_after(NameWait wait, std::string_view name_line, std::string_view line);

// The offsets of the lines of `text` (as LineIter reads them) that may leave a name waiting
// after no wait, in order: found by one pass over the text for a pair of letters that each such
// line holds, and a look at the end of the few lines that hold one (and at the ends of the strings
// of a JSON record that such a line holds). A line in which an escape sequence splits that pair
// is not found.
std::vector<std::size_t> waiting_line_candidates(std::string_view text);

// What stands between the names of `text` and their values on later lines.
struct NameValueGaps {
    // The bytes that the rules read as blanks, in text order, neither overlapping nor touching.
    // After a line that leaves a name waiting for its value, after no wait, the next line that is
    // not blank: the log prefix that it repeats from the name's line (repeated_line_prefix), when
    // it holds more than blanks after it; or, for the first pair of two JSON records, the rest of
    // the name's record after the name, the value's record before its string, and the first
    // escaped line end ("\n", "\r\n") in that string, which ends the value there; where a string
    // spells terminal escapes in JSON escapes ("\u001b[1m"), also those in the name's string,
    // those before the value and what stands between the value and the next white space. The
    // rules judge the value behind the prefix, or after the name.
    std::vector<ByteRange> gaps;
    // The pairs of a name that ends a string of a JSON record and its value in the next record
    // that the gaps leave apart, since a record may hold several names that wait and the gaps
    // pair only the first: each later pair as a form of `text` that holds the name's string up to
    // the name, a blank for the bytes between, and the value's string from its value on, for the
    // rules to judge.
    std::vector<TextForm> later_pairs;
};

// Both, found in one pass over the lines of `text` that leave a name waiting; the pairs of JSON
// records only when `records`.
NameValueGaps name_value_gaps(std::string_view text, bool records = true);

// Lets go of what the calling thread kept of the lines it read while a RedactionMemo scope lived
// on it: the readings of record strings that spell terminal escapes and the last answers of
// name_wait_after and continues_name_after (the scope's end calls it).
void forget_line_readings() noexcept;

// Whether some line of `text` waits and the next line that is not blank carries on with it.
bool holds_name_value_lines(std::string_view text);

// The wait at `at` of `text` (a line start, or the end of the text), `from` being a line start
// before it that no name waits at: found from the last lines before `at` alone.
NameWait wait_at(std::string_view text, std::size_t from, std::size_t at);

// Where a cut of `text` at the line start `cut` should go so that no name is parted from the
// line that carries on with it: past that line (and past the line that carries on with it in
// turn, and so on), or `cut` itself. `from` is a line start before the cut that no name
// waits at (where the piece being cut begins).
std::size_t cut_past_name_value(std::string_view text, std::size_t from, std::size_t cut);

// Follows one text's lines in order and tells which of them reach their slice together: a
// line that waits, the blank lines after it and the line that carries on with it. Confined to
// one thread.
class NameValueLines {
public:
    // The lines given from now on are views of `text`, in which the tracker looks ahead for the
    // line that decides a wait; `candidates` are its waiting_line_candidates, the only lines that
    // are looked at while nothing waits. Without such a text (empty), and for a line that is no
    // view of it, every line is looked at, and a line that waits binds the lines after it up to
    // the next one that is not blank, whatever that holds.
    void follow_text(std::string_view text, std::vector<std::size_t> candidates) noexcept {
        text_ = text;
        candidates_ = std::move(candidates);
        next_ = 0;
        decided_ = kNoLine;
    }

    // Whether `line`, the next line, lies in such a group of lines. Inline: it runs once per line,
    // and the usual line (nothing waits before it, and it comes before the next candidate) costs
    // a comparison.
    bool within(std::string_view line) {
        const std::size_t at = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(line.data()) -
                                                        reinterpret_cast<std::uintptr_t>(text_.data()));
        if (wait_ == NameWait::None && decided_ == kNoLine && at < next_candidate()) return false;
        return looked_at(line);
    }

private:
    // within for a line that is looked at.
    bool looked_at(std::string_view line);
    // Decides the wait of `line` by the next line of the text that is not blank.
    bool look_ahead(std::string_view line);
    // The offset of the first candidate not passed yet; beyond every offset when none is left,
    // or none is known (no text followed: every line is looked at then).
    std::size_t next_candidate() const noexcept {
        if (text_.empty()) return 0;
        return next_ < candidates_.size() ? candidates_[next_] : kNoLine;
    }

    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

    std::string_view text_;
    std::vector<std::size_t> candidates_;
    std::size_t next_ = 0;  // the first candidate not passed yet
    NameWait wait_ = NameWait::None;
    // The offset in text_ of the line that decides the last wait looked ahead for, and whether it
    // carries on.
    std::size_t decided_ = kNoLine;
    bool carried_ = false;
    // Without a text: a wait binds the lines up to the next one that is not blank.
    bool open_ = false;
};

}  // namespace brevora

/*
 * Turns p4 change listings, file histories, descriptions with diffs and context diffs into short
 * record lines. The public compactors walk the lines once, gather output in P4OutputLines, fall
 * back to the given text through take_or and finish with prepend_command_line. A change header is
 * cut into number, date, user and rest, and its record is held as pending, because later lines may
 * still extend it; the next header, a file or diff line of a description, or the end of the text
 * releases it. DiffDescription adds the state that tells description text from diff bodies.
 */
#include "plugins/vcs_p4_plugin/p4_changes.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"

namespace brevora {

namespace {

// A trimmed "Change " line: its number (up to the first white space) and the tail after it.
struct ChangeHeader {
    std::string_view number;
    std::string_view tail;
};

// Matches in this case and with the blank only, so "Changes" or "change 12" is no header. "Change
// 12" alone has an empty tail, from which the date and the user come out empty.
std::optional<ChangeHeader> parse_change_header(std::string_view t) noexcept {
    constexpr std::string_view kChange = "Change ";
    if (!t.starts_with(kChange)) return std::nullopt;
    const std::string_view after = t.substr(kChange.size());
    if (const auto split = split_at_white_space(after)) return ChangeHeader{trim(split->first), split->second};
    return ChangeHeader{trim(after), {}};
}

// A text cut at its first `inner` (" on "): the part in front of it and the phrase after it; a
// text that begins with `opening` ("on ") has an empty front part. None when neither occurs.
std::optional<std::pair<std::string_view, std::string_view>> split_phrase(std::string_view t, std::string_view opening,
                                                                          std::string_view inner) noexcept {
    // Both callers pass trimmed text, so a phrase at the front has lost the blank that `inner`
    // needs. The opening form is tested first and wins over a later inner one: "on 2024/01/02 by
    // dev" gives "" and "2024/01/02 by dev".
    if (t.starts_with(opening)) return std::pair{std::string_view{}, t.substr(opening.size())};
    const std::size_t at = t.find(inner);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{t.substr(0, at), t.substr(at + inner.size())};
}

// Whether the text begins with a clock time of `length` bytes: "10:20" (5) or "10:20:30" (8).
bool begins_with_clock(std::string_view text, std::size_t length) noexcept {
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        // Positions 2 and 5 must be colons, the others digits. Values are not range-checked, and
        // "10:20:30" also passes with length 5.
        if ((i % 3 == 2) ? text[i] != ':' : !is_ascii_digit(text[i])) return false;
    }
    return true;
}

// Puts no blank of its own between the parts: "by dev@ws" and "*pending*" become "by
// dev@ws*pending*", which split_p4_by_user still cuts at the "*".
std::string glued_trimmed(std::string_view prefix, std::string_view remainder) {
    std::string rest(prefix);
    rest += remainder;
    return std::string(trim(rest));
}

// The text between a leading `mark` and the next one, trimmed, and the text after that one;
// none unless the text begins with the mark and holds a second.
std::optional<std::pair<std::string_view, std::string_view>> enclosed(std::string_view text, char mark) noexcept {
    if (!text.starts_with(mark)) return std::nullopt;
    // The search starts at 1 to pass over the leading mark. "*pending* 'Fix'" gives "pending" and
    // " 'Fix'"; "**" gives an empty text rather than none.
    const std::size_t close = text.find(mark, 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{trim(text.substr(1, close - 1)), text.substr(close + 1)};
}

// The number, date, user and what is left of a change header's tail.
struct ChangeFields {
    std::string date;
    std::string user;
    std::string rest;
};

// The user is sought in what the date cut leaves. "on 2024/01/02 by dev@ws *pending* 'Fix'" first
// gives "20240102" and "by dev@ws *pending* 'Fix'", then "dev" and "*pending* 'Fix'".
ChangeFields read_change_fields(std::string_view tail) {
    auto [date, rest1] = extract_change_field_on(tail);
    auto [user, rest2] = split_p4_by_user(rest1);
    return {std::move(date), std::move(user), std::move(rest2)};
}

void append_record_start(std::string& record, const ChangeHeader& header, const ChangeFields& fields) {
    record += "CH:";
    record += header.number;
    record += " CR:";
    record += fields.date;
    record += " OW:@";
    record += fields.user;
}

// The record of a listing header: "CH:{} CR:{} OW:@{} ST:{} CM:{}".
std::string change_listing_record(const ChangeHeader& header) {
    // The state and description found below are views into `fields.rest`, so `fields` has to live
    // until the record is built.
    const ChangeFields fields = read_change_fields(header.tail);
    const std::string_view t = trim(fields.rest);
    std::string_view state;
    std::string_view after_state = t;
    // The state may stand on either side of the quoted description: "*pending* 'Fix'" and "'Fix'
    // *pending*" both end as "ST:pending CM:Fix".
    if (const auto starred = enclosed(t, '*')) {
        state = starred->first;
        after_state = trim(starred->second);
    }
    std::string_view description;
    if (const auto quoted = enclosed(after_state, '\'')) {
        description = quoted->first;
        if (state.empty()) {
            if (const auto starred = enclosed(trim(quoted->second), '*')) state = starred->first;
        }
    } else {
        // Without a closed pair of quotes the whole rest is the description, so a text cut short
        // as "'Fix the par" still gives "Fix the par".
        description = trim_any(after_state, "'");
    }
    std::string record;
    append_record_start(record, header, fields);
    record += " ST:";
    record += state.empty() ? std::string_view("submitted") : state;
    record += " CM:";
    record += description;
    return std::string(trim(record));
}

// The record of a description header: "CH:{} CR:{} OW:@{} CM:{}", the rest unquoted.
std::string change_description_record(const ChangeHeader& header) {
    // There is no state field here, so a marker stays in the text: "Change 12 by dev@ws on
    // 2024/01/02 10:20:30 *pending*" gives "CH:12 CR:20240102 OW:@dev CM:*pending*".
    const ChangeFields fields = read_change_fields(header.tail);
    std::string record;
    append_record_start(record, header, fields);
    record += " CM:";
    record += trim_any(trim(fields.rest), "'");
    return std::string(trim(record));
}

// The letter of a filelog action word: "add" A, "edit" M, "delete" D, "branch" B, "integrate" I
// (any case); any other word as it stands.
std::string_view filelog_action(std::string_view word) noexcept {
    // The result views either static text or `word` itself, so it must not outlive the caller's
    // line.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLetters = {
        {{"add", "A"}, {"edit", "M"}, {"delete", "D"}, {"branch", "B"}, {"integrate", "I"}}};
    for (const auto& [action, letter] : kLetters) {
        if (eq_ignore_ascii_case(word, action)) return letter;
    }
    return word;
}

// "#{}|CH:{}|{}|{}|@{}" of a filelog revision line ("... #3 change 12 edit 2024/01/02 by dev"),
// none for any other line.
std::optional<std::string> filelog_record(std::string_view t) {
    if (!t.starts_with("... ")) return std::nullopt;
    const std::string_view s = trim(t.substr(4));
    if (s.size() < 2 || !s.starts_with('#')) return std::nullopt;
    const auto revision = split_at_white_space(s.substr(1));
    if (!revision) return std::nullopt;
    const std::string_view rest = trim(revision->second);
    if (!rest.starts_with("change ")) return std::nullopt;
    // Holds the number, action, date, "by" and user; words after the fifth are left out of the
    // record.
    std::array<std::string_view, 5> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(rest.substr(7))) {
        words[count++] = word;
        // The array is full here, and another word would be written past its end.
        if (count == words.size()) break;
    }
    if (count < words.size() || words[3] != "by") return std::nullopt;
    std::string record = "#";
    record += revision->first;
    record += "|CH:";
    record += words[0];
    record += '|';
    record += filelog_action(words[1]);
    record += '|';
    std::string date(words[2]);
    // The date keeps separators here ("2024-01-02"), while change records drop them ("20240102").
    std::replace(date.begin(), date.end(), '/', '-');
    record += date;
    record += "|@";
    record += words[4];
    return record;
}

// The path of an affected-files line: without its leading "...", cut before its "#" (without one,
// before its first blank).
std::string_view affected_file_path(std::string_view t) noexcept {
    // "... //depot/a.c#3 edit" gives "//depot/a.c", and a path with blanks stays whole if a "#"
    // follows it. With neither "#" nor blank, npos makes substr take everything.
    const std::string_view path = trim(trim_start_repeats(t, "..."));
    const std::size_t hash = path.find('#');
    return path.substr(0, hash != std::string_view::npos ? hash : path.find(' '));
}

bool is_closed_diff_header(std::string_view t) noexcept {
    return t.size() >= 5 && t.starts_with("==== ") && t.ends_with(" ====");
}

bool is_file_header(std::string_view t) noexcept {
    // The shape alone does not prove a file header: a removed line "-- x" shows as "--- x" too, so
    // read_diff_line asks only outside a hunk.
    return t.size() >= 4 && (t.starts_with("--- ") || t.starts_with("+++ "));
}

// The walk of compact_p4_diff_for_ai: one pending change record, the diff mode and, within it,
// whether a hunk is open (its "--- " and "+++ " lines are content).
class DiffDescription {
public:
    // The order of the tests matters. Section headings and change headers come before the diff
    // mode, so either ends a diff; file lines come after it, so a "//" line within a diff stays
    // content. Other text joins the pending record after a blank or, without one, stands alone.
    void read(std::string_view t) {
        if (is_p4_file_section_heading(t)) {
            emit_pending();
            diff_mode_ = false;
        } else if (const std::optional<ChangeHeader> header = parse_change_header(t)) {
            emit_pending();
            pending_ = change_description_record(*header);
            diff_mode_ = false;
        } else if (diff_mode_) {
            read_diff_line(t);
        } else if (is_closed_diff_header(t)) {
            if (std::optional<std::string> record = format_p4_diff_line(t)) {
                emit_pending();
                out_.add(*record);
                diff_mode_ = true;
                in_hunk_ = false;
            }
        } else if (t.starts_with("//") || (t.size() >= 6 && t.starts_with("... //"))) {
            // The change record goes out ahead of its first file line; from then on loose text no
            // longer joins it.
            emit_pending();
            std::string& line = out_.next();
            line += p4_action_letter(t);
            line += ':';
            line += affected_file_path(t);
        } else if (pending_) {
            *pending_ += ' ';
            *pending_ += t;
        } else {
            out_.add(t);
        }
    }

    // Moves the collected lines out, hence callable on an rvalue only. The last record has no
    // follower to release it, so that happens here.
    std::string finish(std::string_view text) && {
        emit_pending();
        return std::move(out_).take_or(text);
    }

private:
    void read_diff_line(std::string_view t) {
        // Closed or not, such a line ends the hunk, so that the next file's "--- " and "+++ "
        // lines are dropped again.
        if (t.starts_with("==== ")) in_hunk_ = false;
        if (!in_hunk_ && is_file_header(t)) return;
        if (is_closed_diff_header(t)) {
            if (std::optional<std::string> record = format_p4_diff_line(t)) out_.add(*record);
            return;
        }
        // Of "--- a.c", "+++ a.c", "@@ -1 +1 @@" and "--- x", the first two are dropped and the
        // last two kept.
        if (t.starts_with("@@")) in_hunk_ = true;
        out_.add(t);
    }

    void emit_pending() {
        if (!pending_) return;
        out_.add(*pending_);
        pending_.reset();
    }

    P4OutputLines out_;
    std::optional<std::string> pending_;
    bool diff_mode_ = false;
    // Has meaning in diff mode only and is reset on entry to it.
    bool in_hunk_ = false;
};

}  // namespace

std::pair<std::string, std::string> extract_change_field_on(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "extract_change_field_on", DiagLevel::Trace};
    const std::string_view t = trim(text);
    const auto split = split_phrase(t, "on ", " on ");
    if (!split) return {std::string(), std::string(t)};
    const std::string_view phrase = trim(split->second);
    const auto date_split = split_at_white_space(phrase);
    const std::string_view date_word = date_split ? date_split->first : phrase;
    std::string date;
    std::remove_copy(date_word.begin(), date_word.end(), std::back_inserter(date), '/');
    std::string_view remainder = date_split ? trim_start(date_split->second) : std::string_view{};
    // The longer clock must be tried first: "10:20:30" passes the five-byte test as well, and
    // cutting five would leave ":30" in the rest.
    if (begins_with_clock(remainder, 8)) {
        remainder.remove_prefix(8);
    } else if (begins_with_clock(remainder, 5)) {
        remainder.remove_prefix(5);
    }
    return {std::move(date), glued_trimmed(split->first, trim_start(remainder))};
}

std::pair<std::string, std::string> split_p4_by_user(std::string_view text) {
    const std::string_view t = trim(text);
    const auto split = split_phrase(t, "by ", " by ");
    if (!split) return {std::string(), std::string(t)};
    const std::string_view phrase = split->second;
    const std::size_t user_end = phrase.find_first_of(" '*@");
    std::size_t remainder_start = user_end;
    // Only "@" brings a client to skip. The stop byte stays in the remainder, so a star or quote
    // can still open the next field: "dev@ws*pending*" gives "dev" and "*pending*".
    if (user_end != std::string_view::npos && phrase[user_end] == '@') {
        remainder_start = phrase.find_first_of(" *", user_end + 1);
    }
    const std::string_view remainder =
        remainder_start == std::string_view::npos ? std::string_view{} : phrase.substr(remainder_start);
    return {std::string(phrase.substr(0, user_end)), glued_trimmed(split->first, remainder)};
}

std::string compact_p4_changes(std::string_view text) {
    P4OutputLines out;
    std::optional<std::string> pending;
    for_each_p4_line(text, [&](std::string_view t) {
        if (is_p4_noise_line(t)) return;
        if (const std::optional<ChangeHeader> header = parse_change_header(t)) {
            if (pending) out.add(*pending);
            pending = change_listing_record(*header);
        } else if (pending) {
            // An empty description leaves the record ending in "CM:", so "Fix" joins it as
            // "CM:Fix"; a next line "now" then makes "CM:Fix now".
            if (!pending->ends_with(':')) *pending += ' ';
            *pending += t;
        } else {
            out.add(t);
        }
    });
    // Inside the walk a record is added only when the next header arrives, so the last one is
    // still waiting here.
    if (pending) out.add(*pending);
    return prepend_command_line(text, std::move(out).take_or(text));
}

std::string compact_p4_filelog(std::string_view text) {
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        if (is_p4_noise_line(t)) return;
        if (std::optional<std::string> record = filelog_record(t)) {
            out.add(*record);
        } else {
            // Lines that are no revision keep their place between the records, so a file path
            // still heads its revisions.
            out.add(t);
        }
    });
    return prepend_command_line(text, std::move(out).take_or(text));
}

std::string compact_p4_diff_for_ai(std::string_view text) {
    DiffDescription walk;
    for_each_p4_line(text, [&](std::string_view t) {
        if (!is_p4_command_line(t)) walk.read(t);
    });
    return prepend_command_line(text, std::move(walk).finish(text));
}

std::string compact_p4_context_diff(std::string_view text) {
    const DiagSpan span{kP4MethodsTarget, "compact_p4_context_diff", DiagLevel::Trace};
    P4OutputLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        // The size test also keeps an empty line from counting, as find_first_not_of gives npos
        // for it too. "*** a.c" holds other bytes and stays.
        const bool separator = t.size() > 4 && t.find_first_not_of('*') == std::string_view::npos;
        if (!separator && !is_p4_command_line(t)) out.add(t);
    });
    return prepend_command_line(text, std::move(out).take_or(text));
}

}  // namespace brevora

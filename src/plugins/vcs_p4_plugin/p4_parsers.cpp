/*
 * Turns the output of p4 sub-commands into typed lines (text, change, status, commit) that are
 * rendered later. Most parsers share one loop, which skips blank lines and the echoed command and
 * passes each other line to a reader that appends to the result. A reader tries the most specific
 * shape first and falls back to the line as text, so an unknown line is not lost. The info parser
 * instead gathers all its fields in a record before it writes, because its output has a fixed
 * order. An empty result becomes none, which tells the caller that the text was not recognised.
 */
#include "plugins/vcs_p4_plugin/p4_parsers.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_p4_plugin/p4_commands.hpp"
#include "plugins/vcs_p4_plugin/p4_line_rules.hpp"
#include "plugins/vcs_p4_plugin/p4_parser_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"

namespace brevora {

namespace {

// The lines of `text` that are not blank nor the echoed command (`is_echo`), each given to `read`
// with the list it appends to; none when nothing was appended.
template <class IsEcho, class Read>
std::optional<VcsLines> parse_p4_lines(std::string_view text, IsEcho is_echo, Read read) {
    VcsLines out;
    for_each_p4_line(text, [&](std::string_view t) {
        if (!is_echo(t)) read(t, out);
    });
    return to_doc_if_any(std::move(out), kP4ParserTarget);
}

// A prefix test, so an echo with arguments such as "p4 where //depot/a.c" is skipped too. The
// lambda holds a view, so the command must outlive it; the callers pass literals.
auto echo_starting(std::string_view command) {
    return [command](std::string_view t) { return starts_with_ignore_ascii_case(t, command); };
}

// Matches the whole line, so just the bare command counts as the echo.
auto echo_equal_to(std::string_view command) {
    return [command](std::string_view t) { return eq_ignore_ascii_case(t, command); };
}

VcsLine collapsed_text(std::string_view t) {
    return VcsLine::text_line(collapse_inline_whitespace(t, kP4ParserTarget));
}

// ---- info ----

enum InfoSlot : std::size_t {
    // The values are indexes into both slots_ and kSlotKeys. kSlots has to stay last, since it
    // gives the size of both arrays.
    User, Client, Host, Root, Cwd, Server, ServerRoot, ServerDate, Version, Case, Unicode, kSlots
};

struct SlotKey {
    std::string_view key;
    InfoSlot slot;
    std::string_view label;  // the part's label; Root and Cwd are Status lines
};

// The rows must follow the order of InfoSlot: reading searches them by key, but push_slots takes
// the label by slot number, so a swapped row would print a value under the wrong label.
constexpr std::array<SlotKey, kSlots> kSlotKeys = {{{"User name", User, "User: "},
                                                    {"Client name", Client, "Client: "},
                                                    {"Client host", Host, "Host: "},
                                                    {"Client root", Root, "Root"},
                                                    {"Current directory", Cwd, "Cwd"},
                                                    {"Server address", Server, "Server: "},
                                                    {"Server root", ServerRoot, "SRoot: "},
                                                    {"Server date", ServerDate, "SDate: "},
                                                    {"Server version", Version, "Ver: "},
                                                    {"Case Handling", Case, "Case: "},
                                                    {"Unicode enabled", Unicode, "Unicode: "}}};

// Looked at after the slot keys, and just for lines that have both a key and a value; a line
// without a colon is kept in rest_ before this list is reached.
constexpr std::array<std::string_view, 4> kDroppedInfoKeys = {"Server uptime", "Client address", "Server license",
                                                              "Client unknown"};

// Collects the info fields in whatever order they arrive and writes them in a fixed one. Known
// keys go to their slot; everything else that is kept waits in rest_ in input order.
class InfoRecord {
public:
    void read(std::string_view t) {
        // Cutting at the first colon leaves later ones in the value: "Server address: host:1666"
        // gives the value "host:1666".
        const std::size_t colon = t.find(':');
        const std::string_view key = colon == std::string_view::npos ? std::string_view{} : trim(t.substr(0, colon));
        const std::string_view value = colon == std::string_view::npos ? std::string_view{} : trim(t.substr(colon + 1));
        if (key.empty() || value.empty()) {
            rest_.emplace_back(t);
            return;
        }
        for (const SlotKey& slot : kSlotKeys) {
            if (key != slot.key) continue;
            // Assignment replaces an earlier value, so a repeated key does not add a second part.
            // The date alone goes through the timestamp helper.
            slots_[slot.slot] = slot.slot == ServerDate ? compact_info_timestamp(value) : std::string(value);
            return;
        }
        if (std::find(kDroppedInfoKeys.begin(), kDroppedInfoKeys.end(), key) != kDroppedInfoKeys.end()) return;
        rest_.push_back(compact_info_field(key, value));
    }

    // Callable on an rvalue only, because it moves the strings out of the record, which is used up
    // afterwards.
    VcsLines lines() && {
        VcsLines out;
        push_slots(out, {User, Client, Host});
        if (slots_[Root]) out.push_back(VcsLine::status("Root", std::move(*slots_[Root])));
        if (slots_[Cwd]) out.push_back(VcsLine::status("Cwd", std::move(*slots_[Cwd])));
        push_slots(out, {Server, ServerRoot});
        push_slots(out, {ServerDate, Version, Case, Unicode});
        // Comes last so that unknown fields follow the known groups.
        push_joined_info_line(out, std::move(rest_));
        return out;
    }

private:
    void push_slots(VcsLines& out, std::initializer_list<InfoSlot> slots) const {
        std::vector<std::string> parts;
        for (const InfoSlot slot : slots) {
            // A slot that was never filled adds no part, so the joined line has no empty label.
            if (slots_[slot]) parts.push_back(std::string(kSlotKeys[slot].label) + *slots_[slot]);
        }
        push_joined_info_line(out, std::move(parts));
    }

    std::array<std::optional<std::string>, kSlots> slots_;
    std::vector<std::string> rest_;
};

// ---- labels ----

// A clock-like word of a label line: four bytes or more, a ":", four ASCII digits or more, and
// nothing but digits, "+", "-", "." and ":".
bool is_label_time(std::string_view word) noexcept {
    if (word.size() < 4 || !contains(word, ':')) return false;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_digit(c) || contains("+-.:", c); })) {
        return false;
    }
    // The digit count separates times from short fragments: "10:20" has four digits and passes,
    // "1:20" has three and fails.
    return std::count_if(word.begin(), word.end(), is_ascii_digit) >= 4;
}

// Takes the quoted description off first, so its words cannot be mistaken for the date, time or
// owner, then picks at most four words from what is left. "Label rel1 2024/03/01 10:20:30 'Nightly
// build'" gives "Label rel1 2024/03/01 10:20:30 Nightly build".
VcsLine label_line(std::string_view t) {
    constexpr std::string_view kLabel = "Label ";
    if (!t.starts_with(kLabel)) return VcsLine::text_line(std::string(t));
    std::string_view rest = trim(t.substr(kLabel.size()));
    std::string_view description;
    const std::size_t first_quote = rest.find('\'');
    const std::size_t last_quote = rest.rfind('\'');
    // The positions are also equal when there is no quote at all, since both are npos. Using the
    // outermost pair keeps an apostrophe inside: "'dev's build'" gives "dev's build".
    if (first_quote != last_quote) {  // a single quote opens no description
        description = trim(rest.substr(first_quote + 1, last_quote - first_quote - 1));
        rest = trim(rest.substr(0, first_quote));
    }
    std::array<std::string_view, 4> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(rest)) {
        words[count++] = word;
        // Stopping at four keeps the index inside the array; later words of the line are dropped.
        if (count == words.size()) break;
    }
    // With less than a name and a date the line is returned whole, including its quotes.
    if (count < 2) return VcsLine::text_line(std::string(t));
    std::string line(kLabel);
    line += words[0];
    line += ' ';
    line += words[1];
    // A third word that is no time, such as "by", is left out, while the fourth is still added
    // below.
    if (count >= 3 && is_label_time(words[2])) {
        line += ' ';
        line += words[2];
    }
    if (count == 4) {
        line += ' ';
        line += words[3];
    }
    if (!is_blank(description)) {
        line += ' ';
        line += description;
    }
    return VcsLine::text_line(std::move(line));
}

// ---- resolve ----

// The label of a "resolved using …" action: what follows those words (of the action as written;
// in another case, the whole action), without quotes; "resolve" when nothing is left.
std::string resolve_label(std::string_view action) {
    constexpr std::string_view kUsing = "resolved using ";
    std::string_view label = action.starts_with(kUsing) ? action.substr(kUsing.size()) : action;
    // Blanks are trimmed before the quotes, as a blank at the end would hide the quote behind it.
    // "resolved using 'theirs'" gives "theirs".
    label = trim_any(trim_any(trim(label), "\""), "'");
    return label.empty() ? std::string("resolve") : std::string(label);
}

// "3 files resolved, 1 conflict remaining." as "3 resolved, 1 conflict".
std::string compact_resolve_summary(std::string_view t) {
    // The singular and plural replacements cannot disturb each other, because the "s" in "
    // conflicts remaining" keeps the singular pattern from matching. "5 files resolved, 2
    // conflicts remaining." gives "5 resolved, 2 conflicts".
    std::string line = replace_all_literal(trim_end_any(t, "."), " files ", " ");
    line = replace_all_literal(line, " conflict remaining", " conflict");
    return replace_all_literal(line, " conflicts remaining", " conflicts");
}

void read_resolve_line(std::string_view t, VcsLines& out) {
    if (const auto path_action = parse_path_and_action(t); path_action && !path_action->second.empty()) {
        const auto [path, action] = *path_action;
        // 15 is the length of "resolved using ". The action is already trimmed, so one that
        // matches has a label behind these words.
        if (action.size() >= 15 && starts_with_ignore_ascii_case(action, "resolved using ")) {
            out.push_back(VcsLine::status(resolve_label(action), std::string(path)));
            return;
        }
        if (starts_with_ignore_ascii_case(action, "skipped")) {
            out.push_back(VcsLine::status("skip", std::string(path)));
            return;
        }
    }
    // Also reached by path lines with some other action. Both words are required, so "2 files
    // resolved." goes to the plain text branch.
    if (contains_ignore_ascii_case(t, "resolved") && contains_ignore_ascii_case(t, "conflict")) {
        out.push_back(VcsLine::text_line(compact_resolve_summary(t)));
    } else {
        out.push_back(collapsed_text(t));
    }
}

}  // namespace

std::optional<VcsLines> P4InfoParser::parse(std::string_view text) const {
    InfoRecord record;
    for_each_p4_line(text, [&](std::string_view t) {
        if (!starts_with_ignore_ascii_case(t, "p4 info")) record.read(t);
    });
    // Writing starts after the last line was read, since a field for the first output line may
    // come late in the input.
    return to_doc_if_any(std::move(record).lines(), kP4ParserTarget);
}

std::optional<VcsLines> P4WhereParser::parse(std::string_view text) const {
    return parse_p4_lines(text, echo_starting("p4 where"), [](std::string_view t, VcsLines& out) {
        const auto first = split_first_token(t);
        // The second split runs on the remainder of the first, so what is left after it is the
        // whole local path: "//depot/a.c //ws/a.c /home/u/my ws/a.c" keeps "/home/u/my ws/a.c".
        const auto second = first ? split_first_token(first->second) : std::nullopt;
        const auto is_depot_word = [](std::string_view word) { return word.size() >= 2 && word.starts_with("//"); };
        // All three parts must be there before anything is written, so a line never yields half a
        // mapping. Testing `second` first also covers an empty `first`.
        if (!second || !is_depot_word(first->first) || !is_depot_word(second->first) || second->second.empty()) {
            out.push_back(VcsLine::text_line(std::string(t)));
            return;
        }
        out.push_back(VcsLine::status("depot", std::string(first->first)));
        out.push_back(VcsLine::status("client", std::string(second->first)));
        out.push_back(VcsLine::status("local", std::string(second->second)));
    });
}

std::optional<VcsLines> P4LabelsParser::parse(std::string_view text) const {
    return parse_p4_lines(text, echo_starting("p4 labels"),
                          [](std::string_view t, VcsLines& out) { out.push_back(label_line(t)); });
}

std::optional<VcsLines> P4DirsParser::parse(std::string_view text) const {
    return parse_p4_lines(text, echo_starting("p4 dirs"), [](std::string_view t, VcsLines& out) {
        // A change without a letter renders as the bare path, so it still begins with "//", which
        // compact_p4_dirs relies on when it looks for a shared prefix.
        out.push_back(t.size() >= 2 && t.starts_with("//") ? VcsLine::change(std::nullopt, std::string(t))
                                                           : VcsLine::text_line(std::string(t)));
    });
}

std::optional<VcsLines> P4UnshelveParser::parse(std::string_view text) const {
    // Declared outside the reader so that it lasts from line to line. File lines do not reset it:
    // changes 12, 12, 13, 12 give commits 12, 13, 12, even with files in between.
    std::optional<std::string_view> last_commit;
    return parse_p4_lines(text, echo_equal_to("p4 unshelve"), [&](std::string_view t, VcsLines& out) {
        // The change number is tried before the path, so a line with both gives the commit alone.
        if (const std::optional<std::string_view> number = parse_change_number(t)) {
            if (last_commit != number) out.push_back(VcsLine::commit(std::string(*number)));
            last_commit = number;
        } else if (const std::optional<std::string_view> path = extract_depot_path(t)) {
            out.push_back(VcsLine::change(std::nullopt, std::string(*path)));
        } else if (std::optional<std::string> count = compact_p4_file_count_line(t, "restored")) {
            out.push_back(VcsLine::text_line(std::move(*count)));
        } else {
            out.push_back(collapsed_text(t));
        }
    });
}

std::optional<VcsLines> P4ResolveParser::parse(std::string_view text) const {
    return parse_p4_lines(text, echo_equal_to("p4 resolve"), read_resolve_line);
}

std::optional<VcsLines> P4RevertParser::parse(std::string_view text) const {
    return parse_p4_lines(text, echo_equal_to("p4 revert"), [](std::string_view t, VcsLines& out) {
        const auto path_action = parse_path_and_action(t);
        // The action must be this one word; a longer action falls through to the collapsed text,
        // which keeps its wording.
        if (path_action && eq_ignore_ascii_case(path_action->second, "reverted")) {
            out.push_back(VcsLine::change(U'R', std::string(path_action->first)));
        } else if (std::optional<std::string> count = compact_p4_file_count_line(t, "reverted")) {
            out.push_back(VcsLine::text_line(std::move(*count)));
        } else {
            out.push_back(collapsed_text(t));
        }
    });
}

}  // namespace brevora

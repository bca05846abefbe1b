/*
 * Turns the text of hg's changeset listings into VcsLines. HgLogParser first asks
 * is_hg_log_compact_oneline; on a yes, read_entry cuts each line into an OnelineLogEntry, and the
 * entries are printed either under one shared user-and-date line or each with its own. On a no,
 * and for heads, outgoing, incoming and parents, the text goes to parse_hg_changeset_like_records
 * with the command as label. Both paths end in hg_parse_result. The entries hold views, so the
 * text must outlive them.
 */
#include "plugins/vcs_hg_plugin/hg_log_parsers.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_changeset_records.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"

namespace brevora {

namespace {

// One line of the one-line form; user and date are views into the text.
struct OnelineLogEntry {
    // Owned strings, because read_entry may cut both parts out of a rewritten copy that dies when
    // it returns.
    std::string head;
    std::string rest;
    std::string_view user;
    std::string_view date;
};

// "12[tip]   e1f2a3 fix" as "12 tip e1f2a3 fix": the first "[" and the first "]" after it,
// with no other "[" between them. None when the part has no such tag.
std::optional<std::string> without_bracketed_tag(std::string_view part) {
    const std::size_t open = part.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = part.find(']', open);
    // "12[a[b] x" gives none: the first "]" would close the inner bracket.
    if (close == std::string_view::npos || part.substr(open + 1, close - open - 1).find('[') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tail = trim_start(part.substr(close + 1));
    // The part before "[" is not trimmed, so "12 [tip] x" becomes "12  tip x"; read_entry drops
    // the extra blank when it trims the start of the rest.
    std::string out(part.substr(0, open));
    out += ' ';
    out += part.substr(open + 1, close - open - 1);
    if (!tail.empty()) {
        out += ' ';
        out += tail;
    }
    return out;
}

OnelineLogEntry read_entry(std::string_view line) {
    OnelineLogEntry entry;
    const std::size_t paren = line.find(" (");
    if (paren == std::string_view::npos) {
        // Without a parenthesis the whole line becomes the head and a bracketed tag in it is not
        // rewritten.
        entry.head = line;
        return entry;
    }
    const std::string_view before = line.substr(0, paren);
    const std::string_view inside = trim_end_repeats(line.substr(paren + 2), ")");
    if (const std::size_t comma = inside.find(", "); comma != std::string_view::npos) {
        entry.user = trim(inside.substr(0, comma));
        entry.date = trim(inside.substr(comma + 2));
    } else {
        // Without ", " everything inside counts as the user: "12 fix (alice)" has user "alice" and
        // no date.
        entry.user = inside;
    }
    // The rewritten copy must stay alive while head_part is read, since head_part may be a view
    // into it; head and rest are copied out before the return.
    const std::optional<std::string> rewritten = without_bracketed_tag(before);
    const std::string_view head_part = rewritten ? std::string_view(*rewritten) : before;
    const std::size_t blank = head_part.find(' ');
    // When there is no blank, the npos length takes the whole part as the head and rest stays
    // empty.
    entry.head = head_part.substr(0, blank);
    if (blank != std::string_view::npos) entry.rest = trim_start(head_part.substr(blank + 1));
    return entry;
}

// The one value every entry that has one shares; none when there is none or two differ.
template <class Field>
std::optional<std::string_view> shared_value(const std::vector<OnelineLogEntry>& entries, Field field) {
    std::optional<std::string_view> shared;
    for (const OnelineLogEntry& entry : entries) {
        // `field` is a pointer to a data member, so one loop serves both user and date. Empty
        // values are passed over: "alice", "", "alice" still share "alice".
        const std::string_view value = entry.*field;
        if (value.empty()) continue;
        if (shared && *shared != value) return std::nullopt;
        shared = value;
    }
    return shared;
}

std::string entry_without_user(const OnelineLogEntry& entry) {
    if (entry.rest.empty()) return entry.head;
    if (entry.head.empty()) return entry.rest;
    std::string out = entry.head;
    out += ' ';
    out += entry.rest;
    return out;
}

std::string entry_with_user(const OnelineLogEntry& entry) {
    std::string out;
    if (!entry.head.empty()) {
        out += entry.head;
        out += ' ';
    }
    out += entry.rest;
    if (entry.user.empty() && entry.date.empty()) return out;
    out += " (";
    out += entry.user;
    if (!entry.user.empty() && !entry.date.empty()) out += ", ";
    out += entry.date;
    out += ')';
    return out;
}

// The changeset-block listings differ only in this label, the echoed command that the record
// parser is given.
std::optional<VcsLines> changeset_records(std::string_view text, std::string_view label) {
    const std::array<std::string_view, 1> labels = {label};
    return hg_parse_result(parse_hg_changeset_like_records(text, labels));
}

}  // namespace

bool is_hg_log_compact_oneline(std::string_view text) {
    const DiagSpan span{kHgParserTarget, "is_hg_log_compact_oneline", DiagLevel::Trace};
    bool style = false;
    bool entry = false;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim_start(raw);
        if (line.starts_with("hg log")) {
            // Once seen, the flag stays set, even if a later "hg log" line has no "--style".
            style = style || contains_ignore_ascii_case(line, "--style");
            continue;
        }
        if (line.empty()) continue;
        // One line of another shape settles it: "changeset: 12:4f3a" begins with a letter, so the
        // text is left to the record parser. The blank test above must come first, as front()
        // needs a non-empty line.
        if (!is_ascii_digit(line.front()) || line.find(" (") == std::string_view::npos) return false;
        entry = true;
    }
    return style && entry;
}

VcsLines parse_hg_log_compact_oneline(std::string_view text) {
    const DiagSpan span{kHgParserTarget, "parse_hg_log_compact_oneline", DiagLevel::Trace};
    std::vector<OnelineLogEntry> entries;
    for (const std::string_view raw : lines_trim_cr(text)) {
        const std::string_view line = trim(raw);
        if (line.empty() || raw.starts_with("hg log")) continue;
        entries.push_back(read_entry(line));
    }
    VcsLines out;
    out.reserve(entries.size() + 1);
    const std::optional<std::string_view> user = shared_value(entries, &OnelineLogEntry::user);
    const std::optional<std::string_view> date = shared_value(entries, &OnelineLogEntry::date);
    // Both must be shared. "12 fix (alice, 2024-01-02)" and "13 add (alice, 2024-01-02)" give
    // "OW:alice DT:2024-01-02", "12 fix", "13 add"; with two different dates each entry keeps its
    // user as well, so nothing is lost.
    if (user && date) {
        // Only this shared line reduces the user to a handle; entry_with_user prints it as it
        // stood in the text.
        out.push_back(VcsLine::other("OW:" + extract_hg_author(*user) + " DT:" + std::string(*date)));
        for (const OnelineLogEntry& entry : entries) out.push_back(VcsLine::other(entry_without_user(entry)));
    } else {
        for (const OnelineLogEntry& entry : entries) out.push_back(VcsLine::other(entry_with_user(entry)));
    }
    return out;
}

std::optional<VcsLines> HgLogParser::parse(std::string_view text) const {
    if (is_hg_log_compact_oneline(text)) return hg_parse_result(parse_hg_log_compact_oneline(text));
    return changeset_records(text, "hg log");
}

std::optional<VcsLines> HgHeadsParser::parse(std::string_view text) const {
    return changeset_records(text, "hg heads");
}

std::optional<VcsLines> HgOutgoingParser::parse(std::string_view text) const {
    return changeset_records(text, "hg outgoing");
}

std::optional<VcsLines> HgIncomingParser::parse(std::string_view text) const {
    return changeset_records(text, "hg incoming");
}

std::optional<VcsLines> HgParentsParser::parse(std::string_view text) const {
    return changeset_records(text, "hg parents");
}

}  // namespace brevora

/*
 * Rewrites Mercurial changeset listings as short tagged lines. Glued records are first split onto
 * lines of their own; one pass over the trimmed lines then feeds an accumulator. A changeset line
 * opens it, field lines add to it while it is open, and the next unrelated line or the end of the
 * input flushes it. The flush has to come before the closing line is written, or the output would
 * change order. A separate flag remembers whether the pass is inside a patch hunk, where lines
 * that look like file headers are content.
 */
#include "plugins/vcs_hg_plugin/hg_changeset_records.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_date_helpers.hpp"

namespace brevora {

namespace {

constexpr std::string_view kChangeset = "changeset:";

// Whether the word at `at` (white space first skipped) is "{digits}:{hex digits}" up to its
// end. Stops at the first byte that breaks the form, so a scan never runs past the next
// "changeset:".
bool revision_and_hash_follow(std::string_view text, std::size_t at) noexcept {
    while (const std::size_t space = white_space_length_at(text, at)) at += space;
    const std::size_t digits = at;
    while (at < text.size() && is_ascii_digit(text[at])) ++at;
    // Needs at least one digit and then a colon; reaching the end of the text first also fails,
    // which keeps text[at] in range.
    if (at == digits || at == text.size() || text[at] != ':') return false;
    // Steps over the colon, so that hex marks the first character of the hash and an empty hash
    // can be told by at == hex.
    const std::size_t hex = ++at;
    while (at < text.size() && is_ascii_hex_digit(text[at])) ++at;
    // "6:fed987" followed by a blank or the end passes. "6:" has no hash and fails, and so does
    // "6:fed987user", where the hex digits stop at "u".
    return at > hex && (at == text.size() || white_space_length_at(text, at) > 0);
}

// The changeset being read: its pieces joined by blanks, and whether field lines still add to it.
class Record {
public:
    bool open() const noexcept { return open_; }

    void start(std::string_view revision, VcsLines& out) {
        // Flushes the previous record first, so two changeset lines in a row give two output
        // lines.
        emit(out);
        add("CH:", revision);
        open_ = true;
    }

    void add(std::string_view tag, std::string_view value) {
        // The blank goes only between pieces: "CH:6:fed987" and then "BR:stable" give "CH:6:fed987
        // BR:stable".
        if (!text_.empty()) text_ += ' ';
        text_ += tag;
        text_ += value;
    }

    // The record as one line when it holds a piece; closed either way.
    void emit(VcsLines& out) {
        // The exchange leaves text_ empty, so emitting again without a new record writes nothing.
        // The parse loop relies on this, as it calls emit for each plain line.
        if (!text_.empty()) out.push_back(VcsLine::other(std::exchange(text_, {})));
        open_ = false;
    }

private:
    std::string text_;
    bool open_ = false;
};

// A field line of an open record: its piece added. False for any other line.
bool add_field(std::string_view line, Record& record) {
    if (const auto value = strip_hg_field_prefix(line, "branch:")) {
        record.add("BR:", *value);
    } else if (const auto user = strip_hg_field_prefix(line, "user:")) {
        record.add("OW:", extract_hg_author(*user));
    } else if (const auto tag = strip_hg_field_prefix(line, "tag:")) {
        record.add("tag:", *tag);
    } else if (const auto date = strip_hg_field_prefix(line, "date:")) {
        const std::optional<std::string> compact = compact_hg_date_value(*date, kHgParserTarget);
        // The view into compact is valid here because add copies the characters before compact
        // goes out of scope. A date that cannot be shortened is added as it came.
        record.add("DT:", compact ? std::string_view(*compact) : *date);
    } else if (const auto summary = strip_hg_field_prefix(line, "summary:")) {
        record.add("CM:", *summary);
    } else if (const auto parent = strip_hg_field_prefix(line, "parent:")) {
        record.add("parent:", *parent);
    } else if (const auto bookmark = strip_hg_field_prefix(line, "bookmark:")) {
        record.add("bookmark:", *bookmark);
    } else {
        // Tells the caller that the line is no field, so it goes on to the rules that may close
        // the record.
        return false;
    }
    return true;
}

// "--- a/src/app.c\tMon Jan 15 …" as "--- a/src/app.c"; without a tab the first two words.
std::string patch_file_line(std::string_view line) {
    if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) return std::string(line.substr(0, tab));
    std::array<std::string_view, 2> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(line)) {
        words[count++] = word;
        // Stops as soon as both slots are filled; a third word would be written past the end of
        // the array.
        if (count == words.size()) break;
    }
    if (count < words.size()) return std::string(line);
    std::string out(words[0]);
    out += ' ';
    out += words[1];
    return out;
}

// A line that closes the record: a file header, a patch file line, a path or the line itself.
void push_plain_line(std::string_view line, bool in_hunk, VcsLines& out) {
    if (line.starts_with("diff -r ")) {
        std::string_view last;
        for (const std::string_view word : whitespace_words(line)) last = word;
        if (is_hg_path(last)) {
            out.push_back(VcsLine::other("DIFF://" + std::string(last)));
            return;
        }
    }
    // Inside a hunk, a removed line whose own text begins with "-- " also starts with "--- ";
    // shortening it to two words would lose content.
    if (!in_hunk && (line.starts_with("--- ") || line.starts_with("+++ "))) {
        out.push_back(VcsLine::other(patch_file_line(line)));
    } else if (line.size() <= 199 && line.find(':') == std::string_view::npos && is_hg_path(line)) {
        out.push_back(VcsLine::change(std::nullopt, std::string(line)));
    } else {
        out.push_back(VcsLine::other(std::string(line)));
    }
}

}  // namespace

std::string enforce_hg_changeset_boundaries(std::string_view text) {
    const DiagSpan span{kHgParserTarget, "enforce_hg_changeset_boundaries", DiagLevel::Trace};
    std::string out;
    // Each break adds one byte, so up to 16 of them fit without another allocation.
    out.reserve(text.size() + 16);
    // Everything before this index is already in out.
    std::size_t copied = 0;
    for (std::size_t at = text.find(kChangeset); at != std::string_view::npos; at = text.find(kChangeset, at)) {
        out.append(text.substr(copied, at - copied));
        // A break is added only where a real record follows, so prose that mentions "changeset:"
        // stays whole. In "done changeset: 6:fed987" the marker is at 5 and follows a blank, so
        // the break goes in after "done ".
        if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r' &&
            revision_and_hash_follow(text, at + kChangeset.size())) {
            out += '\n';
        }
        // Moving past the marker makes the next search start behind it; otherwise the loop would
        // find the same one again.
        at += kChangeset.size();
        out.append(kChangeset);
        copied = at;
    }
    out.append(text.substr(copied));
    return out;
}

VcsLines parse_hg_changeset_like_records(std::string_view text, std::span<const std::string_view> labels) {
    const DiagSpan span{kHgParserTarget, "parse_hg_changeset_like_records", DiagLevel::Trace};
    // Must outlive the loop, whose lines are views into this string.
    const std::string bounded = enforce_hg_changeset_boundaries(text);
    VcsLines out;
    Record record;
    bool in_hunk = false;
    for (const std::string_view raw : lines(bounded)) {
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (std::any_of(labels.begin(), labels.end(),
                        [line](std::string_view label) { return starts_with_ignore_ascii_case(line, label); })) {
            continue;
        }
        // Cleared before the line is handled, so the "--- " and "+++ " lines of the next file are
        // read as headers again.
        if (line.starts_with("diff ") || line.starts_with(kChangeset)) in_hunk = false;
        if (const auto revision = strip_hg_field_prefix(line, kChangeset)) {
            record.start(*revision, out);
            continue;
        }
        // With no record open, a line such as "user: ann" is ordinary text and takes the
        // plain-line path.
        if (record.open() && add_field(line, record)) continue;
        if (starts_with_ignore_ascii_case(line, "comparing with ") ||
            starts_with_ignore_ascii_case(line, "searching for changes")) {
            continue;
        }
        record.emit(out);
        push_plain_line(line, in_hunk, out);
        if (line.starts_with("@@")) in_hunk = true;
    }
    // The last record has no later line to close it.
    record.emit(out);
    return out;
}

}  // namespace brevora

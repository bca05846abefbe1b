/*
 * Condenses "svn info" output into a few joined lines for each target. Text that reads as XML is
 * handed to the XML reader; otherwise each line is split into key and value and stored in one
 * InfoRecord. A new "Path" key writes out the filled record and empties it for the next target,
 * and the end of the text writes out the last one. The helpers for dates, sizes and schedules
 * decide how single values are shortened or dropped.
 */
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_svn_plugin/svn_info_xml_records.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// One target's record in text mode.
struct InfoRecord {
    // A field is none when its line was absent or when its value was dropped as the default, as
    // for node kind "file" or schedule "normal".
    std::optional<std::string> path, wcroot, url, relative_url, repository_root, revision, node_kind, schedule,
        author, last_rev, date;
    // Lines without a field of their own, already formatted, in the order of the text.
    std::vector<std::string> parts;

    // Tells whether a "Path" line starts another target or is the first thing read. A new field
    // must be added here too, or a record holding only that field would not be written out before
    // the next "Path".
    bool holds_anything() const {
        return path || wcroot || url || relative_url || repository_root || revision || node_kind || schedule ||
               author || last_rev || date || !parts.empty();
    }
};

using InfoField = std::optional<std::string> InfoRecord::*;

// Ties a key to the record member that takes its value unchanged.
struct FieldKey {
    std::string_view key;
    InfoField field;
};

// Keys are compared exactly, including case. The declared size must grow with the table; keys
// whose values need shortening are handled in read_info_line instead.
constexpr std::array<FieldKey, 8> kPlainFields = {{
    {"Path", &InfoRecord::path},
    {"Working Copy Root Path", &InfoRecord::wcroot},
    {"URL", &InfoRecord::url},
    {"Relative URL", &InfoRecord::relative_url},
    {"Repository Root", &InfoRecord::repository_root},
    {"Revision", &InfoRecord::revision},
    {"Last Changed Author", &InfoRecord::author},
    {"Last Changed Rev", &InfoRecord::last_rev},
}};

// "dir" for "dir" and "directory", "link" for "link" and "symlink", none for "file", else the
// value lower-cased.
std::optional<std::string> compact_node_kind(std::string_view value) {
    std::string kind = to_ascii_lower(value);
    if (kind == "file") return std::nullopt;
    if (kind == "directory") return "dir";
    if (kind == "symlink") return "link";
    return kind;
}

// Expects the key already lower-cased. The separator before "date" is required, so "last changed
// date" matches but "update" does not.
bool is_date_key(std::string_view lower_key) noexcept {
    if (lower_key == "date") return true;
    for (const std::string_view end : {" date", "_date", "-date", " timestamp", "_timestamp", "-timestamp"}) {
        if (lower_key.ends_with(end)) return true;
    }
    return false;
}

// A "Key: value" line cut at its first ":", both sides trimmed; none for a bare URL, a line
// without ":" and an empty key or value.
std::optional<std::pair<std::string_view, std::string_view>> split_info_line(std::string_view t) noexcept {
    for (const std::string_view scheme : {"https://", "http://", "svn://", "ssh://", "file://"}) {
        if (t.starts_with(scheme)) return std::nullopt;
    }
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view key = trim(t.substr(0, colon));
    const std::string_view value = trim(t.substr(colon + 1));
    if (key.empty() || value.empty()) return std::nullopt;
    return std::pair{key, value};
}

void read_info_line(std::string_view key, std::string_view value, InfoRecord& record) {
    for (const FieldKey& field : kPlainFields) {
        if (key == field.key) {
            // A repeated key overwrites the earlier value, whereas unknown keys below are all
            // collected.
            record.*field.field = std::string(value);
            return;
        }
    }
    if (key == "Node Kind") {
        record.node_kind = compact_node_kind(value);
    } else if (key == "Schedule") {
        record.schedule = compact_svn_schedule(value);
    } else if (key == "Last Changed Date") {
        // These three keys need their values shortened, so they cannot stand in the plain table.
        record.date = compact_info_timestamp(value);
    } else if (key != "Repository UUID") {
        record.parts.push_back(compact_info_field(key, value));
    }
}

void push_info_record(InfoRecord& record, VcsLines& out) {
    if (record.path) out.push_back(VcsLine::status("Path", std::move(*record.path)));
    if (record.wcroot) out.push_back(VcsLine::status("WCRoot", std::move(*record.wcroot)));
    std::vector<std::string> location;
    // The full URL is written only when no relative one was read, as the repository root on the
    // same line supplies the rest of the address.
    if (record.relative_url) {
        push_info_part(location, "RelURL: ", record.relative_url);
    } else {
        push_info_part(location, "URL: ", record.url);
    }
    push_info_part(location, "Repo: ", record.repository_root);
    push_joined_info_line(out, std::move(location));
    // Absent values leave no gap: revision 42, kind "directory" and schedule "normal" give "Rev:
    // 42 | Kind: dir".
    std::vector<std::string> state;
    push_info_part(state, "Rev: ", record.revision);
    push_info_part(state, "Kind: ", record.node_kind);
    push_info_part(state, "Sched: ", record.schedule);
    push_info_part(state, "Author: ", record.author);
    push_info_part(state, "LastRev: ", record.last_rev);
    push_info_part(state, "Date: ", record.date);
    push_joined_info_line(out, std::move(state));
    push_joined_info_line(out, std::move(record.parts));
    // The moves above leave the optionals engaged, so without this reset holds_anything would
    // still answer yes and old values would leak into the next target.
    record = InfoRecord{};
}

bool is_svn_info_command(std::string_view t) noexcept { return starts_with_ignore_ascii_case(t, "svn info"); }

// A command line that mentions "xml" settles it at once. Otherwise an "svn info" line and an XML
// opening line must both occur, in either order; XML without the command line is read as plain
// text.
bool reads_as_xml(std::string_view text) {
    bool command = false;
    bool marker = false;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (t.empty()) continue;
        if (is_svn_info_command(t)) {
            if (contains_ignore_ascii_case(t, "xml")) return true;
            command = true;
        } else if (t.starts_with("<?xml") || t.starts_with("<info>")) {
            marker = true;
        }
    }
    return command && marker;
}

// Reads 19 bytes without checking the length, so the caller must ensure it. Only the shape is
// tested, not the ranges, so month 99 would pass; "/" is accepted in place of "-" in the date.
bool is_time_pattern(std::string_view v) noexcept {
    constexpr std::string_view kPattern = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        const char c = v[i];
        switch (kPattern[i]) {
            case 'd':
                if (!is_ascii_digit(c)) return false;
                break;
            case '-':
                if (c != '-' && c != '/') return false;
                break;
            default:
                if (c != kPattern[i]) return false;
        }
    }
    return true;
}

}  // namespace

std::optional<VcsLines> SvnInfoParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    VcsLines lines = compact_svn_info_records(text);
    // An empty result becomes none, the signal on which process_parser returns the text unchanged.
    if (lines.empty()) return std::nullopt;
    return lines;
}

VcsLines compact_svn_info_records(std::string_view text) {
    const DiagSpan span{kSvnParserTarget, "compact_svn_info_records", DiagLevel::Trace};
    if (reads_as_xml(text)) return compact_svn_info_xml_records(text);
    VcsLines out;
    InfoRecord record;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        // Blank lines are skipped and do not end a record; only the next "Path" does.
        if (t.empty() || is_svn_info_command(t)) continue;
        const std::optional<std::pair<std::string_view, std::string_view>> field = split_info_line(t);
        if (!field) {
            // A line that cannot be split is kept whole rather than lost.
            record.parts.emplace_back(t);
            continue;
        }
        // Anything read before the first "Path" is written out as a record of its own and does not
        // mix with that target.
        if (field->first == "Path" && record.holds_anything()) push_info_record(record, out);
        read_info_line(field->first, field->second, record);
    }
    // No "Path" follows the last target, so it is written here. An empty record adds no lines,
    // which keeps the result empty for text without content.
    push_info_record(record, out);
    return out;
}

std::string compact_info_timestamp(std::string_view value) {
    const DiagSpan span{kSvnParserTarget, "compact_info_timestamp", DiagLevel::Trace};
    // The length test must stand first, as is_time_pattern indexes 19 bytes. "2024-01-05 10:20:30
    // +0100 (Fri, 05 Jan 2024)" is cut to "2024-01-05 10:20:30"; other forms are only trimmed.
    if (value.size() >= 19 && is_time_pattern(value)) return std::string(value.substr(0, 19));
    return std::string(trim(value));
}

std::optional<std::string> compact_svn_size(std::string_view text) {
    const std::optional<std::uint64_t> bytes = parse_u64(text);
    if (!bytes) return std::nullopt;
    // Below 1024 the digits are returned as they came; from 1024 on the number is formatted as a
    // binary size.
    if (*bytes < 1024) return std::string(text);
    return format_binary_size(*bytes);
}

std::optional<std::string> compact_size_value(std::string_view key, std::string_view value) {
    const std::string lower_key = to_ascii_lower(trim(key));
    // The key must speak of a size, so that a plain number under another key, such as a revision,
    // is not rewritten.
    if (!contains(lower_key, "size") && !std::string_view(lower_key).ends_with("bytes")) return std::nullopt;
    const std::string lower = to_ascii_lower(trim(value));
    std::string_view number = lower;
    // At most one unit is removed: "2048 bytes" and "2048b" both leave "2048". "2 kb" leaves "2
    // k", which fails the digit test below and gives none.
    for (const std::string_view unit : {" bytes", " byte", "b"}) {
        if (number.ends_with(unit)) {
            number = trim(number.substr(0, number.size() - unit.size()));
            break;
        }
    }
    if (number.empty() || !std::all_of(number.begin(), number.end(), is_ascii_digit)) return std::nullopt;
    return compact_svn_size(number);
}

std::string compact_info_field(std::string_view key, std::string_view value) {
    std::string field(key);
    field += ": ";
    // The date test comes first, so a key that matches both rules is shortened as a date. A value
    // that neither rule can shorten is appended as it stands.
    if (is_date_key(to_ascii_lower(key))) {
        field += compact_info_timestamp(value);
    } else if (const std::optional<std::string> size = compact_size_value(key, value)) {
        field += *size;
    } else {
        field += value;
    }
    return field;
}

std::optional<std::string> compact_svn_schedule(std::string_view value) {
    const std::string_view schedule = trim(value);
    // "normal" is the state of an entry with nothing scheduled, so only values such as "add" or
    // "delete" are worth a part.
    if (schedule.empty() || eq_ignore_ascii_case(schedule, "normal")) return std::nullopt;
    return std::string(schedule);
}

void push_info_part(std::vector<std::string>& parts, std::string_view label, const std::optional<std::string>& value) {
    // The label is added only together with a value, so no bare "Rev: " can appear.
    if (value) parts.push_back(std::string(label) + *value);
}

void push_joined_info_line(VcsLines& lines, std::vector<std::string> parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (is_blank(part)) continue;
        if (!joined.empty()) joined += " | ";
        joined += part;
    }
    // Nothing is pushed when all parts were blank or absent, so push_info_record can call this
    // without checking its groups first.
    if (!joined.empty()) lines.push_back(VcsLine::text_line(std::move(joined)));
}

}  // namespace brevora

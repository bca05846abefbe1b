/*
 * Shortens a darcs patch listing in two passes over the same text: the first copies the echoed
 * command lines to the top, the second gathers the lines of one patch at a time into a record and
 * writes it out when the next patch opens or the text ends. A three-state variable says which
 * reader gets the line, since a list opened by patch headers and one opened by author lines follow
 * different rules. The record holds views into the input, which has to outlive it.
 */
#include "plugins/vcs_darcs_plugin/darcs_patch_log.hpp"

#include <utility>

#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"

namespace brevora {

namespace {

// None means that no record is open; the other two name the kind of line that opened the current
// one, which decides what may close it.
enum class PatchKind { None, Patch, Author };

bool is_patch_header(std::string_view t) noexcept {
    return t.size() >= 6 && (t.starts_with("patch ") || t.starts_with("patch\t"));
}

// The blank is part of the test, so a message line such as "Merge branch" is not taken for a file.
bool is_file_line(std::string_view t) noexcept {
    return t.starts_with("M ") || t.starts_with("A ") || t.starts_with("R ") || t.starts_with("D ");
}

// The text after the line's first ":", trimmed.
std::string_view after_colon(std::string_view t) noexcept { return trim(t.substr(t.find(':') + 1)); }

void append_to_message(DarcsPatchRecord& record, std::string_view piece) {
    if (!record.message.empty()) record.message += ' ';
    record.message += piece;
}

DarcsPatchRecord open_patch(std::string_view header) {
    DarcsPatchRecord record;
    // The cut at 5 drops "patch" and leaves the blank or tab for trim, so both header forms are
    // served.
    const std::string_view value = trim(header.substr(5));
    // For "patch 2024-01-15 10:20:30 UTC" the value is 23 bytes long and the date becomes
    // "2024-01-15 10:20:30".
    if (value.size() >= 19 && value.starts_with("20") && is_char_boundary(value, 19)) {
        record.date = value.substr(0, 19);
    } else if (!value.empty()) {
        record.hash = *whitespace_words(value).begin();
    }
    return record;
}

void read_patch_line(std::string_view t, DarcsPatchRecord& record) {
    if (t.size() >= 7 && starts_with_ignore_ascii_case(t, "author:")) {
        record.author = after_colon(t);
    } else if (starts_with_ignore_ascii_case(t, "date:") || starts_with_ignore_ascii_case(t, "timestamp:")) {
        record.date = after_colon(t);
    } else if (t.starts_with("* ")) {
        append_to_message(record, trim(trim_start_any(t, "*")));
    } else if (is_file_line(t)) {
        record.files.push_back(t);
    } else {
        append_to_message(record, t);
    }
}

void read_author_line(std::string_view t, DarcsPatchRecord& record) {
    if (starts_with_ignore_ascii_case(t, "date:")) {
        record.date = after_colon(t);
    } else if (is_file_line(t)) {
        record.files.push_back(t);
    } else {
        append_to_message(record, t);
    }
}

void keep_record(const DarcsPatchRecord& record, VcsOutputLines& out) {
    std::string summary;
    const auto part = [&summary](std::string_view tag, std::string_view value) {
        if (!summary.empty()) summary += ' ';
        (summary += tag) += value;
    };
    if (record.date) part("CR:", *record.date);
    if (record.author) part("OW:@", *record.author);
    if (record.hash) part("@", *record.hash);
    if (!record.message.empty()) part("CM:", record.message);
    out.keep(summary);
    for (const std::string_view file : record.files) out.keep_format("  {}", file);
}

}  // namespace

std::string compact_darcs_changes_lines(std::string_view text) {
    VcsOutputLines out(text.size());
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if ((t.size() >= 9 && t.starts_with("darcs log")) || (t.size() >= 13 && t.starts_with("darcs changes"))) out.keep(t);
    });
    PatchKind kind = PatchKind::None;
    DarcsPatchRecord record;
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        const bool ends_patch = kind == PatchKind::Patch && is_patch_header(t);
        const bool ends_author =
            kind == PatchKind::Author && t.size() >= 7 && (t.starts_with("Author:") || t.starts_with("patch "));
        if (ends_patch || ends_author) {
            keep_record(record, out);
            // Going back to None without returning lets the same line reach the opening branches
            // below; otherwise the header of the next patch would be lost.
            kind = PatchKind::None;
        }
        if (kind == PatchKind::Patch) {
            read_patch_line(t, record);
        } else if (kind == PatchKind::Author) {
            read_author_line(t, record);
        } else if (is_patch_header(t)) {
            record = open_patch(t);
            kind = PatchKind::Patch;
        } else if (t.size() >= 7 && starts_with_ignore_ascii_case(t, "author:")) {
            record = DarcsPatchRecord{};
            record.author = after_colon(t);
            kind = PatchKind::Author;
        } else if (has_vcs_error_word(t)) {
            out.keep_marked(t);
        }
    });
    // The last patch has no following header to close it, so it is written here.
    if (kind != PatchKind::None) keep_record(record, out);
    std::string result = std::move(out).take();
    if (result.size() < text.size()) return result;
    return std::string(text);
}

}  // namespace brevora

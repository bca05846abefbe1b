/*
 * Turns a bzr log into one line per revision. A first pass gathers the entries that "revno:" lines
 * open, and a second writes them after the command line. A text without such a line is filtered
 * instead, so that other output under a log command still gets through. Entries hold views into
 * the input and must not outlive it.
 */
#include "plugins/vcs_bzr_plugin/bzr_log_output.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_bzr_plugin/bzr_line_rules.hpp"
#include "plugins/vcs_line_grammar/vcs_output_lines.hpp"
#include "plugins/vcs_line_grammar/vcs_parser_frame.hpp"

namespace brevora {

namespace {

struct BzrLogEntry {
    std::string_view revision;
    std::optional<std::string_view> committer;
    std::optional<std::string_view> timestamp;
    // Owned, unlike the other fields, because it joins several lines with single spaces.
    std::string message;

    void append_to_message(std::string_view part) {
        if (!message.empty()) message += ' ';
        message += part;
    }
};

bool is_dash_ruling(std::string_view t) noexcept {
    return t.size() > 2 && std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; });
}

// One line of an open entry: `raw` as read, `t` trimmed and not blank.
void read_entry_line(std::string_view raw, std::string_view t, BzrLogEntry& entry) {
    // Both labels are 10 bytes long, hence the same offset in the two branches. A repeated label
    // replaces the earlier value.
    if (t.size() >= 10 && t.starts_with("committer:")) {
        entry.committer = trim(t.substr(10));
    } else if (t.size() >= 10 && t.starts_with("timestamp:")) {
        entry.timestamp = trim(t.substr(10));
    } else if (t.starts_with("branch nick:") || t.starts_with("revision-id:") || eq_ignore_ascii_case(t, "message:")) {
    } else if (raw.starts_with("  ") || raw.starts_with('\t')) {
        // Indentation marks message text and is gone from t, so raw is needed for this test.
        entry.append_to_message(t);
    } else if (!contains(t, ':') && !entry.message.empty()) {
        // A line without indentation continues a message that has begun; one with a colon, or
        // before any message, is left out.
        entry.append_to_message(t);
    }
}

void keep_entry(const BzrLogEntry& entry, VcsOutputLines& out) {
    std::string line = "r";
    line += entry.revision;
    if (entry.timestamp) (line += ' ') += *entry.timestamp;
    // Cuts the mail part off "Dev Team <...>" to give " OW:@Dev Team". Without a "<" find returns
    // npos and the whole name stays.
    if (entry.committer) (line += " OW:@") += trim(entry.committer->substr(0, entry.committer->find('<')));
    if (!entry.message.empty()) (line += " CM:") += entry.message;
    out.keep(trim(line));
}

// The lines of a log without revisions, less rulings and progress lines.
std::string filtered_log_lines(std::string_view text) {
    VcsOutputLines out(text.size());
    FirstCommandLine command("bzr ");
    for_each_trimmed_vcs_line(text, [&](std::string_view t) {
        if (command.take(t)) {
            out.keep(t);
        } else if (!is_dash_ruling(t) && !is_bzr_progress_line(t)) {
            out.keep(t);
        }
    });
    return std::move(out).take();
}

}  // namespace

std::string compact_bzr_log_output(std::string_view text) {
    std::vector<BzrLogEntry> entries;
    std::optional<BzrLogEntry> open;
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (open) {
            if (!t.empty() && !t.starts_with("revno:") && !is_dash_ruling(t)) {
                read_entry_line(raw, t, *open);
                continue;
            }
            // A blank line, a ruling or the next "revno:" closes the entry. There is no continue
            // here, so that a "revno:" line goes on to open the next one below.
            entries.push_back(std::move(*open));
            open.reset();
        }
        if (t.starts_with("revno:")) open = BzrLogEntry{trim(t.substr(6)), {}, {}, {}};
    }
    // The last entry often has no closing line after it and would be lost without this.
    if (open) entries.push_back(std::move(*open));
    if (entries.empty()) return filtered_log_lines(text);
    VcsOutputLines out(text.size());
    // The scan skips lines outside an entry, the command line among them, so it is fetched from
    // the text again.
    if (const std::string_view header = vcs_command_header(text); !header.empty()) out.keep(header);
    for (const BzrLogEntry& entry : entries) keep_entry(entry, out);
    return std::move(out).take();
}

}  // namespace brevora

/*
 * Folds "svn log" output into one header line per revision plus its changed paths.
 * SvnLogParser::parse feeds non-blank trimmed lines to a LogReader, which writes headers and paths
 * at once but holds message lines back until the next header or finish() appends them to the open
 * revision. Dates pass through compact_log_date_value, which picks a route by the form of the date
 * and mostly ends in strip_log_time_seconds.
 */
#include "plugins/vcs_svn_plugin/svn_log_parser.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_line_grammar/vcs_date_helpers.hpp"
#include "plugins/vcs_line_grammar/vcs_line_helpers.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// The state of one parse.
class LogReader {
public:
    // Needs a non-empty line, since push_changed_path reads its first character. The order of the
    // tests matters: paths are tried before headers, and headers before message text.
    void read(std::string_view t) {
        if (t.size() >= 4 && t.starts_with("----")) {
            if (t.find_first_not_of('-') == std::string_view::npos) {
                // Ends the path list but not the revision: message lines after a dashed line still
                // go to the open header until a new one is found.
                paths_mode_ = false;
            } else {
                out_.push_back(VcsLine::text_line(std::string(t)));
            }
            return;
        }
        if (eq_ignore_ascii_case(t, "changed paths:")) {
            paths_mode_ = true;
            return;
        }
        if (paths_mode_ && push_changed_path(t)) return;
        const bool candidate = t.size() >= 2 && t[0] == 'r' && is_ascii_digit(t[1]);
        if (candidate && open_revision(t)) return;
        if (paths_mode_ && !candidate) {
            // Blank lines never reach this reader, so the gap between path list and message is not
            // seen and the list stays open. The message of a verbose log is therefore gathered
            // here.
            if (message_mode_ && !t.starts_with('(')) message_.emplace_back(t);
            return;
        }
        if (message_mode_) {
            message_.emplace_back(t);
        } else if (vcs_svn_plugin::looks_like_vcs_path(t)) {
            out_.push_back(VcsLine::change(std::nullopt, std::string(t)));
        } else {
            out_.push_back(VcsLine::message(std::string(t)));
        }
        // With the path list open, only a line such as "r12 broke the build" gets this far: it
        // looks like a header but is none, and it closes the list.
        paths_mode_ = false;
    }

    VcsLines finish() {
        attach_message();
        return std::move(out_);
    }

private:
    // "M /trunk/a.c" as a Change with its action letter.
    bool push_changed_path(std::string_view t) {
        if (!is_ascii_alpha(t[0])) return false;
        const std::string_view rest = trim_start(t.substr(1));
        if (!rest.starts_with('/')) return false;
        out_.push_back(VcsLine::change(static_cast<char32_t>(t[0]), std::string(rest)));
        return true;
    }

    // Opens a revision for a header "r{rev} | {author} | {date} | …"; false when the line is none.
    bool open_revision(std::string_view t) {
        const SplitPieces<4> pieces = split_at_most<4>(t.substr(1), '|');
        if (pieces.size() < 3) return false;
        const std::string_view revision = trim(pieces[0]);
        const std::string_view author = trim(pieces[1]);
        const std::string_view date = trim(pieces[2]);
        if (revision.empty() || author.empty() || date.empty()) return false;
        // Runs before header_index_ moves, or the waiting message would land on the new revision.
        // It also comes after the checks, so a rejected line changes nothing.
        attach_message();
        // An index stays right while out_ grows by appending; a reference to the header might not.
        header_index_ = out_.size();
        out_.push_back(VcsLine::text_line(fmt::format("r{} | {} | {}", revision, author, compact_log_date_value(date))));
        entry_seen_ = message_mode_ = true;
        paths_mode_ = false;
        return true;
    }

    // Appends the waiting message lines to the open revision's header.
    void attach_message() {
        if (!entry_seen_ || message_.empty()) return;
        std::string& header = out_[header_index_].text;
        // The lines "fix" and "the bug" turn "r12 | alice | 2024-01-15 10:30" into "r12 | alice |
        // 2024-01-15 10:30 | CM:fix the bug".
        header += " | CM:";
        for (std::size_t i = 0; i < message_.size(); ++i) {
            if (i > 0) header += ' ';
            header += message_[i];
        }
        message_.clear();
    }

    VcsLines out_;
    // Views into the parsed text, so finish() has to run while that text is still alive.
    std::vector<std::string_view> message_;
    std::size_t header_index_ = 0;
    bool entry_seen_ = false;
    bool message_mode_ = false;
    bool paths_mode_ = false;
};

// The text before the last " +" (or before the last " -" when that is longer than 15 bytes),
// trimmed, then cut at its last "." when that stands at byte 16 or later.
std::string_view without_zone_and_fraction(std::string_view d) noexcept {
    if (const std::size_t plus = d.rfind(" +"); plus != std::string_view::npos) {
        d = trim(d.substr(0, plus));
    } else if (const std::size_t minus = d.rfind(" -"); minus != std::string_view::npos && minus > 15) {
        d = trim(d.substr(0, minus));
    }
    if (const std::size_t dot = d.rfind('.'); dot != std::string_view::npos && dot >= 16) d = d.substr(0, dot);
    return d;
}

// A "…Z" date without its "Z" and its fraction of a second.
std::string_view without_utc_fraction(std::string_view d) noexcept {
    // The caller must have checked for the "Z"; an empty view may not be shortened.
    d.remove_suffix(1);
    const std::size_t dot = d.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < d.size() &&
        std::all_of(d.begin() + static_cast<std::ptrdiff_t>(dot) + 1, d.end(), is_ascii_digit)) {
        d = d.substr(0, dot);
    }
    return d;
}

}  // namespace

std::optional<VcsLines> SvnLogParser::parse(std::string_view text) const {
    const DiagSpan span{kSvnParserTarget, "parse", DiagLevel::Trace};
    LogReader reader;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (!t.empty()) reader.read(t);
    }
    return to_doc_if_any(reader.finish());
}

std::string compact_log_date_value(std::string_view date) {
    const DiagSpan span{kSvnParserTarget, "compact_log_date_value", DiagLevel::Trace};
    std::string_view d = trim(date);
    // Cut first, so that the zone or "Z" stands at the end for the steps below.
    if (const std::size_t paren = d.find(" ("); paren != std::string_view::npos) d = trim(d.substr(0, paren));
    // The textual form returns here and keeps its seconds.
    if (std::optional<std::string> textual = compact_hg_date_value(d, kSvnParserTarget)) return std::move(*textual);
    return strip_log_time_seconds(d.ends_with('Z') ? without_utc_fraction(d) : without_zone_and_fraction(d));
}

std::string strip_log_time_seconds(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::string(text);
    const std::string_view tail = text.substr(colon + 1);
    const std::string_view head = text.substr(0, colon);
    // The second ":" tells seconds from minutes: "10:30" has "10" before its last colon and stays
    // whole. Whatever follows the seconds goes with them, so "10:30:00 UTC" gives "10:30".
    if (tail.size() >= 2 && is_ascii_digit(tail[0]) && is_ascii_digit(tail[1]) && contains(head, ':')) {
        return std::string(head);
    }
    return std::string(text);
}

}  // namespace brevora

// The log family: full commit records folded into one line each, one-line logs, reflogs and
// shortlogs.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// Reads the text in two passes. The LogReader constructor scans all of it for the mode and the
// hash abbreviations, then parse feeds it one trimmed line at a time and ends with finish. A full
// record spans many lines, so its fields gather in members and are written as one line when the
// next "commit " header or finish flushes them. Shortlog authors gather in the same way, together
// with their subjects. One-line commits and diffstat lines are emitted as soon as they are read.
constexpr std::string_view kTarget = "brevora::plugins::vcs_git_plugin::parser";

// Patch lines of "git log -p" that never reach the output.
constexpr std::array<std::string_view, 14> kPatchPrefixes = {
    "diff --git ",      "--- ",        "+++ ",      "@@ ",       "index ",  "new file mode", "deleted file mode",
    "similarity index", "rename from", "rename to", "copy from", "copy to", "old mode",      "new mode",
};

// "(HEAD -> main, origin/main, tag: v1)" -> "[HEAD -> main, o/main, t:v1]".
std::string compact_decoration(std::string_view span_text) {
    const DiagSpan span{kTarget, "compact_decoration", DiagLevel::Trace};
    // Both replacements are literal and work on every match, so "(tag: v1, origin/dev)" is "(t:v1,
    // o/dev)" before the brackets change.
    std::string text = replace_all_literal(span_text, "origin/", "o/");
    text = replace_all_literal(text, "tag: ", "t:");
    std::replace(text.begin(), text.end(), '(', '[');
    std::replace(text.begin(), text.end(), ')', ']');
    return text;
}

// An empty entry also counts as graph only, since all_of holds for no characters; line() has
// already returned on empty entries before it asks.
bool is_graph_only(std::string_view entry) {
    return std::all_of(entry.begin(), entry.end(),
                       [](char c) { return c == ' ' || c == '*' || c == '/' || c == '\\' || c == '|'; });
}

// "Build Bot (3):" -> "Build Bot(3):"; nothing for any other entry.
std::optional<std::string> shortlog_header(std::string_view entry) {
    if (entry.size() < 2 || !entry.ends_with("):")) return std::nullopt;
    const std::size_t open = entry.rfind('(');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    const std::string_view name = trim(entry.substr(0, open));
    // The entry ends in "):", so `open` is at most size - 3 and the length can't drop below zero.
    // In "Build Bot (3):", 14 characters long, `open` is 10 and the count is substr(11, 1), "3".
    const std::string_view count = entry.substr(open + 1, entry.size() - 2 - (open + 1));
    // A subject that happens to end in "):" is no header when its last brackets hold other text:
    // "Fix parse(x):" stays a subject.
    if (name.empty() || !std::all_of(count.begin(), count.end(), [](char c) { return is_ascii_digit(c); })) {
        return std::nullopt;
    }
    return fmt::format("{}({}):", name, count);
}

// Serves one output: construct it on the whole text, pass the trimmed lines to line() in order,
// then call finish(), which moves the records out. It keeps views between calls, so the text must
// outlive it.
class LogReader {
public:
    // The abbreviations are built from the hashes of the whole text, so they must be ready before
    // the first line is written. "--oneline" counts wherever it stands in the text, while the
    // shortlog and reflog modes depend on the first line that isn't blank.
    explicit LogReader(std::string_view text)
        : one_line_mode_(contains_ignore_ascii_case(text, "--oneline")),
          table_(build_hash_abbreviations(collect_commit_hashes(text))) {
        for (const std::string_view raw : lines(text)) {
            const std::string_view first = trim(raw);
            if (first.empty()) continue;
            shortlog_mode_ = starts_with_ignore_ascii_case(first, "git shortlog");
            reflog_mode_ = starts_with_ignore_ascii_case(first, "git reflog");
            break;
        }
    }

    void line(std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git log") || starts_with_ignore_ascii_case(line, "git reflog") ||
            starts_with_ignore_ascii_case(line, "git shortlog")) {
            return;
        }
        // Every graph column goes, so that "| * commit a1b2" and "|\  Merge: ..." of a graph
        // with several branches are read like the first column's lines.
        const std::string_view entry = without_graph_columns(line);
        if (entry.empty()) return;
        // Shortlog entries leave here, before the commit tests, so a subject such as "commit the
        // change" stays a subject.
        if (shortlog_mode_) return shortlog_entry(entry);
        if (entry.starts_with("commit ")) return commit_header(entry.substr(7));
        const std::size_t space = entry.find(' ');
        const std::string_view token = entry.substr(0, space);
        // One-line commits are read only until the first "commit " header, because in_record_
        // stays set from then on; message text like "deadbeef breaks the build" then joins the
        // message. In "a1b2c3d Fix the build" the token has 7 hex characters and the entry 21, so
        // both minimums hold. In one-line mode the token needn't be hex.
        if (entry.size() >= 9 && !in_record_ && space != std::string_view::npos && token.size() >= 6 &&
            (one_line_mode_ || is_ascii_hex(token))) {
            flush_commit();
            // A token without an entry in the table is written unchanged.
            const auto known = table_.find(token);
            emit(fmt::format("{} {}", known != table_.end() ? known->second : token, trim(entry.substr(space + 1))));
            in_record_ = false;
            return;
        }
        if (space != std::string_view::npos && entry.substr(space + 1).starts_with("HEAD@{")) {
            const std::string_view rest = entry.substr(space + 1);
            emit(fmt::format("{} {}", abbreviated_hash(table_, token), reflog_text(rest)));
            return;
        }
        // Such an entry needs no open record, so it is taken before the in_record_ test.
        if (entry.starts_with("HEAD@{")) return emit(reflog_text(entry));
        // Text ahead of the first "commit " header has no record to join and is dropped.
        if (!in_record_) return;
        if (record_field(entry)) return;
        if (is_graph_only(entry)) return;
        // Diffstat lines become records of their own before the message is extended, so they don't
        // run into its text.
        if (is_diffstat_file_line(entry)) return emit(entry);
        if (is_diffstat_summary(entry)) return emit(shorten_diffstat_words(entry));
        if (entry.starts_with("Reflog:")) return emit(reflog_text(entry));
        // This has to come before the prefix test, which returns on the same line because "diff
        // --git " is one of the prefixes. The next commit header clears the flag.
        if (entry.starts_with("diff --git ")) in_patch_ = true;
        if (starts_with_any(entry, kPatchPrefixes)) {
            return;
        }
        // A record's patch ends its message: its "+", "-" and context lines are no message text.
        if (in_patch_) return;
        // Message lines are joined by one space: "Fix the build" and "Adds a flag" give "Fix the
        // build Adds a flag".
        if (!message_.empty()) message_ += ' ';
        message_ += entry;
    }

    GitParseResult finish() {
        // No header follows the last commit or author to close it, so without these two flushes it
        // would be lost.
        flush_commit();
        flush_shortlog_group();
        return records_or_nothing(std::move(out_));
    }

private:
    void emit(std::string text) { out_.emplace_back(gitline::RawLine{std::move(text)}); }
    void emit(std::string_view text) { out_.emplace_back(raw_line(text)); }

    std::string reflog_text(std::string_view text) const {
        return reflog_mode_ ? compact_reflog_checkout_line(text) : std::string(text);
    }

    void commit_header(std::string_view rest) {
        // The previous record must be written before its hash and decoration are overwritten.
        flush_commit();
        // Without a space, find gives npos and the whole rest is the hash. In "a1b2c3d (HEAD ->
        // main)" the hash is the first 7 characters and `after` is "(HEAD -> main)".
        hash_ = rest.substr(0, rest.find(' '));
        in_record_ = true;
        in_patch_ = false;
        const std::string_view after = hash_.size() < rest.size() ? trim(rest.substr(hash_.size())) : "";
        const std::size_t open = after.find('(');
        const std::size_t close = after.rfind(')');
        // A ")" before every "(" gives no decoration.
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            decoration_ = compact_decoration(after.substr(open, close - open + 1));
        }
    }

    // "Merge: ", "Author:" and "Date:" lines of an open record.
    bool record_field(std::string_view entry) {
        if (entry.starts_with("Merge: ")) {
            merge_parents_ = trim(entry.substr(7));
            // "Merge: a1b2c3d e4f5a6b" is stored as "a1b2c3d+e4f5a6b", which keeps the parents one
            // word in the flushed line.
            std::replace(merge_parents_.begin(), merge_parents_.end(), ' ', '+');
        } else if (entry.starts_with("Author:")) {
            author_line_ = entry;
        } else if (entry.starts_with("Date:")) {
            date_line_ = entry;
        } else {
            return false;
        }
        return true;
    }

    // An empty hash_ means that no record is open, so a second call writes nothing. The parts
    // follow in a fixed order (hash, author, date, decoration, merge parents, message), and an
    // empty part is left out along with its space.
    void flush_commit() {
        if (hash_.empty()) return;
        std::string line(abbreviated_hash(table_, hash_));
        const auto add = [&line](std::string_view part) {
            if (part.empty()) return;
            line += ' ';
            line += part;
        };
        if (const std::string author = extract_author_local(author_line_); !author.empty()) add("@" + author);
        add(normalize_git_datetime(date_line_));
        add(decoration_);
        if (!merge_parents_.empty()) add("merge=" + merge_parents_);
        add(message_);
        emit(std::move(line));
        // Every field is reset, or a commit without a decoration or "Merge: " line would show
        // those of the commit before it.
        hash_ = {};
        author_line_ = {};
        date_line_ = {};
        decoration_.clear();
        merge_parents_.clear();
        message_.clear();
    }

    // "Build Bot (2):" followed by "Fix a" and "Fix b" is flushed as "Build Bot(2): Fix a | Fix
    // b". Entries ahead of the first header belong to no group and are emitted singly.
    void shortlog_entry(std::string_view entry) {
        if (std::optional<std::string> header = shortlog_header(entry)) {
            flush_shortlog_group();
            group_header_ = std::move(*header);
        } else if (group_header_.empty()) {
            emit(entry);
        } else {
            group_subjects_ += group_subjects_.empty() ? " " : " | ";
            group_subjects_ += entry;
        }
    }

    void flush_shortlog_group() {
        if (group_header_.empty()) return;
        emit(group_header_ + group_subjects_);
        group_header_.clear();
        group_subjects_.clear();
    }

    bool shortlog_mode_ = false;
    bool reflog_mode_ = false;
    bool one_line_mode_;
    HashAbbreviations table_;
    bool in_record_ = false;
    bool in_patch_ = false;  // a "diff --git " line of the open record was met
    // The open record; the views point into the parsed text.
    std::string_view hash_;
    std::string_view author_line_;
    std::string_view date_line_;
    std::string decoration_;
    std::string merge_parents_;
    std::string message_;
    std::string group_header_;
    std::string group_subjects_;  // " first | second", appended as they come
    GitLines out_;
};

}  // namespace

GitParseResult GitLogParser::parse(std::string_view text) const {
    LogReader reader(text);
    for_each_trimmed_line(text, [&](std::string_view line) { reader.line(line); });
    return reader.finish();
}

}  // namespace brevora

// rm, clean, reset and restore: the commands that change the work tree or the index, read as
// the paths they touched.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// The path of "rm 'path'", "remove 'path'" or "deleted: path".
std::optional<std::string_view> removed_path(std::string_view line) {
    if (line.size() <= 3) return std::nullopt;
    // The prefix ends in a quote itself, so the length test keeps a bare "rm '" from passing for a
    // quoted path. "rm 'a.c'" has 8 characters: 4 of prefix and 1 closing quote leave the 3 from
    // index 4, "a.c".
    if (line.starts_with("rm '") && line.size() > 4 && line.ends_with('\'')) return line.substr(4, line.size() - 5);
    if (line.starts_with("remove '") && line.size() > 8 && line.ends_with('\'')) return line.substr(8, line.size() - 9);
    if (line.starts_with("deleted:")) return trim(line.substr(8));
    return std::nullopt;
}

}  // namespace

GitParseResult GitRmParser::parse(std::string_view text) const {
    GitLines out;
    std::unordered_set<std::string_view> reported;  // views into `text`
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git rm") || is_git_hint_line(line)) return;
        if (const std::optional<std::string_view> path = removed_path(line)) {
            // insert reports false for a path already in the set, so "rm 'a.c'" followed by
            // "deleted: a.c" gives one record, at the place of the first mention.
            if (reported.insert(*path).second) out.emplace_back(gitline::Change{std::string(*path), "D"});
        } else {
            // Lines that name no removed path stay in the output, so an error message is not lost
            // among the deletions.
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitCleanParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git clean") || is_git_hint_line(line)) return;
        if (line.starts_with("Removing ")) {
            // Written as a finished text line, not as a Change: "Removing build/" becomes "D
            // build/". The 9 is the length of the prefix with its blank.
            out.emplace_back(gitline::RawLine{fmt::format("D {}", trim(line.substr(9)))});
        } else if (line.starts_with("Would remove ")) {
            // A dry run deletes nothing, so its paths get "?" where real removals get "D": "Would
            // remove tmp.o" becomes "? tmp.o".
            out.emplace_back(gitline::RawLine{fmt::format("? {}", trim(line.substr(13)))});
        } else if (!line.starts_with("Dry run complete")) {
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitResetParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("git reset")) return;
        if (line.starts_with("Commit '")) {
            const std::string_view rest = line.substr(8);
            // The hash runs up to the closing quote. Without one, find gives npos and substr takes
            // the whole rest of the line.
            out.emplace_back(gitline::Commit{std::string(rest.substr(0, rest.find('\'')))});
        } else if (line.starts_with("Unstaged changes after reset:")) {
            return;
        } else if (auto change = parse_short_status_line(line)) {
            // The pair holds the code first and the path second, while Change takes the path
            // first: "M src/a.c" arrives as ("M", "src/a.c") and is stored as path "src/a.c" with
            // code "M".
            out.emplace_back(gitline::Change{std::move(change->second), std::move(change->first)});
        } else {
            // Lines that do not read as a short status entry, such as "HEAD is now at ...", are
            // kept word for word.
            out.emplace_back(gitline::Text{std::string(line)});
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitRestoreParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("git restore")) return;
        if (line.starts_with("Restored path:")) {
            // The 14 characters skipped end with the colon; trim removes the blank after it, so
            // "Restored path: a.c" becomes "Restored: a.c".
            out.emplace_back(gitline::RawLine{fmt::format("Restored: {}", trim(line.substr(14)))});
        } else if (line.starts_with("Discarded changes in")) {
            out.emplace_back(gitline::RawLine{fmt::format("Discarded: {}", trim(line.substr(20)))});
        } else {
            out.emplace_back(gitline::Text{std::string(line)});
        }
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora

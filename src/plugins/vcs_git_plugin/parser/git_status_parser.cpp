// git status in its long, short and porcelain forms: the branch, one Change per path with its
// one- or two-letter code, ahead/behind counts and the stash-drop notice; any other line that
// is not status prose stays (a warning, a conflict, a state the rules do not know).

#include <array>
#include <string>
#include <utility>

#include "core/utils/numbers.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

enum class StatusSection { None, Changes, Unmerged, Untracked, Ignored };

using Prefixes = std::array<std::pair<std::string_view, std::string_view>, 5>;

constexpr Prefixes kChangePrefixes = {{
    {"modified:", "M"}, {"new file:", "A"}, {"deleted:", "D"}, {"renamed:", "R"}, {"copied:", "C"},
}};

constexpr Prefixes kUnmergedStates = {{
    {"both modified:", "UU"},
    {"added by us:", "AU"},
    {"added by them:", "UA"},
    {"deleted by us:", "DU"},
    {"deleted by them:", "UD"},
}};

// The Change of the first row whose prefix begins the line: the rest, trimmed, is the path.
std::optional<gitline::Change> prefixed_change(std::string_view line, const Prefixes& rows) {
    for (const auto& [prefix, marker] : rows) {
        if (line.starts_with(prefix)) return gitline::Change{std::string(trim(line.substr(prefix.size()))), std::string(marker)};
    }
    return std::nullopt;
}

// The section a header line opens.
std::optional<StatusSection> section_header(std::string_view line) {
    if (line == "Changes to be committed:" || line == "Changes not staged for commit:") return StatusSection::Changes;
    if (line == "Unmerged paths:") return StatusSection::Unmerged;
    if (line == "Untracked files:") return StatusSection::Untracked;
    if (line == "Ignored files:") return StatusSection::Ignored;
    return std::nullopt;
}

// "## main...origin/main", "## ahead 3" and "## behind 2".
std::optional<GitLine> porcelain_branch_line(std::string_view rest) {
    for (const auto& [word, tag] : {std::pair{"ahead ", "AHEAD:"}, std::pair{"behind ", "BEHIND:"}}) {
        if (!rest.starts_with(word)) continue;
        const std::optional<std::uint32_t> count = parse_u32(trim(rest.substr(std::string_view(word).size())));
        if (!count) return std::nullopt;
        return gitline::RawLine{std::string(tag) + std::to_string(*count)};
    }
    const std::size_t dots = rest.find("...");
    if (dots == std::string_view::npos) return std::nullopt;
    return gitline::Branch{std::string(rest.substr(0, dots))};
}

// The echoed command line, and what git status prints around its records that the records
// already say or that tells nothing: the upstream notes ("Your branch is ahead of ..." and the
// second line of a divergence), advice in parentheses and hints, the unmerged-paths notice, the
// note on the time the untracked scan took, and the notice of a stash with nothing to save.
bool is_status_prose(std::string_view line) {
    return starts_with_ignore_ascii_case(line, "git ") || line.starts_with("Your branch ") ||
           (line.starts_with("and have ") && contains(line, "different commits each")) ||
           (line.starts_with('(') && line.ends_with(')')) || is_git_hint_line(line) ||
           line == "You have unmerged paths." || line.starts_with("It took ") || line == "No local changes to save";
}

// A line no rule reads: kept unless it is status prose, errors and conflicts in their short
// form, so that a warning or a conflict never leaves the status looking clean.
void keep_unread_line(GitLines& out, std::string_view line) {
    if (!is_status_prose(line)) out.emplace_back(gitline::RawLine{normalize_error_line(line)});
}

constexpr bool is_status_code(char c) {
    return c == ' ' || c == 'M' || c == 'T' || c == 'A' || c == 'D' || c == 'R' || c == 'C' || c == 'U' ||
           c == '?' || c == '!';
}

// The character whose code is the byte's value: status columns are ASCII, other bytes become
// U+0080 to U+00FF.
std::string marker_of(char byte) {
    std::string marker;
    push_utf8(marker, static_cast<unsigned char>(byte));
    return marker;
}

}  // namespace

bool looks_like_status_path(std::string_view path) {
    if (path.empty()) return false;
    if (contains(path, '/') || contains(path, '\\')) return true;
    if (path.size() < 3) return false;
    const std::string lower = to_ascii_lower(path.substr(path.size() - 3));
    return lower == ".rs" || lower == ".md" || (path.size() >= 4 && to_ascii_lower(path.substr(path.size() - 4)) == ".txt");
}

std::optional<std::pair<std::string, std::string>> parse_short_status_line(std::string_view raw) {
    const std::string_view line = trim(raw);
    if (line.size() < 3) return std::nullopt;
    // Columns that are git status codes take any path, so top-level files ("M Makefile") stay;
    // other lines need a path that looks like one, so prose stays out.
    if (line.size() >= 4 && line[2] == ' ') {
        const std::string_view path = trim(line.substr(3));
        const bool codes = is_status_code(line[0]) && is_status_code(line[1]) && !(line[0] == ' ' && line[1] == ' ');
        if ((codes && !path.empty()) || looks_like_status_path(path)) {
            return std::pair{marker_of(line[0] == ' ' ? line[1] : line[0]), std::string(path)};
        }
    }
    if (line[1] == ' ') {
        const std::string_view path = trim(line.substr(2));
        if ((is_status_code(line[0]) && !path.empty()) || looks_like_status_path(path)) {
            return std::pair{marker_of(line[0]), std::string(path)};
        }
    }
    return std::nullopt;
}

GitParseResult GitStatusParser::parse(std::string_view text) const {
    GitLines out;
    StatusSection section = StatusSection::None;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.starts_with("On branch ")) {
            out.emplace_back(gitline::Branch{std::string(trim(line.substr(10)))});
            return;
        }
        if (line.starts_with("## ")) {
            if (std::optional<GitLine> branch = porcelain_branch_line(line.substr(3))) out.push_back(std::move(*branch));
            return;
        }
        if (std::optional<StatusSection> opened = section_header(line)) {
            section = *opened;
            return;
        }
        if (line.starts_with("(use \"") || line.starts_with("no changes added to commit") ||
            line.starts_with("nothing ")) {
            return;
        }
        if (std::optional<gitline::Change> change = prefixed_change(line, kChangePrefixes)) {
            out.emplace_back(std::move(*change));
            return;
        }
        if (line.starts_with("Dropped ") && contains(line, "refs/stash@{")) {
            out.emplace_back(gitline::Text{std::string(line)});
            return;
        }
        switch (section) {
            case StatusSection::Ignored:
                out.emplace_back(gitline::Change{std::string(line), "I"});
                return;
            case StatusSection::Untracked:
                out.emplace_back(gitline::Change{std::string(line), "?"});
                return;
            case StatusSection::Unmerged:
                if (std::optional<gitline::Change> change = prefixed_change(line, kUnmergedStates)) {
                    out.emplace_back(std::move(*change));
                } else {
                    keep_unread_line(out, line);
                }
                return;
            case StatusSection::Changes:
                if (line.starts_with("both modified:")) {
                    out.emplace_back(gitline::Change{std::string(trim(line.substr(14))), "M"});
                    return;
                }
                break;
            case StatusSection::None:
                break;
        }
        if (auto change = parse_short_status_line(line)) {
            out.emplace_back(gitline::Change{std::move(change->second), std::move(change->first)});
        } else {
            keep_unread_line(out, line);
        }
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora

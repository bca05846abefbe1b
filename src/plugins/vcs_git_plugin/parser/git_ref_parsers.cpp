// tag, remote, branch, checkout, switch, bisect and submodule: the commands that name refs,
// remotes and submodules, read as short "BR:", remote and revision lines.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"
#include "plugins/vcs_git_plugin/parser/git_output_lines.hpp"

namespace brevora {

namespace {

// Rewrites each output line by line: the echoed command is skipped, lines that match a known
// wording are shortened, and unknown lines are passed on rather than lost. Checkout and switch
// share branch_move and differ in the mark they put before a new branch. Remote has to see the
// whole output before it writes, because RemoteGroups merges lines that may lie apart. Submodule
// carries a count from line to line, and the remaining parsers treat each line by itself. An
// output that leaves no record gives nothing.
constexpr std::string_view kTarget = "brevora::plugins::vcs_git_plugin::parser";

// `text` without one final "'".
std::string_view without_closing_quote(std::string_view text) {
    // At most one quote is removed, so a name that itself ends in a quote keeps its own.
    if (text.ends_with('\'')) text.remove_suffix(1);
    return text;
}

// The lines of checkout and switch that move HEAD: "Switched to branch 'x'" gives the Branch x,
// "Switched to a new branch 'x'" the Branch x behind `new_branch_mark`, and "Previous HEAD
// position was 1a2b3c4 Fix the build" gives "BR:prev@1a2b3c4".
std::optional<GitLine> branch_move(std::string_view line, std::string_view new_branch_mark) {
    constexpr std::string_view kSwitched = "Switched to branch '";
    constexpr std::string_view kSwitchedNew = "Switched to a new branch '";
    constexpr std::string_view kPrevious = "Previous HEAD position was ";
    // "Switched to a new branch '" doesn't begin with this prefix, so the order of the two tests
    // is free.
    if (line.starts_with(kSwitched)) {
        return gitline::Branch{std::string(without_closing_quote(line.substr(kSwitched.size())))};
    }
    // Checkout passes "*" as the mark, so "Switched to a new branch 'dev'" gives the Branch
    // "*dev"; switch passes "@" and gets "@dev".
    if (line.starts_with(kSwitchedNew)) {
        return gitline::Branch{std::string(new_branch_mark) +
                               std::string(without_closing_quote(line.substr(kSwitchedNew.size())))};
    }
    if (line.starts_with(kPrevious)) {
        const std::string_view rest = line.substr(kPrevious.size());
        // The subject is cut off at the first space. When nothing follows the hash, find gives
        // npos and substr takes all of the rest.
        return gitline::RawLine{fmt::format("BR:prev@{}", rest.substr(0, rest.find(' ')))};
    }
    return std::nullopt;
}

// The words of a line joined by single spaces.
std::string normalized_words(std::string_view line) {
    // Git puts a tab between a remote's name and its address. Here it becomes a space, which
    // add_use relies on when it looks for the end of the name.
    std::string out;
    for (const std::string_view word : whitespace_words(line)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The remotes of "git remote -v": one group per name and address, with its uses in order.
class RemoteGroups {
public:
    void line(std::string_view line) {
        std::string normalized = normalized_words(line);
        // add_use copies what it keeps, so the string can be moved into a raw entry once the line
        // is declined.
        if (!add_use(normalized)) entries_.push_back(Entry{std::move(normalized), {}, {}});
    }

    // Raw lines and groups come out in the order in which they first appeared. The texts are moved
    // out, so this is called once, after the last line.
    GitParseResult finish() {
        GitLines out;
        out.reserve(entries_.size());
        for (Entry& entry : entries_) {
            // A group receives its first use in the same call that creates it, so an empty list
            // can only mean a raw line.
            if (entry.uses.empty()) {
                out.emplace_back(gitline::RawLine{std::move(entry.text)});
            } else {
                out.emplace_back(gitline::RawLine{fmt::format("{} {} ({})", entry.text, entry.address,
                                                              fmt::join(entry.uses, "/"))});
            }
        }
        return records_or_nothing(std::move(out));
    }

private:
    // An entry is a raw line (no uses) or a remote group: the name in `text`, its address and uses.
    struct Entry {
        std::string text;
        std::string address;
        std::vector<std::string> uses;
    };

    // "origin /srv/app.git (fetch)": adds the use to its group; false for any other line.
    bool add_use(std::string_view normalized) {
        // A line with more text after the bracket, such as "origin /srv/app.git (fetch)
        // [blob:none]", is declined and stays raw.
        if (!normalized.ends_with(')')) return false;
        const std::string_view inner = trim_end(normalized.substr(0, normalized.size() - 1));
        // The last "(" is taken, so brackets earlier in the line remain part of the address.
        const std::size_t open = inner.rfind('(');
        if (open == std::string_view::npos) return false;
        const std::string_view before = inner.substr(0, open);
        const std::string_view use = trim(inner.substr(open + 1));
        const std::size_t space = trim(before).find(' ');
        // A name without an address, as in "origin (fetch)", forms no group.
        if (space == std::string_view::npos) return false;
        const std::string_view name = trim(before).substr(0, space);
        const std::string address = normalized_words(trim(before).substr(space + 1));
        // Name and address are made of words split at white space, so neither can hold a line
        // break, and two different pairs can't share a key.
        std::string key = fmt::format("{}\n{}", name, address);
        // entries_.size() is read before the push below, so it is the index the new entry will
        // have. An index stays valid when the vector grows, where a pointer or reference wouldn't.
        // The key is copied into the map because the code below needs it again.
        auto [group, added] = groups_.try_emplace(key, entries_.size());
        if (added) entries_.push_back(Entry{std::string(name), address, {}});
        // A repeated use is ignored and a new one joins its group: the "(fetch)" and "(push)"
        // lines of origin become "origin /srv/app.git (fetch/push)".
        if (seen_uses_.insert(fmt::format("{}\n{}", key, use)).second) entries_[group->second].uses.emplace_back(use);
        return true;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> groups_;  // "name\naddress" -> entry index
    std::unordered_set<std::string> seen_uses_;             // "name\naddress\nuse"
};

}  // namespace

GitParseResult GitTagParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (!starts_with_ignore_ascii_case(line, "git tag")) out.emplace_back(raw_line(line));
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitRemoteParser::parse(std::string_view text) const {
    RemoteGroups groups;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (!starts_with_ignore_ascii_case(line, "git remote")) groups.line(line);
    });
    return groups.finish();
}

GitParseResult GitBranchParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git branch") || is_git_hint_line(line)) return;
        if (line.starts_with("* ")) {
            // The marker is split off so that the spaces behind it can be trimmed: "*   main
            // 1a2b3c4" gives "* main 1a2b3c4".
            out.emplace_back(gitline::RawLine{"* " + collapse_spaces(trim(line.substr(2)))});
        } else {
            out.emplace_back(gitline::RawLine{collapse_spaces(line)});
        }
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitCheckoutParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git checkout") || is_git_hint_line(line)) return;
        // A line that branch_move doesn't know, such as "Already on 'main'", is kept raw.
        out.push_back(branch_move(line, "*").value_or(raw_line(line)));
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitSwitchParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git switch")) return;
        out.push_back(branch_move(line, "@").value_or(raw_line(line)));
    });
    return records_or_nothing(std::move(out));
}

std::string compact_bisecting_line(std::string_view line) {
    const DiagSpan span{kTarget, "compact_bisecting_line", DiagLevel::Trace};
    std::string_view body = line;
    // The prefix is removed for the search only; the shortened line writes it again.
    if (body.starts_with("Bisecting: ")) body.remove_prefix(11);
    const std::optional<std::uint64_t> remaining = first_unsigned_word(body);
    // Only the first word after "roughly " counts.
    std::optional<std::uint64_t> steps;
    if (const std::optional<std::string_view> after = between_first_and_second(body, "roughly ")) {
        const WhitespaceWords words = whitespace_words(*after);
        // An empty word list has no first element to read, so a line that ends at "roughly "
        // leaves `steps` without a value.
        if (words.begin() != words.end()) steps = parse_u64(*words.begin());
    }
    // These tests ask whether a value is present, not whether it is above zero: "Bisecting: 0
    // revisions left to test after this (roughly 0 steps)" gives "Bisecting: 0 left (~0)".
    if (!remaining || !steps) return std::string(line);
    return fmt::format("Bisecting: {} left (~{})", *remaining, *steps);
}

GitParseResult GitBisectParser::parse(std::string_view text) const {
    GitLines out;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git bisect") || is_git_hint_line(line)) return;
        if (!line.starts_with("Bisecting: ") && !line.starts_with("We are now on branch ")) {
            out.emplace_back(raw_line(line));
            return;
        }
        // The name between the first "branch '" and the next one (or the end), quoted.
        const std::optional<std::string_view> piece = between_first_and_second(line, "branch '");
        // "We are now on branch 'main'" gives the piece "main'" and so "BR:main". The size test
        // turns away a lone quote, which would leave an empty name.
        if (piece && piece->size() > 1 && piece->ends_with('\'')) {
            out.emplace_back(gitline::RawLine{fmt::format("BR:{}", piece->substr(0, piece->size() - 1))});
            return;
        }
        // A branch line without a quoted name also arrives here, and it passes unchanged unless it
        // holds both numbers.
        out.emplace_back(gitline::RawLine{compact_bisecting_line(line)});
    });
    return records_or_nothing(std::move(out));
}

GitParseResult GitSubmoduleParser::parse(std::string_view text) const {
    constexpr std::size_t kCommitLinesKept = 5;
    GitLines out;
    std::size_t commit_lines = 0;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (starts_with_ignore_ascii_case(line, "git submodule") || is_git_hint_line(line)) return;
        if (line.starts_with("Submodule ")) {
            // Each "Submodule " line opens a new block with its own allowance of commit lines; no
            // other line resets the count.
            commit_lines = 0;
            constexpr std::string_view kPath = "Submodule path '";
            constexpr std::string_view kCheckedOut = "': checked out '";
            constexpr std::string_view kName = "Submodule '";
            // The contains test guarantees that the find below succeeds. A path line with another
            // wording, such as "merged in", fails here and also the next test, since "Submodule
            // path" doesn't begin with "Submodule '", and so stays raw.
            if (line.starts_with(kPath) && contains(line.substr(kPath.size()), kCheckedOut)) {
                const std::string_view rest = line.substr(kPath.size());
                const std::size_t at = rest.find(kCheckedOut);
                // "Submodule path 'libs/a': checked out '1a2b3c4'" gives "libs/a @1a2b3c4".
                const std::string_view revision = trim_end_repeats(rest.substr(at + kCheckedOut.size()), "'");
                out.emplace_back(gitline::RawLine{fmt::format("{} @{}", rest.substr(0, at), revision)});
            } else if (line.starts_with(kName) && contains(line.substr(kName.size()), '\'')) {
                const std::string_view rest = line.substr(kName.size());
                // The first quote ends the name; the text behind it is kept as the tail.
                const std::size_t quote = rest.find('\'');
                const std::string_view tail = trim_start_repeats(rest.substr(quote), "'");
                out.emplace_back(gitline::RawLine{fmt::format("{} {}", rest.substr(0, quote), tail)});
            } else {
                out.emplace_back(raw_line(line));
            }
        } else if (line.starts_with('<') || line.starts_with('>')) {
            // Counting goes on past the limit so that the marker is written once: of eight commit
            // lines, 1 to 5 are kept, the 6th becomes the marker, and the 7th and 8th are dropped.
            ++commit_lines;
            if (commit_lines <= kCommitLinesKept) {
                out.emplace_back(raw_line(line));
            } else if (commit_lines == kCommitLinesKept + 1) {
                out.emplace_back(raw_line("<TRUNCATED>"));
            }
        } else {
            out.emplace_back(raw_line(line));
        }
    });
    return records_or_nothing(std::move(out));
}

}  // namespace brevora

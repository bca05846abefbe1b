// Worktree listings with a shared path prefix legend, stash listings as their messages.

#include "plugins/vcs_git_plugin/methods/git_list_compactors.hpp"

#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_git_plugin/methods/git_command_runner.hpp"

namespace brevora::vcs_git_plugin {

namespace {

// Shortens worktree and stash listings. For worktrees, each line is split into a path and its
// other words, the prefix common to the paths is computed, and the entries are written either
// against a "$P0" legend or with full paths. The prefix and the paths are views into the input
// text, which must outlive the entries. Stash lines need no such first pass and are rewritten one
// at a time.
constexpr std::size_t kMinWorktreePrefixBytes = 8;
constexpr std::string_view kPrefixSeparators = "-/\\_";

struct WorktreeEntry {
    std::string_view path;
    std::string rest;  // the other words joined by single spaces
};

// The first word of a line becomes the path and an empty path marks that it is still to come. A
// path containing a space is therefore split at it, with the remainder leading the other words.
std::vector<WorktreeEntry> collect_worktrees(std::string_view text) {
    std::vector<WorktreeEntry> entries;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (eq_ignore_ascii_case(line, "git worktree list")) return;
        WorktreeEntry entry;
        for (const std::string_view word : whitespace_words(line)) {
            if (entry.path.empty()) {
                entry.path = word;
                continue;
            }
            if (!entry.rest.empty()) entry.rest += ' ';
            entry.rest += word;
        }
        entries.push_back(std::move(entry));
    });
    return entries;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while an ASCII "a"
// (0x61) gives 0x40.
bool is_continuation_byte(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest prefix of whole characters that every path begins with.
std::string_view shared_path_prefix(const std::vector<WorktreeEntry>& entries) {
    // Needs at least one entry; compact_git_worktree_for_ai returns before this call when the list
    // is empty.
    std::string_view prefix = entries.front().path;
    for (const WorktreeEntry& entry : entries) {
        std::size_t n = 0;
        while (n < prefix.size() && n < entry.path.size() && prefix[n] == entry.path[n]) ++n;
        prefix = prefix.substr(0, n);
    }
    // Paths that part inside a character share only the characters before it.
    auto cuts_a_character = [&](std::string_view path) {
        return prefix.size() < path.size() && is_continuation_byte(path[prefix.size()]);
    };
    // "/w/é" and "/w/è" share four bytes, the last being the lead byte 0xC3. The next byte is a
    // continuation, so the prefix shrinks to the three bytes of "/w/".
    for (const WorktreeEntry& entry : entries) {
        while (!prefix.empty() && cuts_a_character(entry.path)) prefix.remove_suffix(1);
    }
    return prefix;
}

// Each path ends with the prefix or continues with a separator that cannot be read as part of
// the "$P0" reference ("_" would be).
bool prefix_is_usable(std::string_view prefix, const std::vector<WorktreeEntry>& entries) {
    if (prefix.size() < kMinWorktreePrefixBytes) return false;
    for (const WorktreeEntry& entry : entries) {
        // A path as long as the prefix is the prefix itself. Skipping it also keeps the index
        // below in range, because each remaining path is longer.
        if (entry.path.size() == prefix.size()) continue;
        // "/home/u/app1" and "/home/u/app2" share "/home/u/app" but go on with digits, so the
        // legend is refused; no shorter prefix such as "/home/u" is tried.
        if (kPrefixSeparators.find(entry.path[prefix.size()]) == std::string_view::npos) return false;
        if (!may_write_reference_before(entry.path, prefix.size())) return false;
    }
    return true;
}

void append_entry(std::string& out, std::string_view path, const WorktreeEntry& entry) {
    out += path;
    if (!entry.rest.empty()) {
        out += ' ';
        out += entry.rest;
    }
    out += '\n';
}

}  // namespace

std::string compact_git_worktree_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_worktree_for_ai", DiagLevel::Trace};
    const std::vector<WorktreeEntry> entries = collect_worktrees(text);
    if (entries.empty()) return std::string(trim(text));

    const std::string_view prefix = shared_path_prefix(entries);
    // The command line is written afresh because collect_worktrees leaves it out.
    std::string out = "git worktree list\n";
    if (prefix_is_usable(prefix, entries)) {
        out += "[paths] $P0=";
        out += prefix;
        out += '\n';
        for (const WorktreeEntry& entry : entries) {
            append_entry(out, "$P0" + std::string(entry.path.substr(prefix.size())), entry);
        }
    } else {
        for (const WorktreeEntry& entry : entries) append_entry(out, entry.path, entry);
    }
    // With a single worktree the prefix can be its whole path, and the legend then costs more than
    // it saves; the guard compares against the original text.
    return guard_no_inflation(text, without_trailing_line_feeds(std::move(out)));
}

std::string compact_git_stash_list_for_ai(std::string_view text) {
    const DiagSpan span{kMethodsTarget, "compact_git_stash_list_for_ai", DiagLevel::Trace};
    std::string out = "git stash list\n";
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (eq_ignore_ascii_case(line, "git stash list")) return;
        std::string_view kept = line;
        if (line.starts_with("stash@{")) {
            // The search starts after the seven bytes of "stash@{". In "stash@{0}: WIP on main:
            // fix" the brace is at 8, and what follows it is cut to "WIP on main: fix"; later
            // colons stay. Without a closing brace the whole line is kept.
            if (const std::size_t close = line.find('}', 7); close != std::string_view::npos) {
                kept = trim_start(trim_start_any(line.substr(close + 1), ":"));
                if (kept.empty()) return;
            }
        }
        out += kept;
        out += '\n';
    });
    return without_trailing_line_feeds(std::move(out));
}

}  // namespace brevora::vcs_git_plugin

#pragma once
// Which version-control tool produced a text: the echoed command line first, a gate on the
// first line, the output probes in a fixed order, and last a score of each tool's marker
// phrases and sub-command words; with the shapes of status listings the probes share.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_plugin/vcs_output_probes.hpp"
#include "plugins/vcs_plugin/vcs_separated_words.hpp"
#include "plugins/vcs_plugin/vcs_tool.hpp"

namespace brevora {

class VcsPlugin;

// One list of words per tool: the sub-command words or the marker phrases of the "vcs"
// plugin. A tool may have no list, or an empty one.
class VcsToolWordLists {
public:
    using Words = std::vector<std::string>;

    // The tool's list, or null when it has none.
    const Words* find(VcsTool tool) const noexcept {
        const std::optional<Words>& words = lists_[static_cast<std::size_t>(tool)];
        return words ? &*words : nullptr;
    }
    // The index of the tool's list made when the list was given, or null when the list has none
    // (no list, or a word that is empty, holds a separator, or too many words).
    const SeparatedWords* index(VcsTool tool) const noexcept {
        const std::optional<SeparatedWords>& index = indexes_[static_cast<std::size_t>(tool)];
        return index ? &*index : nullptr;
    }
    // Whether no tool has a list.
    bool empty() const noexcept;
    // Gives the tool this list, replacing its old one.
    void set(VcsTool tool, Words words) {
        const auto at = static_cast<std::size_t>(tool);
        indexes_[at] = SeparatedWords::of(words);
        lists_[at] = std::move(words);
    }
    // Removes every tool's list.
    void clear() noexcept {
        lists_ = {};
        indexes_ = {};
    }

    bool operator==(const VcsToolWordLists& other) const { return lists_ == other.lists_; }

private:
    std::array<std::optional<Words>, kVcsTools.size()> lists_;
    std::array<std::optional<SeparatedWords>, kVcsTools.size()> indexes_;
};

// The tool the first non-blank line names as a program: that line without its leading
// byte-order marks (U+FEFF) and trailing carriage returns, trimmed, split into shell words;
// the first word, normalised like a program name, through vcs_tool_from_program_name. None
// for a text without such a line, an unclosed quote or a program that names no tool. Later
// lines are never read; no route table is needed. Allocates nothing for a line without quotes.
std::optional<VcsTool> detect_vcs_tool_from_command_line(std::string_view text);

// The tool that produced `text`, or none. An echoed command line decides first. Otherwise a
// first non-empty line whose first shell word is a program that names no tool ("On branch
// main", "diff --git …", any prose) gives none at once. Only a text without a non-empty line,
// with an unclosed quote on it, or with a first word that normalises to nothing reaches the
// probes, in their fixed order (git log, rebase and diff; hosting transcripts; svn, hg, p4,
// cvs, bzr, fossil and darcs logs and diffs; then the status shapes), and, when none answers,
// the scores: for each tool in order, twice the number of its signatures the lower-cased text
// holds, plus one when its sub-command words occur; only tools with a signature hit compete,
// and an earlier tool keeps a tie.
std::optional<VcsTool> detect_vcs_tool(const VcsPlugin& plugin, const VcsProbeText& text);

// The number of words that occur in `lowered` between separators: " w ", " w\n" or "\nw "
// (each word ASCII-lower-cased first; an empty word counts when two spaces meet). The count
// stops at `enough`: a caller that needs to know only whether there are that many asks no more.
std::size_t count_whitelist_hits(std::string_view lowered, const std::vector<std::string>& words,
                                 std::size_t enough = std::numeric_limits<std::size_t>::max());
// The same for the tool's list in `lists` (none without a list), through the index made with it.
std::size_t count_whitelist_hits(std::string_view lowered, const VcsToolWordLists& lists, VcsTool tool,
                                 std::size_t enough);

// `start` plus the number of phrases (ASCII-lower-cased) that `lowered` contains; a phrase
// found several times counts once, an empty phrase always counts.
std::size_t count_signature_hits(const std::vector<std::string>& phrases, std::string_view lowered,
                                 std::size_t start = 0);

// A status line: a first word of one or two of ? A C D M R T U X (capitals) and a second
// word that looks like a path ("?? notes.txt", "M  src/a.c"); later words are not read.
bool is_status_path_line(std::string_view line);

// Whether every non-blank line, trimmed, is a status line or a path, and there is at least one.
bool is_status_or_path_listing(std::string_view text);

}  // namespace brevora

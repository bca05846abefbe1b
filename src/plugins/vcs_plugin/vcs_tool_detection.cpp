#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/plugin_config_loader/shell_words.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_plugin.hpp"
#include "plugins/vcs_plugin/vcs_route.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the first shell word of a line says as a program name.
struct ProgramWord {
    bool split = false;       // the line has a first word (no unclosed quote)
    bool empty_name = false;  // that word normalises to the empty text
    std::optional<VcsTool> tool;
};

// Whether a first word, whose program_name_part is `name`, is written as prose rather than typed
// as a command: a bare word (no folder, no Windows extension) with a capital letter, such as
// "Git" or "CVS" opening a sentence.
bool is_capitalised_bare_word(std::string_view word, std::string_view name) noexcept {
    return name.size() == word.size() &&
           std::any_of(word.begin(), word.end(), [](char c) { return is_ascii_upper(c); });
}

// Reads the first shell word of `line`. A line without quotes is split at white space in
// place; one with quotes is read as a shell would (first_shell_word). A capitalised bare word
// names no tool.
ProgramWord read_program_word(std::string_view line) {
    std::string normalized;
    std::string_view name;
    bool prose = false;
    // Two byte searches read a long line faster than one test of every byte against both quotes.
    if (!contains(line, '\'') && !contains(line, '"')) {
        const WhitespaceWords words = whitespace_words(line);
        const auto first = words.begin();
        if (first == words.end()) return {};
        const std::string_view word = *first;
        name = program_name_part(word);
        prose = is_capitalised_bare_word(word, name);
    } else {
        const FirstShellWord first = first_shell_word(line);
        if (!first.word) return {};
        normalized = normalize_program_name(*first.word);
        name = normalized;
        prose = is_capitalised_bare_word(*first.word, program_name_part(*first.word));
    }
    return {true, name.empty(), name.empty() || prose ? std::nullopt : vcs_tool_from_program_name(name)};
}

// The first line of the text that is not blank (lines cut after "\n", a "\r" before it
// dropped), or the empty text.
std::string_view first_non_blank_line(std::string_view text) noexcept {
    for (const std::string_view line : lines(text)) {
        if (!is_blank(line)) return line;
    }
    return {};
}

// An echoed command line as its words are read: without leading byte-order marks and
// trailing carriage returns, trimmed, and behind the shell prompt it was pasted with.
std::string_view command_line_words(std::string_view line) noexcept {
    while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    return trim_start(skip_shell_prompt(trim(trim_end_any(line, "\r"))));
}

using ToolProbe = bool (*)(const VcsProbeText& text);

struct DetectionProbe {
    ToolProbe probe;
    VcsTool tool;
};

bool has_git_diff_header(const VcsProbeText& text) { return contains(text.lowered(), "diff --git "); }

// The hosting command-line transcripts, through the tool modules' block tests.
template <VcsBlockTest VcsToolOperations::*Test>
bool hosting_block(const VcsProbeText& text) {
    return (vcs_tool_operations().*Test)(text.text());
}

// The probes of detection, in the order that settles their overlaps.
constexpr DetectionProbe kDetectionProbes[] = {
    {looks_like_git_log_with_changes, VcsTool::Git},
    {looks_like_git_rebase_or_log, VcsTool::Git},
    {has_git_diff_header, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_gh_log_block>, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_glab_log_block>, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_az_log_block>, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_bitbucket_log_block>, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_repo_log_block>, VcsTool::Git},
    {hosting_block<&VcsToolOperations::is_gerrit_log_block>, VcsTool::Git},
    {looks_like_svn_log, VcsTool::Svn},
    {looks_like_svn_diff, VcsTool::Svn},
    {looks_like_hg_log, VcsTool::Hg},
    {looks_like_hg_diff, VcsTool::Hg},
    {looks_like_p4_changes, VcsTool::P4},
    {looks_like_p4_describe, VcsTool::P4},
    {looks_like_p4_labels, VcsTool::P4},
    {looks_like_cvs_log, VcsTool::Cvs},
    {looks_like_cvs_diff, VcsTool::Cvs},
    {looks_like_bzr_log, VcsTool::Bzr},
    {looks_like_bzr_diff, VcsTool::Bzr},
    {looks_like_fossil_timeline, VcsTool::Fossil},
    {looks_like_fossil_diff, VcsTool::Fossil},
    {looks_like_darcs_log, VcsTool::Darcs},
    {looks_like_darcs_diff, VcsTool::Darcs},
    {looks_like_git_status, VcsTool::Git},
    {looks_like_p4_fstat, VcsTool::P4},
    {looks_like_p4_where, VcsTool::P4},
    {looks_like_p4_info, VcsTool::P4},
    {looks_like_p4_dirs, VcsTool::P4},
    {looks_like_svn_blame, VcsTool::Svn},
    {looks_like_svn_list, VcsTool::Svn},
    {looks_like_svn_props, VcsTool::Svn},
    {looks_like_svn_info, VcsTool::Svn},
    {looks_like_svn_status, VcsTool::Svn},
    {looks_like_hg_status, VcsTool::Hg},
    {looks_like_p4_opened, VcsTool::P4},
    {looks_like_cvs_status, VcsTool::Cvs},
    {looks_like_bzr_status, VcsTool::Bzr},
    {looks_like_fossil_status, VcsTool::Fossil},
    {looks_like_darcs_whatsnew, VcsTool::Darcs},
};

// The tool whose signatures and sub-command words score highest; an earlier tool keeps a tie.
std::optional<VcsTool> best_scoring_tool(const VcsPlugin& plugin, std::string_view lowered) {
    std::optional<VcsTool> best;
    std::size_t best_score = 0;
    for (const VcsTool tool : kVcsTools) {
        const std::vector<std::string>* phrases = plugin.signatures().find(tool);
        if (phrases == nullptr) continue;
        const std::size_t hits = count_signature_hits(*phrases, lowered);
        if (hits == 0) continue;
        std::size_t score = 2 * hits;
        if (count_whitelist_hits(lowered, plugin.command_whitelists(), tool, 1) > 0) ++score;
        if (!best || score > best_score) {
            best = tool;
            best_score = score;
        }
    }
    return best;
}

// The word in ASCII lower case: itself when it has no capitals, else a copy in `storage`.
std::string_view ascii_lowered(std::string_view word, std::string& storage) {
    if (std::none_of(word.begin(), word.end(), [](char c) { return is_ascii_upper(c); })) return word;
    storage = to_ascii_lower(word);
    return storage;
}

// Whether `word` (lower case) stands in `lowered` as " w ", " w\n" or "\nw ".
bool occurs_between_separators(std::string_view lowered, std::string_view word) {
    if (word.empty()) return contains(lowered, "  ") || contains(lowered, " \n") || contains(lowered, "\n ");
    for (std::size_t at = lowered.find(word); at != std::string_view::npos; at = lowered.find(word, at + 1)) {
        if (at == 0) continue;
        const std::size_t end = at + word.size();
        if (end >= lowered.size()) break;
        const char before = lowered[at - 1];
        const char after = lowered[end];
        if ((before == ' ' && (after == ' ' || after == '\n')) || (before == '\n' && after == ' ')) return true;
    }
    return false;
}


}  // namespace

bool VcsToolWordLists::empty() const noexcept {
    return std::none_of(lists_.begin(), lists_.end(), [](const std::optional<Words>& words) { return words.has_value(); });
}

std::optional<VcsTool> detect_vcs_tool_from_command_line(std::string_view text) {
    const std::string_view line = first_non_blank_line(text);
    const ProgramWord word = read_program_word(command_line_words(line));
    return word.split ? word.tool : std::nullopt;
}

std::optional<VcsTool> detect_vcs_tool(const VcsPlugin& plugin, const VcsProbeText& text) {
    // The echoed command line decides first. Otherwise the same line, its marks kept, closes
    // the gate when its first word is a program (or a word) that names no tool.
    const std::string_view line = first_non_blank_line(text.text());
    const ProgramWord command = read_program_word(command_line_words(line));
    if (command.split && command.tool) return command.tool;
    const ProgramWord first =
        line.starts_with(kByteOrderMark) ? read_program_word(trim_start(line)) : command;
    if (first.split && !first.empty_name && !first.tool) return std::nullopt;
    for (const DetectionProbe& probe : kDetectionProbes) {
        if (probe.probe(text)) return probe.tool;
    }
    return best_scoring_tool(plugin, text.lowered());
}

std::size_t count_whitelist_hits(std::string_view lowered, const std::vector<std::string>& words, std::size_t enough) {
    if (const std::optional<SeparatedWords> index = SeparatedWords::of(words)) {
        return index->count_in(lowered, words, enough);
    }
    std::string storage;
    std::size_t hits = 0;
    for (auto word = words.begin(); word != words.end() && hits < enough; ++word) {
        if (occurs_between_separators(lowered, ascii_lowered(*word, storage))) ++hits;
    }
    return hits;
}

std::size_t count_whitelist_hits(std::string_view lowered, const VcsToolWordLists& lists, VcsTool tool,
                                 std::size_t enough) {
    const std::vector<std::string>* words = lists.find(tool);
    if (words == nullptr) return 0;
    if (const SeparatedWords* index = lists.index(tool)) return index->count_in(lowered, *words, enough);
    return count_whitelist_hits(lowered, *words, enough);
}

std::size_t count_signature_hits(const std::vector<std::string>& phrases, std::string_view lowered, std::size_t start) {
    std::string storage;
    return start + static_cast<std::size_t>(std::count_if(phrases.begin(), phrases.end(), [&](const std::string& phrase) {
               return contains(lowered, ascii_lowered(phrase, storage));
           }));
}

bool is_status_path_line(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto it = words.begin();
    if (it == words.end()) return false;
    const std::string_view status = *it;
    if (status.empty() || status.size() > 2 ||
        !std::all_of(status.begin(), status.end(), [](char c) { return contains("?ACDMRTUX", c); })) {
        return false;
    }
    return ++it != words.end() && looks_like_path_token(*it);
}

bool is_status_or_path_listing(std::string_view text) {
    bool counted = false;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = trim(trim_end_any(raw, "\r"));
        if (line.empty()) continue;
        if (!is_status_path_line(line) && !looks_like_path_token(line)) return false;
        counted = true;
    }
    return counted;
}

}  // namespace brevora

#pragma once
// Small routines the git output parsers share: noise and hint tests, the short forms of error,
// diffstat and reflog lines, author and date normalisers, and commit-hash abbreviation.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plugins/vcs_git_plugin/parser/git_line.hpp"

namespace brevora {

// Full commit hash to its short form (a prefix of it); both views point into the texts the
// table was built from.
using HashAbbreviations = std::unordered_map<std::string_view, std::string_view>;

// "hint: ..." or an advice line "(use \"git ...".
bool is_git_hint_line(std::string_view line) noexcept;
// Transfer progress: "Counting objects:", "Total ", "remote: Compressing" and the like.
bool is_git_transfer_noise(std::string_view line) noexcept;

// A graph log line ("* commit a1b2", "| * d4e5 msg", "|\  Merge: a b", "|/  Author: x") without
// its graph columns: when the line is one graph character, or begins with "| ", "* ", "\ " or
// "/ ", or with an edge ("\" or "/") beside a "|" ("|\", "|/", "\|", "/|", "||"), its leading run
// of "*", "|", "/", "\" and white space goes and its end is trimmed; any other line
// ("**bold**", "// note") comes back as it is.
std::string_view without_graph_columns(std::string_view line) noexcept;

// "fatal: x" -> "!fatal:x", "error: x" -> "!error:x", "CONFLICT (content): Merge conflict in a"
// -> "!CONFLICT:a" (other CONFLICT lines keep their whole remainder); anything else unchanged.
std::string normalize_error_line(std::string_view line);
// " 3 files changed, 10 insertions(+), 2 deletions(-)" -> "3 files, 10 ins, 2 del".
std::string shorten_diffstat_words(std::string_view line);
// A diffstat summary: "file" with "changed", "insertion" or "deletion".
bool is_diffstat_summary(std::string_view line) noexcept;
// A diffstat file line: " | " with a "+" or a "-".
bool is_diffstat_file_line(std::string_view line) noexcept;
// "HEAD@{2}: checkout: moving from main to topic" -> "HEAD@{2}: co:main->topic"; else trimmed.
std::string compact_reflog_checkout_line(std::string_view line);
// Every run of spaces (U+0020 only) becomes one space; nothing is trimmed.
std::string collapse_spaces(std::string_view text);
// The local part of the address of an "Author:" line, or the name when there is no address.
std::string extract_author_local(std::string_view line);
// "Date:   Mon Jan 15 10:30:00 2024 +0100" -> "2024-01-15 10:30:00"; fewer than five words:
// the trimmed text after "Date:".
std::string normalize_git_datetime(std::string_view line);

// The commit hashes of an output in text order, repeats included ("commit <hash>" lines, the
// first word of reflog lines and of one-line log lines); views into `text`.
std::vector<std::string_view> collect_commit_hashes(std::string_view text);
// Each distinct hash to its shortest prefix of at least ten bytes (a whole character) that no
// other hash of the list begins with; a hash that begins another stays whole.
HashAbbreviations build_hash_abbreviations(const std::vector<std::string_view>& hashes);

// Appends one RawLine "{short hash} @{author} {date} {message}" (parts present only when not
// empty) for a pending commit and empties the pending texts; does nothing without a hash.
void flush_git_show_commit(GitLines& out, std::string& hash, std::string& author, std::string& date,
                           std::vector<std::string>& message_lines, const HashAbbreviations& table);

// The table's short form of a hash, or its first ten bytes when the table does not know it.
std::string_view abbreviated_hash(const HashAbbreviations& table, std::string_view hash);

}  // namespace brevora

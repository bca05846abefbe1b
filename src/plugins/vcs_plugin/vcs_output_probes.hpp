#pragma once
// The probes of the VCS router: predicates that say whether a whole text looks like the output
// of one sub-command of one tool, from fixed phrases and line shapes. Tool detection runs them
// in a fixed order; can_handle and compress call some of them directly.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"

namespace brevora {

// A text under examination with its ASCII-lower-cased form, made on the first probe that
// needs it and shared by all the probes run on the same value. Borrows the text; a text
// without ASCII capitals is its own lower-cased form. Not for sharing between threads.
class VcsProbeText {
public:
    VcsProbeText(std::string_view text) noexcept : text_(text) {}
    // A text whose line feeds were found already (a slice's line table).
    VcsProbeText(std::string_view text, std::span<const std::uint32_t> line_feeds) noexcept
        : text_(text), line_feeds_(line_feeds) {}
    VcsProbeText(const char* text) noexcept : text_(text) {}
    VcsProbeText(const std::string& text) noexcept : text_(text) {}
    VcsProbeText(const VcsProbeText&) = delete;
    VcsProbeText& operator=(const VcsProbeText&) = delete;

    std::string_view text() const noexcept { return text_; }
    std::string_view lowered() const;
    LineRange lines() const noexcept { return LineRange(text_, LineModel::Lines, line_feeds_); }

private:
    std::string_view text_;
    std::span<const std::uint32_t> line_feeds_;
    mutable std::optional<std::string> lowered_storage_;
    mutable bool lowered_ready_ = false;
    mutable std::string_view lowered_;
};

// Whether at least `minimum` lines, trimmed, begin with one of the prefixes (a line counts
// once, prefixes compared byte for byte).
bool any_line_starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes,
                              std::size_t minimum);

// "^\s*(?:modified|new file|deleted|renamed|copied):\s+(?P<path>.+)$": a long status line.
const LazyRegex& status_change_path_regex() noexcept;
// Whether the line, its leading white space removed, opens with a long status line's word and
// colon: a line that does not is none that status_change_path_regex matches.
bool opens_with_status_change_word(std::string_view line);
// "^(?:[ MADRCU?!~I]{1,2})\s+(?P<path>.+)$": a short status line.
const LazyRegex& short_status_path_regex() noexcept;
// Whether the line opens with one or two status letters and a blank (any White_Space character)
// with a byte after it: a line that does not is none that short_status_path_regex matches.
bool opens_like_short_status_line(std::string_view line) noexcept;

// "A line begins with P" below: the line, its leading white space removed, begins with P.
// Phrases are looked for in the lower-cased text. A listing of status lines is two lines or more
// of a status word and one file each (darcs adds its change counts), or one such line alone.

// Git and the hosting tools.
// Some line begins with "commit ", and the text is a diff (looks_like_git_diff), holds a
// diffstat phrase (" files changed", " file changed", "insertion(+)", "deletion(-)") or has a
// trimmed line that looks like a path: a log with changes, or show output.
bool looks_like_git_log_with_changes(const VcsProbeText& text);
// "diff --git ", "@@ -", "+++ b/" or "--- a/"; else a text made only of status or path lines.
bool looks_like_git_diff(const VcsProbeText& text);
// A line begins with "git rebase -i "; or a line begins with "commit " and its second word,
// without "(" and ")" at its ends, is seven or more hexadecimal digits.
bool looks_like_git_rebase_or_log(const VcsProbeText& text);
// A status phrase ("untracked files:", "changes not staged for commit:", "changes to be
// committed:", `(use "git add`, `(use "git restore`, "updating files:", "restored files:"),
// a long status line, or a short status line whose path looks like a path.
bool looks_like_git_status(const VcsProbeText& text);
// "on branch ", "changes not staged for commit:" or "untracked files:".
bool mentions_git_status_header(const VcsProbeText& text);

// Subversion.
bool looks_like_svn_log(const VcsProbeText& text);     // "svn log", or a line that begins with "r" and holds "|"
bool looks_like_svn_diff(const VcsProbeText& text);    // "svn diff", "index: " or "@@ -"
bool looks_like_svn_blame(const VcsProbeText& text);   // "svn blame", or a line of 3+ words led by "-" or digits
bool looks_like_svn_list(const VcsProbeText& text);    // "svn list", or a listing line (see the source)
bool looks_like_svn_props(const VcsProbeText& text);   // "svn propget"/"svn proplist", or "Properties on "
bool looks_like_svn_info(const VcsProbeText& text);    // "svn info", or two lines of info fields
bool looks_like_svn_status(const VcsProbeText& text);  // "svn status", or a checkout mark and a status line

// Mercurial.
bool looks_like_hg_log(const VcsProbeText& text);     // "hg log", "changeset:" or "summary:"
bool looks_like_hg_diff(const VcsProbeText& text);    // "hg diff", "diff -r " or "@@ -"
bool looks_like_hg_status(const VcsProbeText& text);  // "hg status", or a listing of status lines

// Perforce.
bool looks_like_p4_changes(const VcsProbeText& text);   // "p4 changes", or "Change … on … by …"
bool looks_like_p4_describe(const VcsProbeText& text);  // "p4 describe", or "Change " with its sections
bool looks_like_p4_labels(const VcsProbeText& text);    // "p4 labels", or a line that begins with "Label "
bool looks_like_p4_fstat(const VcsProbeText& text);     // "p4 fstat", or "... depotFile " and the like
bool looks_like_p4_where(const VcsProbeText& text);     // "p4 where", or a line of two depot paths and more
bool looks_like_p4_info(const VcsProbeText& text);      // "p4 info", or two lines of info fields
bool looks_like_p4_dirs(const VcsProbeText& text);      // "p4 dirs", or only depot paths without spaces
bool looks_like_p4_opened(const VcsProbeText& text);    // "p4 opened", or "... //"

// CVS.
bool looks_like_cvs_log(const VcsProbeText& text);     // "cvs log", or "revision " and "date:" lines
bool looks_like_cvs_diff(const VcsProbeText& text);    // "cvs diff", or "Index:" and a hunk line
bool looks_like_cvs_status(const VcsProbeText& text);  // "cvs status"/"cvs update", or a listing of status lines

// Bazaar.
bool looks_like_bzr_log(const VcsProbeText& text);     // "bzr log", or "revno:" and "committer:" lines
bool looks_like_bzr_diff(const VcsProbeText& text);    // "bzr diff", or "=== modified file" and a hunk line
bool looks_like_bzr_status(const VcsProbeText& text);  // "bzr status"/"bzr st", or a heading over a file

// Fossil.
bool looks_like_fossil_timeline(const VcsProbeText& text);  // "fossil timeline", or "[" and "user:"
bool looks_like_fossil_diff(const VcsProbeText& text);      // "fossil diff", or "Index:" and a hunk line
bool looks_like_fossil_status(const VcsProbeText& text);    // "fossil status"/"fossil changes", or a listing

// Darcs.
bool looks_like_darcs_log(const VcsProbeText& text);       // "darcs changes"/"darcs log", or author and date
bool looks_like_darcs_diff(const VcsProbeText& text);      // "darcs diff", or "--- " and "+++ " lines
bool looks_like_darcs_whatsnew(const VcsProbeText& text);  // "darcs whatsnew", or a listing of A, M, R lines

}  // namespace brevora

/*
 * Guesses from its content what a VCS text is, with a separate yes-or-no test for a tool and a
 * kind of output. Many tests first search the lower-cased text for an echoed command or a fixed
 * phrase, and scan the lines only when that fails. VcsProbeText keeps the lower-cased form after
 * its first use, so several tests of one text share it. The tests do not exclude each other, so a
 * caller that needs a single answer has to ask them in a fixed order.
 */
#include "plugins/vcs_plugin/vcs_output_probes.hpp"

#include <algorithm>
#include <array>

#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_path_passes.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"

namespace brevora {

namespace {

// Case-sensitive, with white space required after the colon: "  modified:   src/a.c" gives the
// path "src/a.c", while "modified:" alone does not match.
constinit const LazyRegex kStatusChangePathRegex{R"(^\s*(?:modified|new file|deleted|renamed|copied):\s+(?P<path>.+)$)"};
// The blank is itself a status letter, so " M a.c", "M a.c" and "MM a.c" all match with the path
// "a.c".
constinit const LazyRegex kShortStatusPathRegex{R"(^(?:[ MADRCU?!~I]{1,2})\s+(?P<path>.+)$)"};

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return contains(text, part); });
}

// Whether the text holds one of the phrases, each of which ends in ":": found from the colons,
// rarer in text than the phrases' first letters.
bool contains_any_colon_phrase(std::string_view text, std::initializer_list<std::string_view> phrases) {
    // In "note: untracked files:" the first colon ends "note:", which fits no phrase; the second
    // ends the phrase and gives true. A phrase without a final colon could never be found this
    // way.
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        const std::string_view head = text.substr(0, colon + 1);
        if (std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) { return head.ends_with(phrase); })) {
            return true;
        }
    }
    return false;
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Whether some line of the text satisfies `test`.
template <class Test>
bool any_line(const LineRange& text_lines, Test test) {
    for (const std::string_view line : text_lines) {
        if (test(line)) return true;
    }
    return false;
}

template <class Test>
bool any_line(std::string_view text, Test test) {
    return any_line(lines(text), test);
}

template <class Test>
bool any_line(const VcsProbeText& text, Test test) {
    return any_line(text.lines(), test);
}

// Whether some line, its leading white space removed, begins with one of the prefixes.
bool some_line_begins(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return any_line(text, [&](std::string_view line) { return starts_with_any(trim_start(line), prefixes); });
}

// The same with the line lower-cased; `prefix` is lower case.
bool some_lowered_line_begins(std::string_view text, std::string_view prefix) {
    return any_line(text, [&](std::string_view line) {
        const std::string_view start = trim_start(line);
        // The length is checked first so that the slice is a full prefix; the comparison works in
        // place and needs no lower-cased copy of the line.
        return start.size() >= prefix.size() && eq_ignore_ascii_case(start.substr(0, prefix.size()), prefix);
    });
}

// The empty word is refused explicitly, since all_of holds for an empty range.
bool all_ascii_digits(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_digit(c); });
}

bool is_hex_digit(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The second word of a line, if it has one.
std::optional<std::string_view> second_word(std::string_view line) {
    const WhitespaceWords words = whitespace_words(line);
    auto it = words.begin();
    // The second test advances the iterator, and runs only when a first word exists.
    if (it == words.end() || ++it == words.end()) return std::nullopt;
    return *it;
}

// Counting stops at the limit, so a long line is not read to its end; a result equal to the limit
// means that many words or more.
std::size_t word_count_up_to(std::string_view line, std::size_t limit) {
    std::size_t count = 0;
    for (auto it = whitespace_words(line).begin(); count < limit && it != whitespace_words(line).end(); ++it) ++count;
    return count;
}

// A word made of three parts joined by "-" of 4, 2 and 2 ASCII digits: "2024-01-15".
bool is_listing_date(std::string_view word) {
    // The length comes first because the fixed positions below rely on it. Only the shape is
    // tested, not the range of month or day.
    return word.size() == 10 && word[4] == '-' && word[7] == '-' && all_ascii_digits(word.substr(0, 4)) &&
           all_ascii_digits(word.substr(5, 2)) && all_ascii_digits(word.substr(8, 2));
}

bool is_listed_entry(std::string_view word) { return word.ends_with('/') || looks_like_path_token(word); }

// A line of "svn list" output, trimmed: "2024-01-15 bob 10 src/" (four words or more, led by a
// date or "-", ending in a directory or a path), or a lone name without white space.
bool is_svn_listing_line(std::string_view trimmed) {
    // The first word tells the two forms apart before the other words are read: a lone name is
    // the whole line, a long line opens with a date or "-".
    const std::string_view first = *whitespace_words(trimmed).begin();
    // The line must not be empty, since its first word is read without a test; looks_like_svn_list
    // skips blank lines for this reason. When that word is as long as the line, there is no second
    // one.
    if (first.size() == trimmed.size()) return is_listed_entry(trimmed);
    if (first != "-" && !is_listing_date(first)) return false;
    std::size_t count = 0;
    std::string_view last;
    for (const std::string_view word : whitespace_words(trimmed)) {
        ++count;
        last = word;
    }
    // "2024-01-15 bob 10 src/" has four words and ends in "src/", so it passes; the same line
    // without its size has three and does not.
    return count >= 4 && is_listed_entry(last);
}

bool is_depot_word(std::string_view word) { return word.size() >= 2 && word.starts_with("//"); }

// A word that names a file in a status listing: a path, or a name with an extension after a
// letter ("junk.txt", "a.c"); not a word of prose, which has neither.
bool is_listed_file(std::string_view word) {
    if (looks_like_path_token(word)) return true;
    // The last dot counts, with something before it and a letter or digit after it. "a.c" passes,
    // "end." has nothing after the dot, and "3.14" fails for want of a letter.
    const std::size_t dot = word.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < word.size() && is_ascii_alphanumeric(word[dot + 1]) &&
           std::any_of(word.begin(), word.end(), [](char c) { return is_ascii_alpha(c); });
}

// darcs' counts of removed and added lines, or of replaced tokens: "-1", "+12", "r3".
bool is_change_count(std::string_view word) {
    // The digits after the sign are what separates "r3" from a word such as "rename".
    return word.size() >= 2 && (word[0] == '-' || word[0] == '+' || word[0] == 'r') && all_ascii_digits(word.substr(1));
}

// A trimmed line of a status listing: its status word, for which `is_code` holds, then one
// word that `is_file` accepts, then nothing but change counts where `counts` allows them.
template <class IsCode, class IsFile>
bool is_status_entry(std::string_view trimmed, IsCode is_code, IsFile is_file, bool counts = false) {
    std::size_t index = 0;
    for (const std::string_view word : whitespace_words(trimmed)) {
        // The position of a word selects its test: "M a.c" passes, "M a.c -1 +12" passes only with
        // `counts`, and "M a.c b" fails at its third word in both cases.
        const bool fits = index == 0 ? is_code(word) : index == 1 ? is_file(word) : counts && is_change_count(word);
        if (!fits) return false;
        ++index;
    }
    // A status word with no file after it leaves the index at 1 and is no entry.
    return index >= 2;
}

// Whether the lines of the text list statuses (`is_entry` of each trimmed line): two entries at
// least, or one and no other line. A single line of that shape among other text is prose
// ("A message may hold fields") more often than a listing.
template <class IsEntry>
bool lists_status_entries(std::string_view text, IsEntry is_entry) {
    // "M a.c", "hello", "A b.c" on three lines is a listing, because the second entry settles it
    // whatever stands between. "M a.c" and "hello" alone are not. Blank lines count as neither.
    std::size_t entries = 0;
    bool other = false;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        if (!is_entry(trimmed)) {
            other = true;
        } else if (++entries == 2) {
            return true;
        }
    }
    return entries == 1 && !other;
}

// A status word of one byte from `codes`.
auto one_of(std::string_view codes) {
    // The returned test keeps a view of `codes`, so the characters must live as long as the test
    // does; string literals do.
    return [codes](std::string_view word) { return word.size() == 1 && contains(codes, word.front()); };
}

bool is_p4_where_line(std::string_view line) {
    const WhitespaceWords words = whitespace_words(trim(line));
    auto it = words.begin();
    for (int i = 0; i < 2; ++i, ++it) {
        if (it == words.end() || !is_depot_word(*it)) return false;
    }
    // At least one word has to follow the two depot-style paths; what it looks like is not
    // checked: "//depot/a.c //ws/a.c /home/a.c" passes.
    return it != words.end();
}

}  // namespace

std::string_view VcsProbeText::lowered() const {
    // The work is put off until a test first asks for it; later calls return the stored view.
    if (!lowered_ready_) {
        // A text without ASCII capitals is its own lower-cased form, so the view refers to it
        // directly. Otherwise the view refers to lowered_storage_, which must then stay unchanged
        // while the view is in use.
        if (std::any_of(text_.begin(), text_.end(), [](char c) { return is_ascii_upper(c); })) {
            lowered_storage_ = to_ascii_lower(text_);
            lowered_ = *lowered_storage_;
        } else {
            lowered_ = text_;
        }
        lowered_ready_ = true;
    }
    return lowered_;
}

bool any_line_starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes,
                              std::size_t minimum) {
    std::size_t count = 0;
    for (const std::string_view line : lines(text)) {
        // The count rises only on a line that has a prefix, and lines are counted rather than
        // different prefixes: two "URL:" lines satisfy a minimum of 2. A minimum of 0 acts like 1.
        if (starts_with_any(trim(line), prefixes) && ++count >= minimum) return true;
    }
    return false;
}

const LazyRegex& status_change_path_regex() noexcept { return kStatusChangePathRegex; }

// A cheap filter to run before status_change_path_regex. It does not look for the white space and
// the path after the colon, so a line that passes still needs the pattern. A word added to the
// pattern must be added here too, with its first letter, or its lines never reach the pattern.
bool opens_with_status_change_word(std::string_view line) {
    const std::string_view start = trim_start(line);
    // The words are compared only where one of their first letters opens the line.
    if (start.empty() || !(start[0] == 'm' || start[0] == 'n' || start[0] == 'd' || start[0] == 'r' || start[0] == 'c')) {
        return false;
    }
    return starts_with_any(start, {"modified:", "new file:", "deleted:", "renamed:", "copied:"});
}
const LazyRegex& short_status_path_regex() noexcept { return kShortStatusPathRegex; }

// The same kind of filter for short_status_path_regex: it must accept all that the pattern
// accepts, so the letters here and in the pattern have to change together.
bool opens_like_short_status_line(std::string_view line) noexcept {
    // One of " MADRCU?!~I", told without a byte search.
    const auto is_status_letter = [](char c) {
        switch (c) {
            case ' ': case 'M': case 'A': case 'D': case 'R': case 'C': case 'U': case '?': case '!': case '~': case 'I':
                return true;
            default:
                return false;
        }
    };
    // The blank is any White_Space character, as the pattern's "\s" takes it.
    const auto blank_with_byte_after = [&](std::size_t at) {
        // White space may take several bytes, so its measured length tells where the path would
        // begin; one byte at least must remain there.
        const std::size_t blank = white_space_length_at(line, at);
        return blank != 0 && at + blank < line.size();
    };
    if (line.empty() || !is_status_letter(line[0])) return false;
    // "M a.c" passes with its blank at 1. " M a.c" has "M" at 1, which is a status letter, and its
    // blank at 2, so the second form takes it.
    return blank_with_byte_after(1) || (line.size() > 1 && is_status_letter(line[1]) && blank_with_byte_after(2));
}

// ---- Git ----------------------------------------------------------------------------------------

bool looks_like_git_log_with_changes(const VcsProbeText& text) {
    // A line that begins with "commit " is required first. Without it a plain diff would count as
    // a log with changes, and callers that exclude such logs from diffs would lose it.
    if (!some_line_begins(text.text(), {"commit "})) return false;
    // Three signs of changes are accepted: patch or listing text, a summary such as "2 files
    // changed", or a line that is nothing but a path, as "git log --name-only" prints.
    return looks_like_git_diff(text) ||
           contains_any(text.lowered(), {" files changed", " file changed", "insertion(+)", "deletion(-)"}) ||
           any_line(text, [](std::string_view line) { return looks_like_path_token(trim(line)); });
}

bool looks_like_git_diff(const VcsProbeText& text) {
    // The phrases are searched in lower-cased text, so one written with a capital here would never
    // match. They may stand anywhere in a line. A bare listing of statuses or paths counts as a
    // diff too, even with no hunk in it.
    return contains_any(text.lowered(), {"diff --git ", "@@ -", "+++ b/", "--- a/"}) ||
           is_status_or_path_listing(text.text());
}

bool looks_like_git_rebase_or_log(const VcsProbeText& text) {
    if (some_line_begins(text.text(), {"git rebase -i "})) return true;
    return any_line(text, [](std::string_view line) {
        const std::string_view start = trim_start(line);
        if (!start.starts_with("commit ")) return false;
        const std::optional<std::string_view> word = second_word(start);
        if (!word) return false;
        // "commit (3f2a1b9)" loses its parentheses and has seven hex digits, the shortest hash
        // accepted. "commit message" fails at its first letter.
        const std::string_view hash = trim_any(*word, "()");
        return hash.size() >= 7 && std::all_of(hash.begin(), hash.end(), is_hex_digit);
    });
}

bool looks_like_git_status(const VcsProbeText& text) {
    const std::string_view lowered = text.lowered();
    // The fixed phrases are tried before the line scan, so an ordinary status is settled without
    // running a pattern.
    if (contains_any_colon_phrase(lowered, {"untracked files:", "changes not staged for commit:",
                                            "changes to be committed:", "updating files:", "restored files:"}) ||
        contains_any(lowered, {"(use \"git add", "(use \"git restore"})) {
        return true;
    }
    return any_line(text, [](std::string_view raw) {
        std::string_view line = raw;
        while (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view start = trim_start(line);
        if (start.empty()) return false;
        // This pattern allows leading white space and gets the whole line. The short form below
        // gets the trimmed start, so " M src/a.c" is read there as "M src/a.c".
        if (opens_with_status_change_word(start) && kStatusChangePathRegex->is_match(line)) {
            return true;
        }
        if (!opens_like_short_status_line(start)) return false;
        const std::optional<Captures> caps = kShortStatusPathRegex->captures(start);
        if (!caps) return false;
        const std::optional<std::string_view> path = caps->name("path");
        return path && looks_like_path_token(*path);
    });
}

// Narrower than looks_like_git_status in that it needs no listed file: "On branch main" alone is
// enough, as a status of an unchanged tree prints it.
bool mentions_git_status_header(const VcsProbeText& text) {
    const std::string_view lowered = text.lowered();
    return contains(lowered, "on branch ") ||
           contains_any_colon_phrase(lowered, {"changes not staged for commit:", "untracked files:"});
}

// ---- Subversion ---------------------------------------------------------------------------------

bool looks_like_svn_log(const VcsProbeText& text) {
    return contains(text.lowered(), "svn log") || any_line(text, [](std::string_view line) {
               // Fits an entry head such as "r42 | bob | 2024-01-15": the revision letter has to
               // open the line, while the bar may stand anywhere in it.
               return trim_start(line).starts_with('r') && contains(line, '|');
           });
}

bool looks_like_svn_diff(const VcsProbeText& text) {
    return contains_any(text.lowered(), {"svn diff", "index: ", "@@ -"});
}

bool looks_like_svn_blame(const VcsProbeText& text) {
    return contains(text.lowered(), "svn blame") || any_line(text, [](std::string_view line) {
               // The first word is read before the words are counted: most lines fail on it.
               const WhitespaceWords words = whitespace_words(line);
               const auto first = words.begin();
               // Blame lines begin with a revision number, or "-" where there is none; author and
               // code follow, which makes three words. "42 bob" with an empty code line is not
               // enough by itself.
               if (first == words.end() || !(*first == "-" || all_ascii_digits(*first))) return false;
               return word_count_up_to(line, 3) >= 3;
           });
}

bool looks_like_svn_list(const VcsProbeText& text) {
    return contains(text.lowered(), "svn list") || any_line(text, [](std::string_view line) {
               const std::string_view trimmed = trim(line);
               return !trimmed.empty() && is_svn_listing_line(trimmed);
           });
}

bool looks_like_svn_props(const VcsProbeText& text) {
    return contains_any(text.lowered(), {"svn propget", "svn proplist"}) ||
           some_line_begins(text.text(), {"Properties on "});
}

bool looks_like_svn_info(const VcsProbeText& text) {
    // Two labelled lines are required, because a single "URL:" or "Path:" also occurs in other
    // text.
    return contains(text.lowered(), "svn info") ||
           any_line_starts_with_any(text.text(), {"Path:", "URL:", "Repository Root:", "Revision:", "Node Kind:"}, 2);
}

bool looks_like_svn_status(const VcsProbeText& text) {
    const std::string_view lowered = text.lowered();
    if (contains(lowered, "svn status")) return true;
    // Status lines alone do not suffice: without one of these phrases the text is refused before
    // its lines are read. "w155" is in lower case to fit the lowered text.
    if (!contains_any(lowered, {"checked out revision", "w155"})) return false;
    return any_line(text, [](std::string_view line) { return is_status_path_line(trim(trim_end_any(line, "\r"))); });
}

// ---- Mercurial ----------------------------------------------------------------------------------

bool looks_like_hg_log(const VcsProbeText& text) {
    return contains_any(text.lowered(), {"hg log", "changeset:", "summary:"});
}

bool looks_like_hg_diff(const VcsProbeText& text) {
    return contains_any(text.lowered(), {"hg diff", "diff -r ", "@@ -"});
}

bool looks_like_hg_status(const VcsProbeText& text) {
    const auto is_code = [](std::string_view word) {
        // A code has one or two of these letters, so "MM" passes. The file has to be a path token;
        // the bare names that is_listed_file adds for other tools are not accepted here.
        return word.size() <= 2 && std::all_of(word.begin(), word.end(), [](char c) { return contains("?ACDMRTUX", c); });
    };
    return contains(text.lowered(), "hg status") || lists_status_entries(text.text(), [&](std::string_view line) {
               return is_status_entry(line, is_code, looks_like_path_token);
           });
}

// ---- Perforce -----------------------------------------------------------------------------------

bool looks_like_p4_changes(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 changes") || any_line(text, [](std::string_view line) {
               const std::string_view start = trim_start(line);
               // "Change 12 on 2024/01/15 by bob" holds all three parts; a sentence that merely
               // begins with "Change " lacks " on " or " by " more often than not.
               return start.starts_with("Change ") && contains(start, " on ") && contains(start, " by ");
           });
}

bool looks_like_p4_describe(const VcsProbeText& text) {
    const std::string_view lowered = text.lowered();
    // The heading words are common in prose, so they count only together with a line that begins
    // with "Change "; the echoed command needs no such support.
    return contains(lowered, "p4 describe") ||
           (contains_any(lowered, {"affected files", "differences"}) && some_line_begins(text.text(), {"Change "}));
}

bool looks_like_p4_labels(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 labels") || some_line_begins(text.text(), {"Label "});
}

bool looks_like_p4_fstat(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 fstat") ||
           any_line_starts_with_any(text.text(), {"... depotFile ", "... headChange ", "... action "}, 1);
}

bool looks_like_p4_where(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 where") || any_line(text, is_p4_where_line);
}

bool looks_like_p4_info(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 info") ||
           any_line_starts_with_any(text.text(),
                                    {"User name:", "Client name:", "Client root:", "Server address:", "Server version:"}, 2);
}

bool looks_like_p4_dirs(const VcsProbeText& text) {
    if (contains(text.lowered(), "p4 dirs")) return true;
    bool any = false;
    for (const std::string_view line : lines(text.text())) {
        const std::string_view trimmed = trim(line);
        if (trimmed.empty()) continue;
        // A single other line disproves the listing, unlike the tests that look for one good line,
        // so directories mixed with messages are refused.
        if (!is_depot_word(trimmed) || contains(trimmed, ' ')) return false;
        any = true;
    }
    // A text of blank lines never meets a line that disproves it; this flag keeps it from passing
    // as a listing.
    return any;
}

bool looks_like_p4_opened(const VcsProbeText& text) {
    return contains(text.lowered(), "p4 opened") || contains(text.text(), "... //");
}

// ---- CVS ----------------------------------------------------------------------------------------

bool looks_like_cvs_log(const VcsProbeText& text) {
    // The two fields may stand on different lines and in either order. Only the date label ignores
    // case; "revision " must be in lower case.
    return contains(text.lowered(), "cvs log") ||
           (some_line_begins(text.text(), {"revision "}) && some_lowered_line_begins(text.text(), "date:"));
}

bool looks_like_cvs_diff(const VcsProbeText& text) {
    // An "Index:" line alone proves no diff, so a marker of a context diff ("*** ") or of a
    // unified one ("--- ", "@@") has to begin some line as well.
    return contains(text.lowered(), "cvs diff") ||
           (some_line_begins(text.text(), {"Index:"}) && some_line_begins(text.text(), {"*** ", "--- ", "@@"}));
}

bool looks_like_cvs_status(const VcsProbeText& text) {
    // "cvs update" is included because it reports files with the same kind of one-letter codes as
    // the listing test reads.
    return contains_any(text.lowered(), {"cvs status", "cvs update"}) ||
           lists_status_entries(text.text(), [](std::string_view line) {
               return is_status_entry(line, one_of("!?ACDMR"), is_listed_file);
           });
}

// ---- Bazaar -------------------------------------------------------------------------------------

bool looks_like_bzr_log(const VcsProbeText& text) {
    // Both labels are required, in any letter case and on any lines; "committer:" alone would not
    // tell this log from other text.
    return contains(text.lowered(), "bzr log") ||
           (some_lowered_line_begins(text.text(), "revno:") && some_lowered_line_begins(text.text(), "committer:"));
}

bool looks_like_bzr_diff(const VcsProbeText& text) {
    return contains(text.lowered(), "bzr diff") || (some_line_begins(text.text(), {"=== modified file"}) &&
                                                    some_line_begins(text.text(), {"--- ", "+++ ", "@@"}));
}

bool looks_like_bzr_status(const VcsProbeText& text) {
    if (contains_any(text.lowered(), {"bzr status", "bzr st"})) return true;
    // A heading alone on its line, with the first of its files indented right under it.
    bool after_heading = false;
    for (const std::string_view line : lines(text.text())) {
        const std::string_view trimmed = trim(line);
        // Tested before the flag is set again, so it speaks of the line just above: "modified:"
        // followed by "  a.c" passes, while a blank line between them clears the flag.
        if (after_heading && white_space_length_at(line, 0) > 0 && is_listed_file(trimmed)) return true;
        // The heading has to fill its line, which keeps out git's "modified:   a.c".
        after_heading = trimmed == "modified:" || trimmed == "added:" || trimmed == "removed:";
    }
    return false;
}

// ---- Fossil -------------------------------------------------------------------------------------

bool looks_like_fossil_timeline(const VcsProbeText& text) {
    // A lower-cased line holds "user:" exactly when the lower-cased text does.
    return contains(text.lowered(), "fossil timeline") ||
           (contains(text.text(), '[') && contains(text.lowered(), "user:"));
}

bool looks_like_fossil_diff(const VcsProbeText& text) {
    return contains(text.lowered(), "fossil diff") ||
           (some_line_begins(text.text(), {"Index:"}) && some_line_begins(text.text(), {"--- ", "+++ ", "@@"}));
}

bool looks_like_fossil_status(const VcsProbeText& text) {
    const auto is_code = [](std::string_view word) {
        // The code is compared by its beginning and in capitals only; lists_status_entries still
        // asks for a file after it, so the word alone proves nothing.
        return starts_with_any(word, {"ADDED", "EDITED", "DELETED", "MISSING"});
    };
    return contains_any(text.lowered(), {"fossil status", "fossil changes"}) ||
           lists_status_entries(text.text(), [&](std::string_view line) {
               return is_status_entry(line, is_code, is_listed_file);
           });
}

// ---- Darcs --------------------------------------------------------------------------------------

bool looks_like_darcs_log(const VcsProbeText& text) {
    // The two labels have to begin lines, and they may do so in any order.
    return contains_any(text.lowered(), {"darcs changes", "darcs log"}) ||
           (some_lowered_line_begins(text.text(), "author:") && some_lowered_line_begins(text.text(), "date:"));
}

bool looks_like_darcs_diff(const VcsProbeText& text) {
    // Both file header lines are needed: "--- " alone also opens other kinds of text, such as a
    // separator with a title.
    return contains(text.lowered(), "darcs diff") ||
           (some_line_begins(text.text(), {"--- "}) && some_line_begins(text.text(), {"+++ "}));
}

bool looks_like_darcs_whatsnew(const VcsProbeText& text) {
    // A log can hold the same summary lines as a list of changes, such as "M ./a.c -1 +12", so an
    // echoed log command has to be ruled out before the lines are read.
    if (const std::optional<VcsCommandLine> command = parse_vcs_command_line(text.text());
        command && command->program == "darcs" && (command->subcommand == "log" || command->subcommand == "changes")) {
        return false;
    }
    return contains(text.lowered(), "darcs whatsnew") || lists_status_entries(text.text(), [](std::string_view line) {
               // Change counts are allowed for this tool alone: "M ./a.c -1 +12" is read as code,
               // file and two counts, and would otherwise fail at "-1".
               return is_status_entry(line, one_of("AMR"), is_listed_file, true);
           });
}

}  // namespace brevora

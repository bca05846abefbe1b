#include "core/path_compressor/compact_paths.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <unicode/uchar.h>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_compressor::methods";

// A drive, "//", "./", "../", "/" or a word followed by "/", then path characters; always
// holds a separator and never white space, "(", ")" or ";".
constinit const LazyRegex kPathPattern{
    R"((?:[a-zA-Z]:\\|//|\./|\.\./|/|[\w\.-]+/)[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*)"};

constexpr std::array<std::string_view, 11> kDiffHeaderStarts = {
    "--- ",        "+++ ",      "*** ",        "=== ",       "Index: ",  "diff --git ",
    "diff -r ",    "rename from ", "rename to ", "copy from ", "copy to ",
};

// Whether a candidate after `before` is the host-and-path part of an http(s) URL.
bool is_url_body(std::string_view before) { return before.ends_with("http:") || before.ends_with("https:"); }

// The host-and-path part of an http(s) URL, a scoped package or an address ("@"), or an
// assignment ("=") is never replaced.
bool keeps_match(std::string_view before, std::string_view match) {
    return is_url_body(before) || std::any_of(match.begin(), match.end(), [](char c) { return c == '@' || c == '='; });
}

// Whether a candidate after `before` is a path mention: not the host-and-path part of an http(s)
// URL, nor the name of an XML or HTML end tag or any word right after "<".
bool is_path_mention(std::string_view before) { return !is_url_body(before) && !before.ends_with('<'); }

// Where a line holds markup, what of it a candidate is: an XML or HTML end tag's name or any
// word right after "<" ("</modelVersion>"), a word inside a tag ('<a href="/docs/x">'), or a
// single segment ("/properties") on a line that holds an end tag or an empty-element tag, none of
// which is a path. Candidates are asked about left to right; the marks are followed as they come,
// so a long line is read about once.
class MarkupAround {
public:
    explicit MarkupAround(std::string_view line) noexcept : line_(line) {}

    // Whether the candidate [start, end) of the line is markup rather than a path.
    bool is_markup(std::size_t start, std::size_t end) {
        if (start > 0 && line_[start - 1] == '<') return true;
        // A line without "<" holds no markup: one search of it tells most lines.
        if (!has_open_) has_open_ = line_.find('<') != kNone;
        if (!*has_open_) return false;
        follow_to(start);
        if (open_ != kNone && opens_tag(open_)) {
            // The tag goes on past the candidate when a ">" comes before the next "<".
            const std::size_t close = next_after(close_, '>', end);
            if (close != kNone && close < next_after(next_open_, '<', end)) return true;
        }
        return !has_inner_separator(line_.substr(start, end - start)) && holds_markup();
    }

private:
    static constexpr std::size_t kNone = std::string_view::npos;

    // Whether the "<" at `at` begins a tag: a name, an end tag, a declaration or an instruction.
    bool opens_tag(std::size_t at) const noexcept {
        if (at + 1 >= line_.size()) return false;
        const char next = line_[at + 1];
        return is_ascii_alpha(next) || next == '/' || next == '!' || next == '?';
    }
    // Moves the last "<" not closed by a ">" before `to` along, from the last of each in the
    // part of the line not read yet.
    void follow_to(std::size_t to) noexcept {
        if (to <= followed_) return;
        const char* const from = line_.data() + followed_;
        const auto* open = static_cast<const char*>(memrchr(from, '<', to - followed_));
        const auto* close = static_cast<const char*>(memrchr(from, '>', to - followed_));
        if (open != nullptr && (close == nullptr || open > close)) {
            open_ = static_cast<std::size_t>(open - line_.data());
        } else if (close != nullptr) {
            open_ = kNone;
        }
        followed_ = to;
    }
    // The first `mark` at or after `from`, kept in `found` (candidates only move right).
    std::size_t next_after(std::size_t& found, char mark, std::size_t from) const noexcept {
        if (found != kNone && found < from) found = line_.find(mark, from);
        return found;
    }
    // Whether a separator stands between two path characters: the candidate has two segments.
    static bool has_inner_separator(std::string_view candidate) noexcept {
        for (std::size_t i = 1; i + 1 < candidate.size(); ++i) {
            if ((candidate[i] == '/' || candidate[i] == '\\') && candidate[i - 1] != '/' && candidate[i - 1] != '\\' &&
                candidate[i - 1] != ':') {
                return true;
            }
        }
        return false;
    }
    bool holds_markup() {
        if (!markup_) markup_ = line_.find("</") != kNone || line_.find("/>") != kNone;
        return *markup_;
    }

    std::string_view line_;
    std::size_t followed_ = 0;   // how far the line before the candidates is read
    std::size_t open_ = kNone;   // the last "<" before `followed_` that no ">" closes
    std::size_t close_ = 0;      // the first ">" after the last candidate asked about (kNone: none)
    std::size_t next_open_ = 0;  // the first "<" after it
    std::optional<bool> has_open_;  // the line holds a "<"
    std::optional<bool> markup_;    // holds_markup, once asked
};

// The path pattern's characters after a separator ("[\w\.\-\+_~=@#]") and before one in its
// word-and-slash start ("[\w\.-]"), for ASCII bytes. The first test is read from a table: the
// tail of every candidate is walked byte by byte.
constexpr std::array<bool, 256> make_path_char_table() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<char>(c);
        table[static_cast<std::size_t>(c)] = is_ascii_alphanumeric(b) || b == '_' || b == '.' || b == '-' ||
                                             b == '+' || b == '~' || b == '=' || b == '@' || b == '#';
    }
    return table;
}
constexpr std::array<bool, 256> kPathChar = make_path_char_table();

bool is_path_char(char c) noexcept { return kPathChar[static_cast<unsigned char>(c)]; }
bool is_path_word_char(char c) { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }

// Where the greedy tail of a candidate ("[...]+(?:[/\\][...]+)*") that starts its path characters
// at `at` ends. A text read by hand for a pattern whose separator is "/" alone holds no "\\"
// before a path character, so there the tail is that pattern's too.
std::size_t candidate_tail_end(std::string_view line, std::size_t at) noexcept {
    for (;;) {
        while (at < line.size() && is_path_char(line[at])) ++at;
        if (at + 1 < line.size() && (line[at] == '/' || line[at] == '\\') && is_path_char(line[at + 1])) {
            ++at;
            continue;
        }
        return at;
    }
}

bool path_char_at(std::string_view line, std::size_t i) noexcept { return i < line.size() && is_path_char(line[i]); }

// Where the candidate that begins at the "/" at `slash` ("//" or "/", then path characters) ends;
// `slash` when none begins there.
std::size_t slash_candidate_end(std::string_view line, std::size_t slash) noexcept {
    if (path_char_at(line, slash + 1)) return candidate_tail_end(line, slash + 1);
    if (slash + 1 < line.size() && line[slash + 1] == '/' && path_char_at(line, slash + 2)) {
        return candidate_tail_end(line, slash + 2);
    }
    return slash;
}

// Whether the patterns' "\\w" never takes the character: punctuation other than connectors,
// symbols, separators and controls.
bool never_word_char(char32_t c) noexcept {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DASH_PUNCTUATION:
        case U_START_PUNCTUATION:
        case U_END_PUNCTUATION:
        case U_INITIAL_PUNCTUATION:
        case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION:
        case U_MATH_SYMBOL:
        case U_CURRENCY_SYMBOL:
        case U_MODIFIER_SYMBOL:
        case U_OTHER_SYMBOL:
        case U_SPACE_SEPARATOR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_CONTROL_CHAR:
            return true;
        default:
            return false;
    }
}

// The first byte at or after `i` that is a "\\" or outside ASCII, or the text's size: eight bytes
// are tested at a time.
std::size_t next_backslash_or_non_ascii(std::string_view text, std::size_t i) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t backslashes = word ^ (kOnes * static_cast<unsigned char>('\\'));
        if (((word | ((backslashes - kOnes) & ~backslashes)) & kHighs) != 0) break;
    }
    while (i < text.size() && text[i] != '\\' && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

// Whether a text can be read by hand for the pattern (path_pattern_reads_by_hand); with
// `backslash_separators` for one that also takes "\\" before a path character (a drive's or a
// separator), which the hand reader then follows too.
bool reads_by_hand(std::string_view text, bool backslash_separators) noexcept {
    const auto in_path = [](char c) { return c == '/' || is_path_char(c); };
    for (std::size_t i = next_backslash_or_non_ascii(text, 0); i < text.size();
         i = next_backslash_or_non_ascii(text, i)) {
        if (text[i] == '\\' && i + 1 < text.size() &&
            ((!backslash_separators && is_path_char(text[i + 1])) || static_cast<unsigned char>(text[i + 1]) >= 0x80)) {
            return false;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedChar ch = decode_utf8(text, i);
        const std::size_t next = i + ch.length;
        const bool beside_path = (i > 0 && in_path(text[i - 1])) || (next < text.size() && in_path(text[next]));
        if (beside_path && !(ch.valid && never_word_char(ch.value))) return false;
        i = next;
    }
    return true;
}

// A candidate: its start and end in the line.
using Candidate = std::pair<std::size_t, std::size_t>;

// The candidates of a line that reads_by_hand with "\\" separators, left to right. Every candidate
// holds a "/" or a drive's "\\", and the first such character that one holds decides where it
// starts: at a "/", the run of word characters before it when a path character follows it, else
// the "/" itself ("//" or "/" and path characters); at a "\\", the drive letter and ":" before it.
// A character that begins none passes on to the next.
class CandidateScan {
public:
    explicit CandidateScan(std::string_view line)
        : line_(line), slash_(line.find('/')), backslash_(line.find('\\')) {}

    // The first candidate at or after `from`, which never goes back.
    std::optional<Candidate> next(std::size_t from) {
        // Two byte searches, each resumed past the character it found, read the line many times
        // faster than one search for either character. A character found beyond a candidate stays
        // the next one of its kind for the candidates before it: searching again from each
        // candidate would read the rest of the line once per candidate.
        if (slash_ < from) slash_ = line_.find('/', from);
        if (backslash_ < from) backslash_ = line_.find('\\', from);
        while (slash_ != backslash_) {  // both npos at the end
            if (backslash_ < slash_) {
                const std::size_t at = backslash_;
                backslash_ = line_.find('\\', at + 1);
                if (at >= from + 2 && line_[at - 1] == ':' && is_ascii_alpha(line_[at - 2]) &&
                    path_char_at(line_, at + 1)) {
                    return Candidate{at - 2, candidate_tail_end(line_, at + 1)};
                }
                continue;
            }
            const std::size_t at = slash_;
            slash_ = line_.find('/', at + 1);
            std::size_t word = at;
            while (word > from && is_path_word_char(line_[word - 1])) --word;
            if (word < at && path_char_at(line_, at + 1)) return Candidate{word, candidate_tail_end(line_, at + 1)};
            if (const std::size_t end = slash_candidate_end(line_, at); end > at) return Candidate{at, end};
        }
        return std::nullopt;
    }

private:
    std::string_view line_;
    // The first "/" and "\\" at or after where the last search for each began (npos: none).
    std::size_t slash_;
    std::size_t backslash_;
};

// Calls visit(start, candidate) for every candidate of the pattern in the line, left to right,
// each search resuming where the last candidate ended, until a visit returns true; whether one did.
template <class Visit>
bool any_candidate(std::string_view line, Captures& caps, Visit&& visit) {
    if (reads_by_hand(line, true)) {
        CandidateScan scan(line);
        for (std::optional<Candidate> found = scan.next(0); found; found = scan.next(found->second)) {
            if (visit(found->first, line.substr(found->first, found->second - found->first))) return true;
        }
        return false;
    }
    for (MatchCursor cursor; kPathPattern->next_match(line, cursor, caps);) {
        if (visit(caps.start(), caps.text())) return true;
    }
    return false;
}

// The lines of a text (as lines_drop_one_cr cuts them) that hold a "/" or a "\\", found from
// the separators: the lines between them are passed over, not read one by one. Each search for a
// separator resumes where the last one found it, so the text is read about once.
class SeparatorLines {
public:
    explicit SeparatorLines(std::string_view text) noexcept
        : text_(text), slash_(text.find('/')), backslash_(text.find('\\')) {}

    // The next line that holds a separator, without its line end; nothing after the last.
    std::optional<std::string_view> next() noexcept {
        const std::size_t at = std::min(slash_, backslash_);
        if (at == std::string_view::npos) return std::nullopt;
        // from_ begins a line, so the line of `at` begins after the last line feed between them.
        const void* feed = memrchr(text_.data() + from_, '\n', at - from_);
        const std::size_t start = feed == nullptr ? from_ : static_cast<const char*>(feed) - text_.data() + 1;
        std::size_t end = text_.find('\n', at);
        from_ = end == std::string_view::npos ? text_.size() : end + 1;
        if (end == std::string_view::npos) end = text_.size();
        if (end > start && text_[end - 1] == '\r') --end;
        if (slash_ < from_) slash_ = text_.find('/', from_);
        if (backslash_ < from_) backslash_ = text_.find('\\', from_);
        return text_.substr(start, end - start);
    }

private:
    std::string_view text_;
    std::size_t from_ = 0;  // where the line after the last one given begins
    // The first "/" and "\\" at or after from_ (npos: none).
    std::size_t slash_;
    std::size_t backslash_;
};

}  // namespace

bool path_pattern_reads_by_hand(std::string_view text) noexcept { return reads_by_hand(text, false); }

std::size_t path_run_end(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size() || !is_path_char(text[at])) return at;
    return candidate_tail_end(text, at);
}

bool has_path_separator(std::string_view text) noexcept {
    // Two byte searches read a text without "/" many times faster than one test of every byte.
    return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

bool line_holds_path(std::string_view line) {
    if (line.find('/') == std::string_view::npos && line.find('\\') == std::string_view::npos) return false;
    Captures caps;
    return any_candidate(line, caps, [&](std::size_t start, std::string_view) {
        return is_path_mention(line.substr(0, start));
    });
}

bool is_vcs_diff_header_line(std::string_view content) {
    const DiagSpan span{kTarget, "is_vcs_diff_header_line", DiagLevel::Trace};
    const std::string_view line = trim_start(content);
    if (line.size() < 4) return false;
    for (std::string_view start : kDiffHeaderStarts) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

CowText compact_paths_in_text(std::string_view text, DictionaryManager* manager, Arena* arena) {
    const DiagSpan span{kTarget, "compact_paths_in_text", DiagLevel::Trace};
    // Without a manager every candidate stays as it is.
    if (manager == nullptr || !has_path_separator(text)) {
        return CowText::borrowed(text);
    }
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    Captures caps;
    SeparatorLines lines(text);
    while (const std::optional<std::string_view> content = lines.next()) {
        if (is_vcs_diff_header_line(*content)) continue;
        MarkupAround markup(*content);
        any_candidate(*content, caps, [&](std::size_t start, std::string_view match) {
            const std::string_view following = content->substr(start + match.size());
            if (keeps_match(content->substr(0, start), match) || compact_path_keeps(match, following) ||
                markup.is_markup(start, start + match.size())) {
                return false;
            }
            if (!changed) out.reserve(text.size());
            changed = true;
            const std::size_t match_offset = static_cast<std::size_t>(content->data() - text.data()) + start;
            out.append(text.substr(copied, match_offset - copied));
            append_unkept_path(*manager, match, out);
            copied = match_offset + match.size();
            return false;
        });
    }
    if (!changed) return CowText::borrowed(text);
    out.append(text.substr(copied));
    if (arena != nullptr) return CowText::borrowed(arena->copy(out));
    return CowText::owned(std::move(out));
}

}  // namespace brevora

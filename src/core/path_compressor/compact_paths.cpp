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

// The path pattern's characters after a separator ("[\w\.\-\+_~=@#]") and before one in its
// word-and-slash start ("[\w\.-]"), for ASCII bytes.
bool is_path_char(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-' || c == '+' || c == '~' || c == '=' ||
           c == '@' || c == '#';
}
bool is_path_word_char(char c) { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }

// Where the greedy tail of a candidate ("[...]+(?:/[...]+)*") that starts its path characters at
// `at` ends, within `end`.
std::size_t candidate_tail_end(std::string_view line, std::size_t at, std::size_t end) noexcept {
    for (;;) {
        while (at < end && is_path_char(line[at])) ++at;
        if (at + 1 < end && line[at] == '/' && is_path_char(line[at + 1])) {
            ++at;
            continue;
        }
        return at;
    }
}

// Where the candidate that the pattern finds at `r` ends, or r when it finds none there.
std::size_t candidate_end_at(std::string_view line, std::size_t r, std::size_t end) {
    const auto path_char_at = [&](std::size_t i) { return i < end && is_path_char(line[i]); };
    if (line.substr(r).starts_with("//") && path_char_at(r + 2)) return candidate_tail_end(line, r + 2, end);
    if (line[r] == '/') return path_char_at(r + 1) ? candidate_tail_end(line, r + 1, end) : r;
    std::size_t word = r;
    while (word < end && is_path_word_char(line[word])) ++word;
    if (word == r || word >= end || line[word] != '/' || !path_char_at(word + 1)) return r;
    return candidate_tail_end(line, word + 1, end);
}

// Whether [from, end) holds a "/" followed by a path character: where a candidate can begin.
bool holds_slash_and_path_char(std::string_view line, std::size_t from, std::size_t end) {
    for (std::size_t i = line.find('/', from); i != std::string_view::npos && i + 1 < end; i = line.find('/', i + 1)) {
        if (is_path_char(line[i + 1])) return true;
    }
    return false;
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

// line_holds_path without the pattern, for a line that path_pattern_reads_by_hand: none otherwise.
// Candidates lie within runs of path characters and "/"; a candidate inside a run that does not
// start the run follows a path character, so only the run's first one can be a URL body or follow
// "<". A run holds a candidate exactly where a "/" is followed by a path character.
std::optional<bool> ascii_line_holds_path(std::string_view line) {
    if (!path_pattern_reads_by_hand(line)) return std::nullopt;
    const auto in_run = [&](std::size_t i) { return is_path_char(line[i]) || line[i] == '/'; };
    for (std::size_t slash = line.find('/'); slash != std::string_view::npos;) {
        std::size_t r = slash;
        while (r > 0 && in_run(r - 1)) --r;
        std::size_t e = slash;
        while (e < line.size() && in_run(e)) ++e;
        if (holds_slash_and_path_char(line, r, e)) {
            if (is_path_mention(line.substr(0, r))) return true;
            if (holds_slash_and_path_char(line, candidate_end_at(line, r, e), e)) return true;
        }
        slash = line.find('/', e);
    }
    return false;
}

// The first candidate that the pattern finds at or after `from` in a line that does not need it:
// its start and end. At a "/" the pattern's alternatives are candidate_end_at's; elsewhere only
// a run of word characters followed by "/" and a path character begins one, at the run's start.
std::optional<std::pair<std::size_t, std::size_t>> next_candidate(std::string_view line, std::size_t from) {
    const std::size_t end = line.size();
    for (std::size_t r = from; r < end;) {
        if (line[r] == '/') {
            if (const std::size_t e = candidate_end_at(line, r, end); e > r) return std::pair{r, e};
            ++r;
        } else if (is_path_word_char(line[r])) {
            std::size_t word = r;
            while (word < end && is_path_word_char(line[word])) ++word;
            if (word + 1 < end && line[word] == '/' && is_path_char(line[word + 1])) {
                return std::pair{r, candidate_tail_end(line, word + 1, end)};
            }
            r = word;
        } else {
            ++r;
        }
    }
    return std::nullopt;
}

// Calls visit(start, candidate) for every candidate of the pattern in the line, left to right,
// each search resuming where the last candidate ended.
template <class Visit>
void for_each_candidate(std::string_view line, Captures& caps, Visit&& visit) {
    if (path_pattern_reads_by_hand(line)) {
        std::size_t from = 0;
        while (const std::optional<std::pair<std::size_t, std::size_t>> found = next_candidate(line, from)) {
            const auto [start, end] = *found;
            visit(start, line.substr(start, end - start));
            from = end;
        }
        return;
    }
    for (MatchCursor cursor; kPathPattern->next_match(line, cursor, caps);) visit(caps.start(), caps.text());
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

}  // namespace

bool path_pattern_reads_by_hand(std::string_view text) noexcept {
    const auto in_path = [](char c) { return c == '/' || is_path_char(c); };
    for (std::size_t i = next_backslash_or_non_ascii(text, 0); i < text.size();
         i = next_backslash_or_non_ascii(text, i)) {
        // A "\\" the patterns take (a drive's or a separator) is followed by a path character.
        if (text[i] == '\\' && i + 1 < text.size() &&
            (is_path_char(text[i + 1]) || static_cast<unsigned char>(text[i + 1]) >= 0x80)) {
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

std::size_t path_run_end(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size() || !is_path_char(text[at])) return at;
    return candidate_tail_end(text, at, text.size());
}

bool has_path_separator(std::string_view text) noexcept {
    // Two byte searches read a text without "/" many times faster than one test of every byte.
    return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

bool line_holds_path(std::string_view line) {
    if (line.find('/') == std::string_view::npos && line.find('\\') == std::string_view::npos) return false;
    if (const std::optional<bool> answer = ascii_line_holds_path(line)) return *answer;
    for (const RegexMatch& match : kPathPattern->find_iter(line)) {
        if (is_path_mention(line.substr(0, match.start))) return true;
    }
    return false;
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
    for (const std::string_view content : lines_drop_one_cr(text)) {
        if (!has_path_separator(content) || is_vcs_diff_header_line(content)) {
            continue;
        }
        for_each_candidate(content, caps, [&](std::size_t start, std::string_view match) {
            const std::string_view following = content.substr(start + match.size());
            if (keeps_match(content.substr(0, start), match) || compact_path_keeps(match, following)) return;
            std::string replacement = compact_path_with_dictionary(*manager, match, following);
            if (replacement == match) return;
            if (!changed) out.reserve(text.size());
            changed = true;
            const std::size_t match_offset = static_cast<std::size_t>(content.data() - text.data()) + start;
            out.append(text.substr(copied, match_offset - copied));
            out.append(replacement);
            copied = match_offset + match.size();
        });
    }
    if (!changed) return CowText::borrowed(text);
    out.append(text.substr(copied));
    if (arena != nullptr) return CowText::borrowed(arena->copy(out));
    return CowText::owned(std::move(out));
}

}  // namespace brevora

/*
 * Turns pieces of git output into shorter text and recognises the lines that parsers treat
 * specially. Hash shortening runs in a fixed order: collect_commit_hashes gathers views into the
 * text, build_hash_abbreviations makes a table from them, and abbreviated_hash looks hashes up in
 * it, also on behalf of flush_git_show_commit. The table holds views, so the text must outlive it.
 * No routine keeps state between calls; flush_git_show_commit empties the caller's pending texts
 * instead.
 */
#include "plugins/vcs_git_plugin/parser/git_line_helpers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::vcs_git_plugin::parser";

constexpr std::array<std::string_view, 2> kHintPrefixes = {"hint: ", "(use \"git"};

constexpr std::array<std::string_view, 9> kTransferNoisePrefixes = {
    "Counting objects:", "Compressing objects:", "Receiving objects:",
    "Resolving deltas:", "Writing objects:",     "Total ",
    "remote: Counting",  "remote: Compressing",  "remote: Total",
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMonths = {{
    {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
    {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"},
}};

// Applied one after another to the whole line. The leading space is part of each key, and singular
// and plural insertions or deletions share one short form.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDiffstatWords = {{
    {" files changed", " files"},
    {" file changed", " file"},
    {" insertions(+)", " ins"},
    {" insertion(+)", " ins"},
    {" deletions(-)", " del"},
    {" deletion(-)", " del"},
}};

constexpr std::string_view kCheckoutMove = "checkout: moving from ";
// The same length as the cut in short_commit_hash, so hashes found in the table and hashes missing
// from it come out at a like minimum length.
constexpr std::size_t kMinHashBytes = 10;

// A word that is not an English three-letter month, in this exact case, comes back unchanged.
std::string_view month_number(std::string_view word) {
    for (const auto& [name, number] : kMonths) {
        if (word == name) return number;
    }
    return word;
}

bool is_month(std::string_view word) {
    return std::any_of(kMonths.begin(), kMonths.end(), [&](const auto& month) { return month.first == word; });
}

// The day word without trailing commas, padded with "0" to two characters.
std::string padded_day(std::string_view word) {
    // "5," becomes "05" and "15" stays. The width is counted in characters, not bytes.
    word = trim_end_repeats(word, ",");
    std::string day;
    const std::size_t chars = char_count(word);
    if (chars < 2) day.assign(2 - chars, '0');
    day.append(word);
    return day;
}

std::size_t common_prefix_length(std::string_view a, std::string_view b) noexcept {
    // The form with both end iterators stops at the shorter text, so differing lengths are fine;
    // "abc" and "abcd" give 3.
    const auto [end_a, end_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(end_a - a.begin());
}

}  // namespace

bool is_git_hint_line(std::string_view line) noexcept {
    const DiagSpan span{kTarget, "is_git_hint_line", DiagLevel::Trace};
    return starts_with_any(line, kHintPrefixes);
}

bool is_git_transfer_noise(std::string_view line) noexcept {
    const DiagSpan span{kTarget, "is_git_transfer_noise", DiagLevel::Trace};
    return starts_with_any(line, kTransferNoisePrefixes);
}

std::string_view without_graph_columns(std::string_view line) noexcept {
    const auto is_graph = [](char c) { return c == '*' || c == '|' || c == '/' || c == '\\'; };
    const auto is_edge = [](char c) { return c == '|' || c == '/' || c == '\\'; };
    // A lone graph character, "| ", "* ", "\ ", "/ ", or an edge beside a "|": "|\", "|/", "\|",
    // "/|", "||".
    const bool columns = (line.size() == 1 && is_graph(line[0])) ||
                         (line.size() >= 2 && ((is_graph(line[0]) && line[1] == ' ') ||
                                               (is_edge(line[0]) && is_edge(line[1]) && (line[0] == '|' || line[1] == '|'))));
    // This gate keeps ordinary text whole: "**bold**" starts with two stars, which are not edges,
    // and is returned untouched, while "| * d4e5 msg" goes on to lose its columns.
    if (!columns) return line;
    while (!line.empty() && (is_graph(line.front()) || white_space_length_at(line, 0) > 0)) {
        // White space may take several bytes, so its full length is removed; graph characters are
        // one byte each.
        line.remove_prefix(is_graph(line.front()) ? 1 : white_space_length_at(line, 0));
    }
    return trim_end(line);
}

std::string normalize_error_line(std::string_view line) {
    const DiagSpan span{kTarget, "normalize_error_line", DiagLevel::Trace};
    // "fatal: " and "error: " are seven bytes long and "CONFLICT" eight, so a shorter line can
    // match none of them.
    if (line.size() < 7) return std::string(line);
    if (line.starts_with("fatal: ")) return fmt::format("!fatal:{}", line.substr(7));
    if (line.starts_with("error: ")) return fmt::format("!error:{}", line.substr(7));
    if (line.starts_with("CONFLICT")) {
        std::string_view rest = line.substr(8);
        constexpr std::string_view kMergeConflictIn = "Merge conflict in ";
        if (const std::size_t at = rest.find(kMergeConflictIn); at != std::string_view::npos) {
            rest = rest.substr(at + kMergeConflictIn.size());
        }
        return fmt::format("!CONFLICT:{}", trim(rest));
    }
    return std::string(line);
}

std::string shorten_diffstat_words(std::string_view line) {
    std::string text(line);
    for (const auto& [words, short_words] : kDiffstatWords) {
        if (contains(text, words)) text = replace_all_literal(text, words, short_words);
    }
    return std::string(trim(text));
}

bool is_diffstat_summary(std::string_view line) noexcept {
    return contains(line, "file") &&
           (contains(line, "changed") || contains(line, "insertion") || contains(line, "deletion"));
}

bool is_diffstat_file_line(std::string_view line) noexcept {
    return contains(line, " | ") && (contains(line, '+') || contains(line, '-'));
}

std::string compact_reflog_checkout_line(std::string_view line) {
    const std::string_view trimmed = trim(line);
    // The first ": " ends the reflog selector. All that stands before it, such as a hash in front
    // of "HEAD@{2}", is kept in the result.
    const std::size_t colon = trimmed.find(": ");
    if (colon != std::string_view::npos) {
        const std::string_view after = trimmed.substr(colon + 2);
        if (after.starts_with(kCheckoutMove)) {
            const std::string_view move = after.substr(kCheckoutMove.size());
            if (const std::size_t to = move.find(" to "); to != std::string_view::npos) {
                return fmt::format("{}: co:{}->{}", trimmed.substr(0, colon), trim(move.substr(0, to)),
                                   trim(move.substr(to + 4)));
            }
        }
    }
    return std::string(trimmed);
}

std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, not in the output, so the first space of each run survives and
        // the rest are skipped.
        if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') continue;
        out += text[i];
    }
    return out;
}

std::string extract_author_local(std::string_view line) {
    const DiagSpan span{kTarget, "extract_author_local", DiagLevel::Trace};
    const std::string_view rest = trim(trim_start_repeats(line, "Author:"));
    const std::size_t open = rest.find('<');
    // With no "<" this is npos as well, so the single test below covers either bracket missing and
    // returns the whole trimmed rest.
    const std::size_t close = open == std::string_view::npos ? open : rest.find('>', open + 1);
    if (close == std::string_view::npos) return std::string(rest);
    const std::string_view address = rest.substr(open + 1, close - open - 1);
    // Without an "@" the find gives npos and the whole text between the brackets is returned.
    return std::string(address.substr(0, address.find('@')));
}

std::string normalize_git_datetime(std::string_view line) {
    const DiagSpan span{kTarget, "normalize_git_datetime", DiagLevel::Trace};
    const std::string_view rest = trim(trim_start_repeats(line, "Date:"));
    std::array<std::string_view, 5> words;
    std::size_t count = 0;
    for (const std::string_view word : whitespace_words(rest)) {
        if (count == words.size()) break;
        words[count++] = word;
    }
    // An ISO date such as "2024-01-15 10:30:00 +0100" has three words and is returned as it is. A
    // date that starts with the month needs a fifth word, such as a zone, to get past this.
    if (count < 5) return std::string(rest);
    // "Jan 5 09:01:02 2024" or "Mon Jan 15 10:30:00 2024"; a time zone after them is ignored.
    const std::size_t month = words[0].size() == 3 && is_month(words[0]) ? 0 : 1;
    // The month index is 0 or 1, so the largest index used is 4, the last of the five words. "Mon
    // Jan 5 09:01:02 2024" has its month at 1 and gives "2024-01-05 09:01:02".
    return fmt::format("{}-{}-{} {}", words[month + 3], month_number(words[month]), padded_day(words[month + 1]),
                       words[month + 2]);
}

std::vector<std::string_view> collect_commit_hashes(std::string_view text) {
    // Searched for in the whole text, and it loosens the token rule below for each line.
    const bool one_line_mode = contains_ignore_ascii_case(text, "--oneline");
    std::vector<std::string_view> hashes;
    for (const std::string_view raw : lines(text)) {
        const std::string_view line = without_graph_columns(trim(raw));
        if (line.empty()) continue;
        if (line.starts_with("commit ")) {
            const std::string_view rest = line.substr(7);
            // Stops at the first space, so decorations after the hash, as in "commit a1b2c3d (HEAD
            // -> main)", are left out.
            const std::string_view candidate = rest.substr(0, rest.find(' '));
            if (candidate.size() >= 6) hashes.push_back(candidate);
            // Leaves even when the candidate was too short. Otherwise the word "commit", itself
            // six bytes long, would be taken for a hash in one-line mode.
            continue;
        }
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos || space < 6) continue;
        const std::string_view token = line.substr(0, space);
        // A first word of six bytes or more counts as a hash when a reflog selector follows it,
        // when the text is in one-line mode, or when it is all hex digits.
        if (line.substr(space + 1).starts_with("HEAD@{") || one_line_mode || is_ascii_hex(token)) {
            hashes.push_back(token);
        }
    }
    return hashes;
}

HashAbbreviations build_hash_abbreviations(const std::vector<std::string_view>& hashes) {
    // Sorted by their first eight bytes held inline, so that most comparisons stay in the
    // array instead of reaching into the text.
    struct Key {
        std::uint64_t head;
        std::string_view hash;
        // Must agree with plain byte order, because the neighbour comparison below relies on it.
        // Equal heads, from hashes alike in their first eight bytes, are settled by the full text.
        bool operator<(const Key& other) const { return head != other.head ? head < other.head : hash < other.hash; }
        bool operator==(const Key& other) const { return hash == other.hash; }
    };
    std::vector<Key> sorted;
    sorted.reserve(hashes.size());
    for (const std::string_view hash : hashes) {
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            // The first byte ends up highest, so comparing the integers compares the bytes in
            // order. The unsigned cast keeps bytes above 127 from being sign-extended, and hashes
            // under eight bytes are padded with zeros.
            head = (head << 8) | (i < hash.size() ? static_cast<unsigned char>(hash[i]) : 0u);
        }
        sorted.push_back(Key{head, hash});
    }
    std::sort(sorted.begin(), sorted.end());
    // Repeats have to go: an equal neighbour would share the full length, and the hash would then
    // never be shortened.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    HashAbbreviations table;
    table.reserve(sorted.size());
    // The longest prefix a hash shares with any other is the one it shares with a neighbour
    // in sorted order; one byte more tells it apart.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string_view hash = sorted[i].hash;
        std::size_t shared = 0;
        if (i > 0) shared = common_prefix_length(hash, sorted[i - 1].hash);
        if (i + 1 < sorted.size()) shared = std::max(shared, common_prefix_length(hash, sorted[i + 1].hash));
        // Two 40-byte hashes that share 12 bytes each get 13; if they share 3, the minimum of 10
        // wins.
        const std::size_t wanted = std::max(std::min(hash.size(), kMinHashBytes), shared + 1);
        // The inner min handles a hash that begins another: at 12 bytes it shares all 12, wants 13
        // and stays whole at 12. The boundary call keeps the cut from splitting a character.
        table.emplace(hash, hash.substr(0, ceil_char_boundary(hash, std::min(wanted, hash.size()))));
    }
    return table;
}

std::string_view abbreviated_hash(const HashAbbreviations& table, std::string_view hash) {
    const auto found = table.find(hash);
    return found != table.end() ? found->second : short_commit_hash(hash);
}

void flush_git_show_commit(GitLines& out, std::string& hash, std::string& author, std::string& date,
                           std::vector<std::string>& message_lines, const HashAbbreviations& table) {
    const DiagSpan span{kTarget, "flush_git_show_commit", DiagLevel::Trace};
    // Returns before anything is cleared, so an author, date or message gathered without a hash
    // stays pending.
    if (hash.empty()) return;
    // Copied into the line because the short form may be a view into `hash`, which is cleared
    // below.
    std::string line(abbreviated_hash(table, hash));
    if (!author.empty()) line += " @" + author;
    if (!date.empty()) line += " " + date;
    std::string message;
    for (const std::string& part : message_lines) {
        // Compares addresses to find the first element, so a separator goes before each later part
        // even when the texts are equal or empty.
        if (&part != &message_lines.front()) message += ' ';
        message += part;
    }
    // Lines that join to nothing but white space add no trailing space.
    if (const std::string_view trimmed = trim(message); !trimmed.empty()) {
        line += ' ';
        line += trimmed;
    }
    out.emplace_back(gitline::RawLine{std::move(line)});
    // Clearing the hash makes another flush do nothing until a new commit is read, so the same
    // commit is not appended twice.
    hash.clear();
    author.clear();
    date.clear();
    message_lines.clear();
}

}  // namespace brevora

#include "core/content_classifier/tokenizer.hpp"

#include <algorithm>
#include <array>

#include "core/content_classifier/packed_word.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {
namespace {

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed_words(const char* const (&words)[N]) {
    std::array<std::uint64_t, N> packed{};
    for (std::size_t i = 0; i < N; ++i) packed[i] = pack_word(words[i]);
    return packed;
}

constexpr auto kStopWords2 = packed_words({
    "an", "at", "as", "by", "in", "is", "it", "on", "or", "be", "we", "do", "so", "up",
});
constexpr auto kStopWords3 = packed_words({
    "the", "and", "for", "has", "was", "are", "not", "but", "you", "our", "its", "did",
    "can", "may", "all", "any", "who", "why", "few", "how", "now", "own", "too", "yes",
    "yet", "off", "out", "via", "usr", "var", "etc", "opt", "tmp", "bin", "lib", "dev",
    "sys", "log", "dir", "src", "cmd", "run", "sec", "min", "foo", "bar", "baz", "qux",
});
constexpr auto kStopWords4 = packed_words({
    "with", "this", "that", "from", "have", "were", "your", "they", "them", "will", "does",
    "must", "each", "some", "such", "than", "then", "when", "into", "onto", "upon", "both",
    "down", "ever", "just", "more", "most", "much", "only", "over", "same", "very", "what",
    "home", "user", "root", "sbin", "proc", "logs", "file", "path", "dirs", "args", "flag",
    "line", "code", "info", "fail", "warn", "note", "help", "done", "stop", "time", "main",
});
constexpr auto kStopWords5 = packed_words({
    "their", "could", "would", "might", "there", "where", "which", "while", "about", "after",
    "again", "every", "under", "until", "files", "paths", "build", "flags", "lines", "debug",
    "error", "value", "start", "total", "count", "hello", "world", "dummy",
});
constexpr auto kStopWords6 = packed_words({
    "should", "before", "folder", "target", "builds", "output", "option", "number",
    "failed", "errors", "status", "values", "result", "foobar", "sample",
});
constexpr auto kStopWords7 = packed_words({
    "against", "between", "outputs", "options", "failure", "warning", "results",
    "process", "running", "default", "example", "general", "samplee", "testfoo",
});
constexpr auto kStopWords8 = packed_words({"argument", "warnings", "examples"});
constexpr std::string_view kLongStopWords[] = {"directory", "arguments", "processes", "directories"};

constexpr std::size_t kLongestStopWord = 11;

// Every packed stop word of up to 8 bytes in one open-addressing set, so that a word is
// checked with one multiplication and (mostly) one comparison. A packed word is never 0.
constexpr unsigned kStopSetBits = 10;

constexpr std::size_t stop_set_slot(std::uint64_t packed) noexcept {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> (64 - kStopSetBits));
}

constexpr auto kStopSet = [] {
    std::array<std::uint64_t, std::size_t{1} << kStopSetBits> set{};
    const auto add = [&set](const auto& words) {
        for (const std::uint64_t packed : words) {
            std::size_t i = stop_set_slot(packed);
            while (set[i] != 0 && set[i] != packed) i = (i + 1) % set.size();
            set[i] = packed;
        }
    };
    add(kStopWords2);
    add(kStopWords3);
    add(kStopWords4);
    add(kStopWords5);
    add(kStopWords6);
    add(kStopWords7);
    add(kStopWords8);
    return set;
}();

bool is_short_stop_word(std::uint64_t packed) noexcept {
    for (std::size_t i = stop_set_slot(packed);; i = (i + 1) % kStopSet.size()) {
        if (kStopSet[i] == packed) return true;
        if (kStopSet[i] == 0) return false;
    }
}

bool is_long_stop_word(std::string_view word) noexcept {
    return word.size() <= kLongestStopWord &&
           std::any_of(std::begin(kLongStopWords), std::end(kLongStopWords),
                       [word](std::string_view listed) {
                           return word.size() == listed.size() && eq_ignore_ascii_case(word, listed);
                       });
}

// Whether a scanned word (ASCII letters and digits, characters beyond ASCII) is ASCII digits
// only. A word of up to 8 bytes is all in its packed form, where bit 6 is set in every lower-case
// letter and every leading byte of a longer character, and in no digit.
bool is_digits_only(std::string_view word, std::uint64_t packed) noexcept {
    if (word.size() <= kPackedWordBytes) return (packed & 0x4040404040404040ull) == 0;
    return std::all_of(word.begin(), word.end(), is_ascii_digit);
}

// The stop-word test of a word whose packed form and digit test the scanner already has.
bool is_scanned_stop_word(std::string_view word, std::uint64_t packed, bool all_digits) noexcept {
    if (all_digits) return true;
    if (word.size() <= kPackedWordBytes) return word.size() >= 2 && is_short_stop_word(packed);
    return is_long_stop_word(word);
}

// What the scanner needs of each byte: an ASCII letter or digit gives its lower-case form, any
// other ASCII byte kSeparator, and a byte from 0x80 on kNonAscii (its character is decoded). Only
// the last two have bit 0x80 set; of the others only letters have bit 0x40 set.
constexpr unsigned char kSeparator = 0x80;
constexpr unsigned char kNonAscii = 0xC0;
constexpr unsigned char kLetterBit = 0x40;

constexpr auto kByteInfo = [] {
    std::array<unsigned char, 0x100> info{};
    for (std::size_t b = 0; b < info.size(); ++b) {
        const char c = static_cast<char>(b);
        info[b] = b >= 0x80 ? kNonAscii : is_ascii_alphanumeric(c) ? static_cast<unsigned char>(to_ascii_lower(c))
                                                                     : kSeparator;
    }
    return info;
}();

// The word tokens hide stop words, digit runs and single bytes; the phrase test on them sees every
// phrase only while each phrase starts with at least two ASCII alphanumerics, the last a letter,
// followed by a byte that ends a word, and no stop word ends with such a first word.
constexpr bool word_tokens_reveal_phrases() {
    for (const std::string_view phrase : kClassifierPhrases) {
        std::size_t length = 0;
        while (length < phrase.size() && is_ascii_alphanumeric(phrase[length])) ++length;
        if (length < 2 || length == phrase.size() || !is_ascii_alpha(phrase[length - 1]) ||
            kByteInfo[static_cast<unsigned char>(phrase[length])] != kSeparator) {
            return false;
        }
    }
    for (const std::uint64_t packed : kStopSet) {
        if (packed != 0 && may_end_with_phrase_word(packed)) return false;
    }
    for (const std::string_view word : kLongStopWords) {
        if (may_end_with_phrase_word(pack_word(word.substr(word.size() - kPackedWordBytes)))) return false;
    }
    return true;
}
static_assert(word_tokens_reveal_phrases());

// The length of the character at `i` (which starts with a byte from 0x80 on) when it is a word
// character, else 0; invalid bytes separate words. `skip` receives its length either way.
inline std::size_t non_ascii_word_char(std::string_view text, std::size_t i, std::size_t& skip) noexcept {
    const DecodedChar ch = decode_utf8(text, i);
    skip = ch.length;
    return ch.valid && is_alphanumeric(ch.value) ? ch.length : 0;
}

const Lazy<LiteralMatcher> kPhraseMatcher([] {
    return LiteralMatcher(std::vector<std::string_view>(kClassifierPhrases.begin(), kClassifierPhrases.end()),
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
});

}  // namespace

bool is_stop_word(std::string_view word) noexcept {
    return is_scanned_stop_word(word, pack_word(word), std::all_of(word.begin(), word.end(), is_ascii_digit));
}

ClassifierWordTokens::Cursor::Cursor(std::string_view text, std::size_t from) noexcept : text_(text) {
    load(from);
}

void ClassifierWordTokens::Cursor::advance() noexcept {
    load(pos_ + word_.size());
}

void ClassifierWordTokens::Cursor::load(std::size_t from) noexcept {
    const std::string_view text = text_;
    const auto byte_info = [text](std::size_t i) { return kByteInfo[static_cast<unsigned char>(text[i])]; };
    std::size_t i = from;
    while (true) {
        while (i < text.size() && byte_info(i) == kSeparator) ++i;
        if (i >= text.size()) break;
        const std::size_t start = i;
        std::uint64_t packed = 0;
        std::size_t skip = 0;  // the length of the non-ASCII character that ended the word
        while (i < text.size()) {
            const unsigned char info = byte_info(i);
            if (info & 0x80) {
                if (info == kSeparator) break;
                const std::size_t length = non_ascii_word_char(text, i, skip);
                if (length == 0) break;
                for (const std::size_t end = i + length; i < end; ++i) packed = packed_append(packed, text[i]);
                continue;
            }
            packed = (packed << 8) | info;
            ++i;
        }
        if (i == start) {
            i += skip;
            continue;
        }
        const std::string_view word = text.substr(start, i - start);
        if (word.size() >= 2 && !is_scanned_stop_word(word, packed, is_digits_only(word, packed))) {
            pos_ = start;
            word_ = word;
            packed_ = packed;
            return;
        }
    }
    pos_ = text.size();
    word_ = {};
    packed_ = 0;
}

std::uint8_t classifier_phrases_in(std::string_view text) {
    std::uint8_t found = 0;
    kPhraseMatcher->for_each_occurrence(
        text, [&found](std::size_t pattern, std::size_t) { found |= static_cast<std::uint8_t>(1u << pattern); });
    return found;
}

std::vector<std::string> tokenize_for_classifier(std::string_view text) {
    std::vector<std::string> tokens;
    for (std::string_view word : classifier_word_tokens(text)) tokens.push_back(to_ascii_lower(word));
    // A phrase holds a blank, "(" or ":", so it never equals a word token already in the list.
    const std::uint8_t phrases = classifier_phrases_in(text);
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        if (phrases & (1u << i)) tokens.emplace_back(kClassifierPhrases[i]);
    }
    return tokens;
}

}  // namespace brevora

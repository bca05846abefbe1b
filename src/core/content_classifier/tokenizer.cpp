#include "core/content_classifier/tokenizer.hpp"

#include <algorithm>
#include <array>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

namespace brevora {
namespace {

// Words of up to 8 bytes compare as one integer: their lower-cased bytes, first byte highest.
constexpr std::size_t kPackedWordBytes = 8;

constexpr std::uint64_t pack_word(std::string_view word) noexcept {
    std::uint64_t packed = 0;
    for (const char c : word) packed = (packed << 8) | static_cast<unsigned char>(to_ascii_lower(c));
    return packed;
}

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
constexpr unsigned kStopSetBits = 9;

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

// Whether the character at `i` belongs to a word; sets `length` to its length in bytes. ASCII
// letters and digits do; invalid bytes separate words.
constexpr auto kAsciiWordBytes = [] {
    std::array<bool, 0x80> word{};
    for (std::size_t b = 0; b < word.size(); ++b) word[b] = is_ascii_alphanumeric(static_cast<char>(b));
    return word;
}();

inline bool word_char_at(std::string_view text, std::size_t i, std::size_t& length) noexcept {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        length = 1;
        return kAsciiWordBytes[byte];
    }
    const DecodedChar ch = decode_utf8(text, i);
    length = ch.length;
    return ch.valid && is_alphanumeric(ch.value);
}

const Lazy<LiteralMatcher> kPhraseMatcher([] {
    return LiteralMatcher(std::vector<std::string_view>(kClassifierPhrases.begin(), kClassifierPhrases.end()),
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
});

}  // namespace

bool is_stop_word(std::string_view word) noexcept {
    if (std::all_of(word.begin(), word.end(), is_ascii_digit)) return true;
    if (word.size() <= kPackedWordBytes) return word.size() >= 2 && is_short_stop_word(pack_word(word));
    if (word.size() > kLongestStopWord) return false;
    return std::any_of(std::begin(kLongStopWords), std::end(kLongStopWords),
                       [word](std::string_view listed) { return eq_ignore_ascii_case(word, listed); });
}

ClassifierWordTokens::Cursor::Cursor(std::string_view text, std::size_t from) noexcept : text_(text) {
    load(from);
}

void ClassifierWordTokens::Cursor::advance() noexcept {
    load(pos_ + word_.size());
}

void ClassifierWordTokens::Cursor::load(std::size_t from) noexcept {
    const std::string_view text = text_;
    std::size_t i = from;
    std::size_t length = 0;
    while (i < text.size()) {
        if (!word_char_at(text, i, length)) {
            i += length;
            continue;
        }
        const std::size_t start = i;
        do {
            i += length;
        } while (i < text.size() && word_char_at(text, i, length));
        if (i - start >= 2 && !is_stop_word(text.substr(start, i - start))) {
            pos_ = start;
            word_ = text.substr(start, i - start);
            return;
        }
    }
    pos_ = text.size();
    word_ = {};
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

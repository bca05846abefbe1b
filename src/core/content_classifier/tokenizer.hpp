// Turns a text into the content classifier's tokens: ASCII-lower-cased words without stop words,
// followed by the tool-banner phrases that single words would lose ("dotnet test", "updating (").
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/content_classifier/packed_word.hpp"
#include "core/content_classifier/stop_words.hpp"
#include "core/utils/cursor_iterator.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// The phrase tokens, in the order in which they follow the word tokens.
inline constexpr std::array<std::string_view, 6> kClassifierPhrases = {
    "updating (", "previewing update", "pulumi:", "dotnet test", "test run for", "starting test execution",
};

// The length of a phrase's first word: its leading ASCII letters and digits.
constexpr std::size_t phrase_first_word_length(std::string_view phrase) noexcept {
    std::size_t length = 0;
    while (length < phrase.size() && is_ascii_alphanumeric(phrase[length])) ++length;
    return length;
}

// The last bytes (at most 8) of each phrase's first word, packed, with the mask that keeps that
// many bytes of a packed word.
struct PackedSuffix {
    std::uint64_t packed = 0;
    std::uint64_t mask = 0;
};

inline constexpr auto kPhraseWordSuffixes = [] {
    std::array<PackedSuffix, kClassifierPhrases.size()> suffixes{};
    for (std::size_t i = 0; i < kClassifierPhrases.size(); ++i) {
        const std::string_view phrase = kClassifierPhrases[i];
        const std::size_t length = phrase_first_word_length(phrase);
        const std::size_t kept = length < kPackedWordBytes ? length : kPackedWordBytes;
        suffixes[i] = {pack_word(phrase.substr(length - kept, kept)),
                       kept == kPackedWordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1};
    }
    return suffixes;
}();

// The last bytes of the phrases' first words, so that most words are ruled out by one look-up.
inline constexpr auto kPhraseWordLastBytes = [] {
    std::array<bool, 0x100> last{};
    for (const PackedSuffix& suffix : kPhraseWordSuffixes) last[suffix.packed & 0xFF] = true;
    return last;
}();

// Whether a word whose last bytes (at most 8) pack to `packed` may end with the first word of a
// phrase. Each phrase starts with ASCII letters followed by a byte that ends a word, so a text
// holds a phrase only when one of its words ends with that phrase's first word.
constexpr bool may_end_with_phrase_word(std::uint64_t packed) noexcept {
    if (!kPhraseWordLastBytes[packed & 0xFF]) return false;
    for (const PackedSuffix& suffix : kPhraseWordSuffixes) {
        if ((packed & suffix.mask) == suffix.packed) return true;
    }
    return false;
}

// Bit i is set when kClassifierPhrases[i] occurs in the text, ASCII letters compared in either case.
std::uint8_t classifier_phrases_in(std::string_view text);

// Bit i is set when kClassifierPhrases[i] occurs in the text with its first word ending at `end`,
// where a word whose last bytes pack to `packed` ends. Every phrase's first word ends where a word
// token ends, so these bits over all word tokens make classifier_phrases_in(text).
std::uint8_t phrases_after_word(std::string_view text, std::size_t end, std::uint64_t packed) noexcept;

// What the word scanner needs of each byte and word; the rare cases (characters beyond ASCII, words
// of more than 8 bytes) are handled out of line.
namespace classifier_scan {

// An ASCII letter or digit gives its lower-case form, any other ASCII byte kSeparator, and a byte
// from 0x80 on kNonAscii (its character is decoded). Only the last two have bit 0x80 set.
inline constexpr unsigned char kSeparator = 0x80;
inline constexpr unsigned char kNonAscii = 0xC0;

inline constexpr auto kByteInfo = [] {
    std::array<unsigned char, 0x100> info{};
    for (std::size_t b = 0; b < info.size(); ++b) {
        const char c = static_cast<char>(b);
        info[b] = b >= 0x80 ? kNonAscii : is_ascii_alphanumeric(c) ? static_cast<unsigned char>(to_ascii_lower(c))
                                                                     : kSeparator;
    }
    return info;
}();

// The ASCII letters and digits among the 16 bytes at `p` (bit i for p[i]), and in `beyond` the
// bytes from 0x80 on.
inline unsigned word_byte_bits(const char* p, unsigned& beyond) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes from 0x80 on compare as negative numbers: neither letters nor digits.
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), lower));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), bytes));
    beyond = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, digit)));
#else
    unsigned word = 0;
    beyond = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned char info = kByteInfo[static_cast<unsigned char>(p[i])];
        word |= static_cast<unsigned>((info & 0x80) == 0) << i;
        beyond |= static_cast<unsigned>(info == kNonAscii) << i;
    }
    return word;
#endif
}

// The first byte from `i` on that is not an ASCII letter or digit, or the text's size; sixteen
// bytes a step.
inline std::size_t ascii_word_end(std::string_view text, std::size_t i) noexcept {
    for (; text.size() - i >= 16; i += 16) {
        unsigned beyond = 0;
        const unsigned other = ~word_byte_bits(text.data() + i, beyond) & 0xFFFFu;
        if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
    }
    while (i < text.size() && (kByteInfo[static_cast<unsigned char>(text[i])] & 0x80) == 0) ++i;
    return i;
}

// Where the next word from `i` begins, in `start`: its first ASCII letter or digit or byte from
// 0x80 on, the separators before it skipped (the text's size when none is left). Returns where
// its ASCII letters and digits end, which the sixteen bytes read to find its start tell for most
// words.
inline std::size_t next_word_bounds(std::string_view text, std::size_t i, std::size_t& start) noexcept {
    for (; text.size() - i >= 16; i += 16) {
        unsigned beyond = 0;
        const unsigned word = word_byte_bits(text.data() + i, beyond);
        if ((word | beyond) == 0) continue;
        const auto first = static_cast<unsigned>(std::countr_zero(word | beyond));
        start = i + first;
        const unsigned other = ~word & (0xFFFFu << first) & 0xFFFFu;
        return other != 0 ? i + static_cast<std::size_t>(std::countr_zero(other)) : ascii_word_end(text, i + 16);
    }
    while (i < text.size() && kByteInfo[static_cast<unsigned char>(text[i])] == kSeparator) ++i;
    start = i;
    return ascii_word_end(text, i);
}

// The packed form (see pack_word) of the last (at most) 8 bytes of the ASCII letters and digits
// from `start` to `end`: setting bit 0x20 lower-cases a letter and leaves a digit as it is.
inline std::uint64_t pack_ascii_word(std::string_view text, std::size_t start, std::size_t end) noexcept {
    if (end < 8 || std::endian::native != std::endian::little) {
        std::uint64_t packed = 0;
        for (std::size_t i = start; i < end; ++i) packed = (packed << 8) | kByteInfo[static_cast<unsigned char>(text[i])];
        return packed;
    }
    std::uint64_t last = 0;
    std::memcpy(&last, text.data() + end - 8, sizeof last);
    const std::uint64_t packed = __builtin_bswap64(last) | 0x2020202020202020ull;
    const std::size_t length = end - start;
    return length >= 8 ? packed : packed & ((std::uint64_t{1} << (8 * length)) - 1);
}

// Whether a scanned word of more than 8 bytes is ASCII digits only or a stop word.
bool is_long_scanned_stop_word(std::string_view word) noexcept;

// Whether a scanned word of at least 2 bytes (ASCII letters and digits, characters beyond ASCII)
// whose last bytes pack to `packed` is ASCII digits only or a stop word. A word of up to 8 bytes
// is all in its packed form, where bit 6 is set in every lower-case letter and every leading byte
// of a longer character, and in no digit.
inline bool is_scanned_stop_word(std::string_view word, std::uint64_t packed) noexcept {
    if (word.size() > kPackedWordBytes) return is_long_scanned_stop_word(word);
    return (packed & 0x4040404040404040ull) == 0 || classifier_stop_words::is_short_stop_word(packed);
}

// Scans on within a word from `i` (a byte from 0x80 on), appending its bytes to `packed`, and
// returns where the word ends. `skip` receives the length of the character beyond ASCII that
// ended it (its first character when `i` ends it at once).
std::size_t scan_beyond_ascii(std::string_view text, std::size_t i, std::uint64_t& packed, std::size_t& skip) noexcept;

}  // namespace classifier_scan

// Whether a word is a stop word: all ASCII digits, or one of the listed function words, generic
// log words, path components and placeholder names. ASCII letter case does not matter.
bool is_stop_word(std::string_view word) noexcept;

// The word tokens of a text, in text order, without allocating: the pieces between characters
// that are neither alphabetic nor numeric, at least 2 bytes long and not stop words. Each piece is
// a view of the text as written; lower-casing its ASCII letters gives the token.
class ClassifierWordTokens {
public:
    class Cursor {
    public:
        using value_type = std::string_view;

        Cursor() = default;
        Cursor(std::string_view text, std::size_t from) noexcept : text_(text) { load(from); }

        const std::string_view& current() const noexcept { return word_; }
        // The current word's last bytes (at most 8) packed (see pack_word): the whole word when
        // it has at most 8 bytes.
        std::uint64_t packed() const noexcept { return packed_; }
        // The current word's byte offset in the text.
        std::size_t offset() const noexcept { return pos_; }
        bool at_end() const noexcept { return pos_ == text_.size(); }
        void advance() noexcept { load(pos_ + word_.size()); }
        bool operator==(const Cursor& other) const noexcept { return pos_ == other.pos_; }

    private:
        // Moves to the first word token from `from` on. Inline, so that a caller's loop over the
        // words keeps the cursor in registers.
        void load(std::size_t from) noexcept {
            const std::string_view text = text_;
            const auto info_at = [text](std::size_t i) {
                return classifier_scan::kByteInfo[static_cast<unsigned char>(text[i])];
            };
            std::size_t i = from;
            while (true) {
                std::size_t start = 0;
                i = classifier_scan::next_word_bounds(text, i, start);
                if (start >= text.size()) break;
                std::uint64_t packed = classifier_scan::pack_ascii_word(text, start, i);
                if (i < text.size() && info_at(i) == classifier_scan::kNonAscii) {
                    std::size_t skip = 0;
                    i = classifier_scan::scan_beyond_ascii(text, i, packed, skip);
                    if (i == start) {
                        i += skip;
                        continue;
                    }
                }
                const std::string_view word(text.data() + start, i - start);
                if (word.size() >= 2 && !classifier_scan::is_scanned_stop_word(word, packed)) {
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

        std::string_view text_;
        std::size_t pos_ = 0;  // offset of the current word; the text's size at the end
        std::string_view word_;
        std::uint64_t packed_ = 0;
    };

    using iterator = CursorIterator<Cursor>;

    explicit ClassifierWordTokens(std::string_view text) noexcept : text_(text) {}
    iterator begin() const noexcept { return iterator(Cursor(text_, 0)); }
    iterator end() const noexcept { return iterator(Cursor(text_, text_.size())); }

private:
    std::string_view text_;
};

inline ClassifierWordTokens classifier_word_tokens(std::string_view text) noexcept {
    return ClassifierWordTokens(text);
}

// The token list of a text: the lower-cased word tokens, then each phrase the text contains.
std::vector<std::string> tokenize_for_classifier(std::string_view text);

}  // namespace brevora

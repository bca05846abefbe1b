#include "core/content_classifier/category_words.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "core/content_classifier/features.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool is_phrase(std::string_view token) noexcept {
    return std::find(kClassifierPhrases.begin(), kClassifierPhrases.end(), token) != kClassifierPhrases.end();
}

// ASCII letters and digits, the bytes of the runs looked up.
constexpr auto kWordByte = [] {
    std::array<bool, 0x100> word{};
    for (std::size_t b = 0; b < word.size(); ++b) word[b] = is_ascii_alphanumeric(static_cast<char>(b));
    return word;
}();

bool is_beyond_ascii(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

// Lower-case ASCII letters and digits only.
bool is_lower_ascii_word(std::string_view token) noexcept {
    return std::all_of(token.begin(), token.end(),
                       [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); });
}

// Whether the classifier's words can ever be `token`: at least 2 bytes (shorter words give no
// token), and neither an ASCII upper-case letter (words are lower-cased) nor another ASCII byte
// that ends a word.
bool may_be_word_token(std::string_view token) noexcept {
    return token.size() >= 2 && std::all_of(token.begin(), token.end(), [](char c) {
               return is_beyond_ascii(c) || is_ascii_digit(c) || (c >= 'a' && c <= 'z');
           });
}

// The bits of the ASCII letters and digits among the 64 bytes at `p` (bit i for p[i]).
std::uint64_t word_byte_mask(const char* p) noexcept {
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        unsigned beyond = 0;
        mask |= static_cast<std::uint64_t>(classifier_scan::word_byte_bits(p + 16 * part, beyond)) << (16 * part);
    }
    return mask;
}

// Calls `visit(start, length)` with every run of ASCII letters and digits in `text`, in order,
// until it returns true. Runs are found 64 bytes to a step.
template <class Visit>
void for_each_word(std::string_view text, Visit&& visit) {
    constexpr std::size_t kStep = 64;
    std::uint64_t before = 0;  // whether the byte before the step is a word byte
    for (std::size_t at = 0; at < text.size(); at += kStep) {
        std::uint64_t mask;
        if (text.size() - at >= kStep) {
            mask = word_byte_mask(text.data() + at);
        } else {
            std::array<char, kStep> tail{};  // zero bytes end a run
            std::copy(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), tail.begin());
            mask = word_byte_mask(tail.data());
        }
        for (std::uint64_t starts = mask & ~((mask << 1) | before); starts != 0; starts &= starts - 1) {
            const int first = std::countr_zero(starts);
            const std::uint64_t after = ~mask >> first;  // a run ending within the step ends at a set bit
            std::size_t length = after != 0 ? static_cast<std::size_t>(std::countr_zero(after)) : kStep - first;
            const std::size_t start = at + static_cast<std::size_t>(first);
            if (after == 0) {
                while (start + length < text.size() && kWordByte[static_cast<unsigned char>(text[start + length])]) {
                    ++length;
                }
            }
            if (visit(start, length)) return;
        }
        before = mask >> 63;
    }
}

// A word's first two bytes in lower case and its length, mixed into 16 bits.
unsigned head_of(char first, char second, std::size_t length) noexcept {
    const unsigned pair = static_cast<unsigned>(static_cast<unsigned char>(first | 0x20)) << 8 |
                          static_cast<unsigned char>(second | 0x20);
    return (pair * 0x9E37u + static_cast<unsigned>(length) * 0x3Bu) & 0xFFFFu;
}

// A word's length and its first and last (up to) eight bytes, ASCII letters in lower case, mixed
// into one number: equal words in any ASCII case have equal keys.
std::uint64_t word_key(std::string_view word) noexcept {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t kept = std::min<std::size_t>(word.size(), 8);
    for (std::size_t i = 0; i < kept; ++i) {
        head = head << 8 | static_cast<unsigned char>(to_ascii_lower(word[i]));
        tail = tail << 8 | static_cast<unsigned char>(to_ascii_lower(word[word.size() - kept + i]));
    }
    return (head * 0x9E3779B97F4A7C15ull) ^ std::rotl(tail, 29) ^ word.size();
}

CategoryWords make_envelope_category_words() {
    static constexpr std::array<ContentCategory, 3> kEnvelopes = {ContentCategory::syslog, ContentCategory::ci_log,
                                                                  ContentCategory::cloud_log};
    return CategoryWords(classifier(), kEnvelopes);
}

constinit const Lazy<const CategoryWords> g_envelope_words{make_envelope_category_words};

}  // namespace

CategoryWords::CategoryWords(const ClassifierModel& model, std::span<const ContentCategory> categories) {
    const auto take = [&](ContentCategory category) {
        for (const auto& [token, weight] : model.class_features(category).entries()) {
            if (is_lower_ascii_word(token) && token.size() >= 2) {
                ascii_tokens_.push_back(token);
                heads_.set(head_of(token[0], token[1], token.size()));
            } else if ((is_phrase(token) || may_be_word_token(token)) &&
                       std::find(other_tokens_.begin(), other_tokens_.end(), token) == other_tokens_.end()) {
                other_tokens_.push_back(token);
            }
        }
    };
    for (const ContentCategory category : categories) take(category);
    take(ContentCategory::generic_text);
    std::sort(ascii_tokens_.begin(), ascii_tokens_.end());
    ascii_tokens_.erase(std::unique(ascii_tokens_.begin(), ascii_tokens_.end()), ascii_tokens_.end());
    for (std::size_t i = 0; i < ascii_tokens_.size(); ++i) token_keys_.push_back({word_key(ascii_tokens_[i]), i});
    std::sort(token_keys_.begin(), token_keys_.end(),
              [](const TokenKey& a, const TokenKey& b) { return a.key < b.key; });
}

bool CategoryWords::is_ascii_token(std::string_view word) const noexcept {
    const std::uint64_t key = word_key(word);
    const auto at = std::lower_bound(token_keys_.begin(), token_keys_.end(), key,
                                     [](const TokenKey& token, std::uint64_t wanted) { return token.key < wanted; });
    for (auto it = at; it != token_keys_.end() && it->key == key; ++it) {
        if (eq_ignore_ascii_case(ascii_tokens_[it->token], word)) return true;
    }
    return false;
}

bool CategoryWords::may_be_named(std::string_view text) const {
    for (const std::string& token : other_tokens_) {
        if (contains_ignore_ascii_case(text, token)) return true;
    }
    // Only a run whose first two bytes and length are those of a token is looked up.
    bool found = false;
    for_each_word(text, [&](std::size_t start, std::size_t length) {
        if (length < 2 || !heads_.test(head_of(text[start], text[start + 1], length))) return false;
        found = is_ascii_token(text.substr(start, length));
        return found;
    });
    return found;
}

const CategoryWords& envelope_category_words() { return *g_envelope_words; }

}  // namespace brevora

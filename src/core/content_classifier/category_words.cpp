#include "core/content_classifier/category_words.hpp"

#include <algorithm>
#include <array>

#include "core/content_classifier/features.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool is_phrase(std::string_view token) noexcept {
    return std::find(kClassifierPhrases.begin(), kClassifierPhrases.end(), token) != kClassifierPhrases.end();
}

// Whether a word token can ever be `token`: at least 2 bytes (shorter words give no token), with
// no ASCII upper-case letter (words are lower-cased) and no ASCII byte that ends a word.
bool may_be_word_token(std::string_view token) noexcept {
    if (token.size() < 2) return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || is_ascii_digit(c) || (c >= 'a' && c <= 'z');
    });
}

// Whether the byte may stand beside a word token: anything but an ASCII letter or digit (a byte
// from 0x80 on may belong to a character that ends the word).
bool may_bound_word(char c) noexcept { return !is_ascii_alphanumeric(c); }

CategoryWords make_envelope_category_words() {
    static constexpr std::array<ContentCategory, 3> kEnvelopes = {ContentCategory::syslog, ContentCategory::ci_log,
                                                                  ContentCategory::cloud_log};
    return CategoryWords(classifier(), kEnvelopes);
}

constinit const Lazy<const CategoryWords> g_envelope_words{make_envelope_category_words};

}  // namespace

CategoryWords::CategoryWords(const ClassifierModel& model, std::span<const ContentCategory> categories) {
    std::vector<std::string> words;
    const auto take = [&](ContentCategory category) {
        for (const auto& [token, weight] : model.class_features(category).entries()) {
            if (is_phrase(token)) {
                if (std::find(phrases_.begin(), phrases_.end(), token) == phrases_.end()) phrases_.push_back(token);
            } else if (may_be_word_token(token) && std::find(words.begin(), words.end(), token) == words.end()) {
                words.push_back(token);
            }
        }
    };
    for (const ContentCategory category : categories) take(category);
    take(ContentCategory::generic_text);
    if (words.empty()) return;
    words_.emplace(words, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
    for (const std::string& word : words) word_lengths_.push_back(word.size());
}

bool CategoryWords::may_be_named(std::string_view text) const {
    for (const std::string& phrase : phrases_) {
        if (contains_ignore_ascii_case(text, phrase)) return true;
    }
    if (!words_) return false;
    bool found = false;
    words_->for_each_occurrence(text, [&](std::size_t pattern, std::size_t end) {
        if (found) return;
        const std::size_t start = end - word_lengths_[pattern];
        found = (start == 0 || may_bound_word(text[start - 1])) && (end == text.size() || may_bound_word(text[end]));
    });
    return found;
}

const CategoryWords& envelope_category_words() { return *g_envelope_words; }

}  // namespace brevora

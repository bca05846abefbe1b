// The classifier's word scanner and token lookup checked against a slow reference that reads the
// text character by character and scores with the model's feature weights directly: the same
// tokens, the same category and the same probability bits, on every fixture and on random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/content_classifier/features.hpp"
#include "core/content_classifier/model.hpp"
#include "core/content_classifier/seed_vocabulary.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"

#include "fixtures.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

// The tokens of a text, one decoded character at a time.
std::vector<std::string> reference_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string word;
    const auto end_word = [&] {
        if (word.size() >= 2 && !is_stop_word(word)) tokens.push_back(to_ascii_lower(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar ch = decode_utf8(text, i);
        const bool in_word = static_cast<unsigned char>(text[i]) < 0x80 ? is_ascii_alphanumeric(text[i])
                                                                         : ch.valid && is_alphanumeric(ch.value);
        if (in_word) {
            word.append(text.substr(i, ch.length));
        } else {
            end_word();
        }
        i += ch.length;
    }
    end_word();
    const std::uint8_t phrases = classifier_phrases_in(text);
    for (std::size_t p = 0; p < kClassifierPhrases.size(); ++p) {
        if (phrases & (1u << p)) tokens.emplace_back(kClassifierPhrases[p]);
    }
    return tokens;
}

// A token's log-likelihood in a category, from the category's weight for it. Features holding an
// upper-case ASCII letter are never matched.
double reference_log_likelihood(const ClassifierModel& model, ContentCategory category, const std::string& token) {
    const double* weight = model.class_features(category).find(token);
    const double denom = model.denominator();
    return weight != nullptr ? std::log((*weight + model.alpha()) / denom) : std::log(model.alpha() / denom);
}

// The classification from scores summed in token order, then softmax, ranking largest first with
// ties in category order, and generic_text winning within 1e-6 of the best.
Classification reference_classify(const ClassifierModel& model, std::string_view text) {
    std::array<double, kContentCategoryCount> scores{};
    for (const std::string& token : reference_tokens(text)) {
        for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
            scores[c] += reference_log_likelihood(model, static_cast<ContentCategory>(c), token);
        }
    }
    const double best = *std::max_element(scores.begin(), scores.end());
    std::array<double, kContentCategoryCount> e{};
    double sum = 0.0;
    std::size_t top = 0;
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
        e[c] = std::exp(scores[c] - best);
        sum += e[c];
        if (e[c] > e[top]) top = c;
    }
    const std::size_t generic = category_index(ContentCategory::generic_text);
    const ContentCategory category =
        std::abs(e[generic] - e[top]) <= 1e-6 ? ContentCategory::generic_text : static_cast<ContentCategory>(top);
    return Classification{static_cast<float>(e[top] / sum), category};
}

void expect_same_as_reference(const ClassifierModel& model, std::string_view text, const std::string& label) {
    ASSERT_EQ(tokenize_for_classifier(text), reference_tokens(text)) << label;
    // Each word's packed form is that of its last eight bytes, as written.
    for (ClassifierWordTokens::Cursor word(text, 0); !word.at_end(); word.advance()) {
        const std::string_view current = word.current();
        const std::size_t kept = std::min(current.size(), kPackedWordBytes);
        ASSERT_EQ(word.packed(), pack_word(current.substr(current.size() - kept))) << label << " @" << word.offset();
    }
    const Classification fast = model.classify(text);
    const Classification slow = reference_classify(model, text);
    EXPECT_EQ(fast.category, slow.category) << label;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.probability), std::bit_cast<std::uint32_t>(slow.probability))
        << label;
}

const ClassifierModel& built_in_model() {
    static const ClassifierModel model = [] {
        testing_support::ScopedEnv env("BV_CC_FEATURE_LIB", "/nonexistent/brevora/classifier_features.json");
        return build_classifier();
    }();
    return model;
}

// Tokens that sit at the edges of the lookup: 1, 8 and 9 bytes, non-ASCII bytes, a leading NUL
// byte, upper-case letters, digits inside, and a phrase.
const ClassifierModel& edge_model() {
    static const ClassifierModel model = [] {
        ClassifierModel::FeatureMaps maps;
        const auto add = [&maps](ContentCategory category, std::string_view token, double weight) {
            maps[category_index(category)][token] += weight;
        };
        add(ContentCategory::gcc, "ab", 3);
        add(ContentCategory::gcc, "abcdefgh", 5);
        add(ContentCategory::cargo, "abcdefghi", 7);
        add(ContentCategory::cargo, "a", 9);
        add(ContentCategory::cargo, std::string_view("\0ab", 3), 11);
        add(ContentCategory::syslog, "Upper", 13);
        add(ContentCategory::syslog, "x9y", 4);
        add(ContentCategory::syslog, "caf\xc3\xa9", 6);
        add(ContentCategory::syslog, "\xc3\xa9t\xc3\xa9", 2);
        add(ContentCategory::test, "dotnet test", 8);
        add(ContentCategory::test, "ab", 1);
        ClassifierModel built(std::move(maps), 1.0);
        built.build_likelihood_table();
        return built;
    }();
    return model;
}

TEST(ClassifierReference, EveryFixtureClassifiesAsTheReference) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::test_data_dir())) {
        if (!entry.is_regular_file()) continue;
        const std::string text = testing_support::read_file_bytes(entry.path());
        expect_same_as_reference(built_in_model(), text, entry.path().string());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST(ClassifierReference, EdgeTokensClassifyAsTheReference) {
    const std::string_view texts[] = {
        "ab AB aB abcdefgh ABCDEFGH abcdefghi ABCDEFGHI abcdefghij a A",
        "upper UPPER Upper x9y X9Y 12 123456789 1234567890123",
        std::string_view("\0ab \0AB ab\0", 11),
        "caf\xc3\xa9 CAF\xc3\xa9 caf\xc3\x89 \xc3\xa9t\xc3\xa9 \xc3\xa9T\xc3\xa9",
        "DotNet Test ab, dotnet   test, ab\xff" "ab\xc3(ab\xe2\x80\x94" "ab",
        "abcdefgh\xc3\xa9 \xc3\xa9" "abcdefgh a1b2c3d4 the THE The directory DIRECTORIES",
        "zabcdefghi ZABCDEFGHI bcdefghi xbcdefghi abcdefghi\xc3\xa9 \xc3\xa9" "abcdefghi",
        // Digits with a character beyond ASCII, within and beyond the eight packed bytes.
        "123456\xc3\xa9 1234567\xc3\xa9 12345678 123456789 1\xc3\xa9 \xc3\xa9" "12 \xe4\xb8\xad" "12345 12345\xe4\xb8\xad",
        // Words that begin or end at the edges of sixteen-byte blocks, run past them, or follow
        // more than sixteen separators.
        "               ab abcdefghijklmnopqrstuvwxyz0123456789 cd                    \xc3\xa9" "abcdefghijklmnop xy",
        "abcdefghijklmnop qrstuvwxyzabcde\xc3\xa9 directory                              z9",
        "",
    };
    for (const std::string_view text : texts) {
        expect_same_as_reference(edge_model(), text, std::string(text));
        expect_same_as_reference(built_in_model(), text, std::string(text));
    }
}

// Texts of model tokens in random case, stop words, digits, phrases, non-ASCII letters and
// symbols, invalid bytes and separators, glued together or apart.
std::string random_text(std::mt19937& rng, const std::vector<std::string_view>& vocabulary) {
    static constexpr std::string_view kPieces[] = {
        " ", " ", "\n", "\t", ":", "(", "-", "_", ".", "/", "=", "the", "error", "directory", "0", "42",
        "20260101", "\xc3\xa9", "\xd0\x96", "\xc3\x9f", "\xe4\xb8\xad", "\xe2\x80\x94", "\xe2\x82\xac", "\xc2\xa0",
        "\xff", "\xc3", "\x80", "dotnet test", "Updating (", "pulumi:", "Test Run For", "previewing update",
        "starting test execution",
    };
    std::uniform_int_distribution<std::size_t> count(0, 60);
    std::uniform_int_distribution<std::size_t> pick_piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<std::size_t> pick_word(0, vocabulary.size() - 1);
    std::bernoulli_distribution use_word(0.4);
    std::bernoulli_distribution flip_case(0.2);
    std::string text;
    for (std::size_t n = count(rng); n > 0; --n) {
        if (!use_word(rng)) {
            text += kPieces[pick_piece(rng)];
            continue;
        }
        for (const char c : vocabulary[pick_word(rng)]) {
            text += flip_case(rng) && is_ascii_alpha(c) ? static_cast<char>(c ^ 0x20) : c;
        }
    }
    return text;
}

TEST(ClassifierReference, RandomTextsClassifyAsTheReference) {
    std::vector<std::string_view> vocabulary;
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
        for (const SeedKeyword& row : seed_keywords(static_cast<ContentCategory>(c))) vocabulary.push_back(row.keyword);
    }
    for (const CorpusEntry& row : classifier_corpus()) vocabulary.push_back(row.token);
    std::mt19937 rng(20261213);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = random_text(rng, vocabulary);
        expect_same_as_reference(built_in_model(), text, text);
        expect_same_as_reference(edge_model(), text, text);
    }
}

// The phrases found at the ends of the word tokens, as classify finds them.
std::uint8_t phrases_at_word_ends(std::string_view text) {
    std::uint8_t found = 0;
    for (ClassifierWordTokens::Cursor word(text, 0); !word.at_end(); word.advance()) {
        found |= phrases_after_word(text, word.offset() + word.current().size(), word.packed());
    }
    return found;
}

// Phrases glued to the word before them, overlapping, cut off by the end of the text, behind
// characters beyond ASCII, and words that end like a phrase's first word without being it.
TEST(ClassifierReference, PhrasesAtWordEndsAreThePhrasesInTheText) {
    const std::string_view texts[] = {
        "xdotnet test", "DOTNET TEST run FOR", "dotnet test run for", "dotnet tes", "dotnet test",
        "reviewing update", "previewing updat", "Previewing Update", "\xc3\xa9previewing update",
        "updating(", "updating (", "1updating (", "pulumi :", "pulumi:", "xpulumi:", "pulumi",
        "starting test execution", "Starting Test Run For x", "test run fo", "test  run for",
        "\xe4\xb8\xadstarting test execution\xe4\xb8\xad", "a\xff" "dotnet test", "updating (\n",
    };
    for (const std::string_view text : texts) {
        EXPECT_EQ(phrases_at_word_ends(text), classifier_phrases_in(text)) << text;
        expect_same_as_reference(built_in_model(), text, std::string(text));
    }
    static constexpr std::string_view kPieces[] = {
        "dotnet", "test", "run", "for", "updating", "(", "previewing", "update", "pulumi", ":", "starting",
        "execution", " ", " ", "x", "\xc3\xa9", "DotNet", "TEST", "Pulumi", "reviewing", "9",
    };
    std::mt19937 rng(1213);
    std::uniform_int_distribution<std::size_t> count(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::size_t n = count(rng); n > 0; --n) text += kPieces[pick(rng)];
        ASSERT_EQ(phrases_at_word_ends(text), classifier_phrases_in(text)) << text;
    }
}

}  // namespace
}  // namespace brevora

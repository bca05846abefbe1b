#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/content_analyzer/content_analyzer.hpp"
#include "core/content_classifier/category_words.hpp"
#include "core/content_classifier/features.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"

namespace brevora {
namespace {

using testing_support::with_crlf;

constexpr std::array<ContentCategory, 3> kEnvelopes = {ContentCategory::syslog, ContentCategory::ci_log,
                                                       ContentCategory::cloud_log};

bool names_an_envelope(const Classification& answer) {
    return std::find(kEnvelopes.begin(), kEnvelopes.end(), answer.category) != kEnvelopes.end();
}

ClassifierModel built_model(std::initializer_list<std::tuple<ContentCategory, std::string, double>> rows) {
    ClassifierModel::FeatureMaps maps;
    for (const auto& [category, token, weight] : rows) maps[category_index(category)][token] += weight;
    ClassifierModel model(std::move(maps), 1.0);
    model.build_likelihood_table();
    return model;
}

TEST(CategoryWords, WordsCountOnlyAsWholeWordsInAnyCase) {
    struct Case {
        std::string_view text;
        bool named;
    };
    // "sshd" and "gh" are envelope words of the built-in vocabulary; "ghost", "sshdx" are not.
    const Case cases[] = {
        {"", false},
        {"plain words of a build\nwith nothing more\n", false},
        {"sshd", true},
        {"a line from sshd[42]: hello", true},
        {"SSHD at the start", true},
        {"ended by gh", true},
        {"x.gh/y", true},
        {"ghost stories", false},
        {"sshdx and xsshd and sshd2", false},
        {"ab_gh_cd", true},        // "_" ends a word
        {"\xc3\xa9gh and gh\xc3\xa9", true},  // a character beyond ASCII may end a word: kept to the classifier
        {"publickey", true},
        {"publickeys", false},
    };
    const CategoryWords& words = envelope_category_words();
    for (const Case& c : cases) EXPECT_EQ(words.may_be_named(c.text), c.named) << c.text;
}

TEST(CategoryWords, ATextWithoutTheWordsIsNeverNamedOneOfTheCategories) {
    const CategoryWords& words = envelope_category_words();
    std::size_t cleared = 0;
    const auto check = [&](const std::string& text) {
        if (words.may_be_named(text)) return;
        ++cleared;
        EXPECT_FALSE(names_an_envelope(classifier().classify(text))) << text.substr(0, 200);
        EXPECT_EQ(document_skin(text), std::nullopt) << text.substr(0, 200);
    };
    for (const auto& file : testing_support::all_fixture_files()) {
        const std::string text = testing_support::read_file_bytes(file);
        check(text);
        check(with_crlf(text));
    }
    // Random texts of envelope words, near misses (inside longer words, upper case, beside
    // characters beyond ASCII) and plain words: the property holds for every text that is cleared.
    const std::vector<std::string> pieces = {
        "sshd", "kernel", "cron", "gh", "az", "checkout", "job", "exit", "port", "aws", "lambda", "severity",
        "ghost", "high", "exact", "action", "report", "jobs", "SSHD", "Checkout", "xgh", "gh_", "\xc3\xa9" "az",
        "error", "warning", "build", "the", "src/main.c:3:1:", "{", "\"message\":", "timestamp", "\xe6\x97\xa5",
        "dotnet test", "pulumi:", "updating (", "12", "0x1f", "Jan  2 03:04:05 host app[1]: started",
    };
    const std::vector<std::string> separators = {" ", "\n", "\t", ".", "-", "_", "/", "\xc2\xa0", "\r\n", ": "};
    std::mt19937 random(60);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const std::size_t count = 1 + random() % 40;
        for (std::size_t j = 0; j < count; ++j) {
            // Most texts draw from the plain pieces only, so that many of them are cleared.
            const std::size_t from = i % 3 == 0 ? 0 : 20;
            text += pieces[from + random() % (pieces.size() - from)];
            text += separators[random() % separators.size()];
        }
        check(text);
    }
    EXPECT_GT(cleared, 1000u);
}

TEST(CategoryWords, WordsComeFromTheCategoriesAndGenericText) {
    // In this model "zz" is weighed by syslog, "qq" by generic_text and "ww" only by gcc.
    const ClassifierModel model = built_model({{ContentCategory::syslog, "zz", 3.0},
                                               {ContentCategory::generic_text, "qq", 2.0},
                                               {ContentCategory::gcc, "ww", 5.0},
                                               {ContentCategory::syslog, "dotnet test", 4.0}});
    const CategoryWords words(model, kEnvelopes);
    EXPECT_TRUE(words.may_be_named("zz"));
    EXPECT_TRUE(words.may_be_named("qq ww"));  // generic_text scored apart from the categories
    EXPECT_TRUE(words.may_be_named("run DOTNET TEST now"));  // a phrase token
    EXPECT_FALSE(words.may_be_named("ww ww zzz"));
    EXPECT_FALSE(names_an_envelope(model.classify("ww ww zzz")));
    // Without a word of theirs, the categories tie with generic_text, which wins.
    const ClassifierModel lone = built_model({{ContentCategory::syslog, "zz", 3.0}});
    EXPECT_FALSE(CategoryWords(lone, kEnvelopes).may_be_named("aa bb"));
    EXPECT_EQ(lone.classify("aa bb").category, ContentCategory::generic_text);
}

TEST(CategoryWords, ALongLineOfManyNearMissesIsReadInLinearTime) {
    // Words that share an envelope word's first bytes and length ("sshe", "gi7hub") are each
    // looked up; none is one.
    const auto line = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; text.size() < n; ++i) {
            text += i % 2 == 0 ? "sshe" : "gi" + std::to_string(i % 10) + "hub";
            text += i % 3 == 0 ? "\xc3\xa9" : " ";
        }
        return text;
    };
    const CategoryWords& words = envelope_category_words();
    EXPECT_FALSE(words.may_be_named(line(1000)));
    EXPECT_TRUE(testing_support::grows_linearly(200'000, line, [&](const std::string& t) { return words.may_be_named(t); }));
}

}  // namespace
}  // namespace brevora

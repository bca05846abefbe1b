/*
 * Exercises the log classifier from raw text to category. Text is split into lower-cased words
 * plus known phrases, the tokens are scored against per-category weights, and the best category is
 * returned with its probability. Weights come from a seed table, a corpus and an optional JSON
 * library named by an environment variable. A model must have its likelihood table built before it
 * can classify, and appending features drops that table. Small hand-made models pin the
 * arithmetic, while models from build_classifier and the shared classifier() pin the shipped data,
 * the merging and the build-once behaviour.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/content_classifier/feature_reader.hpp"
#include "core/content_classifier/features.hpp"
#include "core/content_classifier/model.hpp"
#include "core/content_classifier/seed_vocabulary.hpp"
#include "core/content_classifier/tokenizer.hpp"
#include "core/plugin_config_loader/plugins_config_dir.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

using Tokens = std::vector<std::string>;
using testing_support::EventRecorder;
using testing_support::RecordedEvent;
using testing_support::ScopedEnv;

// A features file in a fresh temporary directory, removed with the directory.
class TempFile {
public:
    // The file is written during member initialisation, so path() is usable as soon as the object
    // exists.
    explicit TempFile(const std::string& content) : path_(dir_.write("features.json", content)) {}
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

private:
    // Must stay declared before path_: members are initialised in declaration order, and the
    // initialiser of path_ calls dir_.write.
    testing_support::TempDir dir_;
    std::filesystem::path path_;
};

// Rows for the same category and token add up instead of replacing each other, because each weight
// is added with +=. Categories without a row keep an empty map.
ClassifierModel::FeatureMaps maps_of(std::initializer_list<std::tuple<ContentCategory, std::string, double>> rows) {
    ClassifierModel::FeatureMaps maps;
    for (const auto& [category, token, weight] : rows) maps[category_index(category)][token] += weight;
    return maps;
}

// Uses alpha 1.0, so expected values in the tests below can be worked out as (weight + 1) /
// denominator. The table is built here because classify throws without it.
ClassifierModel built_model(ClassifierModel::FeatureMaps maps) {
    ClassifierModel model(std::move(maps), 1.0);
    model.build_likelihood_table();
    return model;
}

// Copies the weight out of the model, with nullopt for a token the category does not hold. That
// lets a test tell an absent token from one with an unexpected weight.
std::optional<double> weight_of(const ClassifierModel& model, ContentCategory category, std::string_view token) {
    const double* weight = model.class_features(category).find(token);
    return weight ? std::optional<double>(*weight) : std::nullopt;
}

// The model as built with a feature library at `path` (or none).
ClassifierModel model_with_library(const std::filesystem::path& path) {
    // The variable has to stay set until build_classifier returns, since the library path is
    // looked up during the build. Unlike classifier(), this gives each caller a newly built model.
    ScopedEnv env("BV_CC_FEATURE_LIB", path.c_str());
    return build_classifier();
}

// A path that does not exist loads as an empty library without an error. Tests use it to get seed
// and corpus weights alone, whatever library the user's configuration directory holds.
const std::filesystem::path kNoLibrary = "/nonexistent/brevora/classifier_features.json";

// ---- Tokenizer -------------------------------------------------------------------------------

TEST(ClassifierTokenizer, TokenizesTable) {
    struct Case {
        std::string text;
        Tokens expected;
    };
    // Only ASCII letters are lower-cased, so the capital in "ÜBER" survives as "Über". A lone "x"
    // is dropped while "é" stays. An underscore separates words, so "x86_64" gives "x86" and "64",
    // and the all-digit part is then dropped. A phrase is listed once however often it occurs,
    // whereas words repeat: three "pulumi" but a single "pulumi:".
    const std::vector<Case> cases = {
        {"Compiling parser 1.2.3 (/src/parser)", {"compiling", "parser", "parser"}},
        {"ERROR: build failed", {}},
        {"Updating (dev)", {"updating", "updating ("}},
        {"dotnet test", {"dotnet", "test", "dotnet test"}},
        {"Test run for", {"test", "test run for"}},
        {"pulumi:update", {"pulumi", "update", "pulumi:"}},
        {"pulumi: a pulumi: b PULUMI:", {"pulumi", "pulumi", "pulumi", "pulumi:"}},
        {"2024-12-31 12:00:00", {}},
        {"id 123456789012 done", {"id"}},
        {"x86_64", {"x86"}},
        {"a_b_c", {}},
        {"ÜBER", {"Über"}},
        {"é x", {"é"}},
        {"directories directoriesx", {"directoriesx"}},
        {"", {}},
        // Phrases follow the words in list order, whatever their order in the text; overlapping
        // phrases are all found.
        {"Starting test execution; dotnet test run for now",
         {"starting", "test", "execution", "dotnet", "test", "dotnet test", "test run for", "starting test execution"}},
        {"Previewing update (dev)", {"previewing", "update", "previewing update"}},
        {"Previewing updating (x)", {"previewing", "updating", "updating ("}},
        // Letters and digits of other scripts belong to words; punctuation and symbols separate.
        {"naïve café—Straße_١٢٣", {"naïve", "café", "straße", "١٢٣"}},
        {"tab\there\u00A0nbsp", {"tab", "here", "nbsp"}},
        // Other numbers (No) and letter numbers (Nl) are word characters; currency symbols and
        // combining marks that are not alphabetic separate.
        {"x\u00B2y \u216B ab\u20ACcd", {"x\u00B2y", "\u216B", "ab", "cd"}},
        {"cafe\u0301s", {"cafe"}},
        {"CARGO\r\nBuild\r\n", {"cargo"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenize_for_classifier(c.text), c.expected) << c.text;
}

// The function judges a single word that is already lower-case. The empty string and runs of ASCII
// digits of whatever length count as stop words, but digits of other scripts do not.
TEST(ClassifierTokenizer, StopWords) {
    struct Case {
        std::string_view word;
        bool stop;
    };
    // Words match whole, not by prefix or stem: "sample" is a stop word and "samples" is not,
    // "directories" is one and "directoriesx" is not.
    const Case cases[] = {
        {"an", true},         {"up", true},          {"the", true},       {"qux", true},
        {"with", true},       {"main", true},        {"their", true},     {"dummy", true},
        {"should", true},     {"sample", true},      {"against", true},   {"samplee", true},
        {"testfoo", true},    {"argument", true},    {"examples", true},  {"directory", true},
        {"processes", true},  {"directories", true}, {"0", true},         {"42", true},
        {"123456789012", true}, {"", true},
        {"directoriesx", false}, {"test", false},    {"tests", false},    {"passed", false},
        {"dotnet", false},    {"cargo", false},      {"updating", false}, {"samples", false},
        {"x86", false},       {"ab", false},         {"١٢", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_stop_word(c.word), c.stop) << c.word;
}

// This lower-level splitter keeps the original case, as "Finished" shows. Lower-casing is done
// later by tokenize_for_classifier.
TEST(ClassifierTokenizer, WordTokensAreViewsOfTheText) {
    // A named string, because the views point into it and must not outlive it.
    const std::string text = "Finished `release` profile";
    std::vector<std::string_view> words;
    for (std::string_view word : classifier_word_tokens(text)) words.push_back(word);
    ASSERT_EQ(words, (std::vector<std::string_view>{"Finished", "release", "profile"}));
    // Equal addresses prove that the first word lies in the buffer of text and was not copied,
    // which comparing contents could not show.
    EXPECT_EQ(words[0].data(), text.data());
}

TEST(ClassifierTokenizer, InvalidUtf8SeparatesWords) {
    // The literal is split after \xff because a hex escape takes in every hex digit that follows,
    // and "cd" would be read as part of it. The trailing \xc3 is a lead byte with no continuation,
    // so it ends the word "cd" just as \xff ends "ab".
    EXPECT_EQ(tokenize_for_classifier("ab\xff" "cd\xc3"), (Tokens{"ab", "cd"}));
}

// ---- Model -----------------------------------------------------------------------------------

TEST(ClassifierModel, EmptyModelHasUnitDenominator) {
    // With no features the total weight is held at 1 instead of 0. The denominator is then 1.0 * 0
    // + 1 = 1, which avoids dividing by zero and makes the unseen log-likelihood log(1 / 1) = 0.
    const ClassifierModel model = built_model({});
    EXPECT_EQ(model.total_weight(), 1.0);
    EXPECT_EQ(model.vocabulary_size(), 0.0);
    EXPECT_EQ(model.denominator(), 1.0);
    EXPECT_EQ(model.unseen_log_likelihood(), 0.0);
}

// The constructor replaces a negative alpha by 1.0 and takes 0.5 as given.
TEST(ClassifierModel, NegativeAlphaBecomesOne) {
    EXPECT_EQ(ClassifierModel({}, -2.0).alpha(), 1.0);
    EXPECT_EQ(ClassifierModel({}, 0.5).alpha(), 0.5);
}

// The vocabulary counts distinct tokens over all categories, while the total sums every weight.
// Here "make" and "crate" give 2, the weights give 6 + 2 + 4 = 12, and the denominator is 1.0 * 2
// + 12 = 14.
TEST(ClassifierModel, ConstructorCountsSharedTokensOnce) {
    const ClassifierModel model(maps_of({{ContentCategory::gcc, "make", 6.0},
                                         {ContentCategory::cargo, "make", 2.0},
                                         {ContentCategory::cargo, "crate", 4.0}}),
                                1.0);
    EXPECT_EQ(model.vocabulary_size(), 2.0);
    EXPECT_EQ(model.total_weight(), 12.0);
    EXPECT_EQ(model.denominator(), 14.0);
}

// Repeated tokens in one call accumulate, so "a" ends at 2 + 3 = 5. Negative, zero, infinite and
// NaN weights are skipped and leave no entry behind, which is why cargo holds a single token and
// the total is 6 + 5 = 11.
TEST(ClassifierModel, AppendFeaturesAddsPositiveFiniteWeights) {
    ClassifierModel model(maps_of({{ContentCategory::gcc, "make", 6.0}}), 1.0);
    model.build_likelihood_table();
    model.append_features(ContentCategory::cargo,
                          {{"a", 2.0}, {"b", -1.0}, {"a", 3.0}, {"c", 0.0}, {"d", INFINITY}, {"e", NAN}});
    // The denominator has changed, so the table built above no longer fits and is dropped. Callers
    // have to build it again before classifying.
    EXPECT_FALSE(model.has_likelihood_table());
    EXPECT_EQ(weight_of(model, ContentCategory::cargo, "a"), 5.0);
    EXPECT_EQ(model.class_features(ContentCategory::cargo).size(), 1u);
    EXPECT_EQ(model.vocabulary_size(), 2.0);
    EXPECT_EQ(model.total_weight(), 11.0);

    // A token another category holds still counts once more; one the category holds does not.
    model.append_features(ContentCategory::cargo, {{"make", 1.0}, {"a", 1.0}});
    // The count goes from 2 to 3 because "make" is new to cargo, although gcc already holds it.
    // The total grows by both weights, from 11 to 13.
    EXPECT_EQ(model.vocabulary_size(), 3.0);
    EXPECT_EQ(weight_of(model, ContentCategory::gcc, "make"), 6.0);
    EXPECT_EQ(weight_of(model, ContentCategory::cargo, "make"), 1.0);
    EXPECT_EQ(model.total_weight(), 13.0);
}

// The unit total of an empty model stays in place when features arrive, giving 1 + 2 = 3 and not
// 2. The rejected weight of "y" then leaves the total alone.
TEST(ClassifierModel, AppendFeaturesToEmptyModelKeepsUnitTotal) {
    ClassifierModel model({}, 1.0);
    model.append_features(ContentCategory::generic_text, {{"x", 2.0}});
    EXPECT_EQ(model.total_weight(), 3.0);
    EXPECT_EQ(model.vocabulary_size(), 1.0);
    model.append_features(ContentCategory::generic_text, {{"y", -2.0}});
    EXPECT_EQ(model.total_weight(), 3.0);
}

TEST(ClassifierModel, LogLikelihoods) {
    const ClassifierModel model = built_model(maps_of({{ContentCategory::gcc, "make", 6.0},
                                                       {ContentCategory::gcc, "Linker", 2.0},
                                                       {ContentCategory::cargo, "crate", 1.0}}));
    // The denominator is alpha times the vocabulary, 1.0 * 3, plus the total weight 6 + 2 + 1 = 9.
    // A likelihood is (weight + alpha) / d, so "make" has 7 / 12 in gcc and the unseen value 1 /
    // 12 in cargo.
    const double d = 3.0 + 9.0;
    EXPECT_DOUBLE_EQ(model.log_likelihood(ContentCategory::gcc, "make"), std::log(7.0 / d));
    // The lookup lower-cases the token it is given, but not the stored feature names.
    EXPECT_DOUBLE_EQ(model.log_likelihood(ContentCategory::gcc, "MAKE"), std::log(7.0 / d));
    EXPECT_DOUBLE_EQ(model.log_likelihood(ContentCategory::cargo, "make"), std::log(1.0 / d));
    EXPECT_DOUBLE_EQ(model.unseen_log_likelihood(), std::log(1.0 / d));
    // A feature with an upper-case letter counts in the totals but matches no token.
    EXPECT_DOUBLE_EQ(model.log_likelihood(ContentCategory::gcc, "linker"), std::log(1.0 / d));
    // Both words become "linker", which is not the stored "Linker", so no token is known and the
    // result falls back to generic_text.
    EXPECT_EQ(model.classify("Linker linker").category, ContentCategory::generic_text);
}

// The constructor does not build the table itself. Forgetting the build step raises logic_error
// even for a model with no features.
TEST(ClassifierModel, ClassifyWithoutTableIsAnError) {
    const ClassifierModel model({}, 1.0);
    EXPECT_THROW(model.classify("x"), std::logic_error);
}

// Unseen tokens favour no category, so all 30 remain level however long the text is. Each then has
// probability 1/30, and generic_text takes the tie.
TEST(ClassifierModel, TextsWithoutKnownTokensAreGenericText) {
    const ClassifierModel model = built_model(maps_of({{ContentCategory::gcc, "make", 6.0}}));
    for (const char* text : {"", "unknown words only here", "zzz zzz zzz zzz zzz zzz"}) {
        const Classification result = model.classify(text);
        EXPECT_EQ(result.category, ContentCategory::generic_text) << text;
        // The expected value is narrowed to float because the result is a float. Comparing it with
        // the double would fail on rounding.
        EXPECT_EQ(result.probability, static_cast<float>(1.0 / 30.0)) << text;
    }
}

TEST(ClassifierModel, EqualTopScoresPickTheLowerCategory) {
    // The helm row comes first on purpose, to show that the order in which features are supplied
    // does not decide the tie.
    const ClassifierModel model = built_model(
        maps_of({{ContentCategory::helm, "chart", 5.0}, {ContentCategory::gcc, "chart", 5.0}}));
    const Classification result = model.classify("chart chart");
    EXPECT_EQ(result.category, ContentCategory::gcc);
    // Two categories share the top score, so neither can hold more than half of the probability.
    EXPECT_LE(result.probability, 0.5f);
}

// A score slightly below the best still goes to generic_text, and these cases bracket how far
// below that may be. Relative to gcc, 1999998 gives e = 1999999 / 2000000 = 0.9999995 and wins,
// while 1999995 gives 1999996 / 2000000 = 0.999998 and loses.
TEST(ClassifierModel, GenericTextWinsWithinTolerance) {
    struct Case {
        double generic_weight;  // against a gcc weight of 1999999 (so e = (w + 1) / 2e6)
        ContentCategory expected;
    };
    const Case cases[] = {
        {1999999.0, ContentCategory::generic_text},  // equal
        {1999998.0, ContentCategory::generic_text},  // 5e-7 below
        {1999995.0, ContentCategory::gcc},           // 2.5e-6 below
    };
    for (const Case& c : cases) {
        const ClassifierModel model = built_model(maps_of(
            {{ContentCategory::gcc, "tok", 1999999.0}, {ContentCategory::generic_text, "tok", c.generic_weight}}));
        const Classification result = model.classify("tok");
        EXPECT_EQ(result.category, c.expected) << c.generic_weight;
        // The probability is the best pair's either way.
        EXPECT_LT(result.probability, 0.5f);
        // Two nearly equal scores plus 28 tiny ones share the sum. For equal weights this is 1 /
        // (2 + 28 / 2000000), just under one half, hence the narrow window.
        EXPECT_GT(result.probability, 0.49f);
    }
}

TEST(ClassifierModel, ProbabilityOfOneStrongToken) {
    const ClassifierModel model = built_model(maps_of({{ContentCategory::gcc, "make", 100.0}}));
    // e(gcc) = 1, the 29 others (1 / 101) each.
    const Classification result = model.classify("make");
    EXPECT_EQ(result.category, ContentCategory::gcc);
    // Equals 101 / 130, about 0.777. Scores are taken relative to the best category, so the common
    // denominator cancels and only the ratio of 101 to 1 matters.
    EXPECT_EQ(result.probability, static_cast<float>(1.0 / (1.0 + 29.0 / 101.0)));
}

// ---- Debug lines -----------------------------------------------------------------------------

std::vector<std::string> debug_lines_of(const ClassifierModel& model, std::string_view text) {
    // Capturing has to start before classify, which writes its debug lines to stderr. GoogleTest
    // allows one capture at a time, so the matching GetCapturedStderr must follow before another
    // begins.
    testing::internal::CaptureStderr();
    model.classify(text);
    const std::string captured = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The condition both finds the next newline and stores its position. When the loop stops,
    // start is just past the last newline, or 0 if there was none.
    for (std::size_t end; (end = captured.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(captured.substr(start, end - start));
    }
    // Text after the last newline would leave start short of the end. Empty output passes, since
    // both sides are 0.
    EXPECT_EQ(start, captured.size()) << "unterminated line";
    return lines;
}

TEST(ClassifierDebug, PrintsNothingWhenUnsetOrNotUnicode) {
    const ClassifierModel model = built_model(maps_of({{ContentCategory::gcc, "make", 6.0}}));
    // The cast gives both list elements the type const char*; a bare nullptr would keep the loop
    // from deducing one element type. The null case stands for the unset variable.
    for (const char* value : {static_cast<const char*>(nullptr), "\xff"}) {
        ScopedEnv env("BV_CC_DBG", value);
        EXPECT_TRUE(debug_lines_of(model, "make all").empty()) << (value ? value : "(unset)");
    }
}

TEST(ClassifierDebug, PrintsTokensProbabilitiesAndDenominator) {
    // An empty value switches the output on as well. Being set to valid Unicode is what counts,
    // not the content.
    for (const char* value : {"1", ""}) {
        ScopedEnv env("BV_CC_DBG", value);
        const ClassifierModel model = built_model(maps_of({{ContentCategory::web_log, "get", 1232.0}}));
        const std::vector<std::string> lines = debug_lines_of(model, "GET get (dotnet test)");
        ASSERT_EQ(lines.size(), 2u) << "BV_CC_DBG=" << value;
        // The tokens appear as the tokenizer returned them: lower-cased, repeats kept, unknown
        // ones included, and phrases last.
        EXPECT_EQ(lines[0], R"([cc-dbg] tokens=["get", "get", "dotnet", "test", "dotnet test"])");
        // D = 1 token * 1.0 + 1232 = 1233; two matched tokens give web_log e = 1,
        // the others (1/1233)^2 each.
        const double other = 1.0 / (1233.0 * 1233.0);
        // The sum over all 30 categories: web_log with 1 and the 29 others, which are equal to
        // each other.
        const double z = 1.0 + 29.0 * other;
        std::string expected = "[cc-dbg] probs=[\"web_log:" + format_fixed(1.0 / z, 4) + "\"";
        // The best category is printed first. The others tie, so they follow in index order, and
        // web_log is skipped because it is already at the front.
        for (std::size_t c = 0; c < kContentCategoryCount; ++c) {
            if (static_cast<ContentCategory>(c) == ContentCategory::web_log) continue;
            expected += fmt::format(", \"{}:{}\"", category_name(static_cast<ContentCategory>(c)),
                                    format_fixed(other / z, 4));
        }
        expected += "] denom=1233";
        EXPECT_EQ(lines[1], expected);
    }
}

// A whole denominator is printed without a decimal point, and a fractional one with no more digits
// than it needs.
TEST(ClassifierDebug, DenominatorPrintsShortest) {
    ScopedEnv env("BV_CC_DBG", "1");
    struct Case {
        double weight;  // one token, so D = 1 + weight
        std::string suffix;
    };
    const Case cases[] = {{1233.0, " denom=1234"}, {1233.5, " denom=1234.5"}, {0.1, " denom=1.1"}};
    for (const Case& c : cases) {
        const ClassifierModel model = built_model(maps_of({{ContentCategory::sql, "select", c.weight}}));
        // An empty text still prints both lines, so the denominator can be read without any
        // tokens.
        const std::vector<std::string> lines = debug_lines_of(model, "");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[cc-dbg] tokens=[]");
        EXPECT_TRUE(lines[1].ends_with(c.suffix)) << lines[1];
    }
}

TEST(ClassifierDebug, ProcessModelPrintsThirtyItemsSummingToOne) {
    ScopedEnv env("BV_CC_DBG", "1");
    const ClassifierModel& model = classifier();
    const std::vector<std::string> lines = debug_lines_of(model, "Compiling serde v1.0.0\nFinished dev profile");
    ASSERT_EQ(lines.size(), 2u);
    const std::string& line = lines[1];
    const std::size_t open = line.find("probs=[");
    const std::size_t close = line.find("] denom=");
    // The prefix "[cc-dbg] " is nine characters long, so the list must come directly after it. The
    // 7 used below is the length of "probs=[".
    ASSERT_EQ(open, 9u);
    ASSERT_NE(close, std::string::npos);
    const std::string list = line.substr(open + 7, close - open - 7);
    EXPECT_TRUE(list.starts_with("\"cargo:")) << list;
    double sum = 0.0;
    int items = 0;
    // At the top of each pass start is on an opening quote. Stepping three past the closing quote
    // skips the quote, comma and space; after the last item it passes the end of the list and
    // stops the loop.
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = list.find('"', start + 1);
        const std::string item = list.substr(start + 1, end - start - 1);  // name:0.1234
        const std::string prob = item.substr(item.find(':') + 1);
        // Six characters means one digit, the point and four decimals, as in "0.1234".
        EXPECT_EQ(prob.size(), 6u) << item;
        sum += std::stod(prob);
        ++items;
        start = end + 3;  // past '", "'
    }
    EXPECT_EQ(items, 30);
    // Rounding to four decimals can shift each item by up to 0.00005, or 0.0015 over 30 items, so
    // the tolerance must be a little wider than that.
    EXPECT_NEAR(sum, 1.0, 0.002);
    EXPECT_TRUE(line.ends_with(" denom=" + format_shortest(model.denominator())));
}

// ---- Seed vocabulary and corpus --------------------------------------------------------------

TEST(ClassifierSeed, TableSizes) {
    // These sizes pin the shipped tables. Adding or removing a seed row or corpus entry means
    // updating the numbers here, and usually the feature counts and weights in the next tests too.
    std::size_t seed_rows = 0;
    for (std::size_t c = 0; c < kContentCategoryCount; ++c) seed_rows += seed_keywords(static_cast<ContentCategory>(c)).size();
    EXPECT_EQ(seed_rows, 502u);
    EXPECT_TRUE(seed_keywords(ContentCategory::generic_text).empty());
    EXPECT_EQ(classifier_corpus().size(), 682u);
}

// A token held by several categories counts once for each of them in entries but once in distinct,
// which explains 1037 against 941.
TEST(ClassifierSeed, FeatureCounts) {
    const ClassifierModel::FeatureMaps maps = seed_features();
    std::size_t entries = 0;
    std::set<std::string> distinct;
    for (const TokenWeights& category : maps) {
        entries += category.size();
        for (const auto& [token, weight] : category.entries()) {
            distinct.insert(token);
            EXPECT_GT(weight, 0.0) << token;
        }
    }
    EXPECT_EQ(entries, 1037u);
    EXPECT_EQ(distinct.size(), 941u);
    struct Size {
        ContentCategory category;
        std::size_t tokens;
    };
    for (const Size& s : {Size{ContentCategory::cargo, 14}, Size{ContentCategory::golang, 7},
                          Size{ContentCategory::ci_log, 35}, Size{ContentCategory::cloud_log, 35},
                          Size{ContentCategory::generic_text, 0}}) {
        EXPECT_EQ(maps[category_index(s.category)].size(), s.tokens) << category_name(s.category);
    }
}

// Within the seed table a later row for the same token replaces the earlier one, and corpus weight
// is added on top. The same token can carry different weights in different categories, as
// "created" does.
TEST(ClassifierSeed, CombinedWeights) {
    const ClassifierModel model = model_with_library(kNoLibrary);
    struct Case {
        ContentCategory category;
        std::string_view token;
        double weight;
    };
    const Case cases[] = {
        {ContentCategory::cargo, "finished", 4.0},          // the later of two seed rows
        {ContentCategory::web_log, "get", 14.0},            // seed 10 + corpus 4.00
        {ContentCategory::pulumi, "pulumi", 14.12},         // seed 12 + corpus 2.12
        {ContentCategory::pulumi, "pulumi:", 7.0},          // seed 6 + corpus 1.00
        {ContentCategory::pulumi, "previewing update", 7.29},
        {ContentCategory::node, "pass", 3.33},              // corpus only
        {ContentCategory::gradle, "zozo", 1.0},
        {ContentCategory::dotnet, "dotnet test", 10.0},
        {ContentCategory::docker_k8s, "created", 3.0},
        {ContentCategory::terraform, "created", 4.0},
        {ContentCategory::golang, "created", 3.0},
        {ContentCategory::pulumi, "created", 3.0},
        {ContentCategory::java, "app", 4.0},
        {ContentCategory::gradle, "app", 4.0},
        {ContentCategory::xcode, "app", 4.0},
        {ContentCategory::gcc, "linker", 2.0},
        {ContentCategory::gcc, "relocation", 2.0},
    };
    for (const Case& c : cases) {
        // A missing token becomes -1.0, which no expected weight equals, so it fails as an
        // ordinary mismatch and the other cases still run. The small tolerance absorbs rounding
        // from summing decimal weights.
        EXPECT_NEAR(weight_of(model, c.category, c.token).value_or(-1.0), c.weight, 1e-9)
            << category_name(c.category) << " " << c.token;
    }
    // Matches the number of distinct tokens in seed_features(), so a token shared between
    // categories is counted once here.
    EXPECT_EQ(model.vocabulary_size(), 941.0);
}

// Tells phrase features from single words. The tests need the difference because a phrase also
// yields the words it contains.
bool is_phrase(std::string_view token) {
    return std::find(kClassifierPhrases.begin(), kClassifierPhrases.end(), token) != kClassifierPhrases.end();
}

TEST(ClassifierSeed, EveryFeatureIsAToken) {
    // A feature the tokenizer cannot produce as it stands could never match.
    for (const TokenWeights& category : seed_features()) {
        for (const auto& [token, weight] : category.entries()) {
            const Tokens tokens = tokenize_for_classifier(token);
            if (is_phrase(token)) {
                // Phrases follow the words in the output, so the phrase itself comes last: "dotnet
                // test" gives "dotnet", "test", "dotnet test".
                EXPECT_EQ(tokens.back(), token);
            } else {
                // A single-word feature must come back alone and unchanged. One with a capital
                // letter, or one that is a stop word, would fail here.
                EXPECT_EQ(tokens, Tokens{token}) << token;
            }
        }
    }
}

// One known word is weak evidence and must stay below 0.4, the bound that whole logs have to reach
// in the next test. Raising a seed weight can break this.
TEST(ClassifierSeed, OneMatchedTokenNeverReachesThreshold) {
    const ClassifierModel model = model_with_library(kNoLibrary);
    for (const TokenWeights& category : seed_features()) {
        for (const auto& [token, weight] : category.entries()) {
            // A phrase brings its component words with it, so it is not a single match.
            if (is_phrase(token)) continue;
            EXPECT_LT(model.classify(token).probability, 0.4f) << token;
        }
    }
}

TEST(ClassifierSeed, ClassifiesTypicalLogs) {
    const ClassifierModel model = model_with_library(kNoLibrary);
    struct Case {
        std::string text;
        ContentCategory expected;
    };
    const Case cases[] = {
        {"   Compiling serde v1.0.188\n   Compiling parser v0.1.0 (/src/parser)\n"
         "    Finished dev [unoptimized + debuginfo] target(s) in 3.2s\n",
         ContentCategory::cargo},
        {"main.c:3:5: error: implicit declaration of function 'foo'\n"
         "collect2: error: ld returned 1 exit status\nmake: *** [Makefile:12: all] Error 1\n",
         ContentCategory::gcc},
        {"Traceback (most recent call last):\n  File \"app.py\", line 3, in <module>\n    raise ValueError('bad')\n"
         "ValueError: bad\n",
         ContentCategory::python_traceback},
        {"10.0.0.1 - - [13/Dec/2026:08:00:01 +0000] \"GET /api/v1/health HTTP/1.1\" 200 12 \"-\" \"curl/8.0\"\n"
         "10.0.0.2 - - [13/Dec/2026:08:00:02 +0000] \"POST /api/v1/orders HTTP/1.1\" 201 40 \"-\" \"Mozilla/5.0\"\n",
         ContentCategory::web_log},
    };
    for (const Case& c : cases) {
        const Classification result = model.classify(c.text);
        EXPECT_EQ(result.category, c.expected) << c.text;
        // The category alone is not enough: ordinary logs must also clear the bound that a lone
        // word stays under.
        EXPECT_GE(result.probability, 0.4f) << c.text;
    }
}

TEST(ClassifierSeed, ProcessModelIsBuiltOnce) {
    // This call has to come before the variable is set, so that the shared model already exists
    // when the library appears.
    const ClassifierModel& first = classifier();
    // A library that appears later changes nothing.
    TempFile library(R"({"gcc": {"linker": 100}})");
    ScopedEnv env("BV_CC_FEATURE_LIB", library.path().c_str());
    const ClassifierModel& second = classifier();
    EXPECT_EQ(&first, &second);
    // 102 would be the seed weight 2 plus 100 from the library, the result if the second call had
    // built the model again.
    EXPECT_NE(weight_of(second, ContentCategory::gcc, "linker"), 102.0);
}

TEST(ClassifierSeed, ConcurrentFirstCallersShareOneBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose model is not built yet
    // The child reports through its exit code: 0 if all eight threads got the same address and the
    // model has its table, otherwise 1. Leaving through _Exit skips static destructors.
    EXPECT_EXIT(
        {
            std::vector<const ClassifierModel*> seen(8);
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < seen.size(); ++i) {
                // Each thread writes only its own slot of a vector sized beforehand, so the slots
                // need no lock. Calling classify right away also checks that the model is complete
                // when classifier() returns.
                threads.emplace_back([&seen, i] {
                    seen[i] = &classifier();
                    seen[i]->classify("cargo build");
                });
            }
            for (std::thread& t : threads) t.join();
            bool same = true;
            for (const ClassifierModel* model : seen) same = same && model == seen[0];
            std::_Exit(same && seen[0]->has_likelihood_table() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- Feature library -------------------------------------------------------------------------

TEST(ClassifierFeatureLibrary, PathFromEnvironment) {
    const std::filesystem::path fallback = config_dir() / "classifier_features.json";
    struct Case {
        const char* value;
        std::filesystem::path expected;
    };
    // A value made up only of white space, including the wide space U+3000, counts as unset. A
    // value with other content is used exactly as given, so the spaces around " lib.json " stay.
    const Case cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {" \t\u3000", fallback},
        {"/tmp/lib.json", "/tmp/lib.json"},
        {" lib.json ", " lib.json "},
        {"\xff.json", fallback},  // not valid UTF-8
    };
    for (const Case& c : cases) {
        ScopedEnv env("BV_CC_FEATURE_LIB", c.value);
        EXPECT_EQ(feature_library_path(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(ClassifierFeatureLibrary, MissingFileIsEmpty) {
    // An absent library is a normal state and not an error, so callers need no existence check
    // first.
    EXPECT_TRUE(load_feature_library(kNoLibrary).empty());
}

TEST(ClassifierFeatureLibrary, ReadsWeights) {
    // Numbers and numeric strings are accepted, so "+.5" gives 0.5 and "1e1" gives 10. Zero,
    // negative and non-finite weights, text with a leading space, and values of other types are
    // dropped one by one without failing the file.
    TempFile file(R"({
        "gcc": {"linker": 1, "relocation": "2.5", "a": "x1", "b": -3, "c": null, "d": 0,
                "e": "0", "f": true, "g": [1], "h": {"x": 1}, "i": "inf", "j": "1e999", "k": "nan",
                "l": " 2", "m": "+.5", "N": "1e1"},
        "Gcc": {"linker": 1},
        "empty": {},
        "node": {"npm": 1, "npm": 4}
    })");
    const FeatureLibrary library = load_feature_library(file.path());
    // Loading does not check category names, so "Gcc" and "gcc" stay separate and an empty
    // category is kept. Of the two "npm" members the last one counts.
    const FeatureLibrary expected = {
        {"Gcc", {{"linker", 1.0}}},
        {"empty", {}},
        {"gcc", {{"N", 10.0}, {"linker", 1.0}, {"m", 0.5}, {"relocation", 2.5}}},
        {"node", {{"npm", 4.0}}},
    };
    EXPECT_EQ(library, expected);
}

TEST(ClassifierFeatureLibrary, Errors) {
    struct Case {
        std::string content;
        FeatureLibError::Kind kind;
        std::string message;
    };
    // An empty message means that only the start of the text is checked. In the
    // trailing-characters case the object takes 11 columns and a space the twelfth, so the stray x
    // is at column 13.
    const Case cases[] = {
        {"", FeatureLibError::Kind::Json, "特征库 JSON 解析失败: EOF while parsing a value at line 1 column 0"},
        {"[1, 2]", FeatureLibError::Kind::Json, ""},
        {"{\"gcc\": {}} x", FeatureLibError::Kind::Json, "特征库 JSON 解析失败: trailing characters at line 1 column 13"},
        {R"({"gcc": 5, "node": {"npm": 1}})", FeatureLibError::Kind::Json,
         "特征库 JSON 解析失败: 类别 'gcc' 的值不是对象"},
        // Members are checked in name order: a bad "b" is reported although "z" comes first.
        {R"({"z": [], "b": "x"})", FeatureLibError::Kind::Json, "特征库 JSON 解析失败: 类别 'b' 的值不是对象"},
        {"{\"gcc\": {\"\xff\": 1}}", FeatureLibError::Kind::Io, "特征库 IO 错误: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        TempFile file(c.content);
        // Reaching the line after the call means nothing was thrown. ADD_FAILURE records that and
        // lets the remaining cases run.
        try {
            load_feature_library(file.path());
            ADD_FAILURE() << "no error for " << c.content;
        } catch (const FeatureLibError& err) {
            EXPECT_EQ(err.kind(), c.kind) << c.content;
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(err.what()), c.message);
            } else {
                EXPECT_TRUE(std::string(err.what()).starts_with("特征库 JSON 解析失败: invalid type")) << err.what();
            }
        }
    }
}

// A path that exists but cannot be read as a file is an error, unlike a missing one. Only the
// prefix is compared, leaving the rest of the message open.
TEST(ClassifierFeatureLibrary, DirectoryIsAnIoError) {
    TempFile file("{}");
    try {
        load_feature_library(file.dir());
        ADD_FAILURE() << "no error";
    } catch (const FeatureLibError& err) {
        EXPECT_EQ(err.kind(), FeatureLibError::Kind::Io);
        EXPECT_TRUE(std::string(err.what()).starts_with("特征库 IO 错误: ")) << err.what();
    }
}

// Builds the error directly, to pin how the bare category name is wrapped into the message.
TEST(ClassifierFeatureLibrary, UnknownCategoryDisplayText) {
    EXPECT_STREQ(FeatureLibError(FeatureLibError::Kind::UnknownCategory, "gcc_log").what(), "特征库含未知类别名 'gcc_log'");
}

TEST(ClassifierFeatureLibrary, MergesIntoBuiltModel) {
    TempFile file(R"({"gcc": {"linker": 1, "relocation": "2.5", "a": "no", "b": -3, "c": null, "d": 0}})");
    const ClassifierModel base = model_with_library(kNoLibrary);
    const ClassifierModel model = model_with_library(file.path());
    // Library weights are added to the existing ones: 2 + 1 = 3 here, and 2 + 2.5 = 4.5 for
    // "relocation". Together they raise the total by 3.5.
    EXPECT_EQ(weight_of(model, ContentCategory::gcc, "linker"), 3.0);
    EXPECT_EQ(weight_of(model, ContentCategory::gcc, "relocation"), 4.5);
    for (const char* dropped : {"a", "b", "c", "d"}) EXPECT_FALSE(weight_of(model, ContentCategory::gcc, dropped));
    // Both accepted tokens were already gcc features and the four others were dropped, so the
    // vocabulary does not grow.
    EXPECT_EQ(model.vocabulary_size(), base.vocabulary_size());
    EXPECT_DOUBLE_EQ(model.total_weight(), base.total_weight() + 3.5);
    // Appending features drops the table, so its presence shows that it was built after the merge.
    EXPECT_TRUE(model.has_likelihood_table());
    EXPECT_DOUBLE_EQ(model.log_likelihood(ContentCategory::gcc, "linker"), std::log(4.0 / model.denominator()));
}

TEST(ClassifierFeatureLibrary, EntriesThatMergeNothing) {
    const ClassifierModel base = model_with_library(kNoLibrary);
    // Category names must match exactly: a capital, a suffix or a leading space makes the entry
    // merge nothing. The files themselves are valid and load without an error.
    for (const char* content : {R"({"Gcc": {"linker": 5}})", R"({"gcc_log": {"linker": 5}})", R"({"gcc": {}})",
                                R"({"gcc": {"linker": 0, "x": "bad"}})", R"({" gcc": {"linker": 5}})", "{}"}) {
        TempFile file(content);
        const ClassifierModel model = model_with_library(file.path());
        EXPECT_EQ(model.total_weight(), base.total_weight()) << content;
        EXPECT_EQ(model.vocabulary_size(), base.vocabulary_size()) << content;
        EXPECT_EQ(weight_of(model, ContentCategory::gcc, "linker"), 2.0) << content;
    }
}

TEST(ClassifierFeatureLibrary, LastOfRepeatedMembersCounts) {
    TempFile file(R"({"gcc": {"linker": 9}, "gcc": {"linker": 1, "linker": 2}})");
    // The second "gcc" object replaces the first as a whole, and within it the last "linker" wins,
    // giving 2 from the seed plus 2. The 9 has no effect.
    EXPECT_EQ(weight_of(model_with_library(file.path()), ContentCategory::gcc, "linker"), 4.0);
}

TEST(ClassifierFeatureLibrary, GenericTextCanWin) {
    TempFile file(R"({"generic_text": {"hello2": 50, "plain": "20"}})");
    const ClassifierModel model = model_with_library(file.path());
    const TokenWeights& generic = model.class_features(ContentCategory::generic_text);
    // generic_text has no features of its own, so the two from the library are all it holds.
    EXPECT_EQ(generic.size(), 2u);
    EXPECT_EQ(weight_of(model, ContentCategory::generic_text, "plain"), 20.0);
    const Classification result = model.classify("hello2 plain hello2 plain");
    EXPECT_EQ(result.category, ContentCategory::generic_text);
    EXPECT_GT(result.probability, 0.9f);
}

// "1e999" overflows to infinity and "inf" reads as infinity, and both are dropped. A single
// infinite weight would make the total infinite and every score useless, while the valid gcc entry
// must still merge.
TEST(ClassifierFeatureLibrary, InfiniteWeightsDoNotSwampTheModel) {
    TempFile file(R"({"cargo": {"boom": "1e999", "inf2": "inf"}, "gcc": {"linker": 1}})");
    const ClassifierModel model = model_with_library(file.path());
    EXPECT_TRUE(std::isfinite(model.total_weight()));
    EXPECT_EQ(weight_of(model, ContentCategory::gcc, "linker"), 3.0);
    EXPECT_EQ(model.classify("collect2 undefined reference linker").category, ContentCategory::gcc);
}

TEST(ClassifierFeatureLibrary, BadLibraryIsReportedAndIgnored) {
    // Built before the recorder exists, so that the events examined come from the build with the
    // bad library.
    const ClassifierModel base = model_with_library(kNoLibrary);
    TempFile file(R"({"gcc": 5, "node": {"npm": 1}})");
    EventRecorder sink(DiagLevel::Debug);
    const ClassifierModel model = model_with_library(file.path());
    // One malformed category rejects the whole file. The valid "node" entry is not merged either,
    // and the model keeps just its seed and corpus features.
    EXPECT_EQ(model.total_weight(), base.total_weight());
    EXPECT_TRUE(model.has_likelihood_table());
    std::vector<RecordedEvent> reports;
    // Other parts of the program may report events too, so only those with this target are
    // counted.
    for (const RecordedEvent& event : sink.events()) {
        if (event.target == "brevora::core::content_classifier::features") reports.push_back(event);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, DiagLevel::Debug);
    EXPECT_EQ(reports[0].message, "增量特征库合并跳过（特征库 JSON 解析失败: 类别 'gcc' 的值不是对象），使用种子+语料特征");
}

// Not having a library is the usual case, so building without one must leave no Debug event, in
// contrast to a malformed file.
TEST(ClassifierFeatureLibrary, MissingLibraryIsNotReported) {
    EventRecorder sink(DiagLevel::Debug);
    model_with_library(kNoLibrary);
    for (const RecordedEvent& event : sink.events()) EXPECT_NE(event.level, DiagLevel::Debug) << event.message;
}

TEST(ClassifierFeatureLibrary, ProcessModelReadsTheLibraryOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, whose model is not built yet
    // With the threadsafe style the child runs this test again from the start, so it creates and
    // later deletes a directory of its own. The weight must be 2 + 1 = 3 both before and after the
    // file is gone.
    TempFile file(R"({"gcc": {"linker": 1}})");
    EXPECT_EXIT(
        {
            ::setenv("BV_CC_FEATURE_LIB", file.path().c_str(), 1);
            const bool merged = weight_of(classifier(), ContentCategory::gcc, "linker") == 3.0;
            std::filesystem::remove_all(file.dir());  // _Exit skips the destructor
            const bool kept = weight_of(classifier(), ContentCategory::gcc, "linker") == 3.0;
            std::_Exit(merged && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brevora

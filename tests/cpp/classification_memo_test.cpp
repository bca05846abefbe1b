// The call's memo of classifier answers: a text met again, with or without its final line ends,
// gets the answer the classifier gives it, and every call still writes its debug lines.
#include "core/content_analyzer/classification_memo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/content_classifier/features.hpp"
#include "plugins/plugin_registry.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

using testing_support::ScopedEnv;

void expect_same(const Classification& a, const Classification& b, const std::string& text) {
    EXPECT_EQ(a.category, b.category) << text;
    EXPECT_EQ(a.probability, b.probability) << text;
}

TEST(ClassificationMemo, AnswersAsTheClassifierForNewAndRepeatedTexts) {
    const std::vector<std::string> texts = {
        "",
        "error[E0308]: mismatched types\n --> src/main.rs:4:5",
        "Traceback (most recent call last):\n  File \"a.py\", line 1, in <module>\n",
        "Jan 12 10:00:01 host sshd[12]: Accepted publickey for root\r\n",
        "plain words of no tool at all",
    };
    ClassificationMemo memo;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) {
            expect_same(memo.classify(text), classifier().classify(text), text);
            // Final line ends give no token: the text with more or fewer of them answers alike.
            expect_same(memo.classify(text + "\n\n"), classifier().classify(text), text + " with line ends");
        }
    }
}

// Long texts of one size that agree in their first, middle and last bytes but differ between them
// are different texts: each gets its own answer, also when met again.
TEST(ClassificationMemo, LongTextsDifferingBetweenTheirEdgesAnswerApart) {
    const std::string filler(400, '.');
    const auto text = [&filler](std::string_view words) {
        std::string inner;
        while (inner.size() < 300) inner.append(words).append(" ");
        inner.resize(300, ' ');
        return filler + inner + filler + filler + inner + filler;
    };
    const std::vector<std::string> texts = {
        text("error[E0308]: mismatched types --> src/main.rs cargo rustc crate"),
        text("Traceback (most recent call last): File a.py line in <module> ValueError"),
        text("npm ERR! code ELIFECYCLE npm ERR! errno 1 node_modules package.json"),
    };
    ASSERT_NE(classifier().classify(texts[0]).category, classifier().classify(texts[1]).category);
    ClassificationMemo memo;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& text : texts) expect_same(memo.classify(text), classifier().classify(text), text);
    }
}

std::size_t debug_token_lines(const std::string& err) {
    constexpr std::string_view kTokensLine = "[cc-dbg] tokens=";
    std::size_t lines = 0;
    for (std::size_t at = err.find(kTokensLine); at != std::string::npos; at = err.find(kTokensLine, at + 1)) ++lines;
    return lines;
}

TEST(ClassificationMemo, EveryCallWritesItsDebugLinesWhileTheyAreAsked) {
    const ScopedEnv debug("BV_CC_DBG", "1");
    ClassificationMemo memo;
    ::testing::internal::CaptureStderr();
    memo.classify("cargo build failed");
    memo.classify("cargo build failed");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug_token_lines(err), 2u) << err;
}

// A short input is classified as a document (for its peel) and as its one slice: both write their
// lines, although the slice's answer is known and its ranking may not need it.
TEST(ClassificationMemo, APipelineWritesTheDebugLinesOfEveryClassification) {
    const ScopedEnv debug("BV_CC_DBG", "1");
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    ::testing::internal::CaptureStderr();
    pipeline.compress("plain words of a short note\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(debug_token_lines(err), 2u) << err;
}

}  // namespace
}  // namespace brevora

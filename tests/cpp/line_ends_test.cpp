// Line ends through the whole pipeline with the default plugins: a text with CR LF, CR-only or
// mixed line ends restores the content of its LF form on the short, sequential and parallel
// bodies, and a carriage return rewrites a line only when more text follows it on that line.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

std::string restored(const std::string& text) {
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(text);
    RehydrationPipeline restoring(output.dictionary, default_plugins(), true,
                                  std::numeric_limits<std::size_t>::max());
    return restoring.run(output);
}

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
        out.append(text.substr(start, at - start)).append(to);
    }
    return out.append(text.substr(start));
}

// A build log of about `bytes`, each paragraph closed by its error line.
std::string build_paragraphs(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "[" + n + "/900] Building CXX object src/module" + n + "/unit.cpp.o\n";
        if (i % 3 == 0) text += "src/module" + n + "/unit.cpp:12:5: warning: unused variable 'v" + n + "'\n";
        text += "error: build step " + n + " failed\n\n";
    }
    return text;
}

std::vector<std::string> error_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        if (text.compare(start, 7, "error: ") == 0) lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(LineEndsTest, AParagraphEndingInCrLfKeepsItsLastLine) {
    const std::string text = std::string(2040, 'x') + "\r\n\r\nerror: build failed\r\n";
    const std::string back = restored(text);
    EXPECT_NE(back.find("\nerror: build failed\n"), std::string::npos) << back.substr(2000);
    EXPECT_EQ(back, restored(replaced(text, "\r\n", "\n")));
}

// Same slices, same repeated blocks, same chunks: the tokens and the dictionary of a CR LF text
// are those of its LF form, on every body.
TEST(LineEndsTest, ACrLfTextGivesTheRecordOfItsLfForm) {
    for (const std::size_t bytes : {1500u, 6000u, 1100u * 1024}) {
        std::string lf = build_paragraphs(bytes);
        // Repeated lines, which become block references.
        for (std::size_t i = 0; i < bytes / 200; ++i) lf += "[ 50%] Building C object CMakeFiles/app.dir/main.c.o\n";
        SCOPED_TRACE(lf.size());
        CompressionPipeline lf_pipeline(PipelineConfig{}, default_plugins());
        CompressionPipeline crlf_pipeline(PipelineConfig{}, default_plugins());
        const CompressionOutput want = lf_pipeline.compress(lf);
        const CompressionOutput got = crlf_pipeline.compress(replaced(lf, "\n", "\r\n"));
        EXPECT_TRUE(got.tokens == want.tokens);
        EXPECT_TRUE(got.dictionary == want.dictionary);
    }
}

struct Variant {
    const char* name;
    std::function<std::string(const std::string&)> make;  // from the LF form
    bool same_content_in_parallel;  // chunks are cut at the same lines
};

TEST(LineEndsTest, EveryKindOfLineEndRestoresTheContentOfTheLfForm) {
    const std::vector<Variant> variants = {
        {"CR LF", [](const std::string& t) { return replaced(t, "\n", "\r\n"); }, true},
        {"mixed CR LF and LF",
         [](const std::string& t) {
             std::string out;
             bool crlf = false;
             for (char c : t) {
                 if (c == '\n' && (crlf = !crlf)) out += '\r';
                 out += c;
             }
             return out;
         },
         true},
        // A text without "\n" is one chunk.
        {"CR only", [](const std::string& t) { return replaced(t, "\n", "\r"); }, false},
        {"lone CR at the end", [](const std::string& t) { return t.substr(0, t.size() - 1) + "\r"; }, true},
        // A line read from "x\r\r\n" is "x\r", one byte longer, so chunks are cut elsewhere.
        {"CR CR LF", [](const std::string& t) { return replaced(t, "\n", "\r\r\n"); }, false},
    };
    for (const std::size_t bytes : {1500u, 6000u, 1100u * 1024}) {
        const std::string lf = build_paragraphs(bytes);
        const std::string want = restored(lf);
        const bool parallel = choose_body(lf.size(), PipelineConfig{}) == PipelineBody::Parallel;
        for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << v.name << ", " << lf.size() << " bytes");
            const std::string back = replaced(restored(v.make(lf)), "\r\n", "\n");
            if (!parallel || v.same_content_in_parallel) {
                EXPECT_TRUE(back == want);
            }
            // In their order, each one whole.
            std::size_t at = 0;
            for (const std::string& line : error_lines(lf)) {
                at = back.find("\n" + line + "\n", at);
                ASSERT_NE(at, std::string::npos) << line;
                at += line.size() + 1;
            }
        }
    }
}

// The body follows the length of the content, so a text and its CR LF form take the same one.
TEST(LineEndsTest, TheBodyIsChosenByTheLengthOfTheContent) {
    std::string lf;
    for (std::size_t i = 0; lf.size() < 2100; ++i) lf += "line " + std::to_string(i) + "\n";
    for (const std::size_t content : {2047u, 2048u}) {
        const std::string text = lf.substr(0, content - 1) + "\n";
        const std::string crlf = replaced(text, "\n", "\r\n");
        SCOPED_TRACE(crlf.size());
        ASSERT_GT(crlf.size(), 2048u);
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        // The short body is one slice; the sequential one counts the lines.
        EXPECT_EQ(pipeline.compress(crlf).metadata.slice_count == 1, content < 2048);
    }
}

// Progress displays keep their last state; a "\r" before a line end or at the end of the text
// rewrites nothing.
TEST(LineEndsTest, OnlyACarriageReturnWithTextAfterItRewritesALine) {
    const std::string padding = build_paragraphs(3000);
    struct Case {
        std::string tail;
        std::string kept;
        std::string gone;
    };
    const std::vector<Case> cases = {
        {"fetch 10%\r50%\rfetch 100% done\r\nerror: fetch failed\r\n", "fetch 100% done\nerror: fetch failed\n",
         "fetch 10%"},
        {"fetch 10%\rfetch 100% done\r\r\nerror: fetch failed\r", "fetch 100% done\nerror: fetch failed\n",
         "fetch 10%"},
        {"last words\r", "last words\n", "\r"},
    };
    for (const Case& c : cases) {
        for (const std::string& text : {c.tail, padding + c.tail}) {
            SCOPED_TRACE(testing::PrintToString(c.tail) + " after " + std::to_string(text.size() - c.tail.size()));
            const std::string back = restored(text);
            EXPECT_NE(back.find(c.kept), std::string::npos) << back;
            EXPECT_EQ(back.find(c.gone), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace brevora

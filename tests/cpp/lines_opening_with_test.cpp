/*
 * Compares LinesOpeningWith with the plain way of reading every line and keeping those that begin
 * with a given byte. Both readers are drained into vectors, so a hand-written table and random
 * texts can be checked with one equality. The last test measures how the cost grows on a text
 * whose long tail has no "\n".
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/stream_reader/lines_opening_with.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "linear_growth.hpp"

namespace brevora {
namespace {

std::vector<std::string> opening_with(std::string_view text, char first) {
    // Owned copies keep the result usable after the text behind the views is gone.
    std::vector<std::string> lines;
    LinesOpeningWith iter(text, first);
    while (std::optional<std::string_view> line = iter.next()) lines.emplace_back(*line);
    return lines;
}

// The lines LineIter reads that begin with `first`.
std::vector<std::string> read_one_by_one(std::string_view text, char first) {
    std::vector<std::string> lines;
    LineIter iter(text);
    while (std::optional<StreamLine> line = iter.next()) {
        // An empty line begins with no byte, so it is never kept.
        if (line->text.starts_with(first)) lines.emplace_back(line->text);
    }
    return lines;
}

TEST(LinesOpeningWithTest, GivesTheLinesLineIterReadsThatBeginWithTheByte) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"[a", {"[a"}},
        {"x\n[a\n", {"[a"}},
        {"[a\r\nb\r\n[c\r\n", {"[a", "[c"}},
        {"a [b\n", {}},
        {"x\n[a\r[b\n", {"[a\r[b"}},           // a lone "\r" before a later "\n" stays in its line
        {"x\n[a\r[b\rc\r[d", {"[a", "[b", "[d"}},  // in the tail without "\n" it ends lines
        {"[a\r\r\n[b\r", {"[a\r", "[b"}},
        {"\n\n[\n", {"["}},
        {std::string(40, 'x') + "\n[" + std::string(40, 'y') + "\n[z", {"[" + std::string(40, 'y'), "[z"}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(opening_with(text, '['), expected) << text;
    }
}

TEST(LinesOpeningWithTest, AgreesWithLineIterOnRandomTexts) {
    std::mt19937 random(60);
    // "[" and "\n" are listed twice, so each is drawn twice as often as any other byte.
    const std::string bytes = "[[\n\n\r ab";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 90, ' ');
        for (char& c : text) c = bytes[random() % bytes.size()];
        ASSERT_EQ(opening_with(text, '['), read_one_by_one(text, '[')) << text;
    }
}

TEST(LinesOpeningWithTest, LinesOfATailOfLoneCarriageReturnsAreFoundInLinearTime) {
    auto tail = [](std::size_t n) {
        // The only "\n" comes first, so each later "\r" ends a line; n = 2 gives three matches,
        // "[first", "[ab" and "[ab". Searching the whole tail for "\n" again at each line would
        // make the cost quadratic.
        std::string text = "[first\n";
        for (std::size_t i = 0; i < n; ++i) text += "[ab\rcd\r";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(50'000, tail, [](const std::string& text) {
        return opening_with(text, '[').size();
    }));
}

}  // namespace
}  // namespace brevora

/*
 * Checks five ways of cutting a text into lines, which differ in how they treat "\r", the "\n"
 * itself and the end of the text. One table holds the expected pieces of every model for each
 * text, and two tests walk it. The others check that pieces point into the caller's text, where
 * each piece starts, and the count on a longer text.
 */
#include "core/utils/lines.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <ranges>
#include <string>
#include <vector>

namespace brevora {
namespace {

// The line ranges work with standard algorithms and range adaptors.
static_assert(std::forward_iterator<LineRange::iterator>);
static_assert(std::ranges::forward_range<LineRange>);

using Pieces = std::vector<std::string_view>;

struct LineCase {
    std::string text;
    // A "\n" takes one "\r" before it along, but a final "\r" without "\n" stays: "a\r" gives
    // "a\r".
    Pieces lines;       // split_lines
    // Every "\r" at the end of a line goes, with or without a "\n" after it: "b\r\r" gives "b".
    Pieces trim_cr;     // split_lines_trim_cr
    // Cuts at each "\n" and nowhere else, so there is one piece more than there are "\n", and an
    // empty text gives one empty piece.
    Pieces lf;          // split_lf
    Pieces inclusive;   // split_lines_inclusive
    // At most one "\r" goes from each line, even from a last line without "\n": "b\r\r" gives
    // "b\r".
    Pieces drop_one_cr; // split_lines_drop_one_cr
};

const std::vector<LineCase>& line_cases() {
    static const std::vector<LineCase> cases = {
        {"", {}, {}, {""}, {}, {}},
        {"a", {"a"}, {"a"}, {"a"}, {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}, {"a", ""}, {"a\n"}, {"a"}},
        {"a\n\n", {"a", ""}, {"a", ""}, {"a", "", ""}, {"a\n", "\n"}, {"a", ""}},
        {"\n", {""}, {""}, {"", ""}, {"\n"}, {""}},
        {"\r\n", {""}, {""}, {"\r", ""}, {"\r\n"}, {""}},
        {"a\r\nb", {"a", "b"}, {"a", "b"}, {"a\r", "b"}, {"a\r\n", "b"}, {"a", "b"}},
        {"a\r", {"a\r"}, {"a"}, {"a\r"}, {"a\r"}, {"a"}},
        {"a\r\r\n", {"a\r"}, {"a"}, {"a\r\r", ""}, {"a\r\r\n"}, {"a\r"}},
        {"a\rb\nc", {"a\rb", "c"}, {"a\rb", "c"}, {"a\rb", "c"}, {"a\rb\n", "c"}, {"a\rb", "c"}},
        {"a\nb\r", {"a", "b\r"}, {"a", "b"}, {"a", "b\r"}, {"a\n", "b\r"}, {"a", "b"}},
        {"\n\nx", {"", "", "x"}, {"", "", "x"}, {"", "", "x"}, {"\n", "\n", "x"}, {"", "", "x"}},
        {"\r", {"\r"}, {""}, {"\r"}, {"\r"}, {""}},
        {"a\r\r\nb\r\r", {"a\r", "b\r\r"}, {"a", "b"}, {"a\r\r", "b\r\r"}, {"a\r\r\n", "b\r\r"},
         {"a\r", "b\r"}},
    };
    return cases;
}

TEST(LineModels, SplitEachModelAsDocumented) {
    for (const auto& c : line_cases()) {
        // Printed in escaped form, so that "\r" and "\n" can be told apart in a failure message.
        const std::string shown = testing::PrintToString(c.text);
        EXPECT_EQ(split_lines(c.text), c.lines) << shown;
        EXPECT_EQ(split_lines_trim_cr(c.text), c.trim_cr) << shown;
        EXPECT_EQ(split_lf(c.text), c.lf) << shown;
        EXPECT_EQ(split_lines_inclusive(c.text), c.inclusive) << shown;
        EXPECT_EQ(split_lines_drop_one_cr(c.text), c.drop_one_cr) << shown;
        // The count follows split_lines, where a final "\n" opens no further line: "a\n" counts as
        // 1.
        EXPECT_EQ(line_count(c.text), c.lines.size()) << shown;
    }
}

TEST(LineModels, InclusivePiecesRebuildTheText) {
    for (const auto& c : line_cases()) {
        std::string rebuilt;
        for (std::string_view piece : lines_inclusive(c.text)) rebuilt += piece;
        EXPECT_EQ(rebuilt, c.text) << testing::PrintToString(c.text);
    }
}

TEST(LineModels, PiecesAreViewsIntoTheText) {
    const std::string text = "ab\r\ncd\n";
    const Pieces pieces = split_lines(text);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].data(), text.data());
    // The second line starts after "ab" and its two-byte ending, at 2 + 2 = 4.
    EXPECT_EQ(pieces[1].data(), text.data() + 4);
}

TEST(LineModels, IteratorsReportLineOffsets) {
    const std::string text = "ab\r\ncd\n\nef";
    struct Case {
        LineModel model;
        std::vector<std::size_t> offsets;
    };
    // The models disagree on where a piece ends, not where it starts, so all share these offsets.
    // The text has no final "\n", which would give SplitLf one more piece.
    const std::vector<Case> cases = {
        {LineModel::Lines, {0, 4, 7, 8}},
        {LineModel::LinesTrimCr, {0, 4, 7, 8}},
        {LineModel::SplitLf, {0, 4, 7, 8}},
        {LineModel::Inclusive, {0, 4, 7, 8}},
        {LineModel::LinesDropOneCr, {0, 4, 7, 8}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> offsets;
        const LineRange range(text, c.model);
        for (auto it = range.begin(); it != range.end(); ++it) offsets.push_back(it.offset());
        EXPECT_EQ(offsets, c.offsets) << static_cast<int>(c.model);
    }
    // The empty piece after a final line feed sits at the end of the text.
    std::vector<std::size_t> offsets;
    const LineRange pieces = lf_pieces("x\n");
    for (auto it = pieces.begin(); it != pieces.end(); ++it) offsets.push_back(it.offset());
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 2}));
}

TEST(LineModels, CountMatchesLongTexts) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += (i % 3 == 0) ? "line\r\n" : "x\n";
    // The 1000 lines above each end in "\n"; this unended one makes 1001.
    text += "tail";
    EXPECT_EQ(line_count(text), 1001u);
    EXPECT_EQ(split_lines(text).size(), 1001u);
    EXPECT_EQ(split_lines(text).back(), "tail");
}

}  // namespace
}  // namespace brevora

/*
 * Compares the lines read through a table of line feed offsets with those found by searching the
 * text, and the offsets themselves with a byte-by-byte scan. A lease is taken on a text, its table
 * is asked for that text's feeds, and the resulting span goes to a line range or is compared
 * directly. The lease stays in scope while the span is in use, since a span owns nothing.
 */
#include "core/utils/line_table.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/lines.hpp"

namespace brevora {
namespace {

using Pieces = std::vector<std::string_view>;

// The pieces are views, not copies, so the text behind the range must outlive the result;
// comparing two results compares characters, not addresses.
Pieces collect(const LineRange& range) {
    Pieces out;
    for (const std::string_view line : range) out.push_back(line);
    return out;
}

// Texts with every kind of line end: none, LF, CR LF, lone CR, blank lines, a final line with and
// without a line feed.
const std::vector<std::string> kTexts = {
    "",       "a",         "a\n",          "a\n\n",        "\n",         "\r\n", "a\r\nb",    "a\r",
    "a\r\r\n", "a\rb\nc",  "a\nb\r",       "\n\nx",        "\r",         "x\ny\nz\n", "a\r\r\nb\r\r",
};

TEST(LineTable, LinesReadFromTheTableAreTheLinesSearchedFor) {
    for (const std::string& text : kTexts) {
        LineTableLease lease(text);
        const std::span<const std::uint32_t> feeds = lease.table().feeds_of(text);
        // Printed with escapes, so that a failure shows which carriage returns and line feeds the
        // text holds.
        const std::string shown = testing::PrintToString(text);
        for (const LineModel model : {LineModel::Lines, LineModel::LinesTrimCr, LineModel::LinesDropOneCr,
                                      LineModel::SplitLf, LineModel::Inclusive}) {
            EXPECT_EQ(collect(LineRange(text, model, feeds)), collect(LineRange(text, model))) << shown;
        }
    }
}

// Line feeds at every place of texts longer than a block of sixteen bytes, next to lone and
// paired carriage returns and bytes beyond ASCII.
TEST(LineTable, FindsEveryLineFeedOfLongerTexts) {
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string bytes = "ab \r\n\n\xc3\xa9\x80";
    // Sizes 48 to 63 alone leave every remainder from 0 to 15 after three whole blocks; size 0
    // checks the empty text.
    for (std::size_t size = 0; size <= 70; ++size) {
        for (int round = 0; round < 20; ++round) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) text += bytes[random() % bytes.size()];
            std::vector<std::uint32_t> expected;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\n') expected.push_back(static_cast<std::uint32_t>(i));
            }
            LineTableLease lease(text);
            const std::span<const std::uint32_t> feeds = lease.table().feeds_of(text);
            EXPECT_EQ(std::vector<std::uint32_t>(feeds.begin(), feeds.end()), expected) << testing::PrintToString(text);
        }
    }
}

TEST(LineTable, HoldsTheLineFeedsOfItsOwnTextOnly) {
    const std::string text = "one\ntwo\r\nthree\n";
    LineTableLease lease(text);
    const std::span<const std::uint32_t> feeds = lease.table().feeds_of(text);
    EXPECT_EQ(std::vector<std::uint32_t>(feeds.begin(), feeds.end()), (std::vector<std::uint32_t>{3, 8, 14}));
    // Another text, or a piece of this one, gets no table: its lines are searched for.
    const std::string copy = text;
    // The copy has equal bytes at another address, so equal content is not enough to get the
    // table.
    EXPECT_TRUE(lease.table().feeds_of(copy).empty());
    // This piece still holds two line feeds, but at 4 and 10 counted from its own start, where the
    // table has 8 and 14.
    EXPECT_TRUE(lease.table().feeds_of(std::string_view(text).substr(4)).empty());
}

TEST(LineTable, NestedLeasesKeepTheirOwnTables) {
    const std::string outer = "a\nb\nc\n";
    const std::string inner = "x\ny\n";
    LineTableLease outer_lease(outer);
    ASSERT_EQ(outer_lease.table().feeds_of(outer).size(), 3u);
    {
        LineTableLease inner_lease(inner);
        EXPECT_NE(&inner_lease.table(), &outer_lease.table());
        EXPECT_EQ(inner_lease.table().feeds_of(inner).size(), 2u);
    }
    // The inner lease has ended here, and its end must leave the outer table intact.
    EXPECT_EQ(outer_lease.table().feeds_of(outer).size(), 3u);
}

TEST(LineTable, SliceLinesReadTheSlicesTable) {
    const std::string text = "first\r\nsecond\n\nfourth";
    LineTableLease lease(text);
    // Borrowing keeps the slice on the very bytes that were leased, which the table requires.
    Slice with_table{CowText::borrowed(text), 1, 0, 1, 4, {}, SliceType::Paragraph, &lease.table()};
    const Slice without_table{CowText::borrowed(text), 1, 0, 1, 4, {}, SliceType::Paragraph};
    EXPECT_EQ(collect(lines(with_table)), collect(lines(without_table)));
    EXPECT_EQ(collect(lines_inclusive(with_table)), collect(lines_inclusive(without_table)));
    // The feeds lie at 6, 13 and 14: the neighbours 13 and 14 enclose the empty piece, and the
    // carriage return at 5 stays with its line.
    EXPECT_EQ(collect(lf_pieces(with_table)), (Pieces{"first\r", "second", "", "fourth"}));
    EXPECT_EQ(line_feeds(with_table).size(), 3u);
    // Empty here means that there is no table, not that the text has no line feeds.
    EXPECT_TRUE(line_feeds(without_table).empty());
}

}  // namespace
}  // namespace brevora

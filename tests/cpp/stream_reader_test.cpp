/*
 * Checks how a text is split into lines and how a larger text is cut into chunks for several
 * threads. LineIter yields views into the text, StreamReader owns the text behind them, and
 * split_into_chunks cuts that text at line starts without copying it. The chunk tests build inputs
 * of exact size with filler and pass the results to expect_well_formed, which checks coverage and
 * line numbers. The later tests cover text_of_lines and line_block, which give lines a single line
 * feed as their ending, and the messages of StreamError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_error.hpp"
#include "core/stream_reader/stream_reader.hpp"

namespace brevora {
namespace {

// The returned lines are views, so the text passed in must outlive them.
std::vector<StreamLine> all_lines(std::string_view text) {
    std::vector<StreamLine> lines;
    LineIter iter(text);
    while (std::optional<StreamLine> line = iter.next()) lines.push_back(*line);
    return lines;
}

// The three vectors run in parallel, one entry for each expected line.
struct LineCase {
    std::string text;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> offsets;
    std::vector<bool> terminated;
};

// A "\n" ends a line and takes one "\r" directly before it along. A lone "\r" is content while a
// line feed still follows, but ends a line after the last one: "a\rb\nc" starts with the line
// "a\rb", whereas "a\rb" gives a and b.
TEST(LineIterTest, SplitsAtLineFeedsAndTrailingCarriageReturns) {
    const std::vector<LineCase> cases = {
        {"", {}, {}, {}},
        {"a\r\nb", {"a", "b"}, {0, 3}, {true, false}},
        {"a\rb\nc", {"a\rb", "c"}, {0, 4}, {true, false}},
        {"a\rb", {"a", "b"}, {0, 2}, {true, false}},
        {"x\n", {"x"}, {0}, {true}},
        {"\n", {""}, {0}, {true}},
        {"\r\n", {""}, {0}, {true}},
        {"ab\ncd", {"ab", "cd"}, {0, 3}, {true, false}},
        {"a\r\r\nb", {"a\r", "b"}, {0, 4}, {true, false}},
        {"a\nb\rc", {"a", "b", "c"}, {0, 2, 4}, {true, true, false}},
        {"a\rb\r", {"a", "b"}, {0, 2}, {true, true}},
        {"\n\n", {"", ""}, {0, 1}, {true, true}},
        {"\r", {""}, {0}, {true}},
        {"no terminator", {"no terminator"}, {0}, {false}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const std::vector<StreamLine> lines = all_lines(c.text);
        // Must be fatal, since the loop indexes the expected vectors by the number of lines read.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i]);
            EXPECT_EQ(lines[i].offset, c.offsets[i]);
            // Line numbers start at 1, while offsets are bytes from 0.
            EXPECT_EQ(lines[i].line_number, i + 1);
            EXPECT_EQ(lines[i].terminated, c.terminated[i]);
        }
    }
}

TEST(LineIterTest, LinesBorrowTheIteratedText) {
    const std::string text = "first\nsecond";
    const std::vector<StreamLine> lines = all_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    // "first\n" takes 6 bytes. Comparing addresses rather than contents shows that the line was
    // not copied.
    EXPECT_EQ(lines[1].text.data(), text.data() + 6);
}

TEST(LineIterTest, ManyCarriageReturnsWithoutLineFeedStayLinear) {
    // A tail of lone carriage returns must not rescan the whole rest for a line feed per line.
    std::string text;
    // The text has 600000 bytes and no line feed. Searching the rest for one at each of the 200000
    // lines would visit about 60 billion bytes, which would show as a very long run.
    for (int i = 0; i < 200000; ++i) text += "ab\r";
    const std::vector<StreamLine> lines = all_lines(text);
    ASSERT_EQ(lines.size(), 200000u);
    EXPECT_EQ(lines.back().text, "ab");
    EXPECT_EQ(lines.back().offset, 3u * 199999);
}

TEST(StreamReaderTest, OwnsTheTextAndIteratesItsLines) {
    // At 11 bytes, this is short enough for common std::string implementations to store inside the
    // object itself, where a move changes the address of the characters.
    std::string input = "alpha\nbeta\n";
    StreamReader reader = StreamReader::from_str_owned(std::move(input));
    EXPECT_EQ(reader.text(), "alpha\nbeta\n");
    LineIter iter = reader.iter_lines();
    // Both this view and the iterator date from before the move, and both are used after it.
    const std::string_view first = iter.next()->text;
    // Moving the reader keeps every view of its text valid, even for a short text.
    StreamReader moved = std::move(reader);
    EXPECT_EQ(first, "alpha");
    EXPECT_EQ(first.data(), moved.text().data());
    EXPECT_EQ(iter.next()->text, "beta");
    EXPECT_FALSE(iter.next().has_value());
}

TEST(StreamReaderTest, EmptyTextHasNoLinesAndNoChunks) {
    StreamReader reader = StreamReader::from_str_owned("");
    EXPECT_FALSE(reader.iter_lines().next().has_value());
    // An empty text gives no chunk at all rather than one empty chunk, in line with
    // expect_well_formed, which rejects empty chunks.
    EXPECT_TRUE(split_into_chunks(reader, 4).empty());
}

// Lines of `width` bytes (line feed included) until the text reaches `bytes`.
std::string filler(std::size_t bytes, std::size_t width = 100, char fill = 'x') {
    std::string text;
    while (text.size() + width <= bytes) {
        text.append(width - 1, fill);
        text += '\n';
    }
    // A shorter last line makes up the exact size and keeps the final line feed. For 262144 bytes
    // at width 100, 2621 lines give 262100 bytes and the last line takes 44.
    if (text.size() < bytes) {
        text.append(bytes - text.size() - 1, fill);
        text += '\n';
    }
    return text;
}

// Checks that the chunks cover the text in order and carry correct line numbers.
void expect_well_formed(const StreamReader& reader, const std::vector<InputChunk>& chunks) {
    std::size_t position = 0;
    std::uint64_t line = 1;
    for (const InputChunk& chunk : chunks) {
        // Each chunk must start where the one before ended, which rules out gaps and overlaps.
        EXPECT_EQ(chunk.start_offset, position);
        EXPECT_EQ(chunk.text.data(), reader.text().data() + position);
        EXPECT_EQ(chunk.first_line, line);
        EXPECT_FALSE(chunk.text.empty());
        // Only the chunk that reaches the end of the text may lack a final line feed.
        if (position + chunk.text.size() < reader.text().size()) EXPECT_EQ(chunk.text.back(), '\n');
        position += chunk.text.size();
        // The next chunk's first line is this one's plus the line feeds passed, so numbering runs
        // on through the whole text.
        line += std::count(chunk.text.begin(), chunk.text.end(), '\n');
    }
    // Without this, chunks that stop short of the end would pass the checks in the loop.
    EXPECT_EQ(position, reader.text().size());
}

TEST(SplitIntoChunksTest, SmallInputIsOneChunk) {
    StreamReader reader = StreamReader::from_str_owned(filler(100, 10));
    // An even share for 8 threads would be about 12 bytes, but small texts are not split however
    // many threads are asked for.
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text.size(), 100u);
    EXPECT_EQ(chunks[0].first_line, 1u);
}

TEST(SplitIntoChunksTest, OneMebibyteOnTwoThreadsCutsAtFirstLineStartAfterHalf) {
    // 524288 is not a line start with 100-byte lines: the cut is the next one, 524300.
    StreamReader reader = StreamReader::from_str_owned(filler(1048576));
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 2);
    expect_well_formed(reader, chunks);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text.size(), 524300u);
    // 524300 bytes hold 5243 lines of 100 bytes, and numbering starts at 1.
    EXPECT_EQ(chunks[1].first_line, 5244u);
}

TEST(SplitIntoChunksTest, ZeroThreadsCountsAsOne) {
    StreamReader reader = StreamReader::from_str_owned(filler(3 * 262144 + 777, 61));
    const std::vector<InputChunk> zero = split_into_chunks(reader, 0);
    const std::vector<InputChunk> one = split_into_chunks(reader, 1);
    ASSERT_EQ(zero.size(), one.size());
    for (std::size_t i = 0; i < zero.size(); ++i) {
        EXPECT_EQ(zero[i].text, one[i].text);
        EXPECT_EQ(zero[i].first_line, one[i].first_line);
    }
    expect_well_formed(reader, zero);
}

TEST(SplitIntoChunksTest, TargetIsCappedAtFiveMebibytes) {
    // One thread's share would be all 12582912 bytes. With the cap, the first cut leaves 7339912
    // bytes, more than one target and less than two, hence three chunks.
    StreamReader reader = StreamReader::from_str_owned(filler(12 * 1048576, 1000));
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 1);
    expect_well_formed(reader, chunks);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].text.size(), 5243000u);  // first line start at or after 5242880
}

// A text whose first cut (with 8 threads, target 262144) lies exactly at byte 262144, followed
// by `after` and then more filler.
std::string cut_then(const std::string& after) { return filler(262144) + after + filler(300000); }

// The text in `after` starts exactly at the first possible cut, so `absorbed` measures how far the
// cut was pushed back.
struct ContinuationCase {
    const char* name;
    std::string after;
    std::size_t absorbed;  // bytes of `after` that stay in the first chunk
};

// Lines starting with a space or tab after the cut join the chunk before it, until the first line
// that does not. An empty line ends the run even if indented lines follow: in " a\n\n b\n" only
// the 3 bytes of " a\n" are absorbed. In the first row, two lines of 9 bytes make 18.
TEST(SplitIntoChunksTest, IndentedContinuationLinesStayWithTheirLine) {
    const std::vector<ContinuationCase> cases = {
        {"spaces", "  at one\n  at two\n[next\n", 18},
        {"tab", "\tframe\n1 digit\n", 7},
        {"then empty line", " a\n\n b\n", 3},
        {"then lone CR", " a\n\r\n", 3},
        {"then letter", " a\nword\n", 3},
        {"not indented", "[first\n", 0},
        {"empty first", "\n  x\n", 0},
    };
    for (const ContinuationCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamReader reader = StreamReader::from_str_owned(cut_then(c.after));
        const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
        expect_well_formed(reader, chunks);
        EXPECT_EQ(chunks[0].text.size(), 262144 + c.absorbed);
    }
}

TEST(SplitIntoChunksTest, CutInsideALineMovesToTheNextLineStart) {
    // Byte 262144 falls 50 bytes into a 100-byte line.
    const std::string text = filler(262094) + std::string(99, 'y') + "\n" + "  cont\n" + filler(300000);
    StreamReader reader = StreamReader::from_str_owned(text);
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
    expect_well_formed(reader, chunks);
    // The cut first moves to the end of the y line at 262194, and then past the 7 bytes of the
    // indented line, to 262201.
    EXPECT_EQ(chunks[0].text.size(), 262094u + 100 + 7);
}

TEST(SplitIntoChunksTest, IndentedRunPastTwiceTheTargetEndsAtTheFirstCut) {
    // The run must reach past byte 524288, twice the target. It consists of 18-byte lines, 262170
    // bytes in all, and so ends at 524314.
    std::string indented;
    while (indented.size() < 262144 + 10) indented += "    indented line\n";
    StreamReader reader = StreamReader::from_str_owned(cut_then(indented));
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
    expect_well_formed(reader, chunks);
    // Past the limit the extension is given up entirely, not shortened, so the second chunk starts
    // with an indented line.
    EXPECT_EQ(chunks[0].text.size(), 262144u);
    EXPECT_EQ(chunks[1].text.substr(0, 4), "    ");
}

TEST(SplitIntoChunksTest, UnterminatedIndentedLastLineRunsToTheEnd) {
    // The indented run reaches the end of the text, so nothing is left for a second chunk.
    StreamReader reader = StreamReader::from_str_owned(filler(262144) + "  a\n  last");
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
    ASSERT_EQ(chunks.size(), 1u);
    expect_well_formed(reader, chunks);
}

TEST(SplitIntoChunksTest, NoLineFeedAfterTheTargetGivesOneChunk) {
    // The only line feeds lie in the first 1000 bytes, well before the target. With no line start
    // to cut at, the chunk grows past even twice the target.
    StreamReader reader = StreamReader::from_str_owned(filler(1000) + std::string(600000, 'z'));
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 8);
    ASSERT_EQ(chunks.size(), 1u);
    expect_well_formed(reader, chunks);
}

TEST(SplitIntoChunksTest, ManyThreadsGiveWellFormedChunks) {
    // The share is 4194309 / 16, or 262144 in whole bytes, so sixteen exact cuts would leave 5
    // bytes for a seventeenth chunk.
    StreamReader reader = StreamReader::from_str_owned(filler(4 * 1048576 + 5, 37));
    const std::vector<InputChunk> chunks = split_into_chunks(reader, 16);
    expect_well_formed(reader, chunks);
    // Each cut moves forward to a line start, so the sixteenth chunk takes the 5 bytes over 4 MiB.
    EXPECT_EQ(chunks.size(), 16u);
}

// The lines of each chunk, as read.
std::vector<std::vector<std::string>> chunk_lines(const std::vector<InputChunk>& chunks) {
    // Line texts carry no terminators, so the results for a CR LF text and its LF form can be
    // compared directly.
    std::vector<std::vector<std::string>> lines;
    for (const InputChunk& chunk : chunks) {
        lines.emplace_back();
        for (const StreamLine& line : all_lines(chunk.text)) lines.back().emplace_back(line.text);
    }
    return lines;
}

// Sizes count content bytes: a CR LF text is cut at the same lines as its LF form, in each case
// whichever way the cut, the extension limit and the size of the last chunk fall.
TEST(SplitIntoChunksTest, CrLfTextIsCutAtTheLinesOfItsLfForm) {
    std::string indented;
    while (indented.size() < 262144 + 10) indented += "    indented line\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut inside a line", filler(262094) + std::string(99, 'y') + "\n  cont\n" + filler(300000)},
        {"cut at a line start", cut_then("  at one\n[next\n")},
        {"run past the limit", cut_then(indented)},
        {"many short lines", filler(3 * 1048576 + 11, 7)},
        {"just over the target", filler(262144 + 50, 10)},
    };
    for (const auto& [name, lf] : cases) {
        SCOPED_TRACE(name);
        std::string crlf;
        // Raw sizes grow here: 10-byte lines become 11 bytes long. Counted raw, 262144 bytes would
        // be reached after 23832 lines instead of 26215, and the cuts would differ.
        for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        StreamReader lf_reader = StreamReader::from_str_owned(lf);
        StreamReader crlf_reader = StreamReader::from_str_owned(crlf);
        // Two thread counts give different targets: for the text of many short lines, about
        // 1572869 bytes on 2 threads and 393217 on 8.
        for (std::uint64_t threads : {2u, 8u}) {
            const std::vector<InputChunk> crlf_chunks = split_into_chunks(crlf_reader, threads);
            expect_well_formed(crlf_reader, crlf_chunks);
            EXPECT_EQ(chunk_lines(crlf_chunks), chunk_lines(split_into_chunks(lf_reader, threads)));
        }
    }
}

// Only the ending of a line is replaced, and an unterminated last line gets none. The result may
// still hold CR LF, as "a\r\r\nb" becomes "a\r\nb", so a second pass can change the text again.
TEST(TextOfLinesTest, EveryLineEndsInALineFeedAsRead) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\r\nb", "a\nb"},
        {"a\rb\nc", "a\rb\nc"},
        {"a\r\r\nb", "a\r\nb"},
        {"a\nb\rc\r", "a\nb\nc\n"},
        {"only\rcarriage\rreturns", "only\ncarriage\nreturns"},
        {"ends in cr\r", "ends in cr\n"},
        {"\r\n\r\n", "\n\n"},
        {"a\nb\n", "a\nb\n"},
        {"a\n\nb", "a\n\nb"},
        {"\n", "\n"},
        {"no line end", "no line end"},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(text_of_lines(text), lines);
        // Read up to a limit, the text is the beginning of the whole one.
        for (std::size_t limit = 0; limit <= lines.size() + 1; ++limit) {
            // The limit counts bytes of the result, not of the input, and may fall inside a line.
            // Zero gives an empty text rather than meaning no limit, and a limit past the end
            // gives the whole.
            EXPECT_EQ(text_of_lines(text, limit), lines.substr(0, limit)) << limit;
        }
    }
}

// Each line's block is its text with "\n" when terminated; it borrows the text exactly where a
// bare "\n" ended the line (or nothing did), and is a copy after CR LF and a lone "\r".
TEST(LineBlockTest, BlocksEndInOneLineFeedAndBorrowOnlyBareLineFeedLines) {
    // A view can include the line feed only if it directly follows the line's text. In "a\r\nb" a
    // "\r" stands between them, so the block "a\n" has to be built elsewhere.
    struct BlockCase {
        std::string text;
        std::vector<std::string> blocks;
        std::vector<bool> borrowed;
    };
    const std::vector<BlockCase> cases = {
        {"a\nb", {"a\n", "b"}, {true, true}},
        {"a\r\nb\n", {"a\n", "b\n"}, {false, true}},
        {"a\r\r\n\n", {"a\r\n", "\n"}, {false, true}},
        {"a\nb\rc\r", {"a\n", "b\n", "c\n"}, {true, false, false}},
        {"x\ry", {"x\n", "y"}, {false, true}},
        {"\n\r\n", {"\n", "\n"}, {true, false}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::vector<std::string> blocks;
        std::vector<bool> borrowed;
        std::string scratch;
        LineIter iter(c.text);
        while (std::optional<StreamLine> line = iter.next()) {
            const std::string_view block = line_block(*line, scratch);
            // Copied at once, because a block may lie in scratch, which is handed to the next call
            // as well.
            blocks.emplace_back(block);
            // A block counts as borrowed when its first byte lies inside the input. Since no block
            // in the table is empty, that address belongs to a real character.
            borrowed.push_back(block.data() >= c.text.data() && block.data() < c.text.data() + c.text.size());
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(borrowed, c.borrowed);
    }
}

// The io and utf8 errors add a colon and details to their code, while the other kinds show the
// code alone. A Utf8Error without a length reads as an incomplete sequence, one with a length as
// an invalid sequence of that many bytes.
TEST(StreamErrorTest, DisplayTexts) {
    const std::vector<std::pair<StreamError, std::string>> cases = {
        {StreamError::io("No such file or directory"), "E_STREAM_IO:No such file or directory"},
        {StreamError::utf8(Utf8Error{5, 2}), "E_STREAM_UTF8:invalid utf-8 sequence of 2 bytes from index 5"},
        {StreamError::utf8(Utf8Error{7, std::nullopt}), "E_STREAM_UTF8:incomplete utf-8 byte sequence from index 7"},
        {StreamError(StreamError::Kind::BinaryDetected), "E_STREAM_BINARY_DETECTED"},
        {StreamError(StreamError::Kind::InvalidPath), "E_STREAM_INVALID_PATH"},
        {StreamError(StreamError::Kind::UnsupportedEncoding), "E_STREAM_UNSUPPORTED_ENCODING"},
        {StreamError(StreamError::Kind::LineTooLong), "E_STREAM_LINE_TOO_LONG"},
        {StreamError(StreamError::Kind::InvalidArgument), "E_STREAM_INVALID_ARGUMENT"},
    };
    for (const auto& [error, display] : cases) EXPECT_EQ(std::string(error.what()), display);
    EXPECT_EQ(StreamError::io("x").kind(), StreamError::Kind::Io);
}

}  // namespace
}  // namespace brevora

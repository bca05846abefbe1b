#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/compression_pipeline/chunk_blocks.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/redaction/private_key_lines.hpp"
#include "core/redaction/protected_spans.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/thread_pool.hpp"
#include "linear_growth.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

const PluginDispatcher& dispatcher() {
    static const PluginDispatcher instance(default_plugins(), true);
    return instance;
}

// About `lines` log lines with `insert` placed after line `at`.
std::string log_with(std::size_t lines, std::size_t at, const std::string& insert) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += "Jun  3 10:00:" + std::to_string(i % 60) + " host sshd[" + std::to_string(i) + "]: session opened\n";
        if (i == at) text += insert;
    }
    return text;
}

constexpr std::string_view kKey =
    "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n"
    "-----END RSA PRIVATE KEY-----\n";

// What a chunk's first pass reads of its text is the same whether the input's protected spans
// tell it or the chunk's own text is searched: wherever the key block or the members stand,
// coloured or not, on 1 to 8 workers.
TEST(ProtectedSpans, ChunksReadAsTheirOwnTextsWouldTell) {
    const std::vector<std::string> inserts = {
        "",
        std::string(kKey),
        "- value: Hq3Zt8Kw0000Lm9Px4\n  a: 1\n  name: API_TOKEN\n",
        "{\"value\": \"Hq3Zt8Kw0000Lm9Px4\",\n\"name\": \"DB_PASSWORD\"}\n",
        "- \x1b[1mvalue\x1b[0m: Hq3Zt8Kw0000Lm9Px4\n  \x1b[1mna\x1b[0mme: API_TOKEN\n",
    };
    for (const std::string& insert : inserts) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{6000}, std::size_t{13000}, std::size_t{19999}}) {
            const std::string text = log_with(20000, at, insert);
            for (const std::uint64_t threads : {1, 2, 4, 8}) {
                SCOPED_TRACE(insert + " after line " + std::to_string(at) + " on " + std::to_string(threads));
                const ProtectedSpans spans = find_protected_spans(text, threads);
                const StreamReader reader = StreamReader::from_str_borrowed(text);
                const std::vector<InputChunk> chunks = split_into_chunks(reader, threads, true, std::nullopt, &spans);
                ASSERT_EQ(chunks.size(), split_into_chunks(reader, threads).size());
                for (const InputChunk& chunk : chunks) {
                    const ChunkBlocks told = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{}, &spans);
                    const ChunkBlocks searched = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{});
                    EXPECT_EQ(told.key_markers, holds_private_key_marker(chunk.text));
                    ASSERT_EQ(told.member_groups.size(), searched.member_groups.size());
                    for (std::size_t g = 0; g < told.member_groups.size(); ++g) {
                        EXPECT_EQ(told.member_groups[g].from, searched.member_groups[g].from);
                        EXPECT_EQ(told.member_groups[g].to, searched.member_groups[g].to);
                    }
                    EXPECT_EQ(told.name_candidates, searched.name_candidates);
                    EXPECT_EQ(told.offsets, searched.offsets);
                }
            }
        }
    }
}

// The same where the pool's pieces for two threads (two each, ending at the first line start
// from a quarter of the text on) end at each byte of a coloured member: a member that begins
// in one piece is read whole from there.
TEST(ProtectedSpans, AMemberPartedByThePiecesIsFound) {
    const std::string item = "- \x1b[1mvalue\x1b[0m: Hq3Zt8Kw0000Lm9Px4\n  \x1b[1mna\x1b[0mme: API_TOKEN\n";
    constexpr std::size_t kSize = 600000;
    const std::size_t step = kSize / 4 + 1;  // where the second piece starts
    for (std::size_t k = 0; k <= item.size(); ++k) {
        SCOPED_TRACE(k);
        std::string text(step - k - 1, 'x');
        for (std::size_t at = 49; at < text.size(); at += 50) text[at] = '\n';
        text += '\n';
        text += item;
        while (text.size() + 51 <= kSize) text += std::string(49, 'y') + "\n";
        text += std::string(kSize - text.size() - 1, 'z') + "\n";
        ASSERT_EQ(text.size(), kSize);
        const ProtectedSpans spans = find_protected_spans(text, 2);
        ASSERT_FALSE(spans.member_windows.empty());
        for (const InputChunk& chunk : split_into_chunks(StreamReader::from_str_borrowed(text), 2, true, std::nullopt,
                                                         &spans)) {
            const ChunkBlocks told = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{}, &spans);
            const ChunkBlocks searched = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{});
            EXPECT_EQ(told.member_groups.size(), searched.member_groups.size());
            EXPECT_EQ(told.offsets, searched.offsets);
        }
    }
}

// A text the sequential body cuts into several chunks reads the spans found for its cuts: a key
// block and a value whose name stands two lines later, in one chunk or the next, stay out of
// the output.
TEST(ProtectedSpans, TheSequentialBodyKeepsEveryChunksSecrets) {
    PipelineConfig sequential;
    sequential.parallel_threshold = std::uint64_t{1} << 40;
    const std::string secrets = std::string(kKey) + "- value: Hq3Zt8Kw0000Lm9Px4\n  a: 1\n\n  name: API_TOKEN\n";
    for (const std::size_t at : {std::size_t{1000}, std::size_t{60000}, std::size_t{119000}}) {
        SCOPED_TRACE(at);
        const std::string text = log_with(120000, at, secrets);
        ASSERT_GT(text.size(), std::size_t{5} << 20);
        CompressionPipeline pipeline(sequential, default_plugins());
        const std::string out = write_compression_output(pipeline.compress(text));
        EXPECT_EQ(out.find("MIIEowIBAAKCAQEA"), std::string::npos);
        EXPECT_EQ(out.find("Hq3Zt8Kw"), std::string::npos);
    }
}

// A text of many pieces on every thread count: the markers are those of the whole text, every
// member is in a window, and each chunk reads as its own text would tell, wherever the key
// blocks and members stand beside the pieces' ends, with LF and CR LF line ends.
TEST(ProtectedSpans, ATextOfManyPiecesIsSearchedWhole) {
    const std::string member = "{\"value\": \"Hq3Zt8Kw0000Lm9Px4\",\n\"name\": \"DB_PASSWORD\"}\n";
    for (const bool crlf : {false, true}) {
        std::string text;
        for (std::size_t i = 0; text.size() < (std::size_t{6} << 20); ++i) {
            text += "Jun  3 10:00:" + std::to_string(i % 60) + " host sshd[" + std::to_string(i * 7919 % 99991) +
                    "]: session opened for user u" + std::to_string(i % 97) + "\n";
            if (i % 4999 == 17) text += kKey;
            if (i % 7001 == 3) text += member;
        }
        if (crlf) {
            std::string with_crlf;
            for (const char c : text) with_crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = with_crlf;
        }
        const std::vector<std::size_t> members = [&] {
            std::vector<std::size_t> at;
            for (std::size_t p = text.find("\"name\""); p != std::string::npos; p = text.find("\"name\"", p + 1)) {
                at.push_back(p);
            }
            return at;
        }();
        ASSERT_FALSE(members.empty());
        for (const std::uint64_t threads : {2, 4, 8}) {
            SCOPED_TRACE(std::to_string(threads) + (crlf ? " CR LF" : " LF"));
            const ProtectedSpans spans = find_protected_spans(text, threads);
            EXPECT_EQ(spans.key_markers, private_key_markers(text));
            for (const std::size_t at : members) EXPECT_TRUE(spans.may_hold_member_groups(at, at + 1)) << at;
            const StreamReader reader = StreamReader::from_str_borrowed(text);
            for (const InputChunk& chunk : split_into_chunks(reader, threads, true, std::nullopt, &spans)) {
                const ChunkBlocks told = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{}, &spans);
                const ChunkBlocks searched = read_chunk_blocks(dispatcher(), chunk, BlockDedupConfig{});
                EXPECT_EQ(told.key_markers, holds_private_key_marker(chunk.text));
                EXPECT_EQ(told.member_groups.size(), searched.member_groups.size());
                EXPECT_EQ(told.offsets, searched.offsets);
            }
        }
    }
}

// The pieces cover the text in order and each ends at a line start or the text's end, so that
// no line and no CR LF pair is parted: the content lengths of the pieces add up to the text's.
TEST(ProtectedSpans, PiecesAreRunsOfWholeLines) {
    const std::string lines = log_with(100000, 50000, std::string(40000, 'x') + "\n");
    std::string crlf;
    for (const char c : lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {lines, crlf, crlf + "tail\r", std::string(600000, 'y'), std::string()}) {
        for (const std::uint64_t threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(text.size()) + " on " + std::to_string(threads));
            const std::vector<ByteRange> pieces = protected_span_pieces(text, threads);
            std::size_t at = 0;
            std::size_t content = 0;
            for (const ByteRange piece : pieces) {
                EXPECT_EQ(piece.from, at);
                EXPECT_TRUE(piece.to == text.size() || (piece.to > piece.from && text[piece.to - 1] == '\n'));
                content += content_length(std::string_view(text).substr(piece.from, piece.to - piece.from));
                at = piece.to;
            }
            EXPECT_EQ(at, text.size());
            EXPECT_EQ(content, content_length(text));
            if (threads == 1 || ThreadPool::global_thread_count() == 1) EXPECT_EQ(pieces.size(), 1u);
        }
    }
}

// One long line of many "name" members is searched in one piece, not read again by the window
// of each piece that a byte count would part it into.
TEST(ProtectedSpans, OneLongLineIsSearchedInLinearTime) {
    const auto line = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; text.size() < n; ++i) {
            text += "{\"name\": \"key" + std::to_string(i) + "\", \"value\": \"v" + std::to_string(i % 97) + "\"} ";
        }
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(4'500'000, line, [](const std::string& text) {
        return find_protected_spans(text, 8).member_windows.size();
    }));
}

TEST(ProtectedSpans, TellWhichPartsHoldAKeyMarkerOrMayHoldGroups) {
    const std::string text = log_with(20000, 10000, std::string(kKey) + "- value: V\n  name: API_TOKEN\n");
    const std::size_t marker = text.find("PRIVATE KEY-----");
    const std::size_t member = text.find("name: API_TOKEN");
    for (const std::uint64_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        const ProtectedSpans spans = find_protected_spans(text, threads);
        EXPECT_EQ(spans.key_markers, private_key_markers(text));
        EXPECT_TRUE(spans.holds_key_marker(0, text.size()));
        EXPECT_TRUE(spans.holds_key_marker(marker, marker + 1));
        EXPECT_FALSE(spans.holds_key_marker(0, marker));
        EXPECT_FALSE(spans.holds_key_marker(text.rfind("PRIVATE KEY-----") + 1, text.size()));
        EXPECT_TRUE(spans.may_hold_member_groups(member, member + 1));
        EXPECT_FALSE(spans.member_windows.empty());
    }
    const ProtectedSpans none = find_protected_spans(log_with(20000, 0, ""), 4);
    EXPECT_TRUE(none.key_markers.empty());
    EXPECT_TRUE(none.member_windows.empty());
    EXPECT_FALSE(none.may_hold_member_groups(0, 1000000));
    const ProtectedSpans empty = find_protected_spans("", 4);
    EXPECT_FALSE(empty.holds_key_marker(0, 0));
}

// A whole text searched in one window tells whether strip_ansi keeps its lines as the text
// itself tells, and then every chunk it is cut into keeps them too; searched in several
// windows, it tells nothing.
TEST(ProtectedSpans, OneWindowTellsWhetherTheLinesAreKept) {
    const std::vector<std::string> inserts = {
        "", "a \x1b lone escape\n", "\x1b[31mred\x1b[0m\n", "lost escape [31mred[0m\n", "\"\\033[0m\" in code\n",
    };
    for (const std::string& insert : inserts) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{70000}, std::size_t{149999}}) {
            SCOPED_TRACE(insert + " after line " + std::to_string(at));
            const std::string text = log_with(150000, at, insert);
            const ProtectedSpans spans = find_protected_spans(text, 1);
            EXPECT_EQ(spans.keeps_lines, strip_ansi_keeps_lines(text));
            const StreamReader reader = StreamReader::from_str_borrowed(text);
            const std::vector<InputChunk> chunks = split_into_chunks(reader, 1, true, std::nullopt, &spans);
            ASSERT_GT(chunks.size(), 1u);
            for (const InputChunk& chunk : chunks) {
                if (spans.keeps_lines) EXPECT_TRUE(strip_ansi_keeps_lines(chunk.text));
            }
            if (ThreadPool::global_thread_count() > 1) EXPECT_FALSE(find_protected_spans(text, 2).keeps_lines);
        }
    }
}

}  // namespace
}  // namespace brevora

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/compression_pipeline/chunk_blocks.hpp"
#include "core/compression_pipeline/chunk_lines.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/byte_count.hpp"
#include "core/utils/thread_pool.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

// Per offered line of a run, in input order: whether it became a reference, and the block
// text its reference stands for ("" for a line that stays text).
using Outcomes = std::vector<std::string>;

const PluginDispatcher& dispatcher() {
    static const PluginDispatcher instance(default_plugins(), true);
    return instance;
}

// The lines of `texts` offered one by one to a cache that lives through all of them, as the
// sequential body offers them.
Outcomes one_by_one(const std::vector<std::string>& texts, const BlockDedupConfig& dedup) {
    SharedBlockDedup cache(dedup, dispatcher().kept_blocks());
    DictionaryManager manager;
    Outcomes outcomes;
    for (const std::string& text : texts) {
        SharedBlockDedup::Session session(cache);
        const ChunkBlocks read = read_chunk_blocks(dispatcher(), InputChunk{text, 0, 1}, dedup);
        std::string scratch;
        for (const std::size_t offset : read.offsets) {
            const std::string_view block = block_at(text, offset, scratch);
            outcomes.push_back(session.dedup_block(block, &manager) ? std::string(block) : "");
        }
    }
    return outcomes;
}

// The same lines run through ChunkRun, each text cut into chunks for `threads` workers and
// used on a pool of that many, the runs sharing one cache.
Outcomes in_chunks(const std::vector<std::string>& texts, const BlockDedupConfig& dedup, std::size_t threads) {
    SharedBlockDedup cache(dedup, dispatcher().kept_blocks());
    DictionaryManager manager;
    ThreadPool pool(threads);
    Outcomes outcomes;
    for (const std::string& text : texts) {
        const std::vector<InputChunk> chunks =
            split_into_chunks(StreamReader::from_str_borrowed(text), threads, /*count_lines=*/false);
        manager.open_lanes(chunks.size());
        SharedBlockDedup::Session session(cache);
        ChunkRun run(session, chunks, dispatcher(), dedup, &manager);
        std::vector<Outcomes> per_chunk(chunks.size());
        run.run(pool, [&](std::size_t k) {
            const ChunkBlocks& chunk = run.chunk(k);
            const ChunkBlocks again = read_chunk_blocks(dispatcher(), chunks[k], dedup);
            std::string scratch;
            for (std::size_t i = 0; i < chunk.outcomes.size(); ++i) {
                const std::string_view block = block_at(again.text.view(), again.offsets[i], scratch);
                const std::uint32_t outcome = chunk.outcomes[i];
                const bool replaced =
                    outcome != SharedBlockDedup::kStaysText && run.reference(k, outcome).text == block;
                per_chunk[k].push_back(replaced ? std::string(block) : "");
            }
        });
        for (const Outcomes& chunk : per_chunk) outcomes.insert(outcomes.end(), chunk.begin(), chunk.end());
        manager.close_lanes();
    }
    return outcomes;
}

std::string repeated_lines(std::size_t bytes, bool access_records, std::size_t period = 300) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += "step " + std::to_string(i % period) + " of the build ran\n";
        if (i % 7 == 0) text += "make[2]: Leaving directory '/home/user/project/build'\r\n";
        // Repeated access records stay text in their slice.
        if (access_records && i % 5 == 0) {
            text += "10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] \"GET /index.html HTTP/1.1\" 200 512\n";
        }
    }
    return text;
}

TEST(ChunkBlocksTest, ChunksSettledSideBySideGiveTheOutcomesOfTheLinesOfferedOneByOne) {
    BlockDedupConfig small_tables;
    small_tables.max_seen = 500;     // the seen set is cleared many times over
    small_tables.max_entries = 150;  // and the references run out
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        BlockDedupConfig dedup;
        std::size_t threads;
    };
    const Case cases[] = {
        {"repeated lines in every chunk", {repeated_lines(3 << 20, false)}, {}, 8},
        {"repeated access records", {repeated_lines(3 << 20, true)}, {}, 8},
        {"one chunk", {repeated_lines(200000, true)}, {}, 8},
        {"two chunks on two workers", {repeated_lines(600000, false)}, {}, 2},
        {"many chunks on one worker", {repeated_lines(2 << 20, true)}, {}, 1},
        {"small tables", {repeated_lines(3 << 20, true, 2000)}, small_tables, 4},
        {"a second run meets the references of the first",
         {repeated_lines(1 << 20, false), repeated_lines(2 << 20, true)},
         {},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcomes expected = one_by_one(c.texts, c.dedup);
        EXPECT_EQ(in_chunks(c.texts, c.dedup, c.threads), expected);
        EXPECT_NE(std::count(expected.begin(), expected.end(), ""), static_cast<std::ptrdiff_t>(expected.size()));
    }
}

// The stamp of the chunk's first line that begins with "[" and one the converter reads, every
// line read in turn.
std::optional<UtcTime> first_stamp_line_by_line(std::string_view text) {
    TimestampConverter reader;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        if (!line->text.starts_with('[')) continue;
        reader.split_line(line->text);
        if (reader.base()) return reader.base();
    }
    return std::nullopt;
}

TEST(ChunkBlocksTest, ItsLineFeedsAndFirstStampAreThoseOfTheChunksOwnText) {
    const std::string envelope = "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:00.1234567Z [2024-05-01T10:00:00Z] a\"}\n"
                                 "{\"logStream\":\"runner\",\"message\":\"2024-05-01T10:00:01.1234567Z b\"}\n";
    const std::string texts[] = {
        "",
        "no line feed",
        "a\nb\n[2024-01-02T03:04:05Z] c\n",
        "a\r\n[not a stamp]\r\n[2024-01-02T03:04:05Z] b\r\nc",
        "a\n[x\r[2024-01-02T03:04:05Z] in a line\n[2024-01-02T03:04:06Z] d\n",
        "a\nb\r[2024-01-02T03:04:05Z] after a lone carriage return\rc\r",
        "[2024-01-02T03:04:05Z] first\n\n\n",
        envelope,
    };
    bool some_unwrapped = false;
    std::size_t stamped = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const ChunkBlocks read = read_chunk_blocks(dispatcher(), InputChunk{text, 0, 1}, BlockDedupConfig{});
        some_unwrapped = some_unwrapped || read.text.view() != text;
        EXPECT_EQ(read.line_feeds, count_byte(text, '\n'));
        EXPECT_EQ(read.first_time_stamp, first_stamp_line_by_line(text));
        stamped += read.first_time_stamp ? 1 : 0;
    }
    EXPECT_TRUE(some_unwrapped);
    EXPECT_GE(stamped, 4u);
}

TEST(ChunkBlocksTest, ANameAndTheLinesUpToItsValueAreNeverOffered) {
    // They reach their slice together; a name line that no value follows is offered as any
    // other line is.
    const std::string text =
        "Your API token:\n\n   \nHq3Zt8Kw2Lm9Px4Rv7Ns1Bc6\nRefreshing the access token\n[INFO] served request 1\n"
        "\x1b[1;34mpassword\x1b[0m:\n\x1b[2m  Hq3Zt8Kw2Lm9Px4Rv7Ns1Bc6\x1b[0m\n";
    const ChunkBlocks read = read_chunk_blocks(dispatcher(), InputChunk{text, 0, 1}, BlockDedupConfig{});
    std::vector<std::string> offered;
    std::string scratch;
    for (const std::size_t offset : read.offsets) offered.emplace_back(block_at(text, offset, scratch));
    EXPECT_EQ(offered, (std::vector<std::string>{"Refreshing the access token\n", "[INFO] served request 1\n"}));
}

TEST(ChunkBlocksTest, AFailingUseEndsTheRunOnceTheOtherChunksAreUsed) {
    // The other chunks are still used (none waits for the failed one), then the failure ends the run.
    const std::string text = repeated_lines(3 << 20, false);
    const BlockDedupConfig dedup;
    SharedBlockDedup cache(dedup);
    DictionaryManager manager;
    ThreadPool pool(4);
    const std::vector<InputChunk> chunks =
        split_into_chunks(StreamReader::from_str_borrowed(text), 8, /*count_lines=*/false);
    manager.open_lanes(chunks.size());
    SharedBlockDedup::Session session(cache);
    ChunkRun run(session, chunks, dispatcher(), dedup, &manager);
    std::mutex mutex;
    std::vector<std::size_t> used;
    EXPECT_THROW(run.run(pool,
                         [&](std::size_t k) {
                             if (k == 2) throw std::runtime_error("chunk 2");
                             const std::lock_guard lock(mutex);
                             used.push_back(k);
                         }),
                 std::runtime_error);
    EXPECT_EQ(used.size(), chunks.size() - 1);
    manager.close_lanes();
}

}  // namespace
}  // namespace brevora

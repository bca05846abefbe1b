#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/compression_pipeline/chunk_blocks.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/utils/thread_pool.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

// Every block's outcome per chunk, and the reference each repeated block became.
struct SettledText {
    std::vector<std::vector<std::uint32_t>> outcomes;
    std::vector<std::string> references;
};

// The chunks' two passes over `text` cut for `threads` workers: with every chunk read before the
// ordered pass, or with the ordered pass taking the chunks as they are read.
SettledText settle_text(const std::string& text, std::size_t threads, bool as_read) {
    const PluginDispatcher dispatcher(default_plugins(), true);
    const BlockDedupConfig dedup;
    SharedBlockDedup cache(dedup, dispatcher.kept_blocks());
    DictionaryManager manager;
    const std::vector<InputChunk> chunks =
        split_into_chunks(StreamReader::from_str_borrowed(text), threads, /*count_lines=*/false);
    manager.open_lanes(chunks.size());
    ThreadPool& pool = ThreadPool::global();
    SharedBlockDedup::Session session(cache);
    std::vector<ChunkBlocks> blocks;
    if (as_read) {
        blocks = read_and_settle_chunk_blocks(session, chunks, dispatcher, dedup, &manager, pool);
    } else {
        for (const InputChunk& chunk : chunks) blocks.push_back(read_chunk_blocks(dispatcher, chunk, dedup));
        settle_chunk_blocks(session, blocks, &manager, pool);
    }
    SettledText settled;
    for (const ChunkBlocks& chunk : blocks) {
        settled.outcomes.push_back(chunk.outcomes);
        for (const std::uint32_t outcome : chunk.outcomes) {
            if (outcome != SharedBlockDedup::kStaysText) settled.references.push_back(session.reference(outcome)->reference);
        }
    }
    manager.close_lanes();
    return settled;
}

std::string repeated_lines(std::size_t bytes, bool access_records) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += "step " + std::to_string(i) + " of the build ran\n";
        if (i % 7 == 0) text += "make[2]: Leaving directory '/home/user/project/build'\n";
        // Repeated access records stay text in their slice, which settles the chunks twice.
        if (access_records && i % 5 == 0) {
            text += "10.0.0.1 - - [02/Jan/2024:03:04:05 +0000] \"GET /index.html HTTP/1.1\" 200 512\n";
        }
    }
    return text;
}

TEST(ChunkBlocksTest, SettlingAsTheChunksAreReadGivesTheOutcomesOfSettlingThemAllAfterwards) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t threads;
    };
    const Case cases[] = {
        {"repeated lines in every chunk", repeated_lines(3 << 20, false), 8},
        {"repeated access records", repeated_lines(3 << 20, true), 8},
        {"one chunk", repeated_lines(200000, true), 8},
        {"two chunks", repeated_lines(600000, false), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettledText afterwards = settle_text(c.text, c.threads, false);
        const SettledText as_read = settle_text(c.text, c.threads, true);
        EXPECT_EQ(as_read.outcomes, afterwards.outcomes);
        EXPECT_EQ(as_read.references, afterwards.references);
        EXPECT_FALSE(afterwards.references.empty());
    }
}

}  // namespace
}  // namespace brevora

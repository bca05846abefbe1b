// Reading and slicing throughput on one core: a 10 MB build log and a 10 MB log of many
// repeated lines, in paragraph mode (the default) and line mode, plus the block cache.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "core/text_slicer/text_slicer.hpp"

using namespace brevora;

namespace {

// Generates two synthetic logs in memory and times how fast they are read, split into lines and
// sliced into items. Each case goes through run(), which repeats read_and_slice() and prints the
// fastest round. A round builds its own reader, dictionary manager, slicer and caches, so no round
// profits from entries stored by an earlier one. Sizes are decimal megabytes here and in the
// printed rate.
constexpr std::size_t kBytes = 10 * 1000 * 1000;

// The size is tested before each step, so the text ends with a complete step, slightly above
// kBytes. Step 0 meets both conditions below and gets a warning block and a blank line; step 7
// gets only the warning.
std::string build_log() {
    std::string text;
    unsigned i = 0;
    while (text.size() < kBytes) {
        const std::string n = std::to_string(i);
        text += "[ " + std::to_string(i % 100) + "%] Building CXX object src/core/CMakeFiles/core.dir/module" + n +
                ".cpp.o\n";
        text += "/usr/bin/c++ -DNDEBUG -I/home/user/project/src -I/home/user/project/include -O3 -Wall -Wextra "
                "-std=c++20 -fPIC -o src/core/CMakeFiles/core.dir/module" +
                n + ".cpp.o -c /home/user/project/src/core/module" + n + ".cpp\n";
        if (i % 7 == 0) {
            text += "/home/user/project/src/core/module" + n +
                    ".cpp:42:13: warning: unused variable 'x' [-Wunused-variable]\n   42 |     int x = 0;\n"
                    "      |         ^\n";
        }
        if (i % 50 == 0) text += "\n";
        ++i;
    }
    return text;
}

// Cycles through the five templates, so their lines recur unchanged. Every thirteenth step,
// starting with step 0, adds a request line whose number is new, which keeps the text from being
// purely periodic.
std::string repeated_log() {
    const std::vector<std::string> templates = {
        "2024-01-15 10:30:00 INFO  [main] org.example.Service - Processing request batch\n",
        "2024-01-15 10:30:00 DEBUG [worker-3] org.example.Cache - cache hit for key user:profile\n",
        "2024-01-15 10:30:01 WARN  [worker-1] org.example.Pool - connection pool nearly exhausted\n",
        "    at org.example.Handler.handle(Handler.java:120)\n",
        "\n",
    };
    std::string text;
    unsigned i = 0;
    while (text.size() < kBytes) {
        text += templates[i % templates.size()];
        if (i % 13 == 0) text += "request " + std::to_string(i) + " finished in " + std::to_string(i % 97) + " ms\n";
        ++i;
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads and slices the text; returns the number of items as a sink for the optimiser.
std::size_t read_and_slice(const std::string& input, std::uint8_t mode, bool with_dedup) {
    StreamReader reader = StreamReader::from_str_owned(input);
    auto manager = std::make_shared<DictionaryManager>();
    TextSlicer slicer = TextSlicer::with_dict_manager(true, mode, manager);
    SharedBlockDedup dedup(BlockDedupConfig{});
    LocalBlockCache local;
    std::vector<SlicerItem> items;
    std::size_t count = 0;
    LineIter lines = reader.iter_lines();
    // Line offsets index into this view, which belongs to the reader, so the reader has to outlive
    // the loop.
    const std::string_view text = reader.text();
    while (std::optional<StreamLine> line = lines.next()) {
        if (with_dedup) {
            // The block is the line with its line feed, as the pipeline offers it.
            const std::size_t block_size = line->text.size() + (line->terminated ? 1 : 0);
            // A block the cache takes counts as one item and never reaches the slicer. Item counts
            // with and without the cache can therefore differ for the same input.
            if (dedup.dedup_block(text.substr(line->offset, block_size), manager.get(), local)) {
                ++count;
                continue;
            }
        }
        slicer.push_line(*line, items);
        count += items.size();
        // Clearing keeps the vector's capacity, so later lines reuse the allocation.
        items.clear();
    }
    // Items handed over only at the end of input belong to the count as well.
    return count + slicer.finish().size();
}

const char* g_filter = nullptr;  // run only the case of this name

void run(const char* name, const std::string& input, std::uint8_t mode, bool with_dedup) {
    // The string_view makes this a comparison of characters; two plain pointers would be compared
    // by address.
    if (g_filter != nullptr && std::string_view(name) != g_filter) return;
    read_and_slice(input, mode, with_dedup);  // warm-up: builds the patterns
    constexpr int kRounds = 3;
    double best = 1e9;
    std::size_t items = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        items = read_and_slice(input, mode, with_dedup);
        // The fastest round is the one least disturbed by other load. For 10,000,000 bytes, a best
        // of 0.05 s prints as 200.0 MB/s and 50.0 ms.
        best = std::min(best, seconds_since(start));
    }
    std::printf("%-44s %8.1f MB/s  (%zu items, %.1f ms)\n", name, input.size() / best / 1e6, items, best * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    // The argument must equal a whole case name, spaces included. Both logs are still built, and a
    // name that matches no case prints nothing.
    if (argc > 1) g_filter = argv[1];
    const std::string build = build_log();
    const std::string repeated = repeated_log();
    run("build log, paragraph mode", build, 1, false);
    run("build log, line mode", build, 0, false);
    run("build log, paragraph mode + block cache", build, 1, true);
    run("repeated lines, paragraph mode", repeated, 1, false);
    run("repeated lines, line mode", repeated, 0, false);
    run("repeated lines, paragraph mode + block cache", repeated, 1, true);
    return 0;
}

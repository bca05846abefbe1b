#pragma once
// Test helpers shared by the plugin framework tests: slices over literal texts and a per-call
// plugin context that owns its block cache and arena.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_dedup/local_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin.hpp"
#include "linear_growth.hpp"
#include "test_support.hpp"

namespace brevora::testing_support {

// A one-line slice that borrows `text`.
inline Slice make_slice(std::string_view text, std::uint64_t id = 1) {
    return Slice{CowText::borrowed(text), id, 0, 1, 1, SliceFeatures{}, SliceType::Line};
}

// The members of a PluginCallContext, owned for one test.
struct TestContext {
    explicit TestContext(DictionaryManager* manager = nullptr)
        : dedup(BlockDedupConfig{}), ctx{manager, dedup, arena, nullptr} {}
    TestContext(const TestContext&) = delete;
    TestContext& operator=(const TestContext&) = delete;

    LocalBlockDedup dedup;
    Arena arena;
    PluginCallContext ctx;
};

// A text and whether a plugin's can_handle should claim it.
struct ClaimCase {
    std::string text;
    bool matches;
};

// Checks the match flag of every case and that `plugin` answers each with `confidence`.
inline void expect_claims(const Plugin& plugin, const std::vector<ClaimCase>& cases, float confidence) {
    for (const ClaimCase& c : cases) {
        const auto [matches, answered] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        EXPECT_EQ(answered, confidence) << c.text;
    }
}

// A text, whether a plugin's can_handle should claim it, and the confidence it should answer.
struct ScoreCase {
    std::string text;
    bool matches;
    float confidence;
};

// Checks the match flag and the confidence of every case.
inline void expect_scores(const Plugin& plugin, const std::vector<ScoreCase>& cases) {
    for (const ScoreCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        EXPECT_EQ(confidence, c.confidence) << c.text;
    }
}

// One row of a table of compaction cases: what a compactor makes of a text.
struct CompactCase {
    const char* name;
    std::string text;
    std::string expected;
};

// `line` and a line feed, `times` times.
inline std::string repeated_lines(std::string_view line, std::size_t times) {
    std::string text;
    text.reserve((line.size() + 1) * times);
    for (std::size_t i = 0; i < times; ++i) text.append(line).append("\n");
    return text;
}

// One to `most` pieces drawn at random and joined.
inline std::string random_pieces(const std::vector<std::string>& pieces, int most, std::mt19937& random) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % static_cast<unsigned>(most));
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    return text;
}

// The concatenated texts of an output's tokens.
inline std::string joined_text(const PluginOutput& output) {
    std::string text;
    for (const Token& token : output.tokens) text += token.text;
    return text;
}

// The text of the one Text token that `plugin` makes of `input` (through compress_in_arena,
// as the dispatcher calls it), checking that the output names the plugin.
inline std::string compress_to_text(const Plugin& plugin, std::string_view input, DictionaryManager* manager = nullptr) {
    TestContext context(manager);
    const PluginOutput output = plugin.compress_in_arena(make_slice(input), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.plugin_name, plugin.name());
    return output.tokens.empty() ? std::string() : output.tokens[0].text;
}

// Checks, text by text, that `plugin` claims and compresses the text (with a dictionary manager)
// and then runs `after(text, output, manager)` in time that grows linearly with the text.
template <class After>
void expect_each_handled_fast(const Plugin& plugin, const NamedTextsAtScale& texts, After after) {
    expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        DictionaryManager manager;
        plugin.can_handle(make_slice(text));
        after(text, compress_to_text(plugin, text, &manager), manager);
    });
}

}  // namespace brevora::testing_support

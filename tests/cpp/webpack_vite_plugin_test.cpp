/*
 * Checks how bundler logs are recognised, shortened and restored. Detection runs through
 * can_handle on a slice. The line helpers and compact_bundler_output are called directly, with a
 * null manager wherever only the folding matters and a real one where hashes turn into $M
 * references. The later tests go through the whole plugin and both pipelines, where the dictionary
 * made by compression is what restoring needs. The last test feeds long and malformed text to
 * compress and normalize.
 */
#include "plugins/webpack_vite_plugin/webpack_vite_plugin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/webpack_vite_plugin/bundler_output_compaction.hpp"

namespace brevora {
namespace {

using namespace webpack_vite_plugin;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

// Exactly 20 hex digits, the shortest run the tests below expect to count as an asset hash. The
// hash tests build on that length, so a shorter value here would make them fail.
const std::string kHash = "3f2a9c1be07d4a6f8e21";

// Expects two levels of confidence: 0.9 for a tool's own banner or statistics, and 0.7 for a
// script or style sheet under dist. A dist path to a page alone, or a script outside dist, is no
// match.
TEST(WebpackViteDetection, BannersThenDistFiles) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<float> confidence;  // none: no match
    };
    const std::vector<Case> cases = {
        {"the lower-case build banner", "vite v5.0.0 building for production...\n", std::nullopt},
        {"the dev server banner", "  VITE v5.0.0  ready in 312 ms\n", 0.9f},
        {"webpack 4 statistics", "Hash: 4f3c2a1b\nVersion: webpack 4.46.0\n", 0.9f},
        {"a gzip step", "computing gzip size...\n", 0.9f},
        {"a dist script", "dist/assets/index.js\n", 0.7f},
        {"a dist style sheet", "wrote dist/site.css\n", 0.7f},
        {"dist with pages only", "dist/index.html\n", std::nullopt},
        {"scripts without dist", "build/app.js\n", std::nullopt},
    };
    const WebpackVitePlugin plugin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.confidence.has_value());
        // The confidence is compared only for a match; what comes with a non-match is left open.
        if (c.confidence) {
            EXPECT_EQ(confidence, *c.confidence);
        }
    }
}

TEST(WebpackViteCompaction, NoiseSizesAndHashes) {
    // A noise line needs both the label with its colon and a value of the expected form. "Time:
    // 1523ms" goes, but "Time: compiled in 1523ms" carries words and must stay, and so must a Hash
    // value of 44 characters.
    const std::vector<std::pair<std::string, bool>> noise = {
        {"Hash: 4f3c2a1b", true},
        {"Hash: " + std::string(44, 'a'), false},
        {"Time: 1523ms", true},
        {"Time: compiled in 1523ms", false},
        {"  Built at: 2024-05-01 10:14:03", true},
        {"Version: webpack 4.46.0", true},
        {"Time", false},
        {"Timer started", false},
    };
    for (const auto& [line, expected] : noise) EXPECT_EQ(is_noise_line(line), expected) << line;

    // The first size on the line counts, so the gzip figure of 46.07 is passed over.
    EXPECT_EQ(extract_size_kb("dist/assets/index.js   143.36 kB │ gzip: 46.07 kB"), 143.36);
    // MiB and MB are both scaled by 1024, giving 2048 and 3072, while kB and KiB are taken as they
    // stand. A size in plain bytes yields no value at all, not a fraction of a kilobyte.
    EXPECT_EQ(extract_size_kb("vendor.js  2 MiB  1  [emitted]"), 2048.0);
    EXPECT_EQ(extract_size_kb("app.js  3 MB"), 3072.0);
    EXPECT_EQ(extract_size_kb("main.js  1.5 KiB"), 1.5);
    EXPECT_EQ(extract_size_kb("main.js  512 bytes"), std::nullopt);
    // Digits of other scripts match the pattern but are no number.
    EXPECT_EQ(extract_size_kb("main.js  \u0663 kB"), std::nullopt);

    EXPECT_TRUE(has_asset_hash("main." + kHash + ".js"));
    EXPECT_FALSE(has_asset_hash("main.3f2a9c1be07d4a6f8e2.js"));  // 19 digits
    EXPECT_FALSE(has_asset_hash("main." + kHash + "x.js"));        // no word boundary
    EXPECT_FALSE(has_asset_hash("ID3F2A9C1BE07D4A6F8E21A"));

    const WebpackVitePlugin plugin;
    EXPECT_EQ(plugin.normalize("main." + kHash + ".js built in 1.52s (120ms)"), "main.[HASH].js built in [TIME] ([TIME])");
}

TEST(WebpackViteCompaction, FoldsRunsIntoRecords) {
    const std::string vite_assets = "dist/index.html   0.46 kB\ndist/assets/index.css   1.39 kB\ndist/assets/index.js   143.36 kB\n";
    const std::string warning = "⚠️ warning: chunk is larger than 500 kB";
    const std::string built = "[0] ./src/index.js 1.2 KiB {0} [built]";
    // Each kind of run has its own smallest length: two asset lines stay where three fold, four
    // built modules stay where five fold, and two HMR updates are enough. The count is of lines,
    // so three lines of "32 modules transformed" give 3. In the webpack table the heading is one
    // of the 3 items, and the total is 1.5 + 2 * 1024 = 2049.5. Warning and error lines stay in
    // the text, with the summary added after them; "Module parse failed" counts as an error beside
    // "ERROR in".
    const std::vector<CompactCase> cases = {
        {"noise goes, the rest stays", "Hash: 4f3c2a1b\nTime: 1523ms\nTime: compiled in 1523ms\nkept\n",
         "Time: compiled in 1523ms\nkept\n"},
        {"a Vite asset table", vite_assets, "[FRONTEND_ASSETS: 3 items, 144.8 KiB total]\n"},
        {"a webpack asset table",
         "Asset      Size  Chunks\nmain.js  1.5 KiB  0  [emitted]  main\nvendor.js  2 MiB  1  [emitted]  vendor\n",
         "[FRONTEND_ASSETS: 3 items, 2049.5 KiB total]\n"},
        {"two asset lines stay", "dist/a.js  1 kB\ndist/b.js  2 kB\n", "dist/a.js  1 kB\ndist/b.js  2 kB\n"},
        {"two HMR updates count two", "[vite] hmr update /src/App.vue\n[vite] hmr update /src/main.ts\n",
         "[HMR] 2 modules updated\n"},
        {"updates with their transformed lines count once each",
         "hmr update /src/a.ts\n1 modules transformed\nhmr update /src/b.ts\n1 modules transformed\nhmr update /src/c.ts\nnext\n",
         "[HMR] 3 modules updated\nnext\n"},
        {"a single update passes its transformed line over", "hmr update /src/a.ts\n2 modules transformed\nnext\n",
         "hmr update /src/a.ts\nnext\n"},
        {"module groups", "modules by path ./src/ 678 bytes\n  ./src/a.js 33 bytes\n  ./src/b.js 33 bytes\nnext\n",
         "[MODULES] 3 module groups\nnext\n"},
        {"transformed modules", repeated_lines("✓ 32 modules transformed.", 3), "[MODULES] 3 modules transformed\n"},
        {"five built modules", repeated_lines(built, 5), "[MODULES] 5 modules built]\n"},
        {"four built modules stay", repeated_lines(built, 4), repeated_lines(built, 4)},
        {"three warnings stay and count", repeated_lines(warning, 3),
         repeated_lines(warning, 3) + "[BUILD_SUMMARY] 3 warnings\n"},
        {"two warnings count too", repeated_lines(warning, 2), repeated_lines(warning, 2) + "[BUILD_SUMMARY] 2 warnings\n"},
        {"errors and warnings", "ERROR in ./a.js\nModule parse failed: x\nwarning: y\n",
         "ERROR in ./a.js\nModule parse failed: x\nwarning: y\n[BUILD_SUMMARY] 2 errors, 1 warnings\n"},
        {"lines folded away are not classified", "[1] ./a.js ERROR in\n" + repeated_lines(built, 4),
         "[MODULES] 5 modules built]\n[BUILD_SUMMARY] 1 errors\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a manager no hash is replaced, so the expected text shows the folding alone.
        EXPECT_EQ(compact_bundler_output(c.text, nullptr), c.expected);
    }
}

TEST(WebpackViteCompaction, HashesBecomeMacroReferences) {
    DictionaryManager manager;
    // The second hash is followed by é, which counts as a word character, so there is no boundary
    // and the hash stays written out.
    EXPECT_EQ(compact_bundler_output("main." + kHash + ".js\nmain." + kHash + "é\n", &manager), "main.$M1.js\nmain." + kHash + "é\n");
    EXPECT_EQ(manager.macro_entries().find("$M1"), kHash);
    EXPECT_EQ(compact_bundler_output("main." + kHash + ".js\n", nullptr), "main." + kHash + ".js\n");
}

TEST(WebpackVitePlugin, ShortInputsPassAndOutputNeverGrows) {
    const WebpackVitePlugin plugin;
    const std::string short_input = "Hash: 4f3c2a1b\nTime: 1523ms\nBuilt at: today\n";
    // Stops the test if the minimum ever drops to this input's 44 bytes or below, since the next
    // check would then no longer be about short inputs.
    ASSERT_LT(short_input.size(), kWebpackViteMinimumInput);
    EXPECT_EQ(compress_to_text(plugin, short_input), short_input);
    const std::string plain = "no bundler line in this text at all, only words\n";
    // The missing final line feed must stay missing, so the output is compared byte for byte.
    EXPECT_EQ(compress_to_text(plugin, plain + "and one more line without a line end"), plain + "and one more line without a line end");
    const std::string ready = "  VITE v5.0.0  ready in 312 ms\n\n  Local:   http://localhost:5173/\n";
    EXPECT_EQ(compress_to_text(plugin, ready), ready);
}

TEST(WebpackVitePlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("webpack_vite", 82, typeid(WebpackVitePlugin));
}

TEST(WebpackVitePlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("webpack_vite", "webpack_vite");
}

TEST(WebpackVitePlugin, HashReferencesExpandThroughThePipelines) {
    const std::string log = read_fixture("webpack_vite/webpack4_build.log");
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    const CompressionOutput output = pipeline.compress(log);
    const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
    const std::string restored = restoring.run(output);
    // Looks for one line instead of comparing the whole log, because compaction drops noise lines
    // for good. The line holds two hashes, so both must come back in their places.
    EXPECT_NE(restored.find("Entrypoint main = vendor.9d8c7b6a5f4e3d2c1b0a.js main.3f2a9c1be07d4a6f8e21.js"), std::string::npos)
        << restored;
    // A reference left over here would mean that the dictionary lacked its entry or that the
    // expansion missed it.
    EXPECT_EQ(restored.find("$M"), std::string::npos) << restored;
}

TEST(WebpackViteHostileInput, LongRunsStayLinear) {
    constexpr std::size_t kLines = 100000;
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        // Each text aims at a different loop or pattern. The alternating pairs break off just
        // before the three lines an asset table needs, so a run is started again and again without
        // folding. Their count is divided by 3 because each repetition holds three lines. 400
        // nines are beyond the range of a double, so reading the size must cope with overflow.
        return {
            {"asset lines", repeated_lines("dist/assets/index.js   143.36 kB", scale(kLines))},
            {"alternating asset pairs", repeated_lines("dist/a.js 1 kB\ndist/b.js 2 kB\nx", scale(kLines / 3))},
            {"HMR updates", repeated_lines("[vite] hmr update /src/App.vue", scale(kLines))},
            {"module groups", "modules by path ./src/\n" + repeated_lines("  ./src/a.js", scale(kLines))},
            {"hashes", repeated_lines("main." + kHash + kHash + ".js", scale(kLines))},
            {"sizes beyond any number", repeated_lines("dist/a.js " + std::string(400, '9') + " MB", scale(kLines / 10))},
            {"a 1 MB line", "Hash: " + std::string(scale(1 << 20), 'a') + "\n"},
            {"NUL bytes and invalid UTF-8", repeated_lines(std::string("dist/\0a.js \xff\xfe kB", 18), scale(kLines))},
        };
    };
    const WebpackVitePlugin plugin;
    // The callback adds normalize to the work, so its patterns meet the same texts.
    testing_support::expect_each_handled_fast(plugin, texts, [&](const std::string& text, const std::string&, DictionaryManager&) {
        plugin.normalize(text);
    });
}

}  // namespace
}  // namespace brevora

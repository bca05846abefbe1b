#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/block_dedup/block_hash.hpp"
#include "core/block_dedup/block_hash_table.hpp"
#include "core/block_dedup/local_block_dedup.hpp"
#include "core/block_dedup/shared_block_dedup.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/regex.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"
#include "plugins/web_log_plugin/web_log_plugin.hpp"

#include "fixtures.hpp"

namespace brevora {
namespace {

TEST(BlockHashTest, SipHash13WithZeroKeysAndTrailingFF) {
    // Reference values from an independent SipHash-1-3 (zero keys) over the bytes plus 0xFF.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"", 0x30406ea523c53defULL},
        {"hello world\n", 0xba41c75f85fca5d4ULL},
        {"abcdefg", 0x2295ef44bd078ae9ULL},  // the 0xFF completes an eight-byte word
        {"abcdefgh", 0x5cd7657fa7f96c16ULL},
        {"abcdefghijklmno", 0x3f016393f7fd4069ULL},
    };
    for (const auto& [text, hash] : cases) EXPECT_EQ(block_hash(text), hash) << text;
}

// The bytes after the last full word are read as a word of their own; every count of them,
// with and without a full word before, at the end of a longer buffer.
TEST(BlockHashTest, EveryTailLengthHashesAsItsBytes) {
    const std::uint64_t expected[] = {
        0xfc6647014fb554e5ULL, 0xfeb1fdde74b8c8ecULL, 0x9ec937f6301349eaULL, 0xa2ac2dbeb0cf80e4ULL,
        0xd8c42706cb713c73ULL, 0x6e484d505bd4e675ULL, 0x73aba660808c83e2ULL, 0x5afa6202e1213f4dULL,
        0x4ac3a8f2cb7e217aULL, 0x3a4f0b804ace0c65ULL, 0xfffb5854410a89b3ULL, 0x362e9502c75547dfULL,
        0x67757398ce42914dULL, 0x1b54e376823f8f17ULL, 0x8283e94c24e84630ULL, 0x3cdd3ee8e7c8d0cbULL,
        0xf05ad6944b328100ULL,
    };
    const std::string_view all = "0123456789abcdefghij";
    for (std::size_t n = 1; n <= std::size(expected); ++n) {
        EXPECT_EQ(block_hash(all.substr(0, n)), expected[n - 1]) << n;
        // The same bytes in the middle of other bytes.
        const std::string framed = "xyz" + std::string(all.substr(0, n)) + "!";
        EXPECT_EQ(block_hash(std::string_view(framed).substr(3, n)), expected[n - 1]) << n;
    }
}

// A line's block hashed without the copy that would end it with "\n" is the block's hash, for
// every length of the text's last partial word, the line read where a CR LF ends it.
TEST(BlockHashTest, LineBlockHashIsTheHashOfTheLineAndItsLineFeed) {
    const std::string_view all = "0123456789abcdefghij";
    for (std::size_t n = 0; n <= all.size(); ++n) {
        const std::string framed = std::string(all.substr(0, n)) + "\r\n";
        const std::string block = std::string(all.substr(0, n)) + "\n";
        EXPECT_EQ(line_block_hash(std::string_view(framed).substr(0, n)), block_hash(block)) << n;
    }
    EXPECT_EQ(line_block_hash("hello world"), 0xba41c75f85fca5d4ULL);
}

TEST(BlockHashTableTest, FindsInsertsAndDropsSeenHashes) {
    BlockHashTable table;
    EXPECT_EQ(table.find(0), nullptr);
    // Hash 0 and hashes that share their low bits (so they probe the same slots) all count.
    std::vector<std::uint64_t> hashes = {0, 1, 0xFFFFFFFFFFFFFFFFull};
    for (std::uint64_t i = 1; i <= 300; ++i) hashes.push_back(i << 40);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        bool inserted = false;
        std::uint32_t& value = table.find_or_insert(hashes[i], inserted);
        EXPECT_TRUE(inserted) << i;
        EXPECT_EQ(value, BlockHashTable::kSeen);
        if (i % 3 == 0) value = static_cast<std::uint32_t>(i);  // every third gets a number
    }
    EXPECT_EQ(table.size(), hashes.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        bool inserted = true;
        EXPECT_EQ(table.find_or_insert(hashes[i], inserted), i % 3 == 0 ? i : BlockHashTable::kSeen) << i;
        EXPECT_FALSE(inserted);
    }
    // Only the hashes with a number are left.
    auto expect_numbered_only = [&] {
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            const std::uint32_t* value = table.find(hashes[i]);
            if (i % 3 == 0) {
                ASSERT_NE(value, nullptr) << i;
                EXPECT_EQ(*value, i);
            } else {
                EXPECT_EQ(value, nullptr) << i;
            }
        }
    };
    table.drop_seen();
    expect_numbered_only();
    // A dropped hash keeps its slot until it is taken again or the table is rebuilt.
    EXPECT_EQ(table.size(), hashes.size());
    EXPECT_EQ(table.find(2), nullptr);
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        bool inserted = false;
        const std::uint32_t value = table.find_or_insert(hashes[i], inserted);
        EXPECT_EQ(inserted, i % 3 != 0) << i;
        EXPECT_EQ(value, i % 3 == 0 ? i : BlockHashTable::kSeen) << i;
    }
    EXPECT_EQ(table.size(), hashes.size());
    // Dropped again, the hashes give their slots to new ones: the table is rebuilt without them,
    // and every hash with a number stays.
    table.drop_seen();
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        bool inserted = false;
        table.find_or_insert((i << 20) | 3, inserted);
        EXPECT_TRUE(inserted) << i;
    }
    EXPECT_EQ(table.size(), (hashes.size() + 2) / 3 + 2000);
    expect_numbered_only();
}

// Over many rounds of inserts, numbers given, drops and room reserved, the table answers as a map
// does: hashes that share their low bits (long probe runs through dropped ones), a hash dropped
// and seen again, a number given after a drop, and tables that grow or are rebuilt mid-round.
TEST(BlockHashTableTest, AnswersAsAMapThroughRoundsOfDrops) {
    std::mt19937_64 random(60);
    for (int run = 0; run < 24; ++run) {
        BlockHashTable table;
        std::map<std::uint64_t, std::uint32_t> model;
        const std::uint64_t low_bits = run % 2 == 0 ? 7 : 0xFFFF;  // few slots, or many
        const std::uint64_t kinds = 200 + 100 * static_cast<std::uint64_t>(run);
        std::uint32_t next_number = 0;
        for (int step = 0; step < 12000; ++step) {
            const std::uint64_t hash = (random() % kinds) << 20 | (random() & low_bits);
            const std::uint64_t action = random() % 1000;
            if (action < 3) {
                table.drop_seen();
                std::erase_if(model, [](const auto& entry) { return entry.second == BlockHashTable::kSeen; });
            } else if (action < 4) {
                table.reserve(model.size() + random() % 3000);
            } else if (action < 300) {
                const std::uint32_t* value = table.find(hash);
                const auto it = model.find(hash);
                ASSERT_EQ(value != nullptr, it != model.end()) << run << " " << step;
                if (value != nullptr) ASSERT_EQ(*value, it->second) << run << " " << step;
            } else {
                bool inserted = false;
                std::uint32_t& value = table.find_or_insert(hash, inserted);
                const auto [it, added] = model.try_emplace(hash, BlockHashTable::kSeen);
                ASSERT_EQ(inserted, added) << run << " " << step;
                ASSERT_EQ(value, it->second) << run << " " << step;
                if (value == BlockHashTable::kSeen && random() % 4 == 0) value = it->second = next_number++;
            }
        }
        for (const auto& [hash, number] : model) {
            const std::uint32_t* value = table.find(hash);
            ASSERT_NE(value, nullptr) << run;
            EXPECT_EQ(*value, number) << run;
        }
    }
}

// Runs a block through either variant; both must follow the same rules when used alone.
using Dedup = std::function<std::optional<std::vector<Token>>(std::string_view)>;

struct Variant {
    const char* name;
    std::function<Dedup(const BlockDedupConfig&, DictionaryManager*)> make;
};

std::vector<Variant> variants() {
    return {
        {"shared",
         [](const BlockDedupConfig& config, DictionaryManager* manager) -> Dedup {
             auto cache = std::make_shared<SharedBlockDedup>(config);
             auto local = std::make_shared<LocalBlockCache>();
             return [cache, local, manager](std::string_view block) {
                 return cache->dedup_block(block, manager, *local);
             };
         }},
        {"local",
         [](const BlockDedupConfig& config, DictionaryManager* manager) -> Dedup {
             auto dedup = std::make_shared<LocalBlockDedup>(config);
             return [dedup, manager](std::string_view block) { return dedup->dedup_block(block, manager); };
         }},
    };
}

// "-" for a block that stays text, else the reference.
std::string outcome(const std::optional<std::vector<Token>>& tokens) {
    if (!tokens) return "-";
    EXPECT_EQ(tokens->size(), 1u);
    EXPECT_EQ(tokens->front().kind, Token::Kind::DictRef);
    return tokens->front().text;
}

struct SequenceCase {
    const char* name;
    BlockDedupConfig config;
    std::vector<std::string> blocks;
    // "-" stays text, "=N" is the same reference as the Nth outcome, "new" a reference not
    // seen before.
    std::vector<std::string> expected;
};

TEST(BlockDedupTest, SequencesGiveTheSameOutcomesInBothVariants) {
    const std::string a = "aaaaaaaaaaaa\n";  // 13 bytes
    const std::string b = "bbbbbbbbbbbb\n";
    const std::string c = "cccccccccccc\n";
    const std::string d = "dddddddddddd\n";
    const std::vector<SequenceCase> cases = {
        {"11 bytes never", {}, {"0123456789\n", "0123456789\n", "0123456789\n"}, {"-", "-", "-"}},
        {"12 bytes admitted", {}, {"01234567890\n", "01234567890\n"}, {"-", "new"}},
        {"third occurrence same ref", {}, {a, a, a}, {"-", "new", "=1"}},
        {"distinct blocks", {}, {a, b, a, b}, {"-", "-", "new", "new"}},
        // d finds three hashes seen and clears them: a met before and after the clear stays text.
        {"seen cleared at max_seen", {3, 3, 100}, {a, b, c, d, a, a}, {"-", "-", "-", "-", "-", "new"}},
        {"clear before a repeat", {3, 2, 100}, {a, b, a}, {"-", "-", "-"}},
        {"clear keeps references", {3, 2, 100}, {a, a, b, c, a}, {"-", "new", "-", "-", "=1"}},
        {"references full", {3, 100, 1}, {a, a, b, b, a}, {"-", "new", "-", "-", "=1"}},
        {"huge unit admits nothing", {std::uint64_t{1} << 62, 100, 100}, {a, a}, {"-", "-"}},
    };
    for (const Variant& variant : variants()) {
        for (const SequenceCase& c : cases) {
            SCOPED_TRACE(std::string(variant.name) + ": " + c.name);
            auto manager = std::make_shared<DictionaryManager>();
            Dedup dedup = variant.make(c.config, manager.get());
            std::vector<std::string> got;
            for (std::size_t i = 0; i < c.blocks.size(); ++i) {
                got.push_back(outcome(dedup(c.blocks[i])));
                const std::string& want = c.expected[i];
                if (want == "-") {
                    EXPECT_EQ(got.back(), "-") << "block " << i;
                } else if (want.starts_with("=")) {
                    EXPECT_EQ(got.back(), got[std::stoul(want.substr(1))]) << "block " << i;
                } else {
                    EXPECT_TRUE(Regex(R"(^\$M\d+$)").is_match(got.back())) << got.back();
                    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(got[j], got.back());
                    const auto stored = manager->macro_entries().find(got.back());
                    ASSERT_TRUE(stored.has_value());
                    EXPECT_EQ(*stored, c.blocks[i]);
                }
            }
        }
    }
}

TEST(BlockDedupTest, WithoutManagerTheReferenceIsTheBlockItself) {
    for (const Variant& variant : variants()) {
        SCOPED_TRACE(variant.name);
        Dedup dedup = variant.make(BlockDedupConfig{}, nullptr);
        EXPECT_FALSE(dedup("repeated line one\n").has_value());
        EXPECT_EQ(outcome(dedup("repeated line one\n")), "repeated line one\n");
    }
}

TEST(BlockDedupTest, ShortBlockAdmittedWithSmallUnitsKeepsItsText) {
    // With 2 units an 8-byte block qualifies; at most 9 bytes get no macro of their own.
    for (const Variant& variant : variants()) {
        SCOPED_TRACE(variant.name);
        auto manager = std::make_shared<DictionaryManager>();
        Dedup dedup = variant.make(BlockDedupConfig{2, 100, 100}, manager.get());
        EXPECT_FALSE(dedup("seven!\n").has_value());  // 7 bytes: too short
        EXPECT_FALSE(dedup("seven!\n").has_value());
        EXPECT_FALSE(dedup("eight!!\n").has_value());
        EXPECT_EQ(outcome(dedup("eight!!\n")), "eight!!\n");
    }
}

// The first line of a web log fixture, with its line feed.
std::string first_fixture_line(std::string_view fixture) {
    const std::string text = testing_support::read_fixture(fixture);
    return text.substr(0, text.find('\n') + 1);
}

TEST(SharedBlockDedupTest, RepeatedRequestsStayInTheirSliceForTheWebLogSummary) {
    // The summary of an access log counts the requests of its slice: a repeated request never
    // becomes a reference while the web log plugin is there; other repeated lines still do.
    struct Case {
        std::string block;
        bool request;
    };
    const std::string combined = first_fixture_line("web_log/nginx_combined.log");
    const Case cases[] = {
        {combined, true},
        {combined.substr(0, combined.size() - 1) + "\r\n", true},
        {first_fixture_line("web_log/apache_common.log"), true},
        {first_fixture_line("web_log/uvicorn.log"), true},
        {first_fixture_line("web_log/envoy.log"), true},
        {first_fixture_line("web_log/json_access.log"), true},
        {first_fixture_line("web_log/nginx_error.log"), false},
        {"make[2]: Leaving directory '/home/user/project/build'\n", false},
    };
    const WebLogPlugin web_log_plugin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        for (const bool web_log : {true, false}) {
            const bool stays = web_log && c.request;
            const SliceKeptBlocks kept{web_log ? std::vector<const Plugin*>{&web_log_plugin} : std::vector<const Plugin*>{}};
            SharedBlockDedup shared(BlockDedupConfig{}, kept);
            LocalBlockCache local;
            for (int occurrence = 0; occurrence < 3; ++occurrence) {
                const std::string got = outcome(shared.dedup_block(c.block, nullptr, local));
                EXPECT_EQ(got, occurrence == 0 || stays ? "-" : c.block) << occurrence;
            }
            SharedBlockDedup held(BlockDedupConfig{}, kept);
            SharedBlockDedup::Session session(held);
            for (int occurrence = 0; occurrence < 3; ++occurrence) {
                const std::optional<std::string_view> got = session.dedup_block(c.block, nullptr);
                EXPECT_EQ(got.has_value(), occurrence > 0 && !stays) << occurrence;
            }
        }
    }
}

TEST(BlockReferenceTest, ABlockIsToldAsATerminalShowsIt) {
    struct Case {
        std::string block;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain line of the build\n", "plain line of the build\n"},
        {"\x1b[33mwarning\x1b[0m: unused variable\n", "warning: unused variable\n"},
        {"Downloading 10%\rDownloading 100%\n", "Downloading 100%\n"},
        {"Rebasing (3/3)\r\x1b[KSuccessfully rebased\n", "Successfully rebased\n"},
        {"last line\r", "last line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        std::string scratch;
        EXPECT_EQ(shown_block(c.block, false, scratch), c.shown);
        // A caller that knows the block shows as written is taken at its word.
        EXPECT_EQ(shown_block(c.block, true, scratch), c.block);
        EXPECT_EQ(blocks_show_as_written(c.block), c.shown == c.block);
    }
    EXPECT_TRUE(blocks_show_as_written("a\r\nb\r\n"));
    EXPECT_FALSE(blocks_show_as_written("a\r\r\nb\r\n"));
}

TEST(SharedBlockDedupTest, AColouredAndARewrittenLineAreTheBlockTheyShow) {
    // Their shown blocks are what the caches know: the same reference for a line with and
    // without its colours, and a dictionary entry that holds no escape and no carriage return.
    DictionaryManager manager;
    SharedBlockDedup cache(BlockDedupConfig{});
    SharedBlockDedup::Session session(cache);
    const auto offer = [&](const std::string& written) {
        std::string scratch;
        const std::string_view shown = shown_block(written, false, scratch);
        const std::optional<std::string_view> reference =
            session.dedup_block(shown, block_hash(shown), &manager, written);
        return reference ? std::string(*reference) : std::string("-");
    };
    EXPECT_EQ(offer("\x1b[33mwarning\x1b[0m: unused variable\n"), "-");
    const std::string warning = offer("warning: unused variable\n");
    EXPECT_EQ(offer("\x1b[1;33mwarning\x1b[0m: unused variable\n"), warning);
    EXPECT_EQ(offer("Downloading 10%\rDownloading 100%\n"), "-");
    const std::string download = offer("Downloading 50%\rDownloading 100%\n");
    ASSERT_NE(warning, "-");
    ASSERT_NE(download, "-");
    std::map<std::string, std::string> macros;
    for (const auto& [reference, text] : manager.macro_entries().snapshot()) macros.emplace(reference, text);
    EXPECT_EQ(macros, (std::map<std::string, std::string>{{warning, "warning: unused variable\n"},
                                                          {download, "Downloading 100%\n"}}));
}

TEST(SharedBlockDedupTest, ABlockIsKeptInItsSliceAsWritten) {
    // A colour code glued to a key id hides it from the shown block: whether the block stays in
    // its slice is read from the block as written, so it never becomes a dictionary entry.
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    const SliceKeptBlocks kept{{&privacy}};
    const std::string written = "upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK\n";
    std::string scratch;
    const std::string shown(shown_block(written, false, scratch));
    for (const bool as_written : {true, false}) {
        SCOPED_TRACE(as_written);
        SharedBlockDedup cache(BlockDedupConfig{}, kept);
        SharedBlockDedup::Session session(cache);
        std::vector<bool> replaced;
        for (int occurrence = 0; occurrence < 3; ++occurrence) {
            replaced.push_back(
                session.dedup_block(shown, block_hash(shown), nullptr, as_written ? written : std::string()).has_value());
        }
        EXPECT_EQ(replaced, (std::vector<bool>{false, !as_written, !as_written}));
    }
}

TEST(SharedBlockDedupTest, SeenSetIsSharedAcrossWorkers) {
    auto manager = std::make_shared<DictionaryManager>();
    SharedBlockDedup cache(BlockDedupConfig{});
    LocalBlockCache first_worker;
    LocalBlockCache second_worker;
    EXPECT_FALSE(cache.dedup_block("shared block line\n", manager.get(), first_worker).has_value());
    const std::string ref = outcome(cache.dedup_block("shared block line\n", manager.get(), second_worker));
    EXPECT_NE(ref, "-");
    // The first worker now finds the reference in the shared map.
    EXPECT_EQ(outcome(cache.dedup_block("shared block line\n", manager.get(), first_worker)), ref);
    EXPECT_NE(first_worker.find(block_hash("shared block line\n")), nullptr);
}

TEST(SharedBlockDedupTest, SeenCountStaysExactAcrossOneCallerAfterAnother) {
    // Two runs one after the other on one cache: the first occurrences the first run has not
    // yet added to the shared count still count, so the clearing comes exactly at max_seen.
    SharedBlockDedup cache(BlockDedupConfig{3, 40, 100});
    auto block = [](int i) { return "sequential block " + std::to_string(i) + "\n"; };
    {
        LocalBlockCache first_run;
        for (int i = 0; i < 35; ++i) ASSERT_FALSE(cache.dedup_block(block(i), nullptr, first_run)) << i;
    }
    LocalBlockCache second_run;
    for (int i = 35; i < 40; ++i) ASSERT_FALSE(cache.dedup_block(block(i), nullptr, second_run)) << i;
    // Forty hashes seen: the next new block clears them before it is counted itself.
    EXPECT_FALSE(cache.dedup_block(block(40), nullptr, second_run));
    EXPECT_FALSE(cache.dedup_block(block(0), nullptr, second_run)) << "block 0 was forgotten";
    EXPECT_EQ(outcome(cache.dedup_block(block(0), nullptr, second_run)), block(0));
    EXPECT_EQ(outcome(cache.dedup_block(block(40), nullptr, second_run)), block(40));
}

TEST(SharedBlockDedupTest, HashHitIsConfirmedAgainstTheBlockText) {
    // A local entry under this block's hash that holds another text: the reference is not used.
    SharedBlockDedup cache(BlockDedupConfig{});
    LocalBlockCache local;
    const std::string block = "the block we offer\n";
    local.insert(block_hash(block),
                 std::make_shared<const BlockReference>(BlockReference{"$M7", "a different block\n"}));
    EXPECT_FALSE(cache.dedup_block(block, nullptr, local).has_value());
    EXPECT_FALSE(cache.dedup_block(block, nullptr, local).has_value());
}

TEST(SharedBlockDedupTest, ConcurrentWorkersDedupTheSameLines) {
    constexpr int kThreads = 8;
    constexpr int kBlocks = 300;
    auto manager = std::make_shared<DictionaryManager>();
    SharedBlockDedup cache(BlockDedupConfig{3, 1000000, 200000});
    std::vector<std::string> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back("repeated block number " + std::to_string(i) + "\n");
    // outcomes[t][i]: what thread t got for block i on each of its two passes.
    std::vector<std::vector<std::string>> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LocalBlockCache local;
            for (int pass = 0; pass < 2; ++pass) {
                for (int i = 0; i < kBlocks; ++i) {
                    const int k = (i * (t + 1)) % kBlocks;  // a different order per thread
                    auto tokens = cache.dedup_block(blocks[k], manager.get(), local);
                    outcomes[t].push_back(std::to_string(k) + " " + (tokens ? tokens->front().text : "-"));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<int> stayed_text(kBlocks, 0);
    for (const auto& per_thread : outcomes) {
        for (const std::string& entry : per_thread) {
            const std::size_t space = entry.find(' ');
            const int k = std::stoi(entry.substr(0, space));
            const std::string ref = entry.substr(space + 1);
            if (ref == "-") {
                ++stayed_text[k];
                continue;
            }
            const auto stored = manager->macro_entries().find(ref);
            ASSERT_TRUE(stored.has_value()) << ref;
            EXPECT_EQ(*stored, blocks[k]);
        }
    }
    // Exactly one caller sees the first occurrence of each block.
    for (int k = 0; k < kBlocks; ++k) EXPECT_EQ(stayed_text[k], 1) << blocks[k];
}

TEST(SharedBlockDedupTest, ConcurrentClearingOfTheSeenSetKeepsReferencesRight) {
    // A tiny seen set is cleared over and over while other workers look blocks up and store
    // references: every reference still expands to its own block, and the reference cap holds.
    // Each worker asks for a block twice in a row, so references are handed out even when the
    // workers happen to run one after another.
    constexpr int kThreads = 8;
    constexpr int kBlocks = 64;
    auto manager = std::make_shared<DictionaryManager>();
    SharedBlockDedup cache(BlockDedupConfig{3, 5, 40});
    std::vector<std::string> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back("block under pressure " + std::to_string(i) + "\n");
    std::vector<std::vector<std::pair<int, std::string>>> refs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            LocalBlockCache local;
            for (int round = 0; round < 2000; ++round) {
                const int k = ((round / 2) * 7 + t * 13) % kBlocks;
                if (auto tokens = cache.dedup_block(blocks[k], manager.get(), local)) {
                    refs[t].emplace_back(k, tokens->front().text);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    std::map<int, std::string> ref_of_block;
    for (const auto& per_thread : refs) {
        for (const auto& [k, ref] : per_thread) {
            const auto stored = manager->macro_entries().find(ref);
            ASSERT_TRUE(stored.has_value()) << ref;
            EXPECT_EQ(*stored, blocks[k]);
            const auto [first, inserted] = ref_of_block.emplace(k, ref);
            EXPECT_EQ(first->second, ref) << "two references for block " << k;
            distinct.insert(ref);
        }
    }
    EXPECT_FALSE(distinct.empty());
    // One reference per block is handed out; the cap is checked before storing, so each
    // worker racing past it may add at most one more.
    EXPECT_LE(distinct.size(), 40u + kThreads - 1);
}

}  // namespace
}  // namespace brevora

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/dispatch_seed.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/compression_pipeline/slice_dispatch.hpp"
#include "core/compression_pipeline/token_accounting.hpp"
#include "core/compression_pipeline/token_merging.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/carriage_returns.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/plugin_registry.hpp"
#include "core/redaction/name_value_lines.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

#include "allocation_counter.hpp"
#include "fixtures.hpp"

namespace brevora {
namespace {

CompressionOutput compress_with(const std::string& text, PipelineConfig config = {}) {
    CompressionPipeline pipeline(std::move(config), default_plugins());
    return pipeline.compress(text);
}

// The parallel body needs two workers; on a machine that gives the process one CPU the
// sequential body runs instead.
#define SKIP_WITHOUT_PARALLEL_BODY()                                                              \
    if (ThreadPool::global_thread_count() < 2) GTEST_SKIP() << "one worker: the sequential body runs"

std::string restore(const CompressionOutput& output) {
    RehydrationPipeline restoring(output.dictionary, default_plugins(), true,
                                  std::numeric_limits<std::size_t>::max());
    return restoring.run(output);
}

bool has_dict_ref(const CompressionOutput& output) {
    return std::any_of(output.tokens.begin(), output.tokens.end(),
                       [](const Token& t) { return t.kind == Token::Kind::DictRef; });
}

// Distinct plain lines ("alpha 0 word", ...) until the text reaches `bytes`.
std::string plain_lines(std::size_t bytes, std::string_view stem = "line") {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += stem;
        text += ' ';
        for (std::size_t v = i; ; v /= 26) {
            text += static_cast<char>('a' + v % 26);
            if (v < 26) break;
        }
        text += " word\n";
        if (i % 7 == 3) text += '\n';
    }
    return text;
}

// The text with its CR LF line ends read as LF: the content a restored text holds.
// The text as a terminal shows it, with LF line ends: a line that a carriage return rewrites
// keeps its last state.
std::string lf_form(std::string text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return std::string(with_overwrites_resolved(text).view());
}

TEST(CompressionPipelineTest, ChoosesTheBodyBySizeThresholdAndReordering) {
    PipelineConfig defaults;
    PipelineConfig zero_threshold;
    zero_threshold.parallel_threshold = 0;
    PipelineConfig reordering;
    reordering.reorder.enabled = true;
    struct Case {
        std::uint64_t n;
        const PipelineConfig* config;
        PipelineBody body;
    };
    const Case cases[] = {
        {0, &defaults, PipelineBody::Sequential},         {1, &defaults, PipelineBody::Short},
        {2047, &defaults, PipelineBody::Short},           {2048, &defaults, PipelineBody::Sequential},
        {1048575, &defaults, PipelineBody::Sequential},   {1048576, &defaults, PipelineBody::Parallel},
        {0, &zero_threshold, PipelineBody::Sequential},   {2047, &zero_threshold, PipelineBody::Short},
        {2048, &zero_threshold, PipelineBody::Parallel},  {1u << 30, &reordering, PipelineBody::Sequential},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(choose_body(c.n, *c.config, 2), c.body);
        // One worker runs every input that is not short one chunk after another.
        const PipelineBody alone = c.body == PipelineBody::Parallel ? PipelineBody::Sequential : c.body;
        EXPECT_EQ(choose_body(c.n, *c.config, 1), alone);
    }
}

TEST(CompressionPipelineTest, EmptyInput) {
    const CompressionOutput out = compress_with("");
    EXPECT_TRUE(out.tokens.empty());
    EXPECT_EQ(out.dictionary, Dictionary{});
    const CompressionMetadata& m = out.metadata;
    EXPECT_EQ(m.original_size, 0u);
    EXPECT_EQ(m.compressed_size, 0u);
    EXPECT_EQ(m.original_tokens, 0u);
    EXPECT_EQ(m.compressed_tokens, 0u);
    EXPECT_EQ(m.token_savings, 0u);
    EXPECT_EQ(m.compression_ratio, 1.0f);
    EXPECT_EQ(m.token_ratio, 1.0f);
    EXPECT_EQ(m.slice_count, 0u);
    EXPECT_FALSE(m.base_timestamp.has_value());
}

TEST(CompressionPipelineTest, TokenAccountingOfTheFinishingSteps) {
    struct Case {
        Token token;
        std::uint64_t bytes;
        std::uint64_t model_tokens;
    };
    const Case cases[] = {
        {Token::make_marker(MarkerKind::LogLine, "x"), 5, 2},
        {Token::make_dict_ref("$P1"), 3, 1},
        {Token::make_text("1234567"), 7, 1},
        {Token::make_text("123"), 3, 0},
    };
    for (const Case& c : cases) {
        RunResult run;
        run.tokens.push_back(c.token);
        const CompressionOutput out = finish_run(std::move(run), Dictionary{}, 100);
        EXPECT_EQ(out.metadata.compressed_size, c.bytes);
        EXPECT_EQ(out.metadata.compressed_tokens, c.model_tokens);
        EXPECT_EQ(out.metadata.original_tokens, 25u);
        EXPECT_EQ(out.metadata.token_savings, 25u - c.model_tokens);
    }
    RunResult three;
    three.tokens.push_back(Token::make_text("abc"));
    const CompressionOutput small = finish_run(std::move(three), Dictionary{}, 3);
    EXPECT_EQ(small.metadata.original_tokens, 0u);
    EXPECT_EQ(small.metadata.token_ratio, 1.0f);
    EXPECT_EQ(small.metadata.compression_ratio, 1.0f);
}

TEST(CompressionPipelineTest, ShortInputIsOneSlice) {
    const std::string text = plain_lines(2047).substr(0, 2047);
    const CompressionOutput out = compress_with(text);
    EXPECT_EQ(out.metadata.slice_count, 1u);
    EXPECT_EQ(out.metadata.original_size, 2047u);
    EXPECT_EQ(restore(out), text);
}

// Texts restored exactly (CR LF line ends as LF, a line rewritten by "\r" in its last state), in every slicing mode, on the sequential body
// (padded past the short limit by a distinct tail) and on the short body.
TEST(CompressionPipelineTest, RestoresLineStructureInEverySlicingMode) {
    const std::string tail = plain_lines(2100, "tail");
    const std::vector<std::string> heads = {
        "a\nb\n\nc\n",
        "a\nb\n\n\n\nc\n",
        "\n\nleading blank lines\n",
        "spaces on a blank line\n   \nnext\n",
        "x\n",
        "crlf a\r\ncrlf b\r\n\r\ncrlf c\r\n",
        "lone cr \r inside a line\n",
    };
    struct Mode {
        std::uint8_t slicing_mode;
        bool omit_separators;
    };
    const Mode modes[] = {{0, true}, {1, true}, {2, true}, {1, false}};
    for (const Mode& mode : modes) {
        for (const std::string& head : heads) {
            // A separator slice stands for a blank line by its line feed alone.
            if (!mode.omit_separators && (head.find("   \n") != std::string::npos ||
                                          head.find("\r\n\r\n") != std::string::npos)) {
                continue;
            }
            for (bool final_line_feed : {true, false}) {
                std::string text = head + tail;
                if (!final_line_feed) text.pop_back();
                SCOPED_TRACE(testing::Message() << "mode " << int(mode.slicing_mode) << " omit "
                                                << mode.omit_separators << " text " << head);
                PipelineConfig config;
                config.slicing_mode = mode.slicing_mode;
                config.omit_separator_slices = mode.omit_separators;
                const CompressionOutput out = compress_with(text, config);
                EXPECT_EQ(restore(out), lf_form(text));
                EXPECT_EQ(out.metadata.slice_count, static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) +
                                                        (final_line_feed ? 0 : 1));
            }
        }
    }
}

TEST(CompressionPipelineTest, RepeatedLinesBecomeReferencesInPlace) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "repeated line number one\n";
        text += "unique " + std::to_string(i) + "\n";
        if (i % 5 == 0) text += "\n";
        text += "repeated line number two\n";
    }
    ASSERT_GE(text.size(), 2048u);
    for (std::uint8_t mode : {0, 1, 2}) {
        SCOPED_TRACE(int(mode));
        PipelineConfig config;
        config.slicing_mode = mode;
        const CompressionOutput out = compress_with(text, config);
        EXPECT_TRUE(has_dict_ref(out));
        EXPECT_FALSE(out.dictionary.macros.empty());
        EXPECT_EQ(restore(out), text);
    }
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// A 3 MB build log: compiler commands, warnings, repeated progress lines and plain text.
std::string build_log(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
            case 0: text += "gcc -O2 -c src/module" + n + ".c -o build/module" + n + ".o\n"; break;
            case 1: text += "src/module" + n + ".c:12:5: warning: unused variable 'x" + n + "'\n"; break;
            case 2: text += "[ 50%] Building C object CMakeFiles/app.dir/main.c.o\n"; break;
            case 3: text += "\n"; break;
            case 4: text += "    continuation of entry " + n + "\n"; break;
            default: text += "plain note " + n + " done\n"; break;
        }
    }
    return text;
}

PipelineConfig sequential_config() {
    PipelineConfig config;
    config.parallel_threshold = std::numeric_limits<std::uint64_t>::max();
    return config;
}

// Keeps every slice as it is, with one allocation for its token.
class KeepPlugin : public Plugin {
public:
    std::type_index type_id() const override { return typeid(KeepPlugin); }
    std::string_view name() const override { return "keep"; }
    std::uint8_t priority() const override { return 10; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text(std::string(slice.text.view()))}, std::nullopt, name()};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
};

TEST(CompressionPipelineTest, PlainTextLinesAllocateNothingOnTheirWayToTheSlicer) {
    // A line read, offered to the block cache (a first occurrence) and added to the pending
    // paragraph allocates nothing: over 1800 lines only the paragraph's text grows, a few
    // times (the block tables have room for the lines, as the bodies reserve it). So it is
    // with the privacy plugin's rules, whose look for names that wait finds none.
    for (const bool privacy : {false, true}) {
        SCOPED_TRACE(privacy);
        PluginList plugins;
        plugins.push_back(std::make_unique<KeepPlugin>());
        if (privacy) plugins.push_back(std::make_unique<PrivacyPlugin>(PrivacyPlugin::with_builtin_rules()));
        const PluginDispatcher dispatcher(std::move(plugins), true);
        const DictionaryHandle manager = std::make_shared<DictionaryManager>();
        const BlockDedupConfig dedup;
        SharedBlockDedup cache(dedup);
        DispatchStats stats;
        SliceDispatchRun run(dispatcher, manager.get(), dedup, nullptr, std::nullopt, false, stats);
        TextSlicer slicer =
            TextSlicer::with_dict_manager(true, kSlicingModeParagraph, manager, dispatcher.redaction_rules());
        SharedBlockDedup::Session blocks(cache);
        blocks.reserve(1900);
        std::string text;
        for (int i = 0; i < 1900; ++i) text += "plain line number " + std::to_string(i) + " of the text\n";
        run.follow_text(text, waiting_line_candidates(text));
        LineIter lines(text);
        std::size_t index = 0;
        std::size_t before = 0;
        while (std::optional<StreamLine> line = lines.next()) {
            if (index++ == 100) before = testing_support::allocation_count();
            run.offer_line(slicer, blocks, *line);
        }
        EXPECT_LE(testing_support::allocation_count() - before, 16u);
        EXPECT_TRUE(run.tokens().empty());  // one paragraph, still pending
    }
}

TEST(CompressionPipelineTest, PluginThatEndsItsOutputWithALineFeedAddsNoBlankLine) {
    // smart_path rebuilds a text with diagnostic lines so that it ends in a line feed, also
    // when the paragraph slice it was given has none: that line feed is the line's own.
    const std::string diagnostic = "error: /home/user/project/src/module0/file1.cpp:391: expected ';'\n";
    for (const std::string& text : {plain_lines(3000) + diagnostic, plain_lines(3000) + diagnostic + "\nafter\n",
                                    diagnostic + plain_lines(3000)}) {
        for (std::uint8_t mode : {0, 1, 2}) {
            PipelineConfig config;
            config.slicing_mode = mode;
            EXPECT_EQ(restore(compress_with(text, config)), text) << int(mode);
        }
    }
}

TEST(CompressionPipelineParallelTest, ParallelAndSequentialBodiesRestoreTheSameText) {
    SKIP_WITHOUT_PARALLEL_BODY();
    for (bool final_line_feed : {true, false}) {
        SCOPED_TRACE(final_line_feed);
        std::string text = build_log(3 << 20);
        if (!final_line_feed) text.pop_back();
        ASSERT_EQ(choose_body(text.size(), PipelineConfig{}), PipelineBody::Parallel);
        const CompressionOutput parallel = compress_with(text);
        const CompressionOutput sequential = compress_with(text, sequential_config());
        const std::string restored_parallel = restore(parallel);
        const std::string restored_sequential = restore(sequential);
        EXPECT_TRUE(restored_parallel == restored_sequential);
        EXPECT_TRUE(restored_parallel == text);
        EXPECT_TRUE(has_dict_ref(parallel));
        const auto lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + (final_line_feed ? 0 : 1);
        EXPECT_EQ(parallel.metadata.slice_count, lines);
        EXPECT_EQ(sequential.metadata.slice_count, lines);
        EXPECT_LT(parallel.metadata.compressed_size, text.size());
    }
}

// Lines whose restored form depends on which occurrence stays text: the cleaner turns tabs
// into spaces, drops trailing blanks and converts leading time stamps, while a reference
// restores the line exactly. The repeats stand in every chunk.
std::string log_with_repeated_blocks(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "step " + n + " of the build ran\n";
        if (i % 5 == 0) text += "\tindented\twith tabs and trailing blanks   \n";
        if (i % 7 == 0) text += "[2024-01-02T03:04:05Z] the same stamped line again\n";
        if (i % 11 == 0) text += "make[2]: Leaving directory '/home/user/project/build'\n";
        if (i % 13 == 0) text += "\n";
    }
    return text;
}

TEST(CompressionPipelineParallelTest, EveryCallGivesTheRestoredTextOfTheChunksInInputOrder) {
    SKIP_WITHOUT_PARALLEL_BODY();
    const std::string text = log_with_repeated_blocks(3 << 20);
    ASSERT_EQ(choose_body(text.size(), PipelineConfig{}), PipelineBody::Parallel);
    // What the chunks give when they run in input order, which for this text is what the
    // sequential body gives: every first occurrence stays text, whichever worker reads it.
    const std::string expected = restore(compress_with(text, sequential_config()));
    for (int call = 0; call < 4; ++call) {
        SCOPED_TRACE(call);
        const CompressionOutput out = compress_with(text);
        EXPECT_TRUE(restore(out) == expected);
        EXPECT_TRUE(has_dict_ref(out));
    }
}

// A C/C++ build log whose paths every chunk puts into the dictionary, with legends of the
// references its slices use.
std::string build_log_with_paths(std::size_t bytes) {
    static const char* const modules[] = {"core", "net", "storage", "render"};
    static const char* const subdirs[] = {"detail", "impl", "platform/linux", "api/v2"};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string module = modules[i % 4];
        const std::string file = std::string(subdirs[i / 4 % 4]) + "/unit" + std::to_string(i % 97);
        const std::string object = "src/" + module + "/CMakeFiles/" + module + ".dir/" + file + ".cpp.o";
        const std::string source = "/home/build/work/project/src/" + module + "/" + file + ".cpp";
        text += "[ " + std::to_string(i / 1000 % 100) + "%] Building CXX object " + object + "\n";
        if (i % 3 == 0) {
            text += "/usr/bin/c++ -I/home/build/work/project/src -I/home/build/work/project/third_party/" + module +
                    "/include -O2 -o " + object + " -c " + source + "\n";
        }
        if (i % 11 == 0) {
            text += source + ":" + std::to_string(10 + i % 900) + ":5: warning: unused variable 'tmp' [-Wunused-variable]\n";
        }
        // A source named alone on its line, which the legend groups under its directory.
        if (i % 5 == 0) text += "src/" + module + "/" + file + ".cpp\n";
        if (i % 200 == 0) text += "\n";
    }
    return text;
}

TEST(CompressionPipelineParallelTest, EveryCallGivesOneRecord) {
    SKIP_WITHOUT_PARALLEL_BODY();
    // Each chunk registers in a lane of its own: the references a plugin gets, and with them
    // the legends whose order and grouping weigh their numbers, are the same on every call.
    for (const std::string& text : {build_log_with_paths(3 << 20), log_with_repeated_blocks(3 << 20)}) {
        ASSERT_EQ(choose_body(text.size(), PipelineConfig{}), PipelineBody::Parallel);
        std::string first;
        for (int call = 0; call < 4; ++call) {
            SCOPED_TRACE(call);
            CompressionOutput out = compress_with(text);
            out.metadata.processing_time_ms = 0;
            std::string json = write_compression_output(out);
            if (call > 0) {
                EXPECT_TRUE(json == first);
                continue;
            }
            EXPECT_TRUE(has_dict_ref(out));
            EXPECT_EQ(text.starts_with("[ "), json.find("paths: $P") != std::string::npos);
            first = std::move(json);
        }
    }
}

TEST(CompressionPipelineParallelTest, JsonWrittenPerChunkIsTheRecordsOwnJson) {
    // The parallel body's JSON, written per chunk and joined, reads back into a record whose
    // JSON is the same text: token borders merged, sizes counted, the dictionary in key order.
    const std::string log = log_with_repeated_blocks(2 << 20);
    // A build log whose paths and commands, which reach the dictionary, are not all ASCII.
    std::string accented;
    for (const char c : build_log(3 << 20)) {
        if (c == 'o') {
            accented += "\u00f6";
        } else {
            accented += c;
        }
    }
    const std::vector<std::string> texts = {log, build_log(3 << 20), accented, plain_lines(2 << 20, "one text")};
    for (const std::string& text : texts) {
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        const std::string json = pipeline.compress_to_json(text).into_string();
        CompressionOutput record = read_compression_output(json);
        EXPECT_TRUE(write_compression_output(record) == json);
        EXPECT_EQ(record.tokens, merge_adjacent_text_tokens(record.tokens));
        CompressionMetadata counted = record.metadata;
        account_tokens(counted, record.tokens, text.size());
        EXPECT_EQ(counted, record.metadata);
        EXPECT_EQ(record.metadata.slice_count, compress_with(text, sequential_config()).metadata.slice_count);
        EXPECT_TRUE(restore(record) == restore(compress_with(text, sequential_config())));
    }
    // Below the parallel threshold (the sequential body's tokens written once it ends), with
    // carriage-return-only line ends (a text read anew), and short enough to be written whole.
    std::string returns = build_log(100000);
    std::replace(returns.begin(), returns.end(), '\n', '\r');
    for (const std::string& small : {build_log(100000), returns, plain_lines(1500, "short")}) {
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        CompressionOutput expected = compress_with(small);
        CompressionOutput got = read_compression_output(pipeline.compress_to_json(small).into_string());
        got.metadata.processing_time_ms = expected.metadata.processing_time_ms = 0;
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(write_compression_output(got) == write_compression_output(expected));
    }
    // A text read anew and cut into chunks.
    std::string long_returns = build_log(3 << 20);
    std::replace(long_returns.begin(), long_returns.end(), '\n', '\r');
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
    CompressionOutput got = read_compression_output(pipeline.compress_to_json(long_returns).into_string());
    CompressionOutput expected = compress_with(long_returns, sequential_config());
    EXPECT_TRUE(restore(got) == restore(expected));
}

// Given room for its record, the parallel body writes its chunks' JSON there as they finish: the
// record is the one made without room, whether it fits, is too long for the room, or is not ASCII.
TEST(CompressionPipelineParallelTest, ARecordWrittenInItsRoomIsTheRecordMadeWithout) {
    SKIP_WITHOUT_PARALLEL_BODY();
    std::string accented = build_log(3 << 20);
    accented.insert(accented.size() / 2, "\u00e9");
    std::string crlf;
    for (const char c : log_with_repeated_blocks(2 << 20)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const auto masked = [](std::string json) {
        CompressionOutput record = read_compression_output(json);
        record.metadata.processing_time_ms = 0;
        return write_compression_output(record);
    };
    for (const std::string& text : {build_log(3 << 20), accented, crlf, plain_lines(2 << 20, "one text")}) {
        CompressionPipeline without(PipelineConfig{}, default_plugins());
        const std::string expected = masked(without.compress_to_json(text).into_string());
        for (const std::size_t capacity : {2 * text.size(), text.size() / 3}) {
            SCOPED_TRACE(testing::Message() << text.size() << " bytes, room " << capacity);
            std::string room(capacity, '\0');
            CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
            OutputJson json = pipeline.compress_to_json(text, ResultRoom{room.data(), capacity});
            const std::size_t size = json.size();
            if (size <= capacity && json.is_ascii()) {
                std::move(json).move_to(room.data());
                EXPECT_TRUE(masked(room.substr(0, size)) == expected);
            } else {
                EXPECT_TRUE(masked(std::move(json).into_string()) == expected);
            }
        }
    }
}

TEST(OutputJsonTest, AWholeTextIsCheckedAndCopiedInPiecesAsOne) {
    // Texts below and above the size of a piece; a byte beyond ASCII in the last piece only.
    const std::string large(9 << 20, 'a');
    std::string late_accent = large;
    late_accent.replace(late_accent.size() - 2, 2, "\u00e9");
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true}, {"short text", true}, {"\u00e9t\u00e9", false}, {large, true}, {late_accent, false}};
    for (const auto& [text, ascii] : cases) {
        EXPECT_EQ(OutputJson(text).size(), text.size());
        EXPECT_EQ(OutputJson(text).is_ascii(), ascii) << text.size();
        std::string copied(text.size(), '\0');
        OutputJson(text).move_to(copied.data());
        EXPECT_TRUE(copied == text) << text.size();
        // Handed back without a copy.
        std::string whole = text;
        const char* const data = whole.data();
        const std::string back = OutputJson(std::move(whole)).into_string();
        EXPECT_TRUE(back == text) << text.size();
        if (text.size() > 15) EXPECT_EQ(back.data(), data);
    }
}

TEST(CompressionPipelineParallelTest, CrLfLineEndsComeBackAsLfOnBothBodies) {
    std::string text;
    for (char c : build_log(1200000)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    const CompressionOutput parallel = compress_with(text);
    const CompressionOutput sequential = compress_with(text, sequential_config());
    EXPECT_TRUE(restore(parallel) == lf_form(text));
    EXPECT_TRUE(restore(sequential) == lf_form(text));
}

// Both bodies read lines alike: the same restored text, whatever ends the last lines.
TEST(CompressionPipelineParallelTest, BodiesAgreeOnCarriageReturnTails) {
    const std::string log = build_log(1200000);
    const std::vector<std::string> tails = {
        "progress 1%\rprogress 50%\rprogress 100%",
        "progress 1%\rprogress 100%\r",
        "last line ends in cr\r",
        "crlf then lone cr\r\nnext\rend",
    };
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail);
        const std::string text = log + tail;
        const CompressionOutput parallel = compress_with(text);
        const CompressionOutput sequential = compress_with(text, sequential_config());
        const std::string restored_parallel = restore(parallel);
        EXPECT_TRUE(restored_parallel == restore(sequential));
        EXPECT_EQ(restored_parallel.substr(0, log.size()), log);
        EXPECT_EQ(parallel.metadata.slice_count, sequential.metadata.slice_count);
    }
}

// About `bytes` of plain lines with two stamped lines in the middle, far from the first chunk;
// the first of them begins a paragraph.
std::string stamped_text(std::size_t bytes) {
    std::string text = plain_lines(bytes / 2, "before");
    text += "\n[2024-01-02T03:04:05.500Z] [Pipeline] stage one\n";
    text += plain_lines(bytes / 8, "after");
    text += "\n[2024-01-02T03:04:06Z] later\n";
    text += plain_lines(bytes - text.size(), "tail");
    return text;
}

TEST(CompressionPipelineParallelTest, NoTimestampBaseWhenNoPluginConvertedAStamp) {
    for (const std::size_t bytes : {999u * 1024, 1400u * 1024}) {
        const std::string text = stamped_text(bytes);
        SCOPED_TRACE(text.size());
        const CompressionOutput out = compress_with(text);
        EXPECT_FALSE(out.metadata.base_timestamp.has_value());
        EXPECT_EQ(restore(out), text);
    }
}

// Texts that write references of their own beside lines that make the dictionary hand out
// references of every kind: a compile command ("$C", and "$M" for its flags), paths ("$P")
// and enough paths under one directory for a "$D" entry.
std::vector<std::pair<std::string, std::string>> self_referencing_texts() {
    const std::string compile = "/usr/bin/gcc -O2 -DVERSION=1.2.3 -I/usr/local/include -c src/main.c -o build/main.o\n";
    std::string script = compile + "export PATH=$P1:$PATH\nawk '{ print $M3 }' data.txt\ncd $D1 && make $PK1 $C2\n";
    for (const char* sub : {"a", "b"}) {
        for (int n = 1; n <= 11; ++n) {
            script += "/home/user/project-alpha/src/" + std::string(sub) + "/d" + std::to_string(n) + "/main.c\n";
        }
    }
    script += "echo $M2 $P2/x\n";
    return {
        {"echo after a compile line", compile + "echo $M1 and $C1\n"},
        {"shell and script output", script},
    };
}

// The references a text writes come back as written, on every body; the dictionary still
// holds entries of each kind the text provokes, under other numbers.
TEST(CompressionPipelineTest, ReferencesWrittenInTheInputComeBackAsWritten) {
    const Regex written_reference(R"(\$(?:PK|P|D|M|C)\d+)");
    for (const auto& [name, text] : self_referencing_texts()) {
        const std::string bodies[] = {text, text + plain_lines(3000, "pad"),
                                      plain_lines(1500000, "pre") + "\n" + text + plain_lines(1500000, "post")};
        for (const std::string& input : bodies) {
            SCOPED_TRACE(testing::Message() << name << ", " << input.size() << " bytes");
            const CompressionOutput out = compress_with(input);
            EXPECT_TRUE(restore(out) == input);
            EXPECT_FALSE(out.dictionary.macros.empty());
            EXPECT_FALSE(out.dictionary.flags.empty());
            for (const RegexMatch& written : written_reference.find_iter(text)) {
                EXPECT_FALSE(lookup_reference(out.dictionary, written.text).has_value()) << written.text;
            }
        }
    }
}

TEST(CompressionPipelineParallelTest, CollectorSeesTheRun) {
    const std::string text = plain_lines(1200000);
    ObservabilityCollector collector;
    CompressionPipeline pipeline(PipelineConfig{}, default_plugins(), std::move(collector));
    const CompressionOutput out = pipeline.compress(text);
    const ObservabilityCollector& seen = pipeline.collector();
    EXPECT_EQ(seen.input_bytes(), text.size());
    EXPECT_EQ(seen.output_bytes(), out.metadata.compressed_size);
    EXPECT_EQ(seen.slices_seen(), out.metadata.slice_count);
    EXPECT_NE(seen.component_time("compression_pipeline"), ObservedDuration{});
    EXPECT_NE(seen.component_time("plugin_dispatcher"), ObservedDuration{});
    std::uint64_t routed = 0;
    for (const auto& [key, stats] : seen.metrics()) routed += stats.route_calls;
    EXPECT_GT(routed, 0u);
}

}  // namespace
}  // namespace brevora

#include <typeindex>

#include "core/content_analyzer/content_analyzer.hpp"

namespace brevora {
namespace {

TEST(DispatchSeedTest, SeedPluginOfEveryCategory) {
    const std::vector<std::pair<ContentCategory, std::string_view>> rows = {
        {ContentCategory::cargo, "rust_go"},
        {ContentCategory::gcc, "gcc_log"},
        {ContentCategory::test, "pytest"},
        {ContentCategory::git_diff, "git_diff"},
        {ContentCategory::docker_k8s, "kubernetes_docker"},
        {ContentCategory::node, "nodejs"},
        {ContentCategory::web, "webpack_vite"},
        {ContentCategory::java, "java_stack"},
        {ContentCategory::spring_boot, "spring_boot"},
        {ContentCategory::maven, "maven"},
        {ContentCategory::php_ruby, "php_ruby"},
        {ContentCategory::dotnet, "dotnet"},
        {ContentCategory::helm, "helm"},
        {ContentCategory::terraform, "terraform"},
        {ContentCategory::golang, "rust_go"},
        {ContentCategory::web_log, "web_log"},
        {ContentCategory::python_traceback, "python_traceback"},
        {ContentCategory::bazel, "bazel"},
        {ContentCategory::gradle, "android_gradle"},
        {ContentCategory::xcode, "xcode_log"},
        {ContentCategory::ansible, "ansible"},
        {ContentCategory::pulumi, "pulumi"},
        {ContentCategory::cloudformation, "cloudformation"},
        {ContentCategory::sql, "sql"},
        {ContentCategory::db_log, "db_log"},
        {ContentCategory::unity_unreal, "unity_unreal"},
        {ContentCategory::syslog, "syslog"},
        {ContentCategory::ci_log, "ci_log"},
        {ContentCategory::cloud_log, "cloud_log"},
    };
    ASSERT_EQ(rows.size() + 1, kContentCategoryCount);
    for (const auto& [category, plugin] : rows) {
        SCOPED_TRACE(category_name(category));
        EXPECT_EQ(seed_plugin_for_category(category), plugin);
    }
    EXPECT_FALSE(seed_plugin_for_category(ContentCategory::generic_text).has_value());
}

TEST(DispatchSeedTest, DocumentSeedFromTheLineRules) {
    EXPECT_EQ(document_dispatch_seed("error[E0308]: mismatched types\n --> src/main.rs:4:5\n"), "rust_go");
    EXPECT_EQ(document_dispatch_seed("dotnet test MyApp.sln\n"), "dotnet");
    EXPECT_FALSE(document_dispatch_seed("").has_value());
}

TEST(DispatchSeedTest, SampleIsTheLeadingContentOfTheLinesAsRead) {
    const std::size_t n = kSeedSampleBytes;
    const std::string words = [] {
        std::string text;
        while (text.size() < 3 * kSeedSampleBytes) text += "a line of words\n";
        return text;
    }();
    // A character of two bytes across the sample's end, line ends of every kind near it, a
    // carriage return at the end and just past it, and a lone one in a tail without a line feed.
    const std::vector<std::string> inputs = {
        "",
        "short text without a line feed",
        words,
        words.substr(0, n - 1) + "\u00e9" + words.substr(n),
        words.substr(0, n - 8) + "\r\n" + words.substr(n),
        words.substr(0, n) + "\r\n" + words.substr(n),
        words.substr(0, n - 1) + "\r" + words.substr(n),
        "head\r" + words,
        "a\rb\rc",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.substr(0, 40));
        std::string content = text_of_lines(std::string_view(input).substr(0, 2 * n));
        if (content.size() > n) content.resize(n);
        EXPECT_EQ(seed_sample(input), to_utf8_lossy(content));
    }
}

TEST(DispatchSeedTest, HeaderOfAPeeledDocument) {
    struct Case {
        std::string document;
        std::string envelope;
        std::string header;
    };
    const Case cases[] = {
        {"doc", "envelo", "envelo\n"},
        {"doc", "env\n", "env\n"},
        {"first\r\nsecond\n", "", "first\n"},
        {"\nrest", "", "\n"},
        {"only line", "", "only line\n"},
        {"ends in cr\r", "", "ends in cr\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(two_tier_header(c.document, c.envelope), c.header);
    }
}

// Registered as "syslog": peels the first line off as the envelope and compresses every slice
// to "<n>" where n is its length.
class PeelingPlugin : public Plugin {
public:
    explicit PeelingPlugin(bool peels) : peels_(peels) {}
    std::type_index type_id() const override { return typeid(PeelingPlugin); }
    std::string_view name() const override { return "syslog"; }
    std::uint8_t priority() const override { return 10; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text("<" + std::to_string(slice.text.view().size()) + ">")}, std::nullopt,
                            name()};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
    std::optional<std::pair<std::string, std::string>> peel_document(std::string_view text) const override {
        if (!peels_) return std::nullopt;
        const std::size_t cut = text.find('\n');
        return std::pair{std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
    }

private:
    bool peels_;
};

constexpr std::string_view kSyslogDocument =
    "Jan 12 10:00:01 host sshd[123]: Accepted password for root from 10.0.0.1 port 22 ssh2\n"
    "Jan 12 10:00:02 host systemd[1]: Started Session 1 of user root.\n"
    "Jan 12 10:00:03 host kernel: [   12.345678] eth0: link becomes ready\n"
    "Jan 12 10:00:04 host CRON[555]: (root) CMD (run-parts /etc/cron.hourly)\n"
    "Jan 12 10:00:05 host sshd[124]: pam_unix(sshd:session): session opened for user root\n";

TEST(DispatchSeedTest, TwoTierPeelOfAShortWrappedDocument) {
    ASSERT_EQ(document_skin(kSyslogDocument), ContentCategory::syslog);
    PluginList plugins;
    plugins.push_back(std::make_unique<PeelingPlugin>(true));
    CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
    const CompressionOutput out = pipeline.compress(kSyslogDocument);
    ASSERT_FALSE(out.tokens.empty());
    const std::string_view first_line = kSyslogDocument.substr(0, kSyslogDocument.find('\n') + 1);
    // The envelope line, then the inner paragraph (without its final line feed) and its "\n".
    const std::size_t paragraph = kSyslogDocument.size() - first_line.size() - 1;
    ASSERT_EQ(out.tokens.size(), 1u);
    EXPECT_EQ(out.tokens[0].text, std::string(first_line) + "<" + std::to_string(paragraph) + ">\n");
    EXPECT_EQ(out.metadata.slice_count, 1u);
}

TEST(DispatchSeedTest, PeelMissCompressesTheWholeDocumentAsOneSlice) {
    PluginList plugins;
    plugins.push_back(std::make_unique<PeelingPlugin>(false));
    CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
    const CompressionOutput out = pipeline.compress(kSyslogDocument);
    ASSERT_EQ(out.tokens.size(), 1u);
    EXPECT_EQ(out.tokens[0].text, "<" + std::to_string(kSyslogDocument.size()) + ">");
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

TEST(CompressionPipelineTest, ReorderingGroupsStreamsOnTheCallingThread) {
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 120; ++i) {
        const std::string line = std::string(i % 2 == 0 ? "[even] " : "[odd] ") + "message number " + std::to_string(i);
        lines.push_back(line);
        text += line + "\n";
    }
    PipelineConfig config;
    config.reorder.enabled = true;
    config.parallel_threshold = 0;  // reordering keeps the run on the calling thread anyway
    const CompressionOutput out = compress_with(text, config);
    EXPECT_EQ(out.metadata.slice_count, lines.size());
    const std::string restored = restore(out);
    // Every line comes back once, with its line feed, streams grouped ("even" sorts first).
    std::string expected;
    for (int parity : {0, 1}) {
        for (std::size_t i = parity; i < lines.size(); i += 2) expected += lines[i] + "\n";
    }
    EXPECT_EQ(restored, expected);
}

}  // namespace
}  // namespace brevora

#include "core/compression_pipeline/chunk_worker.hpp"

namespace brevora {
namespace {

// Claims every slice and writes "<start offset,start line>" before its text.
class PositionPlugin : public Plugin {
public:
    std::type_index type_id() const override { return typeid(PositionPlugin); }
    std::string_view name() const override { return "position"; }
    std::uint8_t priority() const override { return 10; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        std::string text = "<" + std::to_string(slice.start_offset) + "," + std::to_string(slice.start_line) + ">";
        text += slice.text.view();
        return PluginOutput{{Token::make_text(std::move(text))}, std::nullopt, name()};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
};

struct ChunkCase {
    const char* name;
    std::uint8_t slicing_mode;
    std::string text;
    std::vector<Token> tokens;
    std::uint64_t lines;
};

TEST(ChunkWorkerTest, TokensKeepTheChunkLineStructure) {
    const std::string repeated = "a repeated line.\n";  // 17 bytes: long enough for a reference
    const std::vector<ChunkCase> cases = {
        {"empty chunk", 1, "", {}, 0},
        {"line mode", 0, "a.x\nb.y", {Token::make_text("<100,10>a.x\n<104,11>b.y")}, 2},
        {"line mode, final line feed", 0, "a.x\nb.y\n", {Token::make_text("<100,10>a.x\n<104,11>b.y\n")}, 2},
        {"paragraphs", 1, "a.x\nb.y\n\nc.z\n", {Token::make_text("<100,10>a.x\nb.y\n\n<109,13>c.z\n")}, 4},
        {"crlf", 1, "a.x\r\nb.y\r\n", {Token::make_text("<100,10>a.x\nb.y\n")}, 2},
        {"repeat closes the paragraph", 1, repeated + "p.q\n" + repeated + "r.s\n",
         {Token::make_text("<100,10>" + repeated.substr(0, 16) + "\np.q\n"), Token::make_dict_ref("$M1"),
          Token::make_text("<138,13>r.s\n")},
         4},
        // Lines as the stream reader reads them: a lone CR ends a line only in a tail without
        // any LF, and a final CR is a line end, not part of the line.
        {"lone cr tail, line mode", 0, "a.x\rb.y\r", {Token::make_text("<100,10>a.x\n<104,11>b.y\n")}, 2},
        {"final cr, paragraph", 1, "a.x\nb.y\r", {Token::make_text("<100,10>a.x\nb.y\n")}, 2},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        PluginList plugins;
        plugins.push_back(std::make_unique<PositionPlugin>());
        const PluginDispatcher dispatcher(std::move(plugins), true);
        const DictionaryHandle manager = std::make_shared<DictionaryManager>();
        const BlockDedupConfig dedup;
        SharedBlockDedup shared(dedup);
        const ChunkSettings settings{manager,      dedup,      true,   c.slicing_mode,
                                     std::nullopt, dispatcher, shared, false};
        const ChunkResult result = compress_chunk(InputChunk{c.text, 100, 10}, settings);
        EXPECT_EQ(result.tokens, c.tokens);
        EXPECT_EQ(result.line_count, c.lines);
        EXPECT_FALSE(result.timestamp_base.has_value());
    }
}

// Line mode: every slice reports the offset and the number of its line in the whole input, in
// every chunk (the parallel body's chunks count their lines on their workers, the sequential
// body's walk counts those of the chunks before).
void expect_lines_keep_their_place(const std::string& text, const PipelineConfig& config) {
    PluginList plugins;
    plugins.push_back(std::make_unique<PositionPlugin>());
    CompressionPipeline pipeline(config, std::move(plugins));
    const CompressionOutput out = pipeline.compress(text);
    ASSERT_EQ(out.tokens.size(), 1u);
    const std::string& written = out.tokens[0].text;
    ASSERT_TRUE(written.starts_with("<0,1>")) << written.substr(0, 200);
    std::size_t lines_checked = 0;
    std::size_t counted_to = 0;  // line feeds before this offset are in `line_feeds`
    std::uint64_t line_feeds = 0;
    for (std::size_t at = 0; at < written.size();) {
        const std::size_t comma = written.find(',', at);
        const std::size_t close = written.find('>', comma);
        const std::size_t end = written.find('\n', close);
        const std::size_t offset = std::stoull(written.substr(at + 1, comma - at - 1));
        const std::uint64_t number = std::stoull(written.substr(comma + 1, close - comma - 1));
        const std::string line = written.substr(close + 1, end - close - 1);
        ASSERT_EQ(text.substr(offset, line.size()), line) << offset;
        ASSERT_GE(offset, counted_to);
        line_feeds += static_cast<std::uint64_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                            text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        counted_to = offset;
        ASSERT_EQ(number, 1 + line_feeds);
        ++lines_checked;
        at = end + 1;
    }
    EXPECT_EQ(lines_checked, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
}

TEST(ChunkWorkerTest, LinesOfEveryChunkKeepTheirPlaceInTheInput) {
    std::string text;
    // ("a.x" gets the lines past the dispatcher's quick skip, as in the case above.)
    for (int i = 0; text.size() < (3u << 19); ++i) text += "entry " + std::to_string(i) + " a.x\n";
    PipelineConfig config;
    config.slicing_mode = kSlicingModeLine;
    if (ThreadPool::global_thread_count() > 1) {  // the parallel body needs two workers
        ASSERT_EQ(choose_body(text.size(), config), PipelineBody::Parallel);
        expect_lines_keep_their_place(text, config);
    }
    // Several chunks of one body, some lines ended by CR LF.
    while (text.size() < (std::size_t{11} << 20)) text += "entry " + std::to_string(text.size()) + " a.x\r\n";
    config.parallel_threshold = std::uint64_t{1} << 40;
    ASSERT_EQ(choose_body(text.size(), config), PipelineBody::Sequential);
    expect_lines_keep_their_place(text, config);
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// Claims every slice with the same confidence; the lower priority wins the ranking.
class ClaimAllPlugin : public Plugin {
public:
    ClaimAllPlugin(std::string_view name, std::uint8_t priority) : name_(name), priority_(priority) {}
    std::type_index type_id() const override { return typeid(ClaimAllPlugin); }
    std::string_view name() const override { return name_; }
    std::uint8_t priority() const override { return priority_; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext&) const override {
        return PluginOutput{{Token::make_text(std::string(slice.text.view()))}, std::nullopt, name_};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }

private:
    std::string_view name_;
    std::uint8_t priority_;
};

TEST(DispatchSeedTest, SeedPluginIsTriedFirstOnALongDocument) {
    std::string cargo = "error[E0308]: mismatched types\n --> src/main.rs:4:5\n\n";
    std::string plain;
    for (int i = 0; cargo.size() < 3000 || plain.size() < 3000; ++i) {
        cargo += "   Compiling crate_" + std::to_string(i) + " v0.1.0 (/work/crate)\n\n";
        plain += "plain line " + std::to_string(i) + " of text.\n\n";
    }
    struct Case {
        const std::string* text;
        std::string_view route;
    };
    for (const Case& c : {Case{&cargo, "rust_go"}, Case{&plain, "ranked_first"}}) {
        SCOPED_TRACE(c.route);
        PluginList plugins;
        plugins.push_back(std::make_unique<ClaimAllPlugin>("ranked_first", 1));
        plugins.push_back(std::make_unique<ClaimAllPlugin>("rust_go", 200));
        CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
        pipeline.compress(*c.text);
        const auto& metrics = pipeline.collector().metrics();
        ASSERT_EQ(metrics.size(), 1u);
        EXPECT_EQ(metrics.begin()->first, c.route);
    }
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// Claims every slice and converts its leading time stamp through the body's converter.
class StampingPlugin : public Plugin {
public:
    std::type_index type_id() const override { return typeid(StampingPlugin); }
    std::string_view name() const override { return "stamping"; }
    std::uint8_t priority() const override { return 10; }
    std::pair<bool, float> can_handle(const Slice&) const override { return {true, 0.9f}; }
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override {
        return PluginOutput{{Token::make_text(std::string(ctx.ts_converter->convert_line(slice.text.view()).view()))},
                            std::nullopt, name()};
    }
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override {
        return compress(slice, ctx);
    }
};

TEST(CompressionPipelineTest, BaseTimestampOfEveryBody) {
    struct Case {
        std::string stamp;
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"[2024-01-02T03:04:05Z] ", "2024-01-02T03:04:05+00:00"},
        {"[2024-01-02T03:04:05.500Z] ", "2024-01-02T03:04:05.500+00:00"},
        {"[2024-01-02T03:04:05.000001Z] ", "2024-01-02T03:04:05.000001+00:00"},
        {"[2024-01-02T03:04:05.250] ", "2024-01-02T03:04:05.250+00:00"},
        {"no stamp on this line ", std::nullopt},
    };
    const std::string padding = plain_lines(3000, "pad");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const std::string first = c.stamp + "first stamped line\n";
        struct Body {
            std::string text;
            PipelineBody body;
        };
        const Body bodies[] = {{first, PipelineBody::Short},
                               {first + padding, PipelineBody::Sequential},
                               {first + plain_lines(1100000, "big"), PipelineBody::Parallel}};
        for (const Body& b : bodies) {
            if (b.body == PipelineBody::Parallel && ThreadPool::global_thread_count() < 2) continue;
            ASSERT_EQ(choose_body(b.text.size(), PipelineConfig{}), b.body);
            PluginList plugins;
            plugins.push_back(std::make_unique<StampingPlugin>());
            CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
            EXPECT_EQ(pipeline.compress(b.text).metadata.base_timestamp, c.base);
            // A second run starts from no base again.
            EXPECT_FALSE(pipeline.compress("plain text without any stamp\n").metadata.base_timestamp.has_value());
        }
    }
}

// Both bodies report the same base for the same stamped text: the first stamped line's, since
// a plugin converted stamps against it.
TEST(CompressionPipelineTest, BaseTimestampAgreesBelowAndAboveTheParallelThreshold) {
    for (const std::size_t bytes : {999u * 1024, 1400u * 1024}) {
        const std::string text = stamped_text(bytes);
        SCOPED_TRACE(text.size());
        PluginList plugins;
        plugins.push_back(std::make_unique<StampingPlugin>());
        CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
        EXPECT_EQ(pipeline.compress(text).metadata.base_timestamp, "2024-01-02T03:04:05.500+00:00");
    }
}

// A text of CR LF lines that takes the parallel body whatever its line ends hold is cut where its
// content length puts the cuts (that length is counted beside the body's first searches): a slice
// starts at every cut.
TEST(CompressionPipelineTest, ACrLfTextIsCutWhereItsContentLengthPutsTheCuts) {
    SKIP_WITHOUT_PARALLEL_BODY();
    std::string text;
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    std::set<std::uint64_t> cuts;
    for (const InputChunk& chunk : split_into_chunks(StreamReader::from_str_borrowed(text),
                                                     ThreadPool::global_thread_count(), false, content_length(text))) {
        cuts.insert(chunk.start_offset);
    }
    ASSERT_GT(cuts.size(), 1u);
    PluginList plugins;
    plugins.push_back(std::make_unique<PositionPlugin>());
    CompressionPipeline pipeline(PipelineConfig{}, std::move(plugins));
    std::set<std::uint64_t> starts;
    for (const Token& token : pipeline.compress(text).tokens) {
        for (std::size_t at = token.text.find('<'); at != std::string::npos; at = token.text.find('<', at + 1)) {
            starts.insert(std::stoull(token.text.substr(at + 1)));
        }
    }
    EXPECT_TRUE(std::includes(starts.begin(), starts.end(), cuts.begin(), cuts.end()));
}

// Stamps met only in later chunks count from the first of them in input order, whichever chunk
// converts first, and a chunk without stamps does not change that: the parallel body gives the
// tokens and the base that the sequential body gives.
TEST(CompressionPipelineTest, StampsOfLaterChunksCountFromTheFirstInInputOrder) {
    std::string text = plain_lines(1200 * 1024, "lead");
    text += "\n[2024-01-02T03:04:05.500Z] first\n\n";
    text += plain_lines(800 * 1024, "middle");
    text += "\n[2024-01-02T03:04:07.250Z] later\n\n";
    text += plain_lines(800 * 1024, "tail");
    text += "\n[2024-01-02T03:04:04Z] earlier\n\n";
    std::vector<CompressionOutput> outputs;
    for (const bool parallel : {false, true}) {
        PipelineConfig config;
        if (!parallel) config.parallel_threshold = std::numeric_limits<std::uint64_t>::max();
        PluginList plugins;
        plugins.push_back(std::make_unique<StampingPlugin>());
        CompressionPipeline pipeline(std::move(config), std::move(plugins));
        outputs.push_back(pipeline.compress(text));
    }
    const std::string sequential = restore(outputs[0]);
    for (const char* item : {"[T+0ms] first", "[T+1750ms] later", "[T+-1500ms] earlier"}) {
        EXPECT_NE(sequential.find(item), std::string::npos) << item;
    }
    EXPECT_EQ(outputs[0].metadata.base_timestamp, "2024-01-02T03:04:05.500+00:00");
    EXPECT_EQ(outputs[1].tokens, outputs[0].tokens);
    EXPECT_EQ(outputs[1].metadata.base_timestamp, outputs[0].metadata.base_timestamp);
}

// The CR of a CR LF line end reaches no plugin, on any path (a plugin that keeps its slice's
// text shows what it was given).
TEST(CompressionPipelineTest, CrOfACrLfLineEndReachesNoPluginOnAnyPath) {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += (i % 2 == 0 ? "[even] " : "[odd] ") + std::string("message number ") + std::to_string(i) + "\r\n";
        if (i % 9 == 4) text += "\r\n";
    }
    std::string big;
    while (big.size() < (1u << 20)) big += text;
    struct Case {
        const char* name;
        const std::string* text;
        bool reorder;
        std::uint8_t slicing_mode;
    };
    const Case cases[] = {
        {"short", &text, false, 1}, {"sequential paragraphs", &big, false, 1}, {"sequential lines", &text, false, 0},
        {"parallel paragraphs", &big, false, 1}, {"parallel lines", &big, false, 0}, {"reordered", &text, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = std::string_view(c.name) == "short" ? c.text->substr(0, 2000) : *c.text;
        PipelineConfig config;
        config.reorder.enabled = c.reorder;
        config.slicing_mode = c.slicing_mode;
        if (std::string_view(c.name).starts_with("sequential")) {
            config.parallel_threshold = std::numeric_limits<std::uint64_t>::max();
        }
        PluginList plugins;
        plugins.push_back(std::make_unique<ClaimAllPlugin>("echo", 1));
        CompressionPipeline pipeline(std::move(config), std::move(plugins));
        const std::string restored = restore(pipeline.compress(input));
        if (c.reorder) {
            // Streams are regrouped, and a blank line (keyless) joins the stream before it.
            EXPECT_EQ(restored.size(), lf_form(input).size());
            EXPECT_EQ(std::count(restored.begin(), restored.end(), '\r'), 0);
        } else {
            EXPECT_TRUE(restored == lf_form(input));
        }
    }
}

TEST(CompressionPipelineTest, ShortLimitIsTwoThousandFortyEightBytes) {
    const std::string text = plain_lines(3000);
    for (std::size_t n : {2047u, 2048u}) {
        SCOPED_TRACE(n);
        const std::string input = text.substr(0, n);
        const CompressionOutput out = compress_with(input);
        const auto lines = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n')) +
                           (input.ends_with('\n') ? 0 : 1);
        EXPECT_EQ(out.metadata.slice_count, n < 2048 ? 1u : lines);
        EXPECT_EQ(out.metadata.original_size, n);
        EXPECT_EQ(out.metadata.original_tokens, n / 4);
        EXPECT_EQ(restore(out), input);
    }
}

}  // namespace
}  // namespace brevora

#include "core/compression_pipeline/pipeline_error.hpp"

namespace brevora {
namespace {

TEST(PipelineErrorTest, DisplayIsTheCodeThenTheDetail) {
    using Kind = PipelineError::Kind;
    const std::pair<Kind, std::string_view> cases[] = {
        {Kind::Stream, "E_PIPELINE_STREAM:E_STREAM_BINARY_DETECTED"},
        {Kind::Slicer, "E_PIPELINE_SLICER:E_STREAM_BINARY_DETECTED"},
        {Kind::Dispatcher, "E_PIPELINE_DISPATCHER:E_STREAM_BINARY_DETECTED"},
        {Kind::Dictionary, "E_PIPELINE_DICTIONARY:E_STREAM_BINARY_DETECTED"},
        {Kind::Dedup, "E_PIPELINE_DEDUP:E_STREAM_BINARY_DETECTED"},
        {Kind::Io, "E_PIPELINE_IO:E_STREAM_BINARY_DETECTED"},
        {Kind::Custom, "E_PIPELINE_CUSTOM:E_STREAM_BINARY_DETECTED"},
    };
    for (const auto& [kind, display] : cases) {
        const PipelineError error(kind, "E_STREAM_BINARY_DETECTED");
        EXPECT_EQ(error.what(), display);
        EXPECT_EQ(error.kind(), kind);
    }
}

}  // namespace
}  // namespace brevora

namespace brevora {
namespace {

// The requests that the access summaries of an output count, added up.
std::uint64_t summary_records(const CompressionOutput& output) {
    constexpr std::string_view kSummary = "$W|SUMMARY|records=";
    std::uint64_t records = 0;
    for (const Token& token : output.tokens) {
        const std::string_view text = token.text;
        for (std::size_t at = text.find(kSummary); at != std::string_view::npos; at = text.find(kSummary, at + 1)) {
            records += std::stoull(std::string(text.substr(at + kSummary.size(), 20)));
        }
    }
    return records;
}

// `count` requests of a real nginx log, identical but for their path (three paths in turn).
std::string requests_on_three_paths(std::size_t count) {
    const std::string log = testing_support::read_fixture("web_log/nginx_combined.log");
    const std::string line = log.substr(0, log.find('\n') + 1);
    const std::size_t path = line.find("\"GET / ") + 5;
    const std::string_view paths[] = {"/", "/static/app.css", "/api/items"};
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line.substr(0, path) + std::string(paths[i % 3]) + line.substr(path + 1);
    return text;
}

TEST(CompressionPipelineTest, AccessSummariesCountEveryRequestInEveryBody) {
    // Repeated requests are not block references: the summaries of each body add up to every
    // request, and no request line comes back beside them.
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    const std::string traffic = testing_support::read_fixture("web_log/nginx_traffic.log");
    std::string copies;
    while (copies.size() < (600u << 10)) copies += traffic;
    struct Case {
        const char* name;
        std::string text;
        PipelineConfig config;
        PipelineBody body;
    };
    const Case cases[] = {
        {"15 requests", requests_on_three_paths(15), {}, PipelineBody::Short},
        {"30 requests", requests_on_three_paths(30), {}, PipelineBody::Sequential},
        {"30 requests, parallel", requests_on_three_paths(30), parallel, PipelineBody::Parallel},
        {"nginx traffic", traffic, {}, PipelineBody::Sequential},
        {"nginx traffic, parallel", traffic, parallel, PipelineBody::Parallel},
        {"600 KB of nginx traffic", copies, {}, PipelineBody::Sequential},
        {"600 KB of nginx traffic, chunks in parallel", copies, parallel, PipelineBody::Parallel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.body == PipelineBody::Parallel && choose_body(c.text.size(), c.config) != c.body) continue;  // one CPU
        ASSERT_EQ(choose_body(c.text.size(), c.config), c.body);
        const CompressionOutput out = compress_with(c.text, c.config);
        EXPECT_EQ(summary_records(out), static_cast<std::uint64_t>(std::count(c.text.begin(), c.text.end(), '\n')));
        EXPECT_EQ(restore(out).find("HTTP/1.1\" "), std::string::npos);
    }
}

}  // namespace
}  // namespace brevora

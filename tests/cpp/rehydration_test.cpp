/*
 * Exercises the restoring of compressed records to text: records are usually built by hand, run
 * through a RehydrationPipeline and compared with the expected text or error. Small plugin classes
 * make the order of plugins and the references they write visible in the output, and
 * EveryPassPlugin wraps the registered plugins so that shortcuts can be compared with doing the
 * full work. Later tests take the helpers on their own: pass buffers, prefaulting, the search for
 * leftover references and the expansion limit. The test cases keep no state between them, but the
 * buffer tests depend on the order of calls and on how PassBufferScope objects nest.
 */
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <typeindex>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_engine/placeholders.hpp"
#include "core/observability/observability_collector.hpp"
#include "core/rehydration_pipeline/fuzzy_duplicate.hpp"
#include "core/rehydration_pipeline/leftover_reference.hpp"
#include "core/rehydration_pipeline/pipeline_tag.hpp"
#include "core/utils/pass_buffer.hpp"
#include "core/utils/prefault.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugins/plugin_common/header_lines.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/plugin_registry.hpp"
#include "test_support.hpp"

namespace brevora {
namespace {

// Expansion limit handed to pipelines whose test is not about the limit; their texts stay far
// below this 1 MiB, so no such test fails by size.
constexpr std::size_t kTestLimit = 1 << 20;

// A plugin whose decompress appends its tag, so the order of the plugins shows.
class TaggingPlugin : public Plugin {
public:
    // The tag and priority are given per instance, so one list can hold several of these plugins
    // and the output still tells which of them ran and when.
    TaggingPlugin(std::string tag, std::uint8_t priority) : tag_(std::move(tag)), priority_(priority) {}
    // Subclasses that do not override this report TaggingPlugin as their type too, and so do
    // several instances in one list; nothing here may tell them apart by type_id.
    std::type_index type_id() const override { return typeid(TaggingPlugin); }
    std::string_view name() const override { return "tagging"; }
    std::uint8_t priority() const override { return priority_; }
    // The plugin declines every slice and its compress methods return empty output, because these
    // tests only drive the restoring side.
    std::pair<bool, float> can_handle(const Slice&) const override { return {false, 0.0f}; }
    PluginOutput compress(const Slice&, PluginCallContext&) const override { return {}; }
    PluginOutput compress_in_arena(const Slice&, PluginCallContext&) const override { return {}; }
    std::string decompress(std::string_view text, const Dictionary&) const override {
        return std::string(text) + tag_;
    }

private:
    std::string tag_;
    std::uint8_t priority_;
};

// A plugin that expands placeholders itself, as the tool plugins do.
class PlaceholderPlugin : public TaggingPlugin {
public:
    // The empty tag is unused, since decompress is overridden and does not call the base version;
    // priority 90 places it among other plugins by number.
    PlaceholderPlugin() : TaggingPlugin("", 90) {}
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override {
        return rehydrate_placeholders(text, dictionary);
    }
};

// A plugin that turns its marker "<<lib>>" into a reference for the final expansion.
class MarkerPlugin : public TaggingPlugin {
public:
    // As in PlaceholderPlugin, the tag stays unused. The marker's replacement depends on the
    // dictionary holding "$P1", which src_dictionary supplies.
    MarkerPlugin() : TaggingPlugin("", 10) {}
    std::string decompress(std::string_view text, const Dictionary&) const override {
        std::string out(text);
        // The search starts from the beginning after each replacement, and 7 is the length of
        // "<<lib>>". The loop ends because "$P1" is four characters shorter and cannot help to
        // form a new marker, so each round leaves one marker fewer.
        for (std::size_t at; (at = out.find("<<lib>>")) != std::string::npos;) out.replace(at, 7, "$P1");
        return out;
    }
};

// Builds a record without going through compression. Its metadata keeps the default values, so a
// test that needs a base timestamp must set it afterwards.
CompressionOutput record(std::vector<Token> tokens, Dictionary dictionary = {}) {
    CompressionOutput output;
    output.tokens = std::move(tokens);
    output.dictionary = std::move(dictionary);
    return output;
}

// Restores through a fresh pipeline under kTestLimit. The plugin list is moved into the pipeline,
// so a caller has to build a new list for each call. By default unresolved references are
// tolerated, and a test of the strict mode must pass false.
std::string restore(const CompressionOutput& output, PluginList plugins = {}, bool allow_unresolved = true,
                    bool ai_mode = false) {
    const RehydrationPipeline pipeline(output.dictionary, std::move(plugins), allow_unresolved, kTestLimit);
    return pipeline.rehydrate(output, ai_mode);
}

Dictionary src_dictionary() {
    Dictionary d;
    d.paths = {{"$P1", "/src"}};
    return d;
}

// The reference inside the marker's text, " at $P1:3", must expand just like a reference token.
// With AI mode off, rehydrate and run have to give the same text.
TEST(RehydrationPipeline, JoinsTokensAndExpandsReferences) {
    const CompressionOutput output = record(
        {Token::make_text("a "), Token::make_dict_ref("$P1"), Token::make_text("/x"),
         Token::make_marker(MarkerKind::StackFrame, " at $P1:3")},
        src_dictionary());
    EXPECT_EQ(restore(output), "a /src/x at /src:3");
    const RehydrationPipeline pipeline(output.dictionary, {}, true, kTestLimit);
    EXPECT_EQ(pipeline.run(output), "a /src/x at /src:3");
}

// An unknown reference has two strict-mode errors, depending on where it stands: a reference token
// gives DictResolutionFailed, a reference inside plain text gives UnknownToken. Both messages end
// with the offending reference. In the tolerant mode the same records come back with the reference
// left as it was.
TEST(RehydrationPipeline, LeftoverReferences) {
    const CompressionOutput missing_ref = record({Token::make_dict_ref("$P9")}, src_dictionary());
    EXPECT_EQ(restore(missing_ref), "$P9");
    // A try block is used instead of EXPECT_THROW because the kind and the message are checked as
    // well; FAIL leaves the test at once if nothing is thrown.
    try {
        restore(missing_ref, {}, false);
        FAIL() << "no error";
    } catch (const RehydrationError& e) {
        EXPECT_EQ(e.kind(), RehydrationError::Kind::DictResolutionFailed);
        EXPECT_STREQ(e.what(), "E_REHYDRATION_DICT_RESOLUTION_FAILED:$P9");
    }
    const CompressionOutput text_ref = record({Token::make_text("see $M4 here")});
    EXPECT_EQ(restore(text_ref), "see $M4 here");
    try {
        restore(text_ref, {}, false);
        FAIL() << "no error";
    } catch (const RehydrationError& e) {
        EXPECT_EQ(e.kind(), RehydrationError::Kind::UnknownToken);
        EXPECT_STREQ(e.what(), "E_REHYDRATION_UNKNOWN_TOKEN:$M4");
    }
    // In the model-reader mode "$D" references may stay.
    const CompressionOutput dir_ref = record({Token::make_dict_ref("$D3"), Token::make_text(" error\n")});
    // The arguments are strict mode plus AI mode: "$D3" has no entry in the dictionary, yet no
    // error may come. The word "error" also matters, as it keeps the line from being skipped as a
    // normal build line.
    EXPECT_EQ(restore(dir_ref, {}, false, true), "$D3 error\n");
}

// Lower priorities run first, and equal ones keep their order in the list. Both plugins of
// priority 160 are added with others between them, so an unstable sort or a reversed comparison
// would change the string of tags.
TEST(RehydrationPipeline, PluginsRunByPriorityStably) {
    PluginList plugins;
    plugins.push_back(std::make_unique<TaggingPlugin>("[160a]", 160));
    plugins.push_back(std::make_unique<TaggingPlugin>("[0]", 0));
    plugins.push_back(std::make_unique<TaggingPlugin>("[160b]", 160));
    plugins.push_back(std::make_unique<TaggingPlugin>("[255]", 255));
    EXPECT_EQ(restore(record({Token::make_text("x")}), std::move(plugins)), "x[0][160a][160b][255]");
}

// The token's text holds no reference at first; MarkerPlugin turns it into "$P1/a.c". Only an
// expansion that runs after the plugins can then give "/src/a.c".
TEST(RehydrationPipeline, ReferencesWrittenByPluginsAreExpandedAfterThem) {
    PluginList plugins;
    plugins.push_back(std::make_unique<MarkerPlugin>());
    EXPECT_EQ(restore(record({Token::make_text("<<lib>>/a.c")}, src_dictionary()), std::move(plugins)), "/src/a.c");
}

struct TextCase {
    std::string text;
    std::string expected;
};

// The tag counts at the start of a line, or after a "[T+<number>ms] " prefix with its space, and
// must be followed by a space or the line's end. The number may be negative but not absent. Shell
// variables such as $PLATFORM, and "$PL" in the middle of a line, have to survive unchanged.
TEST(RehydrationPipeline, RestoresThePipelineTagOnlyWhereTheConverterWritesIt) {
    const std::vector<TextCase> cases = {
        {"$PL started", "[Pipeline] started"},
        {"$PL", "[Pipeline]"},
        {"[T+0ms] $PL Build started", "[T+0ms] [Pipeline] Build started"},
        {"[T+-1500ms] $PL x", "[T+-1500ms] [Pipeline] x"},
        {"a\n$PL b\r\n$PL\r\n", "a\n[Pipeline] b\r\n[Pipeline]\r\n"},
        {"$PLATFORM=linux", "$PLATFORM=linux"},
        {"$PL_HOME x", "$PL_HOME x"},
        {"echo $PL here", "echo $PL here"},
        {"[T+12ms]$PL x", "[T+12ms]$PL x"},
        {"[T+ms] $PL x", "[T+ms] $PL x"},
        {" $PL indented", " $PL indented"},
    };
    // Checked once on the function alone and once through a pipeline without plugins, which shows
    // that the pipeline itself applies this step.
    for (const TextCase& c : cases) {
        EXPECT_EQ(restore_pipeline_tags(c.text), c.expected) << c.text;
        EXPECT_EQ(restore(record({Token::make_text(c.text)})), c.expected) << c.text;
    }
}

// A patch entry is index:old->new, where the index counts the words of the base from 0. With base
// "open file a.txt", the entry 2:a.txt->b.txt replaces the third word. The text before the marker
// is dropped, and a line without a usable base stays as it is.
TEST(RehydrationPipeline, RebuildsFuzzyDuplicateLines) {
    Dictionary d;
    d.paths = {{"$P1", "/src"}, {"$P2", "$P1/lib"}};
    // The old word is not compared with the base: +1:f->dir replaces "file" although "f" differs,
    // and of two entries for one index the later wins. An index out of range, not a number or too
    // big for 64 bits, or an entry with two arrows, leaves the base unpatched. An empty new word
    // deletes the old one, the spacing between words is kept, and the last base= on the line
    // counts.
    const std::vector<TextCase> cases = {
        {"x // [FUZZY_DUP] base=open file a.txt, patch=2:a.txt->b.txt", "open file b.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=2:a.txt->b.txt\n", "open file b.txt\n"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=7:a->b", "open file a.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=x:a->b", "open file a.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=1:a->b->c", "open file a.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=+1:f->dir,0:o->read", "read dir a.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=1:f->x,1:x->y", "open y a.txt"},
        {"x // [FUZZY_DUP] base=open file a.txt, patch=99999999999999999999:a->b", "open file a.txt"},
        {"x // [FUZZY_DUP] base=open a.txt, patch=1:a.txt->", "open "},
        {"x // [FUZZY_DUP] base=cc $P2/m.c, patch=0:cc->gcc", "gcc /src/lib/m.c"},
        {"x // [FUZZY_DUP] base=  a\u3000 b  c, patch=2:c->d", "  a\u3000 b  d"},
        {"x // [FUZZY_DUP] base=open a.txt", "open a.txt"},
        {"x // [FUZZY_DUP] base=open a.txt, patch=", "open a.txt"},
        {"x // [FUZZY_DUP] base=one, base=two", "two"},
        {"x // [FUZZY_DUP] base=, patch=0:a->b", "x // [FUZZY_DUP] base=, patch=0:a->b"},
        {"x // [FUZZY_DUP] patch=0:a->b", "x // [FUZZY_DUP] patch=0:a->b"},
        {"x // [FUZZY_DUP]", "x // [FUZZY_DUP]"},
    };
    // The dictionary is passed along because a base may hold references, even nested ones:
    // "$P2/m.c" goes through "$P1/lib/m.c" to "/src/lib/m.c".
    for (const TextCase& c : cases) EXPECT_EQ(restore(record({Token::make_text(c.text)}, d)), c.expected) << c.text;
}

// Lines ending in CRLF, in LF or in nothing may be mixed in one text, and a rebuilt line must keep
// the ending of the line it replaces. Empty lines and texts without the marker must pass through
// byte for byte.
TEST(RehydrationPipeline, FuzzyRebuildKeepsEveryLineEnd) {
    const std::vector<TextCase> cases = {
        {"a\r\nx // [FUZZY_DUP] base=open a.txt, patch=1:a.txt->b.txt\r\nb\r\n", "a\r\nopen b.txt\r\nb\r\n"},
        {"a\r\nx // [FUZZY_DUP] base=open a.txt\nlast", "a\r\nopen a.txt\nlast"},
        {"first\r\nsecond\r\n", "first\r\nsecond\r\n"},
        {"\n\nx // [FUZZY_DUP] base=y\n\n", "\n\ny\n\n"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(rebuild_fuzzy_duplicates(c.text, {}, false), c.expected) << c.text;
        EXPECT_EQ(restore(record({Token::make_text(c.text)})), c.expected) << c.text;
    }
}

TEST(RehydrationPipeline, FindsTheFuzzyMarkerAnywhereAmongPaths) {
    // The marker itself begins with two slashes, so a long run of them offers a possible start at
    // nearly every position. A search that gives up or jumps too far after a failed start would
    // miss the marker directly behind the run.
    const std::string paths(5000, '/');
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"// [FUZZY_DUP]", true},
        {paths + "// [FUZZY_DUP]", true},  // right after a run of slashes
        {paths + "x // [FUZZY_DUP] base=y\n" + paths, true},
        {"// [FUZZY_DUP" + paths, false},
        {"/ / [FUZZY_DUP]", false},
    };
    // A failure prints the size of the text, as several of these texts have thousands of slashes.
    for (const auto& [text, holds] : cases) EXPECT_EQ(holds_fuzzy_duplicates(text), holds) << text.size();
}

// A line with an error is kept with one neighbour on each side, so of six lines the first is
// counted as skipped, three are kept and the last two are counted. The output ends in a line feed
// even though the input does not.
TEST(RehydrationPipeline, AiModeKeepsSignalsWithContext) {
    const CompressionOutput output = record({Token::make_text("ok\nok\ncompile error\nok\nok\nok")});
    EXPECT_EQ(restore(output, {}, true, true),
              "... [Brevora AI Mode: Skipped 1 normal build lines] ...\n"
              "ok\ncompile error\nok\n"
              "... [Brevora AI Mode: Skipped 2 normal build lines] ...\n");

    // "branch main", the rule of equal signs and the "$D1:" line are kept without their
    // neighbours, unlike an error line, so "a", "b" and "c" each become a separate skipped count.
    // Carriage returns are gone from the kept lines.
    CompressionOutput timed = record({Token::make_text("a\r\nbranch main\r\nb\r\n==========\r\n$D1: /x\r\nc")});
    // Setting the base timestamp is what puts the note in front of the text; the record of the
    // first half has none and gets no note.
    timed.metadata.base_timestamp = "2024-01-15T10:30:00Z";
    EXPECT_EQ(restore(timed, {}, true, true),
              "Note: [T+Xms] are relative to Base Timestamp 2024-01-15T10:30:00Z\n\n"
              "... [Brevora AI Mode: Skipped 1 normal build lines] ...\n"
              "branch main\n"
              "... [Brevora AI Mode: Skipped 1 normal build lines] ...\n"
              "==========\n$D1: /x\n"
              "... [Brevora AI Mode: Skipped 1 normal build lines] ...\n");
}

// Macros are judged by their value: "all good here" is left out and counted as one noise event,
// while "build failed" is expanded. The space between the references remains, hence the blank at
// the start of the expected line.
TEST(RehydrationPipeline, AiModeDropsQuietMacros) {
    Dictionary d;
    d.macros = {{"$M1", "all good here"}, {"$M2", "build failed"}};
    const CompressionOutput output = record({Token::make_dict_ref("$M1 $M2")}, d);
    EXPECT_EQ(restore(output, {}, true, true),
              " build failed\n... [Brevora AI Mode: Skipped 1 noise events] ...\n");
}

struct LeftoverCase {
    // Text to search for a reference that no expansion removed, used by the tests of
    // find_leftover_reference.
    std::string text;
    // When true, "$D" references do not count and the search goes on behind them.
    bool ignore_directories;
    // The first leftover in the text, or nullopt when there is none. The views point at string
    // literals, so they outlive the table.
    std::optional<std::string_view> expected;
};

// A registered plugin whose decompress is never skipped: restoring with these runs every pass.
class EveryPassPlugin : public Plugin {
public:
    // Name, priority and decompress are forwarded to the wrapped plugin, but decompress_may_change
    // is not, so the answer of the Plugin base class holds and the wrapped plugin's own skip check
    // is left out.
    explicit EveryPassPlugin(std::shared_ptr<const Plugin> inner) : inner_(std::move(inner)) {}
    std::type_index type_id() const override { return typeid(EveryPassPlugin); }
    std::string_view name() const override { return inner_->name(); }
    std::uint8_t priority() const override { return inner_->priority(); }
    std::pair<bool, float> can_handle(const Slice&) const override { return {false, 0.0f}; }
    PluginOutput compress(const Slice&, PluginCallContext&) const override { return {}; }
    PluginOutput compress_in_arena(const Slice&, PluginCallContext&) const override { return {}; }
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override {
        return inner_->decompress(text, dictionary);
    }

private:
    std::shared_ptr<const Plugin> inner_;
};

// The wrappers are added in the order of the default list and keep the priorities, so a stable
// sort runs them in the same sequence as the plugins they wrap.
PluginList every_pass_plugins() {
    PluginList plugins;
    for (auto& plugin : default_plugins()) plugins.push_back(std::make_unique<EveryPassPlugin>(std::move(plugin)));
    return plugins;
}

// The restored text, or the error, of a record in every mode.
std::vector<std::string> restorations(const CompressionOutput& output, PluginList (*plugins)()) {
    // At 256 MiB the limit lies far above what the large tests restore, so a difference between
    // two lists comes from their passes and not from the limit.
    constexpr std::size_t kLimit = std::size_t{1} << 28;
    std::vector<std::string> results;
    // The order of the results is fixed and tests index into it: 0 is tolerant, 1 tolerant in AI
    // mode, 2 strict, 3 strict in AI mode.
    for (const bool allow_unresolved : {true, false}) {
        for (const bool ai_mode : {false, true}) {
            // The plugins come from a function rather than a list, because each of the four
            // pipelines takes over a list of its own.
            const RehydrationPipeline pipeline(output.dictionary, plugins(), allow_unresolved, kLimit);
            try {
                results.push_back(pipeline.rehydrate(output, ai_mode));
            } catch (const RehydrationError& e) {
                // An error becomes a result like any text, so two plugin lists agree only if they
                // also fail in the same modes with the same message.
                results.push_back(std::string("error ") + e.what());
            }
        }
    }
    return results;
}

// Values whose expansions feed the passes: a reference formed by an expansion, record lines and
// headers brought in by one.
Dictionary chained_dictionary() {
    // "$M$P1" first becomes "$M7" and then "seven", a reference that exists only after one
    // expansion. The values of $P2 and $P3 bring in the tags "$PY|" and "$JSON|", which a skip
    // check looking at the raw text alone would miss.
    Dictionary dictionary;
    dictionary.paths = {{"$P1", "7"}, {"$P2", "$PY|TB"}, {"$P3", "$JSON|{}"}};
    dictionary.macros = {{"$M7", "seven"}};
    return dictionary;
}

// Every plugin's tag on lines of no record, and references of every kind.
constexpr std::string_view kEveryTagLines =
    "$ND|\n$PY|\n$XC|\n$J\n$SYS|\n$W|\n$CODE|\n$JSON|\n$YAML|\n$TOML|\nPG|\nMY|\n$P1 $M7 $PK2 $C1 $D4 $P1x\n";

// Leaving out a pass is allowed only when it would have changed nothing, so the shortened runs
// must match the run with every pass in all four modes.
TEST(RehydrationPipeline, SkippedPassesChangeNothing) {
    // Records whose passes feed one another, restored by the full list, by the list decompress
    // uses (without the plugins whose pass is always skipped) and with every pass run.
    const Dictionary dictionary = chained_dictionary();
    const std::vector<std::string> texts = {"$M$P1 end\n", "$P2\n$P3\r\nx", std::string(kEveryTagLines), "no tag at all"};
    for (const std::string& text : texts) {
        const CompressionOutput output = record({Token::make_text(text)}, dictionary);
        EXPECT_EQ(restorations(output, default_plugins), restorations(output, every_pass_plugins)) << text;
        EXPECT_EQ(restorations(output, restoring_plugins), restorations(output, every_pass_plugins)) << text;
    }
    // A fixed expected text is needed beside the comparisons, which would also hold if both sides
    // left the reference unexpanded.
    EXPECT_EQ(restore(record({Token::make_text("$M$P1 end\n")}, dictionary), default_plugins()), "seven end\n");

    // Every fixture through compress.
    const std::filesystem::path data = testing_support::test_data_dir();
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file() || !testing_support::is_fixture_file(entry.path())) continue;
        // A new pipeline for each file keeps anything learned from one fixture out of the record
        // of the next.
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins(), ObservabilityCollector(ObservabilityConfig{}));
        const CompressionOutput output = pipeline.compress(testing_support::read_file_bytes(entry.path()));
        EXPECT_EQ(restorations(output, default_plugins), restorations(output, every_pass_plugins)) << entry.path();
        EXPECT_EQ(restorations(output, restoring_plugins), restorations(output, every_pass_plugins)) << entry.path();
        ++files;
    }
    // Without this, a wrong or empty data directory would let the loop above pass without having
    // compared a single file.
    EXPECT_GT(files, 0u);
}

TEST(RehydrationPipeline, SkipChecksAnswerForATextAsForItsLinePieces) {
    // Restoring checks a large text in line pieces: every check must give the same answer for
    // the whole as for its pieces together, whatever lines the cuts fall between.
    const Dictionary dictionary = chained_dictionary();
    // The second text puts tags in the middle of lines and behind blanks, and the third breaks
    // tags and references with a line feed, as in "$JSON\n|" and "$M\n7". A check that matched
    // across a line feed would answer true for the whole text and false for its pieces.
    const std::vector<std::string> texts = {
        std::string(kEveryTagLines),
        "x $ND| mid\r\n  $PY|\nPG\n|MY\nend $W|\n$M7\n$P1x\n",
        "$JSON\n|\n$YAML|\r\n$TOML|\n$CODE\n|$XC\n|$SYS\n|$P\n1 $M\n7\n",
        "plain\r\nlines\nonly\n\n",
    };
    for (const auto& plugin : default_plugins()) {
        for (const std::string& text : texts) {
            const bool whole = plugin->decompress_may_change(text, dictionary);
            // Cut after every line feed, and in two at each.
            std::vector<std::string_view> lines;
            for (std::string_view rest = text; !rest.empty();) {
                // Takes a piece up to and including its line feed: "PG\n|MY" gives an end of 3.
                // Without a line feed, find returns npos and the minimum picks the last character.
                // Dropping the minimum would make npos + 1 wrap to 0, and the loop would stop
                // making progress.
                const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
                lines.push_back(rest.substr(0, end));
                rest.remove_prefix(end);
            }
            bool any_line = false;
            for (const std::string_view line : lines) any_line = any_line || plugin->decompress_may_change(line, dictionary);
            EXPECT_EQ(any_line, whole) << plugin->name() << " on " << text;
            std::size_t cut = 0;
            // The loop stops before the last line, so both halves hold some text; cut grows by
            // whole lines and therefore stands right behind a line feed.
            for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
                cut += lines[k].size();
                const std::string_view all(text);
                const bool halves = plugin->decompress_may_change(all.substr(0, cut), dictionary) ||
                                    plugin->decompress_may_change(all.substr(cut), dictionary);
                EXPECT_EQ(halves, whole) << plugin->name() << " cut at " << cut << " of " << text;
            }
        }
    }
}

TEST(RehydrationPipeline, LargeRecordsRunChecksInParallelAndSkipAsSmallOnesDo) {
    // Texts of many megabytes have the skip checks of several plugins run side by side, their
    // passes write into the buffers of earlier ones, and expansions run in line pieces.
    const Dictionary dictionary = chained_dictionary();
    // A text of one long line (here a header and one record) is checked as a whole.
    const std::vector<std::string> units = {"$M$P1 end\n$P2\n", std::string(kEveryTagLines), "plain line without any tag\n",
                                            "$JSON|one long line $W|$M7 $P2 "};
    for (const std::string& unit : units) {
        std::string text;
        while (text.size() < (std::size_t{9} << 20)) text += unit;
        // The short second token gives the join more than one piece and puts an expansion that
        // brings in a "$JSON|" tag at the very end of the large text.
        const CompressionOutput output = record({Token::make_text(text), Token::make_text("$P3")}, dictionary);
        const std::vector<std::string> skipping = restorations(output, default_plugins);
        const std::vector<std::string> every_pass = restorations(output, every_pass_plugins);
        // The result sets are compared mode by mode, so a failure names the mode that differs
        // along with the unit.
        for (std::size_t mode = 0; mode < skipping.size(); ++mode) {
            EXPECT_TRUE(testing_support::same_long_text(skipping[mode], every_pass[mode])) << unit << " mode " << mode;
        }
        // The header that begins the long line is taken away, as on any line.
        if (unit.starts_with("$JSON|")) EXPECT_TRUE(skipping[0].starts_with("one long line")) << skipping[0].substr(0, 40);
    }
}

TEST(RehydrationPipeline, ManyReferencesResolvedInParallelAsOneByOne) {
    // Records of many tokens have their references to values without references looked up side
    // by side; the others, and every other mode, go one by one.
    Dictionary dictionary = chained_dictionary();
    // "$P01" and "$P1" are different keys, so the digits must not be read as a number. Its value
    // holds no reference, while $M8 holds two and needs a further expansion.
    dictionary.paths["$P01"] = "zero one";
    dictionary.macros["$M8"] = "$M7 and $P1";
    // Seven forms mix the cases: values with and without references, a reference token with a path
    // and a second reference inside, plain text, and a marker. Repeating them puts both ways of
    // resolving next to each other throughout the record.
    const std::vector<Token> forms = {Token::make_dict_ref("$M7"), Token::make_text(" x\n"), Token::make_dict_ref("$P01"),
                                      Token::make_dict_ref("$M8"), Token::make_dict_ref("$P1/$M7"),
                                      Token::make_marker(MarkerKind::LogLine, "marker"), Token::make_dict_ref("$P3")};
    std::vector<Token> tokens;
    for (std::size_t i = 0; tokens.size() < 70000; ++i) tokens.push_back(forms[i % forms.size()]);
    const std::vector<std::string> modes = restorations(record(tokens, dictionary), default_plugins);
    // Modes 0 and 2 differ only in whether unresolved references are allowed. A reference left
    // over would make mode 2 an error text, so equality also shows that everything was resolved.
    EXPECT_TRUE(testing_support::same_long_text(modes[0], modes[2]));  // unresolved allowed or not
    // The first three forms in order give "seven", " x" with a line feed, and "zero one".
    EXPECT_NE(modes[0].find("seven x\nzero one"), std::string::npos);
}

TEST(RehydrationPipeline, RecordsReadWithLongTextsRestoreAsTheirRecords) {
    // A record read from JSON, whose long texts are written out on their own (a record of one such
    // text is restored from it directly), restores as the record itself: a sole long text with
    // escapes and references, with none, or beside other tokens.
    std::string lines;
    // The tab, quotes and line feed need escapes in JSON, so this text cannot be used as it stands
    // in the JSON; the plain one below needs none.
    for (std::size_t i = 0; lines.size() < (std::size_t{2} << 20); ++i) lines += "at $P1/m" + std::to_string(i) + "\t\"q\"\n";
    const std::string plain(std::size_t{2} << 20, 'p');
    const std::vector<std::vector<Token>> cases = {
        {Token::make_text(lines)},
        {Token::make_text(plain)},
        {Token::make_text(lines), Token::make_dict_ref("$P1")},
        {Token::make_dict_ref("$P1"), Token::make_text(lines)},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const CompressionOutput output = record(cases[c], src_dictionary());
        // The JSON is kept in a named string because long texts without escapes are views into it,
        // and it has to outlive the records read from it.
        const std::string json = write_compression_output(output);
        const RehydrationPipeline pipeline(output.dictionary, default_plugins(), true,
                                           rehydration_expansion_limit(json.size()));
        EXPECT_TRUE(testing_support::same_long_text(pipeline.run(read_compression_record(json)), pipeline.run(output)))
            << "case " << c;
    }
}

TEST(RehydrationPipeline, TheJoinGivesBackOnlyTheTextsTheRecordWroteOutForItself) {
    // Long token texts with escapes are read into strings of the record's own, whose pages go once
    // they are joined; a long text without escapes is a view of the JSON, and a reference's value
    // belongs to the dictionary: both must stay as they are, read again by a second restore.
    std::string escaped;
    for (std::size_t i = 0; escaped.size() < (std::size_t{1} << 20); ++i) escaped += "line\t" + std::to_string(i) + "\n";
    const std::string plain(std::size_t{1} << 20, 'p');
    Dictionary dictionary;
    // The value is as long as the token texts, so a join that gave back pages by size alone would
    // also release this one. The record refers to it twice, and the second use would show the loss
    // within a single restore.
    dictionary.paths = {{"$P1", std::string(std::size_t{1} << 20, 'v')}};
    const CompressionOutput output =
        record({Token::make_text(escaped), Token::make_dict_ref("$P1"), Token::make_text(plain),
                Token::make_text(escaped), Token::make_dict_ref("$P1")},
               dictionary);
    const std::string json = write_compression_output(output);
    const std::string json_before = json;
    const RehydrationPipeline pipeline(output.dictionary, default_plugins(), true, rehydration_expansion_limit(json.size()));
    // Taken from the record in memory, whose texts have not been through JSON, as the reference
    // for both rounds.
    const std::string expected = pipeline.run(output);
    // The second round reads the same JSON and uses the same pipeline, so pages wrongly given up
    // in the first round would show as a different text.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(testing_support::same_long_text(pipeline.run(read_compression_record(json)), expected)) << round;
    }
    // Shows directly that the JSON text was left alone, including the stretch that the plain token
    // was a view of.
    EXPECT_TRUE(testing_support::same_long_text(json, json_before));
}

TEST(PassBuffers, TheSpareGoesToTheNextLargeTextOfItsSize) {
    const std::size_t large = kPassBufferMinBytes;
    std::string big(2 * large, 'x');
    // The address serves only to recognise the buffer later. Moving a heap-allocated string hands
    // its storage on, so the address stays the same through give_back and pass_buffer.
    const char* const storage = big.data();
    // The first argument is the size of the text, which decides whether a spare may be used; the
    // second is the capacity the buffer must have.
    EXPECT_GE(pass_buffer(large, 16).capacity(), 16u);  // no scope: always a new buffer
    {
        PassBufferScope scope;
        scope.give_back(std::string(100, 'y'));  // small ones are not kept
        EXPECT_NE(pass_buffer(large, large).data(), storage);
        // From here the scope holds a spare of twice the minimum size. The three requests below
        // must be refused it without using it up, as the request after them expects to get it.
        scope.give_back(std::move(big));
        EXPECT_NE(pass_buffer(large - 1, 8).data(), storage);  // a small text gets its own
        EXPECT_NE(pass_buffer(4 * large, 4 * large).data(), storage);  // too small for this one
        {
            PassBufferScope inner;  // the innermost scope serves
            EXPECT_NE(pass_buffer(large, large).data(), storage);
        }
        std::string spare = pass_buffer(2 * large, 2 * large);
        EXPECT_EQ(spare.data(), storage);
        EXPECT_TRUE(spare.empty());
        // The string named spare still owns the storage at this point, so the allocator cannot
        // return the same address by chance.
        EXPECT_NE(pass_buffer(large, large).data(), storage);  // handed out once
    }
}

TEST(PassBuffers, PartsAreJoinedSideBySideAsInOrder) {
    // Small and large totals, empty parts, a part larger than a run, and many small ones.
    const std::string huge(std::size_t{9} << 20, 'h');
    std::vector<std::string> owned = {"", "a", "", "bc\n"};
    // About 3.5 million bytes in 300,000 short parts, which tests cutting the work between parts,
    // while the single part of 9 MiB tests one that cannot be shared out evenly.
    for (std::size_t i = 0; i < 300000; ++i) owned.push_back("line " + std::to_string(i) + "\n");
    for (const bool with_huge : {false, true}) {
        // The views refer to strings in owned, which must not change from here on.
        std::vector<std::string_view> parts(owned.begin(), owned.end());
        // Inserted at position 2, so that the count of 3 below gives an empty part, "a" and the
        // huge part; without it the same count gives just "a".
        if (with_huge) parts.insert(parts.begin() + 2, huge);
        for (const std::size_t count : {std::size_t{0}, std::size_t{3}, parts.size()}) {
            const std::span<const std::string_view> some(parts.data(), count);
            std::string expected;
            for (const std::string_view part : some) expected += part;
            PassBufferScope scope;
            // The total size must be that of the parts together. The third value asks for seven
            // bytes of room more than needed, so size and capacity differ.
            const std::string joined = joined_parts(some, expected.size(), expected.size() + 7);
            EXPECT_TRUE(testing_support::same_long_text(joined, expected)) << with_huge << " " << count;
            EXPECT_GE(joined.capacity(), expected.size());
        }
    }
}

// The check goes by the address and length of the view, not by content. A part of the input or an
// equal copy must be refused, since its reader does not show that the whole input is finished
// with.
TEST(PassBuffers, OnlyThePassInputItselfIsReadForTheLastTime) {
    std::string input(kPassBufferMinBytes, 'i');
    EXPECT_FALSE(last_read_of_pass_input(input));  // no scope
    PassBufferScope scope;
    EXPECT_FALSE(last_read_of_pass_input(input));
    scope.read_last(input);
    EXPECT_TRUE(last_read_of_pass_input(input));
    EXPECT_FALSE(last_read_of_pass_input(std::string_view(input).substr(1)));
    EXPECT_FALSE(last_read_of_pass_input(std::string_view(input).substr(0, input.size() - 1)));
    EXPECT_FALSE(last_read_of_pass_input(std::string(input)));  // a copy
    {
        PassBufferScope inner;  // the innermost scope serves
        EXPECT_FALSE(last_read_of_pass_input(input));
    }
    // Handing the string over ends its time as the pass's input, so the moved-from variable must
    // no longer be taken for it.
    scope.give_back(std::move(input));
    EXPECT_FALSE(last_read_of_pass_input(input));
}

TEST(PassBuffers, StepsReadingThePassInputForTheLastTimeWriteWhatTheyWriteOtherwise) {
    // Each step gives back the input's pages as it reads it when the input is the pass's own; what
    // it writes must not change. Texts below and above the size expanded side by side, with
    // placeholders, record lines and header lines spread over them, lines of varying length.
    Dictionary dictionary = src_dictionary();
    // The value is longer than "$M1", so the output outgrows the input and its positions drift
    // away from those being read.
    dictionary.macros = {{"$M1", "a macro value longer than its reference"}};
    // Line i begins with a record tag when 5 divides i, else with a header line when 7 does. For
    // example, i = 5 gives "$R|39595", and i = 7 gives "---" followed by "$M1 55433" on the next
    // line. The growing numbers vary the line lengths, so cuts fall at differing places.
    const auto text_of = [](std::size_t size) {
        std::string text;
        for (std::size_t i = 0; text.size() < size; ++i) {
            text += (i % 5 == 0 ? "$R|" : i % 7 == 0 ? "---\n$M1 " : "plain ") + std::to_string(i * 7919);
            text += i % 3 == 0 ? " at $P1/m.c\n" : i % 11 == 0 ? " $M1\r\n" : "\n";
        }
        return text;
    };
    using Step = std::function<std::string(std::string_view)>;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"placeholders", [&](std::string_view text) { return rehydrate_placeholders(text, dictionary); }},
        {"headed documents", [&](std::string_view text) { return restore_headed_documents(text, "---", dictionary); }},
        {"record lines",
         [](std::string_view text) {
             // Drops the three characters of the tag and answers by the parity of the line's
             // length, so that both answers occur among the lines.
             return rewrite_record_lines(text, "$R|", [](std::string_view line, std::string& out) {
                 out.append("record ").append(line.substr(3));
                 return line.size() % 2 == 0;
             });
         }},
    };
    for (const std::size_t size : {std::size_t{700} << 10, std::size_t{9} << 20}) {
        const std::string text = text_of(size);
        for (const auto& [name, step] : steps) {
            // Computed before a scope exists, so nothing is given back while the expected text is
            // made.
            const std::string expected = step(text);
            // A copy for each step: the step may give up the input's pages, and the original is
            // needed unchanged for the steps that follow.
            std::string input = text;
            PassBufferScope scope;
            scope.read_last(input);
            EXPECT_TRUE(testing_support::same_long_text(step(input), expected)) << name << " " << size;
        }
    }
}

TEST(Prefault, MapsPagesAndKeepsWhatTheyHold) {
    // No bytes, one byte, just below the minimum size and a little above it, so both sides of the
    // threshold are covered.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPrefaultMinBytes - 1, kPrefaultMinBytes + 4099}) {
        // One byte more than the range, because the range starts at the second byte. For size 0
        // the pointer is then one past the end, which is valid for an empty range.
        std::vector<char> memory(size + 1);
        // As 7 is odd, the pattern takes 256 different byte values before it repeats, so zeroed or
        // shifted memory shows up.
        for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(i * 7);
        prefault_pages(memory.data() + 1, size);  // an address inside a page
        for (std::size_t i = 0; i < memory.size(); ++i) {
            ASSERT_EQ(memory[i], static_cast<char>(i * 7)) << size << " at " << i;
        }
    }
}

TEST(FindLeftoverReference, RecognisesOnlyReferenceShapes) {
    // A reference is a known prefix followed by digits, with no letter or underscore around the
    // digits: "$PK", "$P12a", "$X1" and "$M_1" do not count. In "$$M3" the second dollar sign
    // begins one. With directories ignored, "$D4 $C2" goes on to report "$C2".
    const std::vector<LeftoverCase> cases = {
        {"see $P12 and $D3", false, "$P12"},
        {"$Pa $PK7", false, "$PK7"},
        {"$D4", true, std::nullopt},
        {"$D4 $C2", true, "$C2"},
        {"$D4", false, "$D4"},
        {"$PK $P $P12a $X1 $M_1 $", false, std::nullopt},
        {"$$M3", false, "$M3"},
        {"cost: $5", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const LeftoverCase& c : cases) {
        EXPECT_EQ(find_leftover_reference(c.text, c.ignore_directories), c.expected) << c.text;
    }
}

// The limit is 64 times the JSON length plus 1 MiB, so even an empty record gets 1 MiB. A length
// of 2048 gives 131,072 + 1,048,576 = 1,179,648. Where the product would overflow, the result
// stays at the largest size instead of wrapping to a small one.
TEST(RehydrationExpansionLimit, LimitFromJsonLength) {
    EXPECT_EQ(rehydration_expansion_limit(0), std::size_t{1} << 20);
    EXPECT_EQ(rehydration_expansion_limit(2048), 64u * 2048u + (1u << 20));
    EXPECT_EQ(rehydration_expansion_limit(std::numeric_limits<std::size_t>::max() / 8),
              std::numeric_limits<std::size_t>::max());
}

TEST(RehydrationExpansionLimit, LimitFromTheStatedSizeIsCappedByTheJsonLength) {
    // The stated size, an eighth more and 1 MiB, when above the JSON length's own limit; never more
    // than 2^14 times the JSON length, whatever size a record claims.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();
    struct LimitCase {
        std::size_t json_length;
        std::uint64_t original_size;
        std::size_t expected;
    };
    // A stated 100,000 gives 112,500 + 1 MiB = 1,161,076, below the 1,179,648 allowed by length
    // 2048, so the length decides. A stated 3,928,000 gives 5,467,576, above the 2,648,576 of
    // length 25,000, and wins. With length 0 the cap would be 0, yet 1 MiB remains. The last two
    // rows bring the sums and products to the edge of overflow.
    const std::vector<LimitCase> cases = {
        {2048, 0, 64 * 2048 + kMiB},
        {2048, 100000, 64 * 2048 + kMiB},
        {25000, 3928000, 3928000 + 491000 + kMiB},
        {25000, 4000, 64 * 25000 + kMiB},
        {1000, std::uint64_t{1} << 40, std::size_t{1000} << 14},
        {1000, kMax, std::size_t{1000} << 14},
        {0, std::uint64_t{1} << 40, kMiB},
        {kMaxSize / 8, kMax, kMaxSize},
        {kMaxSize >> 14, kMax - kMiB, (kMaxSize >> 14) << 14},
    };
    for (const LimitCase& c : cases) {
        EXPECT_EQ(rehydration_expansion_limit(c.json_length, c.original_size), c.expected)
            << c.json_length << " " << c.original_size;
    }
}

// A 2 KB record whose one path refers to itself eight times.
std::string exploding_json(std::string_view token_kind) {
    // The kind becomes the JSON key of the first token, so the same reference arrives either as a
    // token or inside text. Each round of expansion turns one "$P1" into eight: six rounds make
    // 262,144 of them, or 786,432 bytes, and a seventh makes 6,291,456, beyond this record's
    // limit.
    std::string json = R"({"tokens":[{")" + std::string(token_kind) + R"(":"$P1 "},{"Text":")" +
                       std::string(1900, 'x') + R"("}],"dictionary":{"paths":{"$P1":"$P1$P1$P1$P1$P1$P1$P1$P1"},)" +
                       R"("packages":{},"macros":{},"files":{},"directories":{},"flags":{},"custom":{},"aliases":{}},)" +
                       R"("metadata":{"original_size":0,"compressed_size":0,"original_tokens":0,)" +
                       R"("compressed_tokens":0,"token_savings":0,"compression_ratio":1.0,"token_ratio":1.0,)" +
                       R"("slice_count":0,"processing_time_ms":0}})";
    return json;
}

// The failure costs time that grows with the limit (from the record's own to four times it), not
// with the expansion, which grows eightfold with every pass.
TEST(RehydrationExpansionLimit, SelfReferringRecordFailsFast) {
    for (const char* kind : {"DictRef", "Text"}) {
        for (const bool with_plugin : {false, true}) {
            const std::string json = exploding_json(kind);
            const CompressionOutput output = read_compression_output(json);
            const auto fails_at = [&](std::size_t limit) {
                PluginList plugins;
                // With the plugin, the growth can also take place inside decompress, which has no
                // limit among its parameters; the failure must still be the same error naming the
                // pipeline's limit.
                if (with_plugin) plugins.push_back(std::make_unique<PlaceholderPlugin>());
                const RehydrationPipeline pipeline(output.dictionary, std::move(plugins), true, limit);
                try {
                    pipeline.run(output);
                    FAIL() << "no error for " << kind;
                } catch (const RehydrationError& e) {
                    EXPECT_EQ(e.kind(), RehydrationError::Kind::ExpansionLimit);
                    EXPECT_EQ(std::string(e.what()), "E_REHYDRATION_EXPANSION_LIMIT:" + std::to_string(limit));
                }
            };
            // The quantity that is scaled here is the limit itself, so the input made for each
            // size is just that number.
            const auto limit = [](std::size_t bytes) { return bytes; };
            EXPECT_TRUE(testing_support::grows_linearly(rehydration_expansion_limit(json.size()), limit, fails_at)) << kind;
        }
    }
}

// Records a caller did not make: a chain of five values, each naming the next ten times, reached
// through its second value once per 4 KB of plain text, ends in a value naming itself or a cycle.
struct HostileChain {
    // Names the chain in failure messages.
    std::string name;
    // The reference prefix, to which the position in the chain is added: "$M" gives "$M1", "$M2"
    // and so on.
    std::string prefix;
    // Pointer to the dictionary member that holds the chain; it must be the map belonging to the
    // prefix.
    StringMap Dictionary::*map;
    std::vector<std::string> ending;  // the values from the sixth on
};

Dictionary chain_dictionary(const HostileChain& chain, bool with_ending) {
    Dictionary d;
    StringMap& map = d.*chain.map;
    for (int i = 1; i <= 5; ++i) {
        // Appending to a missing key starts from an empty string, so value 1 becomes ten copies of
        // reference 2, each with a space behind it, and value 5 ten copies of reference 6.
        // Entering at reference 2 therefore yields 10,000 copies of reference 6.
        for (int k = 0; k < 10; ++k) map[chain.prefix + std::to_string(i)] += chain.prefix + std::to_string(i + 1) + " ";
    }
    // The ending {"$M7", "$M6"} sets $M6 to "$M7" and $M7 to "$M6". Without the ending, reference
    // 6 has no value and the expansion stops there.
    for (std::size_t i = 0; with_ending && i < chain.ending.size(); ++i) map[chain.prefix + std::to_string(6 + i)] = chain.ending[i];
    return d;
}

CompressionOutput hostile_record(const HostileChain& chain, std::size_t size, bool with_ending) {
    std::vector<Token> tokens;
    // A size below 4096 still gives one pair of tokens, so the record is not empty.
    for (std::size_t k = 0; k < std::max<std::size_t>(1, size / 4096); ++k) {
        tokens.push_back(Token::make_dict_ref(chain.prefix + "2"));
        std::string text;
        for (int j = 0; j < 128; ++j) text += "\nline " + std::to_string(k) + "." + std::to_string(j) + " of the text";
        tokens.push_back(Token::make_text(text + "\n"));
    }
    return record(std::move(tokens), chain_dictionary(chain, with_ending));
}

TEST(RehydrationExpansionLimit, HostileChainsRestoreAsTheirReferencesLeaveThemInLinearTime) {
    const std::vector<HostileChain> chains = {
        {"macro naming itself", "$M", &Dictionary::macros, {"$M6"}},
        {"macro cycle of 2", "$M", &Dictionary::macros, {"$M7", "$M6"}},
        {"macro cycle of 10", "$M", &Dictionary::macros, {"$M7", "$M8", "$M9", "$M10", "$M11", "$M12", "$M13", "$M14", "$M15", "$M6"}},
        {"path naming itself", "$P", &Dictionary::paths, {"$P6"}},
        {"package naming itself", "$PK", &Dictionary::packages, {"$PK6"}},
    };
    const auto restored = [](const CompressionOutput& output) {
        PluginList plugins;
        plugins.push_back(std::make_unique<PlaceholderPlugin>());
        // The limit is set far above what the chains produce, so that the time and the remaining
        // references are tested and not the limit error. At 64 KiB the record has 32 tokens, which
        // gives a limit of 257 MiB for 16 times 10,000 references.
        const RehydrationPipeline pipeline(output.dictionary, std::move(plugins), true,
                                           rehydration_expansion_limit(64 * output.tokens.size() / 2 * 4096));
        return pipeline.run(output);
    };
    for (const HostileChain& chain : chains) {
        // Every reference of the ending comes back where the passes leave one: where the chain
        // alone, ending in references nobody holds, leaves its own.
        const std::regex ending("\\" + chain.prefix + "(?:[6-9]|1[0-5])\\b");
        const std::string text = restored(hostile_record(chain, 64 << 10, true));
        // Which member of a cycle remains depends on the number of passes, so references 6 to 15
        // are all replaced by one mark before comparing. In the replacement, "$$" stands for a
        // single dollar sign, which makes the mark "$R".
        EXPECT_EQ(std::regex_replace(text, ending, "$$R"),
                  std::regex_replace(restored(hostile_record(chain, 64 << 10, false)), ending, "$$R"))
            << chain.name;
        const auto make = [&](std::size_t size) { return hostile_record(chain, size, true); };
        EXPECT_TRUE(testing_support::grows_linearly(16 << 10, make, restored)) << chain.name;
    }
}

// The token's single character fits into 100 bytes; the 200 characters added by decompress bring
// it to 201, so the limit must also be applied to what a plugin returns.
TEST(RehydrationExpansionLimit, PluginOutputBeyondTheLimitFails) {
    PluginList plugins;
    plugins.push_back(std::make_unique<TaggingPlugin>(std::string(200, 'y'), 5));
    const CompressionOutput output = record({Token::make_text("x")});
    const RehydrationPipeline tight(output.dictionary, std::move(plugins), true, 100);
    EXPECT_THROW(tight.run(output), RehydrationError);
}

// The restored text has 40 + 1 + 40 + 40 = 121 characters. The limit is inclusive: 121 passes and
// 120 throws, with the value coming once from a reference token and twice from references in text.
TEST(RehydrationExpansionLimit, TextUpToTheLimitIsRestored) {
    Dictionary d;
    d.paths = {{"$P1", std::string(40, 'p')}};
    const CompressionOutput output = record({Token::make_dict_ref("$P1"), Token::make_text(" $P1$P1")}, d);
    EXPECT_EQ(RehydrationPipeline(d, {}, true, 121).run(output).size(), 121u);
    EXPECT_THROW(RehydrationPipeline(d, {}, true, 120).run(output), RehydrationError);
}

}  // namespace
}  // namespace brevora

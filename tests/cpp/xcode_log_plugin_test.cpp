/*
 * Checks how Xcode build logs are recognised, turned into one-line "$XC|" records and written
 * back. append_xcode_record makes a record from a single line, and the plugin's compress and
 * decompress work on whole texts. Paths and target notes move into a DictionaryManager, so
 * decompress needs the dictionary exported from the same manager. Restoring is not exact for every
 * line: runs of white space shrink and compiler probes remain a count. The remaining tests cover
 * malformed records, expansion limits, allocations and growth with input size.
 */
#include "plugins/xcode_log_plugin/xcode_log_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.hpp"
#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/plugin_dispatcher/plugin_dispatcher.hpp"
#include "core/rehydration_pipeline/rehydration_pipeline.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/xcode_log_plugin/xcode_records.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;
using testing_support::read_fixture;

// The confidence is the share of Xcode lines among those looked at, and it is checked for
// non-matches too. 4 of 20 gives 0.2 and matches; 3 of 20 gives 0.15 and does not. A shorter text
// is measured against its own length: three Xcode lines and seven plain ones give 3 / 10 = 0.3.
TEST(XcodeLogDetection, TheShareOfXcodeLinesAmongTheFirstTwenty) {
    const std::string plain = "an ordinary line of text";
    struct Case {
        const char* name;
        std::string text;
        bool matches;
        float confidence;
    };
    const std::vector<Case> cases = {
        {"4 of 20", repeated_lines("running xcodebuild", 4) + repeated_lines(plain, 16), true, 0.2f},
        {"3 of 20", repeated_lines("running xcodebuild", 3) + repeated_lines(plain, 17), false, 0.15f},
        {"only the first 20 lines count", repeated_lines(plain, 20) + repeated_lines("CompileC a.o a.c", 20), false, 0.0f},
        {"build steps and tool invocations",
         "CodeSign /Users/dev/App.app (in target 'App' from project 'App')\n    /usr/bin/ditto -rsrc a b\nLinking x\n" +
             repeated_lines(plain, 7),
         true, 0.3f},
        {"empty", "", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = XcodeLogPlugin().can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matches);
        EXPECT_FLOAT_EQ(confidence, c.confidence);
    }
}

TEST(XcodeLogDetection, CanHandleCopiesNothing) {
    const XcodeLogPlugin plugin;
    for (const std::string& text : {read_fixture("xcode_log/build_succeeded.log"), read_fixture("xcode_log/build_failed.log")}) {
        const Slice slice = make_slice(text);
        // An unmeasured first call, so that anything set up once and kept, such as a compiled
        // pattern, is not counted against the second.
        plugin.can_handle(slice);
        const std::size_t before = testing_support::allocation_count();
        plugin.can_handle(slice);
        EXPECT_EQ(testing_support::allocation_count(), before);
    }
}

// What compress writes for one line and what decompress makes of that, with a manager.
struct RecordCase {
    const char* name;
    std::string line;
    std::string record;    // the compressed line; "$P" references numbered from 1 in order
    std::string restored;  // what decompress writes back
};

TEST(XcodeLogRecords, EachKindOfLineAndWhatComesBack) {
    const std::string codesign = "CodeSign /Users/dev/App/build/App.app (in target 'App' from project 'App')";
    // In a C record the fields are the step, its output, its source and the target note; a missing
    // source leaves an empty field, seen as two bars in a row. Directories become $P references
    // and the target note a $M reference. B, CD and RF records begin with the width of the
    // indentation in characters, so a tab counts as 1 and returns as one blank. A bar inside any
    // field but the last would shift the fields on reading, so such a line is not recorded.
    const std::vector<RecordCase> cases = {
        {"a build step without a source", codesign, "$XC|C|CodeSign|$P1/App.app||$M1", codesign},
        {"a build step with a source", "Ld /Users/dev/App/build/App /Users/dev/App/main.o (in target 'App')",
         "$XC|C|Ld|$P1/App|$P2/main.o|$M1", "Ld /Users/dev/App/build/App /Users/dev/App/main.o (in target 'App')"},
        {"runs of white space come back as one blank", "Ld  a\tb   (in target 'x')", "$XC|C|Ld|a|b|$M1",
         "Ld a b (in target 'x')"},
        {"a CompileC line with more words is no build step",
         "CompileC /b/x.o /s/x.c normal arm64 c (in target 'App')", "CompileC /b/x.o /s/x.c normal arm64 c (in target 'App')",
         "CompileC /b/x.o /s/x.c normal arm64 c (in target 'App')"},
        {"a tool invocation", "    /usr/bin/ditto -rsrc a b", "$XC|B|4|/usr/bin/ditto|-rsrc a b", "    /usr/bin/ditto -rsrc a b"},
        {"a cd line", "    cd /Users/dev/App", "$XC|CD|4|$P1/App", "    cd /Users/dev/App"},
        {"a cd line indented by a tab comes back with a blank", "\tcd /Users/dev/App", "$XC|CD|1|$P1/App",
         " cd /Users/dev/App"},
        {"a repeated prefix and white space around the path go", "  cd cd  /Users/dev/App  ", "$XC|CD|2|$P1/App",
         "  cd /Users/dev/App"},
        {"a response file", "  Using response file: /Users/dev/App/build/args.resp", "$XC|RF|2|$P1/args.resp",
         "  Using response file: /Users/dev/App/build/args.resp"},
        {"a field before the last with a bar stays a line", "Ld /a|b /c (in target 'x')", "Ld /a|b /c (in target 'x')",
         "Ld /a|b /c (in target 'x')"},
        {"other lines stay", "** BUILD SUCCEEDED **", "** BUILD SUCCEEDED **", "** BUILD SUCCEEDED **"},
    };
    const XcodeLogPlugin plugin;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps the references numbered from 1, as the expected
        // records assume.
        DictionaryManager manager;
        std::string out;
        // A false result means that the line has no record. The line itself then goes on to
        // decompress, which must leave it alone.
        if (!append_xcode_record(c.line, &manager, out)) out = c.line;
        EXPECT_EQ(out, c.record);
        EXPECT_EQ(plugin.decompress(out + "\n", export_dictionary(manager)), c.restored + "\n");
    }
}

// Tool invocations are mostly read without the pattern; every reading gives the pattern's groups.
TEST(XcodeLogRecords, ToolInvocationsGiveThePatternsGroups) {
    using namespace std::string_view_literals;
    // These lines vary the white space, the path and the encoding around the tool. The last one
    // needs the sv suffix, because a plain literal would end at its first NUL. The literal with
    // \xff is split in two, since the c after it would otherwise be read as part of the hex
    // escape.
    const std::string_view lines[] = {
        "/usr/bin/clang -c a.c",
        "\t  /usr/bin/ld  -o app  ",
        "/Applications/Xcode.app/Contents/Developer/usr/bin/clang -x c",
        "/usr/bin/ a",
        "/usr/bin/",
        "/usr/bin/x",
        "/usr/bin/x \t ",
        "/Applications/Xcode.app/ x",
        "/usr/binx/cc -c",
        " /usr/local/bin/cc -c",
        "\v\f\r/usr/bin/cc\v-c",
        "\u00a0\u3000/usr/bin/cc\u2003-O2 \u00e9",
        "/usr/bin/cc\u00a0-O2",
        "/usr/bin/c\u00e9c\u0085-O2",
        "/usr/bin/cc\u200b-O2 x",
        "/usr/bin/cc -c\n next",
        "/usr/bin/cc\n-c",
        "\n/usr/bin/cc -c",
        "/usr/bin/cc -c \xff",
        "/usr/bin/c\xff" "c -c",
        "\xc2 /usr/bin/cc -c",
        "/usr/bin/c\0c -c\0x"sv,
    };
    for (const std::string_view line : lines) {
        // PrintToString escapes control characters and stray bytes, so the trace of a failing line
        // stays readable.
        SCOPED_TRACE(testing::PrintToString(std::string(line)));
        std::string expected;
        bool expected_made = false;
        Captures caps;
        // The pattern serves as the reference: the expected record is built from its groups, and
        // append_record's own answer is taken over, so a refused field means no record on both
        // sides.
        if (xcode_tool_invocation_regex().captures_at(line, 0, caps)) {
            expected_made = append_record(expected, "$XC|B|",
                                          {std::to_string(caps.name("indent")->size()), *caps.name("bin"),
                                           *caps.name("args")});
        }
        std::string out;
        // With no manager the fields are written in full, without $P references, and can be
        // compared with the pattern's groups directly. Where the pattern does not match, out must
        // stay empty.
        EXPECT_EQ(append_xcode_record(line, nullptr, out), expected_made);
        EXPECT_EQ(out, expected);
    }
}

TEST(XcodeLogCompaction, ProbeRunsAndTheGuard) {
    const XcodeLogPlugin plugin;
    const std::string probes = repeated_lines("/usr/bin/clang -v -E -dM -x c -c /dev/null", 3) + "next\n";
    EXPECT_EQ(compress_to_text(plugin, probes), "$XC|PROBE|x3\nnext\n");
    // The count does not hold the text of the probe lines, so decompress passes the record through
    // unchanged.
    EXPECT_EQ(plugin.decompress("$XC|PROBE|x3\nnext\n", Dictionary{}), "$XC|PROBE|x3\nnext\n");
    // A record that is no shorter than its line: the whole output would be longer than the slice.
    const std::string ditto = "    /usr/bin/ditto -rsrc a b\n";
    // The record would take 32 characters against the line's 28, because the tag, the kind, the
    // width and the bars cost more than the four blanks they replace.
    EXPECT_EQ(compress_to_text(plugin, ditto), ditto);
    EXPECT_EQ(compress_to_text(plugin, ""), "");
}

TEST(XcodeLogDecompress, OnlyRecordLinesChange) {
    const XcodeLogPlugin plugin;
    Dictionary dictionary;
    dictionary.paths["$P1"] = "/Users/dev/App";
    // Each kind has a fixed number of fields after its letter: four for C, three for B, two for
    // CD. Records with fewer, or of an unknown kind such as XY, stay as they are. The split stops
    // at the last field, so "a|b|c" comes back whole as the arguments. Line ends are kept as
    // found, CRLF or none.
    const std::vector<testing_support::CompactCase> cases = {
        {"CRLF, foreign lines and no final line feed",
         "plain\r\n$XC|CD|2|$P1\r\n  indented localhost:8080\r\n$XC|RF|0|$P1/r.resp",
         "plain\r\n  cd /Users/dev/App\r\n  indented localhost:8080\r\nUsing response file: /Users/dev/App/r.resp"},
        {"a count that is no number is no indentation", "$XC|CD|x|/a\n", "cd /a\n"},
        {"records without all their fields stay", "$XC|C|a|b|c\n$XC|B|1|x\n$XC|CD|1\n$XC|XY|1|2\n",
         "$XC|C|a|b|c\n$XC|B|1|x\n$XC|CD|1\n$XC|XY|1|2\n"},
        {"a record tag inside a line is no record", "see $XC|CD|1|/a\n", "see $XC|CD|1|/a\n"},
        {"the last field keeps its bars", "$XC|B|0|/usr/bin/env|a|b|c\n", "/usr/bin/env a|b|c\n"},
        {"no records: the same text", "one\ntwo", "one\ntwo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected);
    }
}

TEST(XcodeLogDecompress, OversizedCountsFailWithinTheLimitBeforeAllocating) {
    const XcodeLogPlugin plugin;
    // The limit is 1048576, and each count below exceeds it. 18446744073709551615 is the largest
    // 64-bit value, so adding even 1 to it before the comparison would wrap round to 0 and slip
    // under the limit.
    const ExpansionLimitScope scope(1 << 20);
    for (const char* record : {"$XC|B|1000000000000000000|/usr/bin/x|y\n", "$XC|CD|18446744073709551615|/a\n",
                               "$XC|RF|2000000|/a\n"}) {
        const std::size_t before = testing_support::allocation_count();
        EXPECT_THROW(plugin.decompress(record, Dictionary{}), ExpansionLimitExceeded) << record;
        // Leaves room for a few allocations, such as those for the exception, but the indentation
        // must be refused before it is built.
        EXPECT_LT(testing_support::allocation_count() - before, 8u);
    }
    // Within the same scope a small count still expands, so the failures before it have not used
    // up the limit.
    EXPECT_EQ(plugin.decompress("$XC|CD|3|/a\n", Dictionary{}), "   cd /a\n");
}

TEST(XcodeLogPlugin, NormalizeChainAndRegistrySlot) {
    const XcodeLogPlugin plugin;
    // The project's name goes together with its dash and letter run; the bare name "Notes" in the
    // next check has no such suffix and stays.
    EXPECT_EQ(plugin.normalize("/Users/dev/Library/Developer/Xcode/DerivedData/Notes-bxqzfvdkhgmawcdjs/Build/x"),
              "/Users/dev/Library/Developer/Xcode/DerivedData/[PROJECT]/Build/x");
    EXPECT_EQ(plugin.normalize("/DerivedData/Notes/Build"), "/DerivedData/Notes/Build");
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{"smart_path"});
    testing_support::expect_registry_slot("xcode_log", 195, typeid(XcodeLogPlugin));
}

TEST(XcodeLogPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("xcode_log", "xcode_log");
}

TEST(XcodeLogPlugin, FixturesRoundTripThroughThePipelines) {
    for (const auto& file : testing_support::fixture_files("xcode_log")) {
        SCOPED_TRACE(file.filename().string());
        const std::string log = testing_support::read_file_bytes(file);
        CompressionPipeline pipeline(PipelineConfig{}, default_plugins());
        const CompressionOutput output = pipeline.compress(log);
        std::string compressed;
        for (const Token& token : output.tokens) compressed += token.text;
        // Makes sure that each fixture really was turned into records; otherwise an unchanged log
        // would pass the checks below. The leading line feed ties the record to the start of a
        // line.
        EXPECT_NE(compressed.find("\n$XC|CD|4|"), std::string::npos) << compressed;
        const RehydrationPipeline restoring(output.dictionary, default_plugins(), false, 1 << 24);
        const std::string restored = restoring.run(output);
        for (const std::string_view line : split_lines(log)) {
            // Probe lines are folded into a count and cannot come back, and an empty line would be
            // found in any text.
            if (is_compiler_probe_line(line) || line.empty()) continue;
            // Looks for each line anywhere in the restored text, so neither the order nor the
            // number of repeats is checked.
            EXPECT_NE(restored.find(line), std::string::npos) << line;
        }
        EXPECT_EQ(restored.find("$XC|C|"), std::string::npos) << restored;
    }
}

TEST(XcodeLogHostileInput, LargeInputsStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        const std::size_t lines = scale(100000);
        std::string steps;
        for (std::size_t i = 0; i < lines; ++i) {
            // The number gives each step a directory of its own, so the manager keeps meeting new
            // paths instead of finding a known one.
            steps += fmt::format("CompileSwift normal /Users/dev/App/src{}/a.swift (in target 'App')\n", i);
        }
        return {
            {"distinct build steps", steps},
            {"probes", repeated_lines("clang -c /dev/null", lines)},
            {"invalid UTF-8", repeated_lines("    cd /Users/\xff\xfe/\xc3(", lines)},
        };
    };
    const XcodeLogPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        // A manager per text keeps the entries of one size from affecting the time measured for
        // the next.
        DictionaryManager manager;
        const std::string out = compress_to_text(plugin, text, &manager);
        plugin.decompress(out, export_dictionary(manager));
    });
    // Hostile records: many bars, missing fields, invalid UTF-8.
    const auto records = [](std::size_t lines) {
        // The first part is three lines with a huge number of bars each, which would expose a cost
        // that grows with the square of the field count. The B records have \xff as their width,
        // which is no number and so means no indentation.
        return repeated_lines("$XC|C|" + std::string(lines, '|'), 3) + repeated_lines("$XC|B|\xff|\xfe|\xc3", lines) +
               repeated_lines("$XC|CD|", lines);
    };
    // decompress throws once the limit is passed, so it has to be wide enough for the largest text
    // tried here.
    const ExpansionLimitScope scope(1 << 26);
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, records, [&](const std::string& text) {
        // Each B record must come back as \xfe, a blank and \xc3. Finding that shows that the
        // records were expanded and not merely skipped, which would be fast as well.
        EXPECT_NE(plugin.decompress(text, Dictionary{}).find("\xfe \xc3\n"), std::string::npos);
    }));
}

}  // namespace
}  // namespace brevora

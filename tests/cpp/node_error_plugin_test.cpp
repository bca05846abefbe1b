/*
 * Checks how Node.js error lines and stack frames become $ND records and how those records turn
 * back into text. Single lines go through append_node_record with a manager, whose exported
 * dictionary then lets decompress resolve the references it handed out. Whole texts go through
 * compress_to_text, which also shows that the input returns when the records would be longer.
 * Records written by hand try decompress apart from the writer. The remaining cases send fixtures
 * through the dispatcher and the default plugins, and feed in large or malformed text.
 */
#include "plugins/node_error_plugin/node_error_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "plugin_bad_input_support.hpp"
#include "plugin_test_support.hpp"
#include "plugins/node_error_plugin/node_error_records.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

const std::string kPlain = "an ordinary line of text";
const std::string kFrame = "    at run (/app/index.js:1:2)";

// An error line with a frame, or two error lines, scores a flat 0.8. Without an error line the
// score is the share of frames: 3 of 10 gives 0.3 and is refused, 2 of 5 gives 0.4 and is
// accepted, so the cut-off lies above 0.3 and not above 0.4. The bare Error counts as neither,
// which leaves one frame in ten, 0.1. Empty text scores 0.8 without a match, so the flag decides
// and not the score.
TEST(NodeErrorDetection, ErrorAndFrameLinesAmongTheFirstTen) {
    testing_support::expect_scores(NodeErrorPlugin(), {
        // an error line and a frame among ten
        {"TypeError: x\n" + kFrame + "\n" + repeated_lines(kPlain, 8), true, 0.8f},
        // three frames among ten, no error line
        {repeated_lines(kFrame, 3) + repeated_lines(kPlain, 7), false, 0.3f},
        // two frames among five
        {repeated_lines(kFrame, 2) + repeated_lines(kPlain, 3), true, 0.4f},
        // two error lines
        {"RangeError: a\nTypeError: b\n" + repeated_lines(kPlain, 8), true, 0.8f},
        // a bare Error is no error line
        {"Error: x\n" + kFrame + "\n" + repeated_lines(kPlain, 8), false, 0.1f},
        // lines after the tenth do not count
        {repeated_lines(kPlain, 10) + "TypeError: x\n" + kFrame + "\n", false, 0.0f},
        // a stack escaped into the string field of JSON log records
        {repeated_lines(R"j({"level":"error","stack":"TypeError: x\n    at run (/app/index.js:10:5)"})j", 2), false,
         0.0f},
        // empty
        {"", false, 0.8f},
    });
}

// What compress writes for one line and what decompress makes of that, with a manager.
struct RecordCase {
    const char* name;
    std::string line;
    std::string record;    // the compressed line; references numbered from 1 in order
    std::string restored;  // what decompress writes back
};

TEST(NodeErrorRecords, EachKindOfLineAndWhatComesBack) {
    const std::string same = "";  // restored: the line itself
    // The message is the last field of an EX record, so its bars need no escape: a|b||c is read
    // back as the rest of the line. In a frame record a bar in the function or the file would
    // shift the fields after it, so such lines are declined. Four blanks of indentation are
    // written as the number 4; the other indentations here (none, two blanks, a tab) stand in
    // quotes.
    const std::vector<RecordCase> cases = {
        {"an error line", "TypeError: x is not a function", "$ND|EX|TypeError|x is not a function", same},
        {"a warning with its process prefix", "(node:4242) ExperimentalWarning: VM Modules are experimental",
         "$ND|EX|$PK1|VM Modules are experimental", "ExperimentalWarning: VM Modules are experimental"},
        {"a deprecation warning keeps its class", "(node:7) DeprecationWarning: Buffer() is deprecated",
         "$ND|EX|DeprecationWarning|Buffer() is deprecated", "DeprecationWarning: Buffer() is deprecated"},
        {"a message with bars comes back whole", "RangeError: a|b||c", "$ND|EX|RangeError|a|b||c", same},
        {"an empty message", "SyntaxError: ", "$ND|EX|SyntaxError|", same},
        {"a bare Error is no error line", "Error: boom", "Error: boom", same},
        {"a class word with a letter beyond ASCII", "Type\u00C9Error: x", "$ND|EX|Type\u00C9Error|x", same},
        {"an error after other words", "Jun 14 app: TypeError: x", "Jun 14 app: TypeError: x", same},
        {"a blank before the colon", "TypeError : x", "TypeError : x", same},
        {"a frame with a position", "    at Object.<anonymous> (/app/index.js:10:5)",
         "$ND|FL|4|Object.<anonymous>|/app/index.js|10|5", same},
        {"a long directory becomes a reference", "    at total (/tmp/node-shop/src/services/cart.js:3:15)",
         "$ND|FL|4|total|$P1/cart.js|3|15", same},
        {"a frame without a position, two blanks", "  at foo (<anonymous>)", "$ND|FL|\"  \"|foo|<anonymous>", same},
        {"a frame without indentation", "at JSON.parse (<anonymous>)", "$ND|FL|\"\"|JSON.parse|<anonymous>", same},
        {"a tab", "\tat f (/a.js:1:2)", "$ND|FL|\"\t\"|f|/a.js|1|2", same},
        {"a drive letter stays part of the file", "    at run (C:\\Users\\dev\\app\\main.js:3:7)",
         "$ND|FL|4|run|$P1\\main.js|3|7", same},
        {"an async frame", "    at async Promise.all (index 0)", "    at async Promise.all (index 0)", same},
        {"a location that starts with node: is no frame", "    at Module._compile (node:internal/modules/cjs/loader:1521:14)",
         "    at Module._compile (node:internal/modules/cjs/loader:1521:14)", same},
        {"a frame without parentheses", "    at /app/routes/checkout.js:4:39", "    at /app/routes/checkout.js:4:39", same},
        {"a bar in a function stays a line", "    at a|b (/x.js:1:2)", "    at a|b (/x.js:1:2)", same},
        {"a bar in a file without position stays a line", "    at f (a|b)", "    at f (a|b)", same},
        {"a carriage return inside stays a line", "(node:1) ExperimentalWarning: a\rb", "(node:1) ExperimentalWarning: a\rb", same},
    };
    const NodeErrorPlugin plugin;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case makes numbering start again, so that the expected records
        // can name $P1 and $PK1 whatever cases ran before.
        DictionaryManager manager;
        std::string out;
        // A false return means that the line has no record form. The line then stands for itself,
        // which is why declined cases give the same text as line and record.
        if (!append_node_record(c.line, &manager, out)) out = c.line;
        EXPECT_EQ(out, c.record);
        // The dictionary comes from the manager that wrote the record, since $P1 has a meaning
        // only there: $P1/cart.js needs its entry /tmp/node-shop/src/services to become a path
        // again.
        EXPECT_EQ(plugin.decompress(out + "\n", export_dictionary(manager)), (c.restored.empty() ? c.line : c.restored) + "\n");
        // A declined line must not leave entries behind. The bar cases matter here, because the
        // parse has to fail before a path or a class name is registered, or the dictionary would
        // carry entries that no record refers to.
        if (out == c.line) {
            EXPECT_TRUE(export_dictionary(manager).packages.empty() && export_dictionary(manager).paths.empty());
        }
    }
}

TEST(NodeErrorCompaction, RecordsAndTheGuard) {
    const NodeErrorPlugin plugin;
    // The lines end in CR LF and the last has no line end at all; the records below end in a plain
    // LF, the last one included.
    const std::string stack = "TypeError: Cannot read properties of null (reading 'items')\r\n"
                              "    at total (/tmp/node-shop/src/services/cart.js:3:15)\r\n"
                              "    at Array.map (<anonymous>)";
    DictionaryManager manager;
    EXPECT_EQ(compress_to_text(plugin, stack, &manager),
              "$ND|EX|TypeError|Cannot read properties of null (reading 'items')\n"
              "$ND|FL|4|total|$P1/cart.js|3|15\n$ND|FL|4|Array.map|<anonymous>\n");
    // Without a manager the paths stay and the records are longer than the lines: the slice
    // comes back as it was.
    EXPECT_EQ(compress_to_text(plugin, stack), stack);
    EXPECT_EQ(compress_to_text(plugin, ""), "");
}

TEST(NodeErrorDecompress, OnlyRecordLinesChange) {
    const NodeErrorPlugin plugin;
    // Filled by hand, so decompress is tried without the writer. The keys carry the dollar sign,
    // just as the references appear in the records.
    Dictionary dictionary;
    dictionary.paths["$P1"] = "/tmp/node-shop/src";
    dictionary.packages["$PK1"] = "ExperimentalWarning";
    const std::vector<CompactCase> cases = {
        {"CRLF, foreign lines and no final line feed",
         "plain\r\n$ND|FL|4|f|$P1/a.js|1|2\r\n  $ND|EX|TypeError|indented\r\n$ND|EX|$PK1|x",
         "plain\r\n    at f (/tmp/node-shop/src/a.js:1:2)\r\n  $ND|EX|TypeError|indented\r\nExperimentalWarning: x"},
        {"records without all their fields stay", "$ND|EX|TypeError\n$ND|FL|4|f\n$ND|XY|1|2\n$ND|\n",
         "$ND|EX|TypeError\n$ND|FL|4|f\n$ND|XY|1|2\n$ND|\n"},
        {"four frame fields give the frame without its position", "$ND|FL|4|f|$P1/a.js|9\n", "    at f (/tmp/node-shop/src/a.js)\n"},
        {"the column keeps further bars", "$ND|FL|4|f|a.js|1|2|3\n", "    at f (a.js:1:2|3)\n"},
        {"quotes around the indentation go", "$ND|FL|\"\"  \"\"|f|<anonymous>\n", "  at f (<anonymous>)\n"},
        {"no records: the same text", "one\r\ntwo", "one\r\ntwo"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected);
    }
}

TEST(NodeErrorPlugin, RegistrySlotAndChain) {
    testing_support::expect_registry_slot("node_error", 85, typeid(NodeErrorPlugin));
    EXPECT_EQ(NodeErrorPlugin().chain_plugins(), std::vector<std::string_view>{"smart_path"});
}

// A stack with fewer than two frames in script files is the Node.js tool-chain plugin's: its 0.85
// for "Error:" beats this plugin's 0.8.
const std::map<std::string, std::string> kOtherPlugins = {{"unhandled_rejection.log", "nodejs"}};

TEST(NodeErrorPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("node_error", "node_error", kOtherPlugins);
}

TEST(NodeErrorPlugin, FixturesComeBackThroughThePipelines) {
    for (const auto& file : testing_support::fixture_files("node_error")) {
        SCOPED_TRACE(file.filename().string());
        const std::string log = testing_support::read_file_bytes(file);
        const auto [compressed, restored] = testing_support::round_trip_with_default_plugins(log);
        // Both sides are truth values, so the check works in two directions: a fixture of this
        // plugin must contain an EX record, and one listed in kOtherPlugins must not.
        EXPECT_EQ(compressed.find("$ND|EX|") != std::string::npos, !kOtherPlugins.contains(file.filename().string()))
            << compressed;
        for (const std::string_view line : split_lines(log)) {
            if (line.starts_with("(node:")) continue;  // the process prefix is not kept
            // Looks for each line anywhere in the restored text. Line ends and the order of lines
            // are not compared.
            EXPECT_NE(restored.find(line), std::string::npos) << line;
        }
    }
}

TEST(NodeErrorHostileInput, LargeInputsStayLinear) {
    // An array and not a pointer, because the text holds a NUL byte: the string is built below
    // from sizeof minus one, while a plain conversion would stop at the NUL and lose the second
    // line.
    constexpr char kBadBytes[] = "  at \xff\xfe (\xc3\0(:1:2)\nTypeError: \xe2\x82";
    constexpr std::size_t kLines = 100000;
    // Function names and line numbers differ on each frame while the directories repeat after 50,
    // so the manager meets both new and known paths. Frame 51 reads f51 in
    // /home/dev/app/src/m1/a.js:51:3.
    const auto frames = [](std::size_t lines) {
        std::string text;
        for (std::size_t i = 0; i < lines; ++i) text += fmt::format("    at f{} (/home/dev/app/src/m{}/a.js:{}:3)\n", i, i % 50, i);
        return text;
    };
    const NodeErrorPlugin plugin;
    // The large counts pass through scale, which leaves the real size of the texts to the helper.
    testing_support::expect_bad_inputs_handled(plugin, [&](testing_support::Scale scale) -> std::vector<testing_support::BadInput> {
        return {
            {"one trace of 10^5 frames", "TypeError: x\n" + frames(scale(kLines))},
            {"error lines", repeated_lines("(node:1) ExperimentalWarning: x|y", scale(kLines))},
            {"a 1 MB line", "TypeError: " + std::string(scale(1 << 20), 'x') + "\n    at f (" +
                                std::string(scale(1 << 20), '/') + ")\n"},
            {"invalid UTF-8 and NUL bytes", repeated_lines(std::string(kBadBytes, sizeof(kBadBytes) - 1), scale(kLines / 2))},
            {"hostile records: many bars, missing fields, invalid UTF-8",
             repeated_lines("$ND|FL|" + std::string(scale(100000), '|'), 3) +
                 repeated_lines("$ND|EX|\xff|\xfe|\xc3", scale(kLines)) + repeated_lines("$ND|FL|", scale(kLines))},
        };
    });
    // The class is the first field, and the message keeps the bar after it. The bytes are copied
    // without being decoded, and an empty dictionary is enough because no field is a reference.
    EXPECT_EQ(plugin.decompress("$ND|EX|\xff|\xfe|\xc3\n", Dictionary{}), "\xff: \xfe|\xc3\n");
}

}  // namespace
}  // namespace brevora

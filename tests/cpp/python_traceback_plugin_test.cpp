/*
 * Exercises the Python traceback plugin from detection, through folding and record writing, to
 * decompression. Folding shortens repeated tracebacks, deep stacks and exception chains, and what
 * it drops does not come back. Record writing then turns header, frame and exception lines into
 * "$PY|" records, which decompress reads back with the dictionary exported from the manager used
 * for writing. The folding and record steps are tested on their own first and then together
 * through compress_to_text and the full pipeline. Most expectations spell out the whole output, so
 * a change in a single byte shows up. The last groups feed large, malformed and prefixed input and
 * check that the work grows linearly.
 */
#include "plugins/python_traceback_plugin/python_traceback_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_bad_input_support.hpp"
#include "plugin_test_support.hpp"
#include "plugins/plugin_registry.hpp"
#include "plugins/python_traceback_plugin/python_traceback_folding.hpp"
#include "plugins/python_traceback_plugin/python_traceback_records.hpp"

namespace brevora {
namespace {

using python_traceback::compress_chained_exceptions;
using python_traceback::dedupe_similar_exceptions;
using python_traceback::extract_exception_type;
using python_traceback::fold_tracebacks;
using python_traceback::truncate_deep_stack;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

// Both constants end in their own line feed: text put before one shares its line, and text put
// after it starts a new line. The prefixed cases rely on this, since "web-1  | " + kHeader +
// "web-1  |   File" must give two lines that each carry the prefix.
const std::string kHeader = "Traceback (most recent call last):\n";
const std::string kChain = "During handling of the above exception, another exception occurred:\n";

// A traceback of `frames` frame lines, each followed by a source line, ending in `exception`.
std::string traceback(std::size_t frames, std::string_view exception) {
    // The frame number appears as line number, function name and call, so a failed comparison
    // shows which frame was lost or moved. traceback(1, "ValueError: a") is four lines: the
    // header, the frame for f1, call1() and the exception line.
    std::string text = kHeader;
    for (std::size_t i = 1; i <= frames; ++i) text += fmt::format("  File \"/app/m.py\", line {0}, in f{0}\n    call{0}()\n", i);
    return text + std::string(exception) + "\n";
}

// The header counts even in the middle of a line, as after "ERROR:root:oops". In the raw strings
// \n is a backslash and a letter, so the JSON record is one physical line with its header and
// frame inside a quoted value, and the plugin must not claim it.
TEST(PythonTracebackDetection, HeaderOrFrameMarker) {
    testing_support::expect_claims(PythonTracebackPlugin(),
                                   {
                                       {kHeader, true},
                                       {"ERROR:root:oops Traceback (most recent call last): x\n", true},
                                       {"  File \"/app/m.py\", line 3, in f\n", true},
                                       {"File \"/app/m.py\" line 3\n", false},
                                       // A traceback escaped into a JSON or logfmt string value.
                                       {R"({"level": "error", "exception": "Traceback (most recent call last):\n)"
                                        R"(  File \"/app/m.py\", line 3, in f\nValueError: x"})"
                                        "\n",
                                        false},
                                       {"level=error exc=\"Traceback (most recent call last):\\n  File\"\n", false},
                                       {"", false},
                                   },
                                   0.9f);
}

TEST(PythonTracebackFolding, ExceptionTypesOfLines) {
    // A type is the text before the colon, without leading blanks and with its dotted module. A
    // name that does not end in Error can still count, as StopIteration does, but
    // ImproperlyConfigured does not. The colon is required, so a bare KeyboardInterrupt yields no
    // type; other tests depend on that. The colon after a drive letter must not turn a frame line
    // into an exception.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
        {"sqlite3.OperationalError: no such table: users", "sqlite3.OperationalError"},
        {"  KeyboardInterrupt: ", "KeyboardInterrupt"},
        {"StopIteration: x", "StopIteration"},
        {"Error: bare suffix", "Error"},
        {"django.core.exceptions.ImproperlyConfigured: x", std::nullopt},
        {"KeyboardInterrupt", std::nullopt},
        {"  File \"C:\\app\\m.py\", line 3, in f", std::nullopt},
        {"valueerror: lower case", std::nullopt},
    };
    for (const auto& [line, type] : cases) EXPECT_EQ(extract_exception_type(line), type) << line;
}

// Each expectation compares against the output of a single folding step, so this test fixes which
// step is chosen and leaves the wording to the tests below. An empty optional means that no step
// applied. The first text has two headers and also a chain line, which shows that deduplication
// wins over chain folding.
TEST(PythonTracebackFolding, OneStepChosenPerSlice) {
    const std::string chained = traceback(1, "KeyError: 'a'") + "\n" + kChain + "\n" + traceback(1, "RuntimeError: b");
    EXPECT_EQ(fold_tracebacks(chained), dedupe_similar_exceptions(chained));  // two headers
    // 15 frames are still within the limit and leave the slice alone; the 16th is the first that
    // causes truncation.
    EXPECT_EQ(fold_tracebacks(traceback(15, "ValueError: x")), std::nullopt);
    EXPECT_EQ(fold_tracebacks(traceback(16, "ValueError: x")), truncate_deep_stack(traceback(16, "ValueError: x")));
    EXPECT_EQ(fold_tracebacks(kHeader + kChain), compress_chained_exceptions(kHeader + kChain));
    EXPECT_EQ(fold_tracebacks("plain\n"), std::nullopt);
}

// The first traceback of a type stays whole, and a later one shrinks to a [DUPLICATE] line that
// keeps its exception text and its number within that type. Surrounding lines, chain markers
// included, keep their order. The summary counts exception lines rather than folded tracebacks, so
// a log line such as "DeprecationWarning: x" adds one, while a bare KeyboardInterrupt adds
// nothing.
TEST(PythonTracebackFolding, SimilarTracebacks) {
    const std::string first = traceback(1, "ValueError: a");
    // In the second case two KeyErrors and one ValueError give a total of 3, with KeyError first
    // because 2 is more than 1; with equal counts the type names decide. In the pasted header case
    // the worker line is no frame, so the ValueError below it is counted, making 2, but nothing is
    // folded. Behind a log prefix the prefix is part of the type, so "web-1  | ValueError" is what
    // gets counted and compared.
    const std::vector<CompactCase> cases = {
        {"the second of a type becomes one line", first + traceback(2, "ValueError: b"),
         first + "[DUPLICATE] Similar ValueError #2: ValueError: b\n[SUMMARY] 2 exceptions: 2 ValueError\n"},
        {"counts first, then types in byte order", traceback(1, "KeyError: 'a'") + first + traceback(1, "KeyError: 'b'"),
         traceback(1, "KeyError: 'a'") + first +
             "[DUPLICATE] Similar KeyError #2: KeyError: 'b'\n[SUMMARY] 3 exceptions: 2 KeyError, 1 ValueError\n"},
        {"a log line counts in the summary", "DeprecationWarning: x\n" + first + traceback(1, "KeyError: 'k'"),
         "DeprecationWarning: x\n" + first + traceback(1, "KeyError: 'k'") +
             "[SUMMARY] 3 exceptions: 1 DeprecationWarning, 1 KeyError, 1 ValueError\n"},
        {"lines after a traceback stay after it", first + "after 1\nafter 2\n" + traceback(1, "ValueError: c") + "tail\n",
         first + "after 1\nafter 2\n[DUPLICATE] Similar ValueError #2: ValueError: c\ntail\n"
                 "[SUMMARY] 2 exceptions: 2 ValueError\n"},
        {"a traceback without a type stays whole", traceback(1, "KeyboardInterrupt") + first,
         traceback(1, "KeyboardInterrupt") + first + "[SUMMARY] 1 exceptions: 1 ValueError\n"},
        {"a chained pair is two tracebacks", traceback(1, "KeyError: 'a'") + "\n" + kChain + "\n" + traceback(1, "KeyError: 'b'"),
         traceback(1, "KeyError: 'a'") + "\n" + kChain + "\n[DUPLICATE] Similar KeyError #2: KeyError: 'b'\n"
                                                         "[SUMMARY] 2 exceptions: 2 KeyError\n"},
        // A header pasted into a log: the lines up to the next error line are no traceback's.
        {"a header above lines of a log stays with them",
         first + kHeader + "worker 3 picked up job 17\nValueError: job 17 has no owner\n",
         first + kHeader + "worker 3 picked up job 17\nValueError: job 17 has no owner\n[SUMMARY] 2 exceptions: 2 ValueError\n"},
        {"a traceback behind a prefix folds with its prefix",
         "web-1  | " + kHeader + "web-1  |   File \"/app/m.py\", line 1, in f\nweb-1  | ValueError: a\n" +
             "web-1  | " + kHeader + "web-1  |   File \"/app/m.py\", line 2, in g\nweb-1  | ValueError: b\n",
         "web-1  | " + kHeader + "web-1  |   File \"/app/m.py\", line 1, in f\nweb-1  | ValueError: a\n"
         "[DUPLICATE] Similar web-1  | ValueError #2: web-1  | ValueError: b\n[SUMMARY] 2 exceptions: 2 web-1  | ValueError\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dedupe_similar_exceptions(c.text), c.expected);
    }
}

TEST(PythonTracebackFolding, DeepStacksAndChains) {
    // deep is the input and shown the expected output, built side by side so that they differ just
    // in the frame lines from 16 on.
    std::string deep = kHeader;
    std::string shown = kHeader;
    for (std::size_t i = 1; i <= 40; ++i) {
        const std::string frame = fmt::format("  File \"/app/m.py\", line {0}, in f{0}\n", i);
        const std::string source = fmt::format("    call{}()\n", i);
        deep += frame + source;
        if (i <= 15) shown += frame;
        // The marker takes the place of frame 16, before that frame's source line. With 40 frames
        // and 15 shown, 40 - 15 = 25 are omitted.
        if (i == 16) shown += "[STACK] 40 frames (first 15 shown, 25 omitted)\n";
        // Source lines are kept for omitted frames too: call16() to call40() follow the marker
        // without their frame lines.
        shown += source;
    }
    EXPECT_EQ(truncate_deep_stack(deep + "ValueError: x\nlater\n"), shown + "ValueError: x\nlater\n");
    // 16 frames would be over the limit, but without a header there is no stack to shorten.
    const std::string no_header = repeated_lines("  File \"/app/m.py\", line 1, in f", 16);
    EXPECT_EQ(truncate_deep_stack(no_header), no_header);

    // The first chain line stays, the second becomes the marker holding the total, and further
    // ones are dropped while the text between them remains. Three chain lines thus give one chain
    // line and "3 exceptions"; a single one is left as it is.
    const std::vector<CompactCase> chains = {
        {"three chain lines", kHeader + kChain + "a\n" + kChain + "b\n" + kChain + "c\n",
         kHeader + kChain + "a\n[CHAINED] 3 exceptions (see details below)\nb\nc\n"},
        {"two chain lines", kChain + kChain, kChain + "[CHAINED] 2 exceptions (see details below)\n"},
        {"one chain line", kChain, kChain},
    };
    for (const CompactCase& c : chains) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_chained_exceptions(c.text), c.expected);
    }
}

// What compress writes for a text and what decompress makes of that, with a manager.
struct RecordCase {
    const char* name;
    std::string text;
    std::string records;   // references numbered from 1 in order
    std::string restored;  // empty: the text itself
};

TEST(PythonTracebackRecords, EachKindOfLineAndWhatComesBack) {
    const std::string four_lines = "Traceback (most recent call last):\n  File \"/app/main.py\", line 12, in run\n    x = int(s)\n"
                                   "ValueError: invalid literal for int() with base 10: 'a'\n";
    // A frame record holds line, function and file in that order. The file comes last, so a bar in
    // it reads back, while a bar in the function would shift the fields and keeps the line
    // unconverted. The message is last in an exception record for the same reason. Frames are
    // converted just while a traceback is open: an exception line closes it, even one left as text
    // because of a carriage return, but a bare KeyboardInterrupt does not. /srv/shop/app becomes
    // $P1, whereas /app stays spelled out.
    const std::vector<RecordCase> cases = {
        {"a traceback", four_lines,
         "$PY|TB\n$PY|FL|12|run|/app/main.py\n    x = int(s)\n$PY|EX|ValueError|invalid literal for int() with base 10: 'a'\n", ""},
        {"a long directory becomes a reference", kHeader + "  File \"/srv/shop/app/main.py\", line 1, in <module>\nKeyError: 'k'\n",
         "$PY|TB\n$PY|FL|1|<module>|$P1/main.py\n$PY|EX|KeyError|'k'\n", ""},
        {"a type that is not well known", kHeader + "django.core.exceptions.ImproperlyConfigured: no settings\n",
         "$PY|TB\n$PY|EX|$PK1|no settings\n", ""},
        {"a message with bars and an empty one", kHeader + "ValueError: a|b|\n" + kHeader + "ValueError: \n",
         "$PY|TB\n$PY|EX|ValueError|a|b|\n$PY|TB\n$PY|EX|ValueError|\n", ""},
        {"a bare KeyboardInterrupt keeps the traceback open",
         kHeader + "KeyboardInterrupt\n  File \"/a.py\", line 1, in f\nOSError: x\n  File \"/a.py\", line 2, in g\n",
         "$PY|TB\nKeyboardInterrupt\n$PY|FL|1|f|/a.py\n$PY|EX|OSError|x\n  File \"/a.py\", line 2, in g\n", ""},
        {"a frame outside a traceback stays", "  File \"/a.py\", line 1, in f\n", "  File \"/a.py\", line 1, in f\n", ""},
        {"four blanks before File stay", kHeader + "    File \"/a.py\", line 1, in f\n",
         "$PY|TB\n    File \"/a.py\", line 1, in f\n", ""},
        {"text around the header stays", "log: Traceback (most recent call last): x\n",
         "log: Traceback (most recent call last): x\n", ""},
        {"a traceback behind a log prefix stays as written",
         "web-1  | Traceback (most recent call last):\nweb-1  |   File \"/app/views.py\", line 8, in get\n"
         "web-1  |     return int(pk)\nweb-1  | ValueError: invalid literal for int() with base 10: 'x'\n",
         "web-1  | Traceback (most recent call last):\nweb-1  |   File \"/app/views.py\", line 8, in get\n"
         "web-1  |     return int(pk)\nweb-1  | ValueError: invalid literal for int() with base 10: 'x'\n", ""},
        {"a bar in a function stays a line", kHeader + "  File \"/a.py\", line 1, in f|g\n",
         "$PY|TB\n  File \"/a.py\", line 1, in f|g\n", ""},
        {"a bar in a file reads back", kHeader + "  File \"/a|b.py\", line 1, in f\n", "$PY|TB\n$PY|FL|1|f|/a|b.py\n", ""},
        {"a carriage return inside stays a line and closes the traceback",
         kHeader + "pkg.Unknown: a\rb\n  File \"/srv/shop/app/main.py\", line 1, in f\n",
         "$PY|TB\npkg.Unknown: a\rb\n  File \"/srv/shop/app/main.py\", line 1, in f\n", ""},
        {"CRLF and no final line feed", "Traceback (most recent call last):\r\nTypeError: x", "$PY|TB\n$PY|EX|TypeError|x\n",
         kHeader + "TypeError: x\n"},
    };
    const PythonTracebackPlugin plugin;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case makes its references start at 1 again, so the expected $P1
        // and $PK1 do not depend on the order of the cases.
        DictionaryManager manager;
        const std::string records = write_traceback_records(c.text, &manager);
        EXPECT_EQ(records, c.records);
        // Restoring must give the input back byte for byte unless the case says otherwise. The
        // CRLF case does: its line ends become plain line feeds and the missing final one is
        // added.
        EXPECT_EQ(plugin.decompress(records, export_dictionary(manager)), c.restored.empty() ? c.text : c.restored);
        if (!contains(records, "$P")) {
            EXPECT_TRUE(export_dictionary(manager).packages.empty() && export_dictionary(manager).paths.empty());
        }
    }
    // Without a manager there is nowhere to store a reference, so the record carries the full type
    // name where the case above has $PK1.
    EXPECT_EQ(write_traceback_records(kHeader + "django.core.exceptions.ImproperlyConfigured: x\n", nullptr),
              "$PY|TB\n$PY|EX|django.core.exceptions.ImproperlyConfigured|x\n");
}

TEST(PythonTracebackCompaction, FoldedRecordsAndTheGuard) {
    const PythonTracebackPlugin plugin;
    // Two headers select deduplication, so the output shows both stages: the surviving traceback
    // as records, and the [DUPLICATE] and [SUMMARY] lines as plain text among them.
    const std::string text = traceback(1, "ValueError: a") + traceback(1, "ValueError: b");
    EXPECT_EQ(compress_to_text(plugin, text),
              "$PY|TB\n$PY|FL|1|f1|/app/m.py\n    call1()\n$PY|EX|ValueError|a\n"
              "[DUPLICATE] Similar ValueError #2: ValueError: b\n[SUMMARY] 2 exceptions: 2 ValueError\n");
    // A frame marker without a traceback: the line stays, with a line feed of its own.
    EXPECT_EQ(compress_to_text(plugin, "see  File \"/a.py\", line 1, in f\r\n"), "see  File \"/a.py\", line 1, in f\n");
    EXPECT_EQ(compress_to_text(plugin, ""), "");
}

// JSON log records whose string field holds a traceback, line ends escaped, are lines of the log
// beside a real traceback: each comes back as it was, and none opens, folds or closes a traceback.
TEST(PythonTracebackCompaction, TracebacksEscapedIntoStringsStayAsTheyAre) {
    // The raw string keeps each \n as two characters, so this is a single line holding a header, a
    // frame, a chain marker and two exceptions, all within one quoted value.
    const std::string record =
        R"({"level": "error", "exception": "Traceback (most recent call last):\n  File \"/app/m.py\", line 3, in f\n)"
        R"(ValueError: x\n\nDuring handling of the above exception, another exception occurred:\n\nKeyError: y"})";
    // The record stands twice between tracebacks of the same two types it mentions. Were its
    // contents read as a traceback, the second copy would fold, the KeyError at the end would be a
    // duplicate or the summary would exceed 2.
    const std::string text =
        traceback(1, "ValueError: a") + record + "\n" + record + "\n" + traceback(1, "KeyError: b");
    const std::string out = compress_to_text(PythonTracebackPlugin(), text);
    EXPECT_EQ(out,
              "$PY|TB\n$PY|FL|1|f1|/app/m.py\n    call1()\n$PY|EX|ValueError|a\n" + record + "\n" + record +
                  "\n$PY|TB\n$PY|FL|1|f1|/app/m.py\n    call1()\n$PY|EX|KeyError|b\n"
                  "[SUMMARY] 2 exceptions: 1 KeyError, 1 ValueError\n");
    // The chained and deep-stack folds leave such records too.
    const std::string chained = record + "\n" + record + "\n" + kChain;
    // The chain text occurs three times here but just once outside quotes, and one chain line is
    // below the two needed for folding.
    EXPECT_EQ(compress_chained_exceptions(chained), chained);
    std::string deep = kHeader;
    // 20 frame markers under a real header would exceed the limit of 15 if quoted ones counted.
    for (int i = 0; i < 20; ++i) deep += R"({"e": "  File \"/a.py\", line 1, in f"})" "\n";
    EXPECT_EQ(truncate_deep_stack(deep), deep);
}

TEST(PythonTracebackDecompress, OnlyLinesThatAreRecordsChange) {
    const PythonTracebackPlugin plugin;
    Dictionary dictionary;
    dictionary.paths["$P1"] = "/srv/shop/app";
    const std::vector<CompactCase> cases = {
        {"CRLF, lines that mention a record and no final line feed",
         "see $PY|TB here\r\n$PY|TB\r\n$PY|FL|3|run|$P1/main.py\r\nnote: $PY|EX|KeyError|x\r\n$PY|EX|KeyError|'k'",
         "see $PY|TB here\r\nTraceback (most recent call last):\r\n  File \"/srv/shop/app/main.py\", line 3, in run\r\n"
         "note: $PY|EX|KeyError|x\r\nKeyError: 'k'"},
        {"short records stay whole", "$PY|FL|1|f\n$PY|EX|KeyError\n$PY|TB extra\n$PY|XY|1\n$PY|\n",
         "$PY|FL|1|f\n$PY|EX|KeyError\n$PY|TB extra\n$PY|XY|1\n$PY|\n"},
        {"white space at the end of a file goes", "$PY|FL|1|f|/a.py \t\n", "  File \"/a.py\", line 1, in f\n"},
        {"no records: the same text", "one\r\ntwo", "one\r\ntwo"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected);
    }
}

TEST(PythonTracebackPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("python_traceback", 80, typeid(PythonTracebackPlugin));
    EXPECT_TRUE(PythonTracebackPlugin().chain_plugins().empty());
}

TEST(PythonTracebackPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("python_traceback", "python_traceback");
}

TEST(PythonTracebackPlugin, FixturesKeepTheirExceptionLinesThroughThePipelines) {
    for (const auto& file : testing_support::fixture_files("python_traceback")) {
        SCOPED_TRACE(file.filename().string());
        const std::string log = testing_support::read_file_bytes(file);
        const auto [compressed, restored] = testing_support::round_trip_with_default_plugins(log);
        // A header record directly followed by a frame record proves that the fixture really was
        // converted; without this check, text passed through untouched would meet the other
        // expectations.
        EXPECT_NE(compressed.find("$PY|TB\n$PY|FL|"), std::string::npos) << compressed;
        for (const std::string_view line : split_lines(log)) {
            // The bare KeyboardInterrupt needs its own comparison because extract_exception_type
            // finds no type without a colon.
            if (extract_exception_type(line) || line == "KeyboardInterrupt") {
                // The search is for a substring because folding is not undone: a repeated
                // exception survives just at the end of its [DUPLICATE] line.
                EXPECT_NE(restored.find(line), std::string::npos) << line;
            }
        }
        EXPECT_EQ(restored.find("$PY|"), std::string::npos) << restored;
    }
}

TEST(PythonTracebackHostileInput, LargeInputsStayLinear) {
    constexpr std::size_t kLines = 100000;
    // This must stay an array: its size covers the embedded NUL bytes, while reading it as a C
    // string would stop at the first. Below, sizeof minus 1 drops just the terminating NUL.
    constexpr char kNulBytes[] = "Traceback (most recent call last):\0\n  File \"\0\", line 1, in \0\nValueError: \0";
    const PythonTracebackPlugin plugin;
    // Sizes go through scale so that the caller decides how large each input is built. In the
    // invalid UTF-8 case the literal is split before "Error" because E is a hex digit and would
    // otherwise be read as part of the \xe2 escape.
    testing_support::expect_bad_inputs_handled(plugin, [&](testing_support::Scale scale) -> std::vector<testing_support::BadInput> {
        return {
            {"one traceback of 10^5 frames", traceback(scale(kLines), "ValueError: x")},
            {"10^5 tracebacks of one type", repeated_lines(traceback(1, "ValueError: x"), scale(kLines))},
            {"10^5 tracebacks without a type", repeated_lines(kHeader + "KeyboardInterrupt", scale(kLines))},
            {"10^5 chain markers", kHeader + repeated_lines(kChain, scale(kLines))},
            {"a 1 MB line", kHeader + "ValueError: " + std::string(scale(1 << 20), 'x') + "\n  File \"" +
                                std::string(scale(1 << 20), '/') + "\n"},
            {"NUL bytes", repeated_lines(std::string(kNulBytes, sizeof(kNulBytes) - 1), scale(kLines / 4))},
            {"invalid UTF-8",
             repeated_lines("Traceback (most recent call last):\xff\n  File \"\xfe\", line 1, in \xc3\n\xe2" "Error: \x82", scale(kLines / 4))},
            {"hostile records: many bars, missing fields, invalid UTF-8",
             repeated_lines("$PY|FL|" + std::string(scale(100000), '|'), 3) + repeated_lines("$PY|EX|\xff|\xfe|\xc3", scale(kLines)) +
                 repeated_lines("$PY|FL|", scale(kLines))},
        };
    });
    // Invalid bytes are copied through unchanged, and the first bar after the tag separates type
    // from message, so the second bar remains in the message.
    EXPECT_EQ(plugin.decompress("$PY|EX|\xff|\xfe|\xc3\n", Dictionary{}), "\xff: \xfe|\xc3\n");
}

// Tracebacks behind a prefix, and headers pasted above other lines, are folded in linear time.
TEST(PythonTracebackHostileInput, PrefixedAndPastedTracebacksGrowLinearly) {
    const auto prefixed = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
            // The prefix cycles through web-0 to web-8, and as it is part of the type there are
            // nine types however large n gets. From i = 9 on, each traceback repeats an earlier
            // type and is a candidate for folding, while its message stays distinct.
            text += fmt::format("web-{}  | {}web-{}  |   File \"/app/m.py\", line {}, in f\nweb-{}  | ValueError: {}\n", i % 9,
                                kHeader, i % 9, i, i % 9, i);
        }
        return text;
    };
    const auto pasted = [](std::size_t n) {
        std::string text;
        // The worker line ends each traceback right under its header, so this input is full of
        // headers with no frames and exception lines that belong to none of them. Looking for the
        // end of a traceback must not rescan the rest of the text each time.
        for (std::size_t i = 0; i < n; ++i) text += fmt::format("{}worker {} picked up a job\nValueError: job {}\n", kHeader, i, i);
        return text;
    };
    const PythonTracebackPlugin plugin;
    const auto compressed = [&](const std::string& text) {
        // A new manager per run keeps dictionary entries of one size from affecting the next
        // measurement. The compressed text is discarded, as just the running time matters here.
        DictionaryManager manager;
        testing_support::compress_to_text(plugin, text, &manager);
    };
    EXPECT_TRUE(testing_support::grows_linearly(20000, prefixed, compressed));
    EXPECT_TRUE(testing_support::grows_linearly(20000, pasted, compressed));
}

}  // namespace
}  // namespace brevora

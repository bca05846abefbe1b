/*
 * Checks how Java stack traces are detected, folded, shortened into records and written back. The
 * folding functions first run alone on plain text: repeats, deep stacks, suppressed blocks and the
 * summary of types. Then come the line records $JEX, $JST and $JCB, whose package names move into
 * a DictionaryManager; decompress needs the dictionary exported from that same manager to undo
 * them. The later tests run the whole plugin, through compress, compress_in_arena and the
 * dispatcher, on fixtures and hostile input. Reference numbers in the expected texts follow the
 * order in which packages are first registered.
 */
#include "plugins/java_stack_plugin/java_stack_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/utf8.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "plugin_bad_input_support.hpp"
#include "plugin_test_support.hpp"
#include "plugins/java_stack_plugin/java_stack_folding.hpp"
#include "plugins/java_stack_plugin/java_trace_lines.hpp"
#include "plugins/java_stack_plugin/java_stack_records.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

using java_stack::compress_suppressed_exceptions;
using java_stack::dedupe_same_stack;
using java_stack::extract_exception_summary;
using java_stack::extract_exception_type;
using java_stack::truncate_deep_stack;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

// Ends in a line feed so that frames can be appended directly; the CRLF case below cuts that last
// character off before it adds its own line end.
const std::string kHeader = "Exception in thread \"main\" java.lang.IllegalStateException: boom\n";
const std::string kFrame = "\tat com.example.shop.Checkout.main(Checkout.java:24)\n";
// A JSON log line that carries a whole trace, line ends escaped, in a string field.
const std::string kJsonRecord =
    R"({"level":"ERROR","stack_trace":"Exception in thread \"main\" java.lang.IllegalStateException: no address\n)"
    R"(\tat com.example.Billing.invoice(Billing.java:6)\nCaused by: java.io.IOException: disk full"})";

// `count` frame lines "\tat a.B.m<i>(B.java:<i>)".
std::string frames(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("\tat a.B.m{0}(B.java:{0})\n", i);
    return text;
}

TEST(JavaStackDetection, FrameLocationsThenHeaderAndCauseLines) {
    // A located frame outweighs the header: the whole trace holds both and scores 0.9, while a
    // header whose frame is a native method scores 0.95. A file and line without the leading "at"
    // is no evidence, and the same words inside a JSON string count for nothing.
    testing_support::expect_scores(JavaStackPlugin(), {
        // a whole trace
        {kHeader + kFrame, true, 0.9f},
        // a Kotlin frame
        {"\tat com.example.MainKt.main(Main.kt:11)\n", true, 0.9f},
        // a header without a located frame
        {kHeader + "\tat a.B.c(Native Method)\n", true, 0.95f},
        // a cause line alone
        {"Caused by: java.io.IOException: x\n", true, 0.95f},
        // a location without at
        {"see Checkout.java:24\n", false, 0.0f},
        // prose
        {"an ordinary line of text\n", false, 0.0f},
        // a trace escaped into the string field of a JSON log record
        {kJsonRecord + "\n", false, 0.0f},
        {R"({"level":"ERROR","cause":"Caused by: java.io.IOException: disk full"})" "\n", false, 0.0f},
    });
}

// A JSON log record whose header, cause and frames stand escaped in a string field is a line of the
// log beside a real trace: it comes back as it was and counts in no summary.
TEST(JavaStackCompaction, TracesEscapedIntoStringsStayAsTheyAre) {
    // Five frames are what makes the records pay. Each frame record is 10 bytes shorter than its
    // line, 50 together, which the header's 2 extra bytes and the 48-byte summary line just use
    // up. With four frames the result would be longer than the text, and then the text is handed
    // back unchanged.
    const std::string text = kJsonRecord + "\n" + kJsonRecord + "\n" + kHeader +
                             repeated_lines("\tat com.example.shop.Checkout.main(Checkout.java:24)", 5);
    DictionaryManager manager;
    // The numbering proves that the JSON lines registered nothing: the real header takes $PK1 for
    // java.lang and the frames take $PK2. The summary says 1 and not 3 for the same reason.
    EXPECT_EQ(compress_lines_to_text(text, &manager, nullptr),
              kJsonRecord + "\n" + kJsonRecord + "\n" +
                  "$JEX|Exception in thread \"main\" |$PK1.IllegalStateException|: boom\n" +
                  repeated_lines("$JST|$PK2|Checkout.main|(Checkout.java:24)", 5) +
                  "[SUMMARY] 1 exceptions: 1 IllegalStateException\n");
}

// A repeat must match in header and frames, so a different thread name keeps a trace apart. The
// count in the note includes the copy that is shown: three traces leave one and say 3. Lines
// between two copies are kept in place, but the blank line that closes a trace is dropped.
TEST(JavaStackFolding, RepeatedTraces) {
    const std::string trace = kHeader + kFrame;
    const std::vector<CompactCase> cases = {
        {"three identical traces: the first and the count of all",
         trace + trace + trace, trace + "[DUPLICATE] Same exception occurred 3 times (first shown)\n"},
        {"two identical traces", trace + trace, trace + "[DUPLICATE] Same exception occurred 2 times (first shown)\n"},
        {"another thread is another trace", trace + "Exception in thread \"t2\" java.lang.IllegalStateException: boom\n" + kFrame,
         trace + "Exception in thread \"t2\" java.lang.IllegalStateException: boom\n" + kFrame},
        {"lines after a trace stay after it; the blank line ending it goes",
         "before\n" + trace + "\nafter 1\nafter 2\n" + trace, "before\n" + trace + "after 1\nafter 2\n"
         "[DUPLICATE] Same exception occurred 2 times (first shown)\n"},
        {"CRLF and no final line feed", "x\r\n" + kHeader.substr(0, kHeader.size() - 1) + "\r\n\tat a.B.c(B.java:1)",
         "x\n" + kHeader + "\tat a.B.c(B.java:1)\n"},
        {"no trace", "one\ntwo", "one\ntwo\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The output has plain line feeds and a final one even when the input had CRLF or no line
        // end at the close, which is why "one\ntwo" gains a line feed although nothing was folded.
        EXPECT_EQ(dedupe_same_stack(c.text), c.expected);
    }
}

// The limit is 20 frames for a section, and a section is opened by a thread header, a cause line
// or a bare exception line. 25 frames become 20 and a note of 5 omitted; exactly 20 stay without a
// note. The "... 3 more" line is not a frame: it is neither counted nor cut, and follows the note.
TEST(JavaStackFolding, DeepStacks) {
    const std::string cause = "Caused by: java.io.IOException: x\n";
    // In the blank-line case 10 and 15 frames stand under one header, 25 in sum, yet none is cut:
    // the blank line closes the section after 10, and the 15 behind it belong to no section. The
    // next header starts counting from zero, so its 21 frames lose one.
    const std::vector<CompactCase> cases = {
        {"25 frames", kHeader + frames(25), kHeader + frames(20) + "[STACK] 25 frames (first 20 shown, 5 omitted)\n"},
        {"each section counts its own frames", kHeader + frames(25) + cause + frames(30) + "\t... 3 more\n",
         kHeader + frames(20) + "[STACK] 25 frames (first 20 shown, 5 omitted)\n" + cause + frames(20) +
             "[STACK] 30 frames (first 20 shown, 10 omitted)\n\t... 3 more\n"},
        {"a blank line ends a section", kHeader + frames(10) + "\n" + frames(15) + kHeader + frames(21),
         kHeader + frames(10) + "\n" + frames(15) + kHeader + frames(20) + "[STACK] 21 frames (first 20 shown, 1 omitted)\n"},
        {"exactly 20 frames", kHeader + frames(20), kHeader + frames(20)},
        {"frames before any section stay", frames(25), frames(25)},
        {"an exception line opens a section", "java.lang.RuntimeException\n" + frames(22),
         "java.lang.RuntimeException\n" + frames(20) + "[STACK] 22 frames (first 20 shown, 2 omitted)\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(truncate_deep_stack(c.text), c.expected);
    }
}

// Unlike the note on duplicates, this one counts just the blocks left out: three blocks show the
// first and say 2. A single block is left alone, and the blank line after it stays too, whereas a
// blank line after folded blocks is removed.
TEST(JavaStackFolding, SuppressedExceptions) {
    // The exception line has one tab and its frame two, as the JVM indents suppressed exceptions
    // under their owner.
    const std::string block = "\tSuppressed: java.lang.IllegalStateException: x\n\t\tat a.B.close(B.java:9)\n";
    // Its frame and its "... 2 more" line are told apart by the folding: behind folded blocks the
    // frame goes, the count line stays.
    const std::string cause = "Caused by: java.io.IOException: y\n\tat a.B.read(B.java:3)\n\t... 2 more\n";
    const std::vector<CompactCase> cases = {
        {"three blocks: the first, then the count of the others",
         kHeader + kFrame + block + block + block,
         kHeader + kFrame + block + "[SUPPRESSED] 2 exceptions (details omitted)\n"},
        {"four blocks", block + block + block + block, block + "[SUPPRESSED] 3 exceptions (details omitted)\n"},
        {"one block stays whole", kHeader + block + "\n" + kFrame, kHeader + block + "\n" + kFrame},
        {"a cause after the blocks keeps its line and its count, not its frames", block + block + cause + "\nafter\n" + kFrame,
         block + "[SUPPRESSED] 1 exceptions (details omitted)\nCaused by: java.io.IOException: y\n\t... 2 more\nafter\n" + kFrame},
        // Another tool's lines end the blocks: a Node.js trace after them keeps its frames, and
        // so does a JVM trace after those.
        {"another trace after the blocks keeps its frames",
         block + block + "RangeError: order 7 is out of range\n    at load (/tmp/a.js:4:9)\n    at async Promise.all (index 0)\n" +
             kFrame,
         block + "[SUPPRESSED] 1 exceptions (details omitted)\nRangeError: order 7 is out of range\n"
                 "    at load (/tmp/a.js:4:9)\n    at async Promise.all (index 0)\n" + kFrame},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compress_suppressed_exceptions(c.text), c.expected);
    }
}

TEST(JavaStackLines, FramesInTheirOwnForm) {
    // A frame needs a dotted name and a closed parenthesis with a Java location or "Native
    // Method"; text behind it, such as the jar in "~[na:?]", does no harm. Node.js frames share
    // the "at" and are the ones most easily mistaken for these, and a line cut off after its
    // parenthesis is refused.
    const std::pair<std::string_view, bool> cases[] = {
        {"\tat com.example.shop.Checkout.main(Checkout.java:24)", true},
        {"    at java.base/java.lang.Thread.run(Thread.java:840) ~[na:?]", true},
        {"\t\tat jdk.internal.reflect.NativeMethodAccessorImpl.invoke0(Native Method)", true},
        {"    at load (/tmp/node-shop/src/async.js:4:9)", false},
        {"    at async Promise.all (index 0)", false},
        {"    at [eval]:1:62", false},
        {"\tat com.example.Cut.off(", false},
        {"look at this", false},
    };
    for (const auto& [line, frame] : cases) EXPECT_EQ(is_frame_line(line), frame) << line;
    // Both spellings carry a number of frames after the dots, the short one of the JVM and the
    // longer one of logging libraries. The refused line has no number.
    EXPECT_TRUE(is_omitted_frames_line("\t... 2 more"));
    EXPECT_TRUE(is_omitted_frames_line("\t... 41 common frames omitted"));
    EXPECT_FALSE(is_omitted_frames_line("... and more"));
}

// Types are sorted by falling count and then by name, so the IllegalStateException that comes
// first in the text is listed after two NullPointerExceptions. Just thread headers with a "java."
// in them are counted; without one such header no summary line is added at all.
TEST(JavaStackFolding, SummaryOfExceptionTypes) {
    const std::string npe1 = "Exception in thread \"a\" java.lang.NullPointerException: x\n";
    const std::string npe2 = "Exception in thread \"b\" java.lang.NullPointerException\n";
    const std::string ise = "Exception in thread \"c\" java.lang.IllegalStateException: y\n";
    const std::vector<CompactCase> cases = {
        {"by count, then by name", ise + npe1 + npe2,
         ise + npe1 + npe2 + "[SUMMARY] 3 exceptions: 2 NullPointerException, 1 IllegalStateException\n"},
        {"equal counts by name", npe1 + ise, npe1 + ise + "[SUMMARY] 2 exceptions: 1 IllegalStateException, 1 NullPointerException\n"},
        {"a class outside java. counts nothing", "Exception in thread \"main\" com.acme.StockException: z\n",
         "Exception in thread \"main\" com.acme.StockException: z\n"},
        {"an exception line without a header counts nothing", "java.lang.NullPointerException: x\n",
         "java.lang.NullPointerException: x\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_exception_summary(c.text), c.expected);
    }
    // Identical traces count once: the repeats are folded first.
    EXPECT_EQ(extract_exception_summary(dedupe_same_stack(npe1 + kFrame + npe1 + kFrame)),
              npe1 + kFrame + "[DUPLICATE] Same exception occurred 2 times (first shown)\n"
                              "[SUMMARY] 1 exceptions: 1 NullPointerException\n");
    // The "java." may stand in the thread name: that is enough for the header to count, and the
    // type is still taken from the class, so x.Y gives Y.
    EXPECT_EQ(extract_exception_type("Exception in thread \"java.pool\" x.Y: z"), "Y");
    // No "java." anywhere in the header, so there is no type to report.
    EXPECT_EQ(extract_exception_type("Exception in thread \"main\" kotlin.Error"), std::nullopt);
}

// A class name ending in Exception or Error stays readable and its package alone becomes a
// reference. Other names, and an exception class without a package, are registered whole, so
// com.acme.OutOfStock turns into a bare $PK1. Short texts are not worth a reference: Oops and the
// package a.b stay in clear, while the 8 characters of com.acme are replaced.
TEST(JavaStackRecords, ShortenExceptionClass) {
    struct Case {
        const char* cls;
        const char* with_manager;  // references numbered from 1
    };
    const std::vector<Case> cases = {
        {"java.lang.NullPointerException", "$PK1.NullPointerException"},
        {"com.acme.StockException", "$PK1.StockException"},
        {"com.acme.OutOfStock", "$PK1"},
        {"MyException", "$PK1"},
        {"Oops", "Oops"},
        {"a.b.IOException", "a.b.IOException"},
        {".FooError", "FooError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // A new manager for each case keeps the first reference at $PK1; a shared one would go on
        // counting.
        DictionaryManager manager;
        EXPECT_EQ(shorten_exception_class(c.cls, &manager), c.with_manager);
        // Without a manager the name stays in clear, but an empty package still loses its dot:
        // ".FooError" becomes "FooError".
        EXPECT_EQ(shorten_exception_class(c.cls, nullptr), std::string_view(c.cls).starts_with('.') ? c.cls + 1 : c.cls);
    }
}

// What compress writes for one line and what decompress makes of that, with a manager.
struct RecordCase {
    const char* name;
    std::string line;
    std::string record;    // the compressed line; references numbered from 1 in order
    std::string restored;  // what decompress writes back; empty: the line itself
};

// The fields are separated by bars and the last one runs to the end of the line, so a bar in a
// message or location tail is harmless. A bar in an earlier field would move the split, and such a
// line is left as it is. Two losses are accepted: a frame comes back with one tab whatever its
// indent was, and a cause line comes back without its indent.
TEST(JavaStackRecords, EachKindOfLineAndWhatComesBack) {
    // With the thread "java.pool" the split falls at the first "java.", inside the quotes. The
    // prefix ends after the opening quote and $PK1 stands for everything from java.pool up to the
    // colon. That is an odd package, but joining the fields still gives the exact line.
    const std::vector<RecordCase> cases = {
        {"a thread header", "Exception in thread \"main\" java.lang.IllegalStateException: checkout failed",
         "$JEX|Exception in thread \"main\" |$PK1.IllegalStateException|: checkout failed", ""},
        {"a header that ends with its class", "Exception in thread \"main\" java.lang.StackOverflowError",
         "$JEX|Exception in thread \"main\" |$PK1.StackOverflowError|", ""},
        {"a class outside java. stays a line", "Exception in thread \"main\" com.acme.StockException: x",
         "Exception in thread \"main\" com.acme.StockException: x", ""},
        {"a thread name with java. moves the split", "Exception in thread \"java.pool\" com.acme.Failure: x",
         "$JEX|Exception in thread \"|$PK1|: x", ""},
        {"a message with bars comes back whole", "Exception in thread \"main\" java.lang.Error: a|b|c",
         "$JEX|Exception in thread \"main\" |$PK1.Error|: a|b|c", ""},
        {"a bar before the class stays a line", "web-1  | Exception in thread \"main\" java.lang.Error: x",
         "web-1  | Exception in thread \"main\" java.lang.Error: x", ""},
        {"a frame", "\tat com.example.shop.Checkout.main(Checkout.java:24)", "$JST|$PK1|Checkout.main|(Checkout.java:24)", ""},
        {"a frame indented by blanks comes back with a tab", "    at com.example.shop.Checkout.main(Checkout.java:24) ~[shop.jar:?]  ",
         "$JST|$PK1|Checkout.main|(Checkout.java:24) ~[shop.jar:?]  ",
         "\tat com.example.shop.Checkout.main(Checkout.java:24) ~[shop.jar:?]  "},
        {"a module-qualified frame", "\tat java.base/java.lang.Thread.run(Thread.java:840)",
         "$JST|$PK1|Thread.run|(Thread.java:840)", ""},
        {"a short package stays in clear", "\tat a.B.c(B.java:1)", "$JST|a|B.c|(B.java:1)", ""},
        {"a frame with one dot stays a line", "\tat Main.main(Main.java:3)", "\tat Main.main(Main.java:3)", ""},
        {"a frame without a parenthesis stays a line", "\tat com.acme.Thing.run", "\tat com.acme.Thing.run", ""},
        {"a bar in a method stays a line", "\tat com.acme.A.b|c(A.java:1)", "\tat com.acme.A.b|c(A.java:1)", ""},
        {"a cause line loses its tab", "\tCaused by: java.io.IOException: cannot open /srv/prices.csv",
         "$JCB|$PK1.IOException|: cannot open /srv/prices.csv", "Caused by: java.io.IOException: cannot open /srv/prices.csv"},
        {"a cause without a message", "Caused by: com.acme.Failure", "$JCB|$PK1|", ""},
        {"a cause without a blank stays a line", "Caused by:java.io.IOException", "Caused by:java.io.IOException", ""},
        {"other lines stay", "\t... 1 more", "\t... 1 more", ""},
    };
    const JavaStackPlugin plugin;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The dictionary is exported from this manager after the record is written, so it holds
        // just the references of this one line.
        DictionaryManager manager;
        std::string out;
        // False means that no record fits the line, and the caller has to write the line itself.
        if (!append_java_record(c.line, &manager, out)) out = c.line;
        EXPECT_EQ(out, c.record);
        EXPECT_EQ(plugin.decompress(out + "\n", export_dictionary(manager)), (c.restored.empty() ? c.line : c.restored) + "\n");
    }
    // A line that no record can hold registers nothing.
    DictionaryManager manager;
    std::string out;
    // The bar has to be noticed before the class is shortened, or java.lang would enter the
    // dictionary for a line that never refers to it.
    EXPECT_FALSE(append_java_record("web-1  | Exception in thread \"main\" java.lang.Error: x", &manager, out));
    EXPECT_TRUE(export_dictionary(manager).packages.empty());
}

TEST(JavaStackCompaction, FoldedRecordsTimeStampsAndTheGuard) {
    // Mixes the line ends on purpose: the frames get a carriage return here and their line feed
    // from repeated_lines, and the last line has neither. The records come out with plain line
    // feeds.
    const std::string trace = "Exception in thread \"main\" java.lang.IllegalStateException: boom\r\n" +
                              repeated_lines("\tat com.example.shop.Checkout.total(Checkout.java:16)\r", 5) +
                              "\tat a.B.c(B.java:1)\r\n"
                              "Caused by: java.io.UncheckedIOException: price list unavailable";
    DictionaryManager manager;
    // Packages are numbered in order of appearance: java.lang is $PK1, com.example.shop $PK2,
    // java.io $PK3, and the one-letter package a gets none. The cause does not count in the
    // summary, which looks at thread headers alone.
    EXPECT_EQ(compress_lines_to_text(trace, &manager, nullptr),
              "$JEX|Exception in thread \"main\" |$PK1.IllegalStateException|: boom\n" +
                  repeated_lines("$JST|$PK2|Checkout.total|(Checkout.java:16)", 5) + "$JST|a|B.c|(B.java:1)\n"
                  "$JCB|$PK3.UncheckedIOException|: price list unavailable\n"
                  "[SUMMARY] 1 exceptions: 1 IllegalStateException\n");
    // Without a manager the records and the summary make the text longer: the slice comes back as it was.
    EXPECT_EQ(compress_lines_to_text(trace, nullptr, nullptr), trace);
    // An empty slice stays empty, without a line feed or a summary.
    EXPECT_EQ(compress_lines_to_text("", nullptr, nullptr), "");

    // compress_in_arena converts leading time stamps with the context's converter; compress does not.
    const JavaStackPlugin plugin;
    const std::string stamped = "[2024-01-15T10:30:00] Exception in thread \"main\" java.lang.Error: x\n"
                                "[2024-01-15T10:30:01] Caused by: java.lang.IllegalStateException: y\n" +
                                repeated_lines("\tat com.example.shop.Checkout.main(Checkout.java:24)", 4);
    // Reuses the manager filled above. Since java.lang and com.example.shop are already known
    // there, they keep $PK1 and $PK2; a package new to the manager would get the next number.
    testing_support::TestContext context(&manager);
    TimestampConverter converter;
    // The context holds a plain pointer, so the converter has to outlive the calls below.
    context.ctx.ts_converter = &converter;
    // The first time stamp becomes the zero point, and the second, one second later, T+1000ms. A
    // header may have text before it, which goes into the first field. A cause may not: with the
    // stamp in front the line is no cause record and its class stays written out.
    EXPECT_EQ(testing_support::joined_text(plugin.compress_in_arena(make_slice(stamped), context.ctx)),
              "$JEX|[T+0ms] Exception in thread \"main\" |$PK1.Error|: x\n"
              "[T+1000ms] Caused by: java.lang.IllegalStateException: y\n" +
                  repeated_lines("$JST|$PK2|Checkout.main|(Checkout.java:24)", 4) + "[SUMMARY] 1 exceptions: 1 Error\n");
    // 27 characters cover the tag of 5, the bracketed stamp of 21 and the blank after it, enough
    // to see that the stamp was not converted.
    EXPECT_EQ(testing_support::joined_text(plugin.compress(make_slice(stamped), context.ctx)).substr(0, 27),
              "$JEX|[2024-01-15T10:30:00] ");
}

// Restoring works line by line and keeps the line ends it finds, CRLF included. A record must
// begin at the first column and have all its fields, three after $JEX and $JST and two after $JCB.
// Anything else that starts with $J, such as $JAVA_HOME, passes through untouched.
TEST(JavaStackDecompress, OnlyRecordLinesChange) {
    const JavaStackPlugin plugin;
    Dictionary dictionary;
    // A reference may be followed by more text in its field: with this entry "$PK1.Failure"
    // becomes com.example.shop.Failure.
    dictionary.packages["$PK1"] = "com.example.shop";
    const std::vector<CompactCase> cases = {
        {"CRLF, foreign lines and no final line feed",
         "$JAVA_HOME/bin/java -jar x\r\n$JST|$PK1|Checkout.main|(Checkout.java:24)\r\n  $JCB|x|y\r\n$JCB|$PK1.Failure|: z",
         "$JAVA_HOME/bin/java -jar x\r\n\tat com.example.shop.Checkout.main(Checkout.java:24)\r\n  $JCB|x|y\r\n"
         "Caused by: com.example.shop.Failure: z"},
        {"records without all their fields stay", "$JEX|a|b\n$JST|a|b\n$JCB|a\n$JXY|a|b|c\n$J\n",
         "$JEX|a|b\n$JST|a|b\n$JCB|a\n$JXY|a|b|c\n$J\n"},
        {"the last field keeps its bars", "$JEX|p |$PK1.E|: a|b\n$JST|$PK1|A.b|(A.java:1) |x|\n$JCB|E|: c|d\n",
         "p com.example.shop.E: a|b\n\tat com.example.shop.A.b(A.java:1) |x|\nCaused by: E: c|d\n"},
        {"no records: the same text", "one\r\ntwo", "one\r\ntwo"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plugin.decompress(c.text, dictionary), c.expected);
    }
}

TEST(JavaStackPlugin, FillsItsRegistrySlot) {
    testing_support::expect_registry_slot("java_stack", 86, typeid(JavaStackPlugin));
    EXPECT_TRUE(JavaStackPlugin().chain_plugins().empty());
}

TEST(JavaStackPlugin, TheDispatcherGivesEachFixtureToIt) {
    testing_support::expect_fixtures_dispatched_to("java_stack", "java_stack");
}

TEST(JavaStackPlugin, FixturesKeepTheirHeadersAndCausesThroughThePipelines) {
    for (const auto& file : testing_support::fixture_files("java_stack")) {
        SCOPED_TRACE(file.filename().string());
        const std::string log = testing_support::read_file_bytes(file);
        const auto [compressed, restored] = testing_support::round_trip_with_default_plugins(log);
        // Without this check a pipeline that left the log alone would satisfy everything below.
        EXPECT_NE(compressed.find("$JST|"), std::string::npos) << compressed;
        for (const std::string_view line : split_lines(log)) {
            if (line.starts_with("Exception in thread") || line.starts_with("Caused by: ")) {
                // Folded traces may lose frames and copies, so the restored text is not compared
                // as a whole. Each header and cause line just has to occur somewhere in it.
                EXPECT_NE(restored.find(line), std::string::npos) << line;
            }
        }
        // No record tag may be left over. The fixtures themselves must therefore not contain "$J",
        // not even in a variable name.
        EXPECT_EQ(restored.find("$J"), std::string::npos) << restored;
    }
}

TEST(JavaStackPlugin, DeepAndRepeatedFixturesFold) {
    const JavaStackPlugin plugin;
    // The numbers in these notes come from the fixtures: 26 frames are 20 shown and 6 omitted.
    // Changing the recursion, the number of equal traces or the suppressed blocks in a log means
    // changing the note expected here.
    const std::string deep = compress_to_text(plugin, read_fixture("java_stack/recursion.log"));
    EXPECT_NE(deep.find("[STACK] 26 frames (first 20 shown, 6 omitted)\n"), std::string::npos) << deep;
    const std::string repeated = compress_to_text(plugin, read_fixture("java_stack/workers.log"));
    EXPECT_NE(repeated.find("[DUPLICATE] Same exception occurred 3 times (first shown)\n"), std::string::npos) << repeated;
    const std::string suppressed = compress_to_text(plugin, read_fixture("java_stack/resources.log"));
    EXPECT_NE(suppressed.find("[SUPPRESSED] 2 exceptions (details omitted)\n"), std::string::npos) << suppressed;
}

TEST(JavaStackHostileInput, LargeInputsStayLinear) {
    // An array and not a pointer, so that sizeof gives the full length; a string built from the
    // bare pointer would end at the first NUL.
    constexpr char kNulBytes[] = "Exception in thread \0 java.\0: \0\n\tat \0.\0.\0(";
    constexpr std::size_t kLines = 100000;
    // The closing blank line ends each trace, so the repeats are separate equal traces and not one
    // long one.
    const std::string trace = kHeader + frames(8) + "\n";
    const JavaStackPlugin plugin;
    // The sizes go through scale, so the helper can run the same shapes at sizes of its own
    // choosing. The rows aim at different loops: frames in one section, many sections, equal
    // traces, a single long line, and records with far too many or too few bars.
    testing_support::expect_bad_inputs_handled(plugin, [&](testing_support::Scale scale) -> std::vector<testing_support::BadInput> {
        return {
            {"one trace of 10^5 frames", kHeader + frames(scale(kLines))},
            {"10^4 repeated traces", repeated_lines(trace, scale(10000))},
            {"10^5 suppressed lines",
             kHeader + repeated_lines("\tSuppressed: java.lang.Error: x\n\t\tat a.B.c(B.java:1)", scale(kLines))},
            {"10^5 sections", repeated_lines("Caused by: java.lang.Error: x\n\tat a.B.c(B.java:1)", scale(kLines))},
            {"a 1 MB line", "Exception in thread \"main\" java.lang.Error: " + std::string(scale(1 << 20), 'x') +
                                "\n\tat " + std::string(scale(1 << 20), '.') + "(\n"},
            {"NUL bytes", repeated_lines(std::string(kNulBytes, sizeof(kNulBytes) - 1), scale(kLines / 2))},
            {"hostile records: many bars, missing fields, invalid UTF-8",
             repeated_lines("$JST|" + std::string(scale(100000), '|'), 3) +
                 repeated_lines("$JEX|\xff|\xfe|\xc3", scale(kLines)) + repeated_lines("$JCB|", scale(kLines))},
        };
    });
    // Decompress joins the fields byte by byte and does not mind that none of them is valid UTF-8;
    // compress, below, does.
    EXPECT_EQ(plugin.decompress("$JEX|\xff|\xfe|\xc3\n", Dictionary{}), "\xff\xfe\xc3\n");

    // A cut beside a stray UTF-8 continuation byte is refused; the dispatcher isolates the plugin.
    const std::string invalid = repeated_lines(kHeader + "\tat \xe2.\x82.x(\xff)", 1000);
    EXPECT_THROW(compress_to_text(plugin, invalid), Utf8BoundaryError);
    const PluginDispatcher dispatcher(default_plugins(), true);
    EXPECT_NE(testing_support::dispatched_plugin_name(dispatcher, invalid), "java_stack");
}

}  // namespace
}  // namespace brevora

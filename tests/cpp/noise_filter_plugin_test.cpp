/*
 * Checks how the plugin claims, classifies and rewrites noisy command output, from binary bytes to
 * progress lines and hex runs. Tables pair an input with its exact claim or output, and most
 * rewriting checks pass through one helper that compresses a single slice and also checks the
 * shape of the result. The fast byte count and the hex-run scan are compared on random texts with
 * a plain loop and a regular expression that serve as models. Recorded tool output and
 * multi-megabyte texts then cover realistic shapes and growth. The tests share no state, and a
 * dictionary manager takes part where one is passed in.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <random>
#include <string>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/md5.hpp"
#include "core/utils/regex.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/noise_filter_plugin/noise_filter_plugin.hpp"

namespace brevora {
namespace {

using testing_support::joined_text;
using testing_support::make_slice;
using testing_support::TestContext;

std::string fixture(const char* name) { return testing_support::read_fixture(std::string("noise_filter/") + name); }

// Compresses the text as one slice and returns the joined tokens, so each caller also checks that
// one token comes back, under the plugin's name and without metadata. These checks are EXPECT,
// since gtest's ASSERT macros need a function that returns void. With the default null manager,
// hash runs stay as written unless they are long enough to become a dump marker.
std::string compress_text(std::string_view text, DictionaryManager* manager = nullptr) {
    TestContext context(manager);
    const PluginOutput output = NoiseFilterPlugin{}.compress(make_slice(text), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.plugin_name, "noise_filter");
    EXPECT_FALSE(output.metadata.has_value());
    return joined_text(output);
}

// The trailing number makes the lines differ while their start stays the same, so collapsing them
// needs a match on the prefix and not on equal lines.
std::string lines_of(std::string_view line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(line) + " " + std::to_string(i) + "\n";
    return text;
}

TEST(NoiseFilterPlugin, CanHandleTakesTheFirstRuleThatApplies) {
    // Forty hex digits lie above the 32 that a run needs and below the length at which compress
    // writes a dump marker.
    const std::string hash40(40, 'a');
    struct Case {
        std::string text;
        bool claims;
        // Compared just for claimed rows; in the others the 0.0f is a filler.
        float confidence;
    };
    const std::vector<Case> cases = {
        {std::string("ab\0cd", 5), true, 1.0f},
        {"a\fb", true, 1.0f},                    // one control byte in three
        {"form\ffeed", true, 1.0f},              // one in nine
        {"form feed\f", true, 1.0f},             // one in ten
        {"a form feed\f", false, 0.0f},          // one in eleven: handled line by line
        {"spinner\b|\b/\b-\b\\ done", true, 1.0f},
        {"only \x7f here", false, 0.0f},
        {"10%\r20%\r30%", true, 0.7f},
        {"line\r\nline\r\n", false, 0.0f},
        // Only a "\r" with more text after it on its line rewrites the line.
        {"ends in cr\r", false, 0.0f},
        {"paragraph\nends in cr\r", false, 0.0f},
        {"cr cr lf\r\r\nnext", false, 0.0f},
        {"ends in cr\r\nthen 10%\r20%\n", true, 0.7f},
        {"cr then spaces\r  \n", true, 0.7f},
        {"progress 50% [ok] 7%", true, 0.5f},
        {"about %d then 50%", false, 0.0f},  // only the first "%" counts
        {"Copying a\nother\nother\nother\nother\n", true, 0.4f},
        {"Copying a\nCopying b\nother\n", true, 2.0f / 3.0f},
        {"  Checking indented\n", false, 0.0f},
        {"Skipped here\n", false, 0.0f},
        {hash40 + "\n", true, 0.6f},
        {"  " + hash40 + " " + hash40 + "\r\n", true, 0.6f},
        // A run within other text is no dump: a commit, a digest, a build's hash in a path.
        {"commit " + hash40 + "\n", false, 0.0f},
        {"    1.4.2: digest: sha256:" + hash40 + hash40.substr(0, 24) + " size: 2204\n", false, 0.0f},
        {"             at /rustc/" + hash40 + "/library/std/src/panicking.rs:689:5\n", false, 0.0f},
        {"commit " + hash40 + "\n" + hash40 + "x\n", false, 0.0f},
        {hash40 + " " + hash40.substr(0, 31) + "\n" + std::string(40, ' ') + "\n", false, 0.0f},
        {"plain text\n", false, 0.0f},
        {"", false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [claims, confidence] = NoiseFilterPlugin{}.can_handle(make_slice(c.text));
        EXPECT_EQ(claims, c.claims);
        // Exact float equality is intended, so a rule that computes its value must round just as
        // the table's expression does.
        if (c.claims) EXPECT_EQ(confidence, c.confidence);
    }
}

TEST(NoiseFilterPlugin, BinaryProbeOfCanHandleLooksAtTheFirst1024Bytes) {
    std::string text(2000, 'x');
    // The NUL sits at offset 1999, past the probe, so can_handle must not report 1.0, yet compress
    // reads the whole text and still replaces it with the summary.
    text[2000 - 1] = '\0';
    EXPECT_NE(NoiseFilterPlugin{}.can_handle(make_slice(text)).second, 1.0f);
    // The summary gives the size in bytes, the NUL included, and the first eight digits of the MD5
    // of the original text.
    const std::string summary = "[BINARY_DATA: Size=2000B, MD5=" + md5_hex(text).substr(0, 8) + "]";
    EXPECT_EQ(compress_text(text), summary);
}

// Binary data: a NUL byte, or control bytes (tab, line feed and carriage return aside) making
// up a tenth of the text, wherever they stand among the eight-byte words the count reads.
TEST(NoiseFilterPlugin, BinaryDataCountsEveryControlByte) {
    // The tenth is inclusive: one control byte in ten gives 1 * 10 >= 10 and is binary, one in
    // eleven gives 10 < 11 and is not. Space (0x20) and bytes from 0x80 up sit next to the counted
    // range and must stay out of it, even where char is signed.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {std::string(9, 'x') + "\x01", true},
        {std::string(10, 'x') + "\x01", false},
        {"\t\n\rabcdefg", false},
        {std::string(16, ' ') + "\x1F" + std::string(3, '\xFF'), false},
        {std::string(7, 'x') + "\x1F" + std::string(2, '\x80'), true},
        {std::string("ab\0cd", 5), true},
    };
    for (const auto& [text, binary] : cases) EXPECT_EQ(is_binary_data(text), binary) << testing::PrintToString(text);
    // Holds the edges of the counted range and the three exempt characters, but no NUL, since a
    // single NUL decides the answer and would hide a wrong count. The literal is split before "a"
    // because \xFF would otherwise take that letter as another hex digit.
    const std::string alphabet("\x01\x1F \t\n\r\x7F\x80\xFF" "a", 10);
    // A fixed seed makes each run test the same texts, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = random() % 40; n > 0; --n) text += alphabet[random() % alphabet.size()];
        std::size_t controls = 0;
        // The cast keeps bytes from 0x80 up from turning negative and passing as less than 0x20.
        for (const char c : text) controls += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // The empty text needs its own condition, because 0 * 10 >= 0 would call it binary.
        ASSERT_EQ(is_binary_data(text), !text.empty() && controls * 10 >= text.size()) << testing::PrintToString(text);
    }
    // One NUL byte at every place of texts of plain bytes, before, within and after the steps
    // of sixteen, with and without other control bytes beside it.
    for (std::size_t length = 1; length < 70; ++length) {
        // Past ten bytes a lone NUL is under a tenth of the text, so these cases pass just because
        // a NUL is enough by itself.
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = '\0';
            ASSERT_TRUE(is_binary_data(text)) << length << " " << at;
            // The index wraps to the front when the NUL is last. At length 1 it overwrites the NUL
            // itself, and the text is still binary, as one control byte in one.
            text[(at + 1) % length] = '\x01';
            ASSERT_TRUE(is_binary_data(text)) << length << " " << at;
        }
    }
}

TEST(NoiseFilterPlugin, CompressRewritesLineByLine) {
    const std::string run129(129, 'b');
    const std::string run128(128, 'c');
    struct Case {
        std::string input;
        std::string output;
    };
    // The pairs mark the limits: five similar lines stay and six collapse into the first plus a
    // count of the other five; 128 hex digits stay and 129 become a marker. Text after the last
    // inner "\r" wins and is trimmed, and the line vanishes if that text is blank, whereas lines
    // without a rewrite keep their spaces and blank ones survive. Output lines end in "\n", even
    // if the input's last line had no ending.
    const std::vector<Case> cases = {
        {"", ""},
        {"one line", "one line\n"},
        {"10%\r20%\r30%\n", "30%\n"},
        {"keep\nword\r   \nmore\n", "keep\nmore\n"},
        {"a\r  spaced word  \n", "spaced word\n"},
        {"  leading and trailing  \n", "  leading and trailing  \n"},
        {"crlf line\r\n", "crlf line\n"},
        // A "\r" that ends a line, or the text, rewrites nothing.
        {"last line kept\nerror: build failed\r", "last line kept\nerror: build failed\n"},
        {"cr cr lf\r\r\nnext\n", "cr cr lf\nnext\n"},
        {"10%\r20%\r30%\r\n", "30%\n"},
        {"blank\r\n\r\nafter\n", "blank\n\nafter\n"},
        {lines_of("Copying file", 5), lines_of("Copying file", 5)},
        {lines_of("Copying file", 6), "Copying file 0 (and 5 similar lines suppressed)\n"},
        {"start\n" + lines_of("Generating page", 7) + "end\n",
         "start\nGenerating page 0 (and 6 similar lines suppressed)\nend\n"},
        {"dump " + run129 + " end\n", "dump [HEX_DUMP: 129 chars] end\n"},
        {"dump " + run128 + "\n", "dump " + run128 + "\n"},
        {"glued x" + run129 + "\n", "glued x" + run129 + "\n"},
        // A form feed in a long text is not binary data: the text is cleaned line by line.
        {"page one of the report\fpage two\n", "page one of the report\fpage two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(compress_text(c.input), c.output);
    }
}

TEST(NoiseFilterPlugin, HashRunsBecomePathReferencesWithAManager) {
    const std::string hash = "0123456789abcdef0123456789abcdef01234567";
    DictionaryManager manager;
    const std::string out = compress_text("commit " + hash + "\nagain " + hash + "\n", &manager);
    // Asked of the same manager after compress has run, this must yield the reference already
    // written for that hash; a fresh manager would not prove that the two agree.
    const std::string reference = compact_path_with_dictionary(manager, hash);
    EXPECT_TRUE(reference.starts_with("$P"));
    EXPECT_EQ(out, "commit " + reference + "\nagain " + reference + "\n");
    EXPECT_EQ(compress_text("commit " + hash + "\n"), "commit " + hash + "\n");
    // A character that would continue the reference keeps the run as it is.
    EXPECT_EQ(compress_text(hash + "\xC3\xA9\n", &manager), hash + "\xC3\xA9\n");
}

TEST(NoiseFilterPlugin, HexRunScanAgreesWithItsPattern) {
    const Regex pattern(R"(\b[0-9a-fA-F]{32,}\b)");
    // Besides hex digits it has word characters that are not hex, which deny a run its word
    // boundary, separators that grant one, and the two bytes of a UTF-8 letter, which may also
    // come apart.
    const char alphabet[] = "0aF9_gZ .-\xC3\xA9";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Up to 89 bytes leave room for two runs of 32 digits with a separator between them.
        const std::size_t length = random() % 90;
        for (std::size_t i = 0; i < length; ++i) {
            // Mostly hex digits, so that long runs occur.
            text += random() % 4 != 0 ? "0123456789abcdefABCDEF"[random() % 22] : alphabet[random() % (sizeof alphabet - 1)];
        }
        std::vector<std::pair<std::size_t, std::size_t>> scanned;
        // Each search resumes at the end offset of the run before it, so the scan moves forward
        // and yields start and end pairs in the order in which the pattern finds them.
        for (auto run = find_hex_run(text, 0); run; run = find_hex_run(text, run->second)) scanned.push_back(*run);
        std::vector<std::pair<std::size_t, std::size_t>> matched;
        for (const RegexMatch& m : pattern.find_iter(text)) matched.emplace_back(m.start, m.end);
        ASSERT_EQ(scanned, matched) << text;
    }
}

TEST(NoiseFilterPlugin, NormalizeMasksBracketedPercentages) {
    // Spaces inside the brackets go with the number, while a bare percentage and a bracket without
    // digits are left alone.
    EXPECT_EQ(NoiseFilterPlugin{}.normalize("[ 42% ] and [7%] but 9% and [x%]"), "[...%] and [...%] but 9% and [x%]");
}

TEST(NoiseFilterPlugin, Fixtures) {
    struct Case {
        const char* file;
        std::string_view kept;  // a line the output keeps
        std::size_t max_bytes;  // the output is at most this long
    };
    const Case cases[] = {
        {"wget_progress.txt", "/dev/null           100%[===================>]", 600},
        {"curl_progress.txt", "100 3072k  100 3072k", 300},
        {"dd_progress.txt", "records out", 250},
        {"doxygen_generating.txt", "(and ", 3000},
        {"xxd_dump.txt", "[HEX_DUMP: 256 chars]", 800},
    };
    // Each recording must be claimed, shrink, keep its telling line and lose every "\r", so a
    // result that is small because it dropped the useful line fails too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = fixture(c.file);
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(NoiseFilterPlugin{}.can_handle(make_slice(text)).first);
        const std::string out = compress_text(text);
        EXPECT_NE(out.find(c.kept), std::string::npos) << out;
        EXPECT_LE(out.size(), c.max_bytes);
        EXPECT_LT(out.size(), text.size());
        EXPECT_EQ(out.find('\r'), std::string::npos);
    }
    const std::string executable = fixture("executable_head.bin");
    ASSERT_EQ(executable.size(), 4096u);
    EXPECT_EQ(NoiseFilterPlugin{}.can_handle(make_slice(executable)), std::make_pair(true, 1.0f));
    EXPECT_EQ(compress_text(executable), "[BINARY_DATA: Size=4096B, MD5=" + md5_hex(executable).substr(0, 8) + "]");
}

// Hexadecimal runs within other text, many of them on one line of 10 MB or one at the end of each
// of 10^5 lines, are no dump: no claim, in linear time.
TEST(NoiseFilterPlugin, RunsWithinTextAreNoDumpAtAnySize) {
    // Each entry is 44 bytes, with its number padded to 40 hex digits. The "=" and the space
    // around it are word boundaries, so the runs are real candidates that must be turned down for
    // standing within other text.
    const auto one_line = [](std::size_t bytes) {
        std::string line;
        for (int i = 0; line.size() < bytes; ++i) line += fmt::format("id={:040x} ", i);
        return line;
    };
    const auto many_lines = [](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += fmt::format("commit {:040x}\n", i);
        return text;
    };
    const auto no_claim = [](const std::string& text) { EXPECT_FALSE(NoiseFilterPlugin{}.can_handle(make_slice(text)).first); };
    // The sizes passed are a quarter of those named above: 2,621,440 bytes for the single line and
    // 25,000 for the lines.
    EXPECT_TRUE(testing_support::grows_linearly((10u << 20) / 4, one_line, no_claim));
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, many_lines, no_claim));
}

TEST(NoiseFilterPlugin, LargeInputsStayFast) {
    // Control bytes without a NUL, so the verdict comes from the count; 10u << 20 is the 10485760
    // in the expected summary.
    std::string blob(10u << 20, '\x01');
    EXPECT_TRUE(compress_text(blob).starts_with("[BINARY_DATA: Size=10485760B, MD5="));
    std::string lines;
    // Every third line starts like a progress line with two plain ones after it, so no two
    // progress lines are neighbours, and the "\r\n" endings must not count as rewrites.
    for (int i = 0; i < 100000; ++i) lines += (i % 3 == 0 ? "Checking item " : "other line ") + std::to_string(i) + "\r\n";
    EXPECT_FALSE(compress_text(lines).empty());
}

}  // namespace
}  // namespace brevora

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/observability/named_timings.hpp"
#include "core/redaction/redaction_rules.hpp"
#include "core/stream_reader/stream_line.hpp"
#include "core/text_slicer/compiler_flags.hpp"
#include "core/text_slicer/framework_detection.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/regex.hpp"
#include "plugins/privacy_plugin/privacy_plugin.hpp"

#include "test_support.hpp"

namespace brevora {
namespace {

constexpr std::uint8_t kLineMode = 0;
constexpr std::uint8_t kParagraphMode = 1;
constexpr std::uint8_t kBlockMode = 2;

// Pushes every line of `text` and finishes; the items in order.
std::vector<SlicerItem> slice_all(TextSlicer& slicer, std::string_view text) {
    std::vector<SlicerItem> items;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) slicer.push_line(*line, items);
    for (SlicerItem& item : slicer.finish()) items.push_back(std::move(item));
    return items;
}

std::vector<SlicerItem> slice_all(std::string_view text, std::uint8_t mode, bool omit = true) {
    TextSlicer slicer = TextSlicer::with_dict_manager(omit, mode, std::make_shared<DictionaryManager>());
    return slice_all(slicer, text);
}

// "Kind:text@first-last" (with "|" after a terminated slice), or "omit:text" (also with "|").
std::string describe(const SlicerItem& item) {
    std::string out;
    if (item.slice) {
        out = std::string(slice_type_name(item.slice->kind)) + ":" + std::string(item.slice->text.view()) + "@" +
              std::to_string(item.slice->start_line) + "-" + std::to_string(item.slice->end_line);
    } else {
        out = "omit:" + std::string(item.omitted_line);
    }
    if (item.terminated) out += "|";
    return out;
}

std::vector<std::string> describe_all(const std::vector<SlicerItem>& items) {
    std::vector<std::string> out;
    for (const SlicerItem& item : items) out.push_back(describe(item));
    return out;
}

struct SliceCase {
    const char* name;
    std::uint8_t mode;
    bool omit;
    std::string text;
    std::vector<std::string> expected;
};

TEST(TextSlicerTest, SlicesPerMode) {
    const std::vector<SliceCase> cases = {
        {"paragraphs, separators omitted", kParagraphMode, true, "a\nb\n\nc\n",
         {"Paragraph:a\nb@1-2|", "omit:|", "Paragraph:c@4-4|"}},
        {"paragraphs with separators", kParagraphMode, false, "a\nb\n\nc\n",
         {"Paragraph:a\nb@1-2|", "Line:\n\n@3-3|", "Paragraph:c@4-4|"}},
        {"two blank lines, separators", kParagraphMode, false, "a\n\n\nb",
         {"Paragraph:a@1-1|", "Line:\n\n@2-2|", "Line:\n@3-3|", "Paragraph:b@4-4"}},
        {"two blank lines, omitted", kParagraphMode, true, "a\n \n\t\nb",
         {"Paragraph:a@1-1|", "omit: |", "omit:\t|", "Paragraph:b@4-4"}},
        {"leading blank line", kParagraphMode, false, "\nx", {"Line:\n@1-1|", "Paragraph:x@2-2"}},
        {"CR LF lines", kParagraphMode, true, "a\r\nb\r\n\r\nc", {"Paragraph:a\nb@1-2|", "omit:|", "Paragraph:c@4-4"}},
        {"unicode blank", kParagraphMode, true, "a\n\u3000\nb", {"Paragraph:a@1-1|", "omit:\u3000|", "Paragraph:b@3-3"}},
        {"line mode", kLineMode, true, "a\n\nb", {"Line:a@1-1|", "Line:@2-2|", "Line:b@3-3"}},
        {"line mode keeps spaces", kLineMode, false, "  x  \n", {"Line:  x  @1-1|"}},
        {"block mode keeps text order", kBlockMode, true, "a\n  indented\nb\n",
         {"Paragraph:a@1-1|", "CodeBlock:  indented@2-2|", "Paragraph:b@3-3|"}},
        {"block lines in a row", kBlockMode, true, "p\nq\n<?xml v?>\ndiff --git a b\nr",
         {"Paragraph:p\nq@1-2|", "XmlBlock:<?xml v?>@3-3|", "GitDiffBlock:diff --git a b@4-4|", "Paragraph:r@5-5"}},
        {"block mode blank lines", kBlockMode, false, "a\n\n   \nb",
         {"Paragraph:a@1-1|", "Line:\n\n@2-2|", "Line:\n@3-3|", "Paragraph:b@4-4"}},
        {"empty text", kParagraphMode, true, "", {}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe_all(slice_all(c.text, c.mode, c.omit)), c.expected);
    }
}

TEST(TextSlicerTest, BlockDetection) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  <!DOCTYPE html>", "HtmlBlock:  <!DOCTYPE html>@1-1"},
        {"<html lang=en>", "HtmlBlock"},
        {"<svg width=3>", "HtmlBlock"},
        {"<?xml version=\"1.0\"?>", "XmlBlock"},
        {"<!doctype html>", "Paragraph"},
        {"diff --git a/x b/x", "GitDiffBlock"},
        {"diff", "Paragraph"},
        {"diff --gi", "Paragraph"},
        {"    return x;", "CodeBlock:    return x;@1-1"},
        {"\tint y;", "CodeBlock"},
        {"\u00a0nbsp indent", "CodeBlock"},
        {"Hello ${name}", "HtmlBlock"},
        {"#{value}", "HtmlBlock"},
        {"<br/>", "HtmlBlock"},
        {"x=\"#{v}\"", "HtmlBlock"},
        {"a &amp; b", "HtmlBlock"},
        {"&#39;quoted&#39;", "HtmlBlock"},
        {"&copy 2024", "Paragraph"},
        {"<ns:tag attr=1>", "HtmlBlock"},
        {"time: <unknown>", "Paragraph"},
        {"a < b : c", "HtmlBlock"},
        {"plain words", "Paragraph"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const std::vector<SlicerItem> items = slice_all(line, kBlockMode);
        ASSERT_EQ(items.size(), 1u);
        const std::string got = describe(items[0]);
        if (expected.find(':') != std::string::npos) {
            EXPECT_EQ(got, expected);
        } else {
            EXPECT_EQ(got.substr(0, got.find(':')), expected);
        }
    }
}

// The input as the items describe it with separators omitted: each slice's text or omitted
// line, then "\n" when terminated.
std::string rebuild(const std::vector<SlicerItem>& items) {
    std::string out;
    for (const SlicerItem& item : items) {
        out += item.slice ? item.slice->text.view() : item.omitted_line;
        if (item.terminated) out += '\n';
    }
    return out;
}

TEST(TextSlicerTest, ItemsKeepTheLineStructure) {
    std::string long_paragraph;
    for (int i = 0; i < 2500; ++i) long_paragraph += "line " + std::to_string(i) + "\n";
    const std::vector<std::string> inputs = {
        "a\nb\n\nc\n",
        "a\nb\n\nc",
        "\n\n  \nfirst\n\n\n\nsecond\n \n",
        "single",
        "x\n",
        "\n",
        "para\n  code\n<html>\nmore\n\n",
        "one\r\ntwo\r\n\r\n",
        long_paragraph,
        long_paragraph + "\n\ntail",
    };
    for (const std::uint8_t mode : {kParagraphMode, kBlockMode, kLineMode}) {
        for (const std::string& input : inputs) {
            SCOPED_TRACE(std::to_string(mode) + ": " + input.substr(0, 40));
            std::string expected = input;
            for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
            EXPECT_EQ(rebuild(slice_all(input, mode)), expected);
        }
    }
}

TEST(TextSlicerTest, ParagraphIsCutAfter2000Lines) {
    std::string text;
    for (int i = 1; i <= 2001; ++i) text += "l\n";
    const std::vector<SlicerItem> items = slice_all(text, kParagraphMode);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].slice->start_line, 1u);
    EXPECT_EQ(items[0].slice->end_line, 2000u);
    EXPECT_EQ(items[0].slice->text.view().size(), 2000u * 2 - 1);
    EXPECT_EQ(items[1].slice->start_line, 2001u);
    EXPECT_EQ(items[1].slice->start_offset, 4000u);
}

TEST(TextSlicerTest, ParagraphLimitWaitsForTheEndOfAPrivateKeyBlock) {
    // A key block that reaches over the 2000-line cut ends its paragraph; so do the key lines
    // of a block without END line, however many. Without a privacy plugin, or with a block
    // that never ends and holds other lines, the cut stays bounded.
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    std::string text;
    for (int i = 1; i <= 1995; ++i) text += "l\n";
    text += "-----BEGIN RSA PRIVATE KEY-----\n";
    for (int i = 0; i < 20; ++i) text += "MIIEkey\n";
    std::string never_ends = text;
    for (int i = 0; i < 8980; ++i) never_ends += "MIIEkey\n";
    std::string never_ends_mixed = text + "a line of words\n";
    for (int i = 0; i < 8979; ++i) never_ends_mixed += "MIIEkey\n";
    text += "-----END RSA PRIVATE KEY-----\nafter\n";
    struct Case {
        const char* name;
        const RedactionRules* redaction;
        std::string text;
        std::vector<std::uint64_t> end_lines;
    };
    const std::vector<Case> cases = {
        {"key block kept whole", &privacy.rules(), text, {2017, 2018}},
        {"no privacy plugin", nullptr, text, {2000, 2018}},
        {"block never ends", &privacy.rules(), never_ends, {10996}},
        {"block never ends, with other lines", &privacy.rules(), never_ends_mixed, {8000, 10996}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSlicer slicer =
            TextSlicer::with_dict_manager(true, kParagraphMode, std::make_shared<DictionaryManager>(), c.redaction);
        std::vector<std::uint64_t> end_lines;
        for (const SlicerItem& item : slice_all(slicer, c.text)) end_lines.push_back(item.slice->end_line);
        EXPECT_EQ(end_lines, c.end_lines);
    }
}

TEST(TextSlicerTest, ANameWaitingForItsValueIsNotPartedFromIt) {
    // With redaction rules, a name and the line that carries on with it reach one slice
    // however blank lines, a line mode or block detection would part them; a wait that no value
    // carries on gives the slices it gives without rules.
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool omit;
        std::string text;
        std::vector<std::string> with_rules;
        std::vector<std::string> without_rules;
    };
    const std::vector<Case> cases = {
        {"a blank line between", kParagraphMode, true, "a\npassword:\n\n  V1\nb\n",
         {"Paragraph:a\npassword:\n\n  V1\nb@1-5|"},
         {"Paragraph:a\npassword:@1-2|", "omit:|", "Paragraph:  V1\nb@4-5|"}},
        {"blank lines with separators kept", kParagraphMode, false, "Authorization:\n \n\nBearer\nabcdefgh12\n",
         {"Paragraph:Authorization:\n \n\nBearer\nabcdefgh12@1-5|"},
         {"Paragraph:Authorization:@1-1|", "Line:\n\n@2-2|", "Line:\n@3-3|", "Paragraph:Bearer\nabcdefgh12@4-5|"}},
        {"no value after the blank line", kParagraphMode, false, "Enter your token:\n\n# comment\n",
         {"Paragraph:Enter your token:@1-1|", "Line:\n\n@2-2|", "Paragraph:# comment@3-3|"},
         {"Paragraph:Enter your token:@1-1|", "Line:\n\n@2-2|", "Paragraph:# comment@3-3|"}},
        {"blank lines up to the end", kParagraphMode, true, "x\npassword:\n\n \n",
         {"Paragraph:x\npassword:@1-2|", "omit:|", "omit: |"},
         {"Paragraph:x\npassword:@1-2|", "omit:|", "omit: |"}},
        {"line mode", kLineMode, true, "a\npassword:\n\n  V1\nb",
         {"Line:a@1-1|", "Line:password:\n\n  V1@2-4|", "Line:b@5-5"},
         {"Line:a@1-1|", "Line:password:@2-2|", "Line:@3-3|", "Line:  V1@4-4|", "Line:b@5-5"}},
        {"line mode, no value", kLineMode, true, "the token\n\nnext\n",
         {"Line:the token@1-1|", "Line:@2-2|", "Line:next@3-3|"},
         {"Line:the token@1-1|", "Line:@2-2|", "Line:next@3-3|"}},
        {"block mode", kBlockMode, true, "a\n  password:\n    V1\nb\n",
         {"Paragraph:a\n  password:\n    V1\nb@1-4|"},
         {"Paragraph:a@1-1|", "CodeBlock:  password:@2-2|", "CodeBlock:    V1@3-3|", "Paragraph:b@4-4|"}},
        {"coloured", kParagraphMode, true, "\x1b[1;34mpassword\x1b[0m:\n\n\x1b[2m  V1\x1b[0m\n",
         {"Paragraph:\x1b[1;34mpassword\x1b[0m:\n\n\x1b[2m  V1\x1b[0m@1-3|"},
         {"Paragraph:\x1b[1;34mpassword\x1b[0m:@1-1|", "omit:|", "Paragraph:\x1b[2m  V1\x1b[0m@3-3|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool rules : {true, false}) {
            TextSlicer slicer = TextSlicer::with_dict_manager(c.omit, c.mode, std::make_shared<DictionaryManager>(),
                                                             rules ? &privacy.rules() : nullptr);
            EXPECT_EQ(describe_all(slice_all(slicer, c.text)), rules ? c.with_rules : c.without_rules) << rules;
        }
    }
}

TEST(TextSlicerTest, LinesBoundToTheNextReachOneSliceInEveryMode) {
    // A line pushed as bound to the next one ("*" before its text here) is parted from it neither
    // by a blank line, nor by a line mode, nor by block detection, nor by the paragraph limit; a
    // wait that a bound line leaves settles without cutting the group.
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    std::string limit;
    for (int i = 1; i <= 1999; ++i) limit += "l\n";
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a blank line inside", kParagraphMode, "a\n\n*- value: V1\n*\n  name: API_TOKEN\n\nb\n",
         {"Paragraph:a@1-1|", "omit:|", "Paragraph:- value: V1\n\n  name: API_TOKEN@3-5|", "omit:|",
          "Paragraph:b@7-7|"}},
        {"line mode", kLineMode, "a\n*{\"value\": \"V1\",\n*\"a\": 1,\n\"name\": \"API_TOKEN\"}\nb",
         {"Line:a@1-1|", "Line:{\"value\": \"V1\",\n\"a\": 1,\n\"name\": \"API_TOKEN\"}@2-4|", "Line:b@5-5"}},
        {"block mode", kBlockMode, "a\n*  - value: V1\n    name: API_TOKEN\nb\n",
         {"Paragraph:a\n  - value: V1\n    name: API_TOKEN\nb@1-4|"}},
        {"a bound line that leaves a name waiting", kLineMode,
         "*{\"value\": \"V1\",\n*\"token\",\n*\n\"name\": \"API_TOKEN\"}\nb\n",
         {"Line:{\"value\": \"V1\",\n\"token\",\n\n\"name\": \"API_TOKEN\"}@1-4|", "Line:b@5-5|"}},
        {"the paragraph limit", kParagraphMode, limit + "*- value: V1\n  name: API_TOKEN\nb\n",
         {"Paragraph:" + limit + "- value: V1\n  name: API_TOKEN@1-2001|", "Paragraph:b@2002-2002|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSlicer slicer = TextSlicer::with_dict_manager(true, c.mode, std::make_shared<DictionaryManager>(),
                                                         &privacy.rules());
        std::vector<SlicerItem> items;
        LineIter lines(c.text);
        while (std::optional<StreamLine> line = lines.next()) {
            const bool bound = line->text.starts_with('*');
            if (bound) line->text.remove_prefix(1);
            slicer.push_line(*line, items, bound);
        }
        for (SlicerItem& item : slicer.finish()) items.push_back(std::move(item));
        EXPECT_EQ(describe_all(items), c.expected);
    }
}

TEST(TextSlicerTest, ParagraphLimitWaitsForTheValueOfAName) {
    // A name on the line that reaches the 2000-line limit keeps its paragraph open for the line
    // that carries on with it, past blank lines too; without such a line the cut stays.
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    std::string lines;
    for (int i = 1; i <= 1999; ++i) lines += "l\n";
    std::string many_blank_lines = lines + "password:\n";
    for (int i = 0; i < 100; ++i) many_blank_lines += "\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> ends;  // the end line of each item, and "o" for an omitted line
    };
    const std::vector<Case> cases = {
        {"value on the next line", lines + "password:\n  V1\nafter\n", {"2001", "2002"}},
        {"value after a blank line", lines + "password:\n\n  V1\nafter\n", {"2002", "2003"}},
        {"a chain of lines", lines + "Authorization\n:\nBearer\nabcdefgh12\nafter\n", {"2003", "2004"}},
        {"no value", lines + "the token\nnext\n", {"2000", "2001"}},
        {"no value after a blank line", lines + "password:\n\n# next\n", {"2000", "o", "2002"}},
        {"a value after many blank lines", many_blank_lines + "  V1\n", {"2101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSlicer slicer = TextSlicer::with_dict_manager(true, kParagraphMode, std::make_shared<DictionaryManager>(),
                                                         &privacy.rules());
        const std::vector<SlicerItem> items = slice_all(slicer, c.text);
        std::vector<std::string> ends;
        for (const SlicerItem& item : items) ends.push_back(item.slice ? std::to_string(item.slice->end_line) : "o");
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(rebuild(items), c.text);
    }
    // Blank lines beyond those held join the paragraph, and the text is rebuilt as it was.
    std::string no_value = many_blank_lines + "# next\n";
    TextSlicer slicer =
        TextSlicer::with_dict_manager(true, kParagraphMode, std::make_shared<DictionaryManager>(), &privacy.rules());
    EXPECT_EQ(rebuild(slice_all(slicer, no_value)), no_value);
}

TEST(TextSlicerTest, ParagraphIsCutWhenItReaches131072Bytes) {
    struct Case {
        std::size_t line_bytes;
        std::size_t lines;
        std::vector<std::uint64_t> end_lines;  // of the paragraphs, in order
    };
    const std::vector<Case> cases = {
        {1000, 140, {131, 140}},      // 131 x 1000 + 130 line feeds = 131130 reaches the limit
        {131072, 2, {1, 2}},          // a line of exactly the limit is a paragraph of its own
        {131071, 2, {2}},             // one byte short: the line feed and the next line reach it
        {65535, 3, {3}},              // 65535 + 1 + 65535 = 131071: the third line reaches it
        {65536, 3, {2, 3}},           // 65536 + 1 + 65536 = 131073
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_bytes);
        std::string text;
        for (std::size_t i = 0; i < c.lines; ++i) text += std::string(c.line_bytes, 'x') + "\n";
        std::vector<std::uint64_t> end_lines;
        for (const SlicerItem& item : slice_all(text, kParagraphMode)) end_lines.push_back(item.slice->end_line);
        EXPECT_EQ(end_lines, c.end_lines);
    }
}

TEST(TextSlicerTest, SliceFieldsAndIdentifiers) {
    TextSlicer slicer = TextSlicer::with_dict_manager(false, kParagraphMode, std::make_shared<DictionaryManager>());
    const std::vector<SlicerItem> items = slice_all(slicer, "ab\ncd\n\n\nef");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].slice->start_offset, 0u);
    EXPECT_EQ(items[0].slice->kind, SliceType::Paragraph);
    EXPECT_EQ(items[1].slice->start_offset, 6u);  // the separator sits on the blank line
    EXPECT_EQ(items[1].slice->features, SliceFeatures{});
    EXPECT_EQ(items[3].slice->start_offset, 8u);
    EXPECT_EQ(items[3].slice->start_line, 5u);
    // Identifiers increase; the Line slice made for the second blank line and dropped used one.
    std::vector<std::uint64_t> ids;
    for (const SlicerItem& item : items) ids.push_back(item.slice->id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 4, 5}));
    EXPECT_EQ(slicer.next_id(), 6u);
}

TEST(TextSlicerTest, LineSlicesBorrowAndParagraphsOwn) {
    const std::string text = "a line\nanother\n";
    const std::vector<SlicerItem> lines = slice_all(text, kLineMode);
    EXPECT_FALSE(lines[0].slice->text.is_owned());
    EXPECT_EQ(lines[1].slice->text.view().data(), text.data() + 7);
    const std::vector<SlicerItem> paragraphs = slice_all(text, kParagraphMode);
    EXPECT_TRUE(paragraphs[0].slice->text.is_owned());
    const std::vector<SlicerItem> blocks = slice_all("  code\n", kBlockMode);
    EXPECT_FALSE(blocks[0].slice->text.is_owned());
}

TEST(TextSlicerTest, ParagraphStepsFeedTheNamedTimings) {
    std::string full_paragraph;
    for (int i = 0; i < 2000; ++i) full_paragraph += "l\n";
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::string text;
        // Steps recorded as push, flush (cut at a limit), flush by a blank line, lone blank line.
        std::array<std::uint64_t, 4> steps;
    };
    const std::vector<Case> cases = {
        {"paragraphs and blank lines", kParagraphMode, "\na\nb\n\nc\n", {3, 0, 1, 1}},
        {"cut at 2000 lines", kParagraphMode, full_paragraph + "m\n", {2000, 1, 0, 0}},
        {"block lines take no step", kBlockMode, "a\n  code\n<html>\n\n", {1, 0, 0, 1}},
        {"line mode takes no step", kLineMode, "a\n\nb\n", {0, 0, 0, 0}},
    };
    const std::array<std::string_view, 4> names = {"slice_paragraph_push_time", "slice_paragraph_flush_time",
                                                   "slice_paragraph_flush_empty_time",
                                                   "slice_paragraph_empty_time"};
    auto counts = [&] {
        std::array<std::uint64_t, 4> out{};
        for (std::size_t i = 0; i < names.size(); ++i) out[i] = named_timing(names[i]).value_or(NamedTiming{}).count;
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<std::uint64_t, 4> before = counts();
        slice_all(c.text, c.mode);
        const std::array<std::uint64_t, 4> after = counts();
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(after[i] - before[i], c.steps[i]) << names[i];
    }
}

// Ending the pending paragraph where a line leaves the text gives what finish gives there, in
// every mode and with a name left waiting; the timings it keeps reach the table at the finish.
TEST(TextSlicerTest, EndingThePendingParagraphGivesWhatFinishGives) {
    const std::string text = "a\nb\n\nc\n  code\npassword:\n\n  V1\nd\n\n";
    std::vector<StreamLine> lines;
    LineIter iter(text);
    while (std::optional<StreamLine> line = iter.next()) lines.push_back(*line);
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    const RedactionRules& rules = privacy.rules();
    const auto push_time = [] { return named_timing("slice_paragraph_push_time").value_or(NamedTiming{}).count; };
    for (std::uint8_t mode : {kLineMode, kParagraphMode, kBlockMode}) {
        for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " cut before line " << cut);
            std::vector<SlicerItem> ended;
            std::vector<SlicerItem> finished;
            std::uint64_t published_at_cut = 0;
            std::uint64_t published_by_finishes = 0;  // the other slicer's, at the cut and the end
            const auto publishing = [&](auto&& call) {
                const std::uint64_t before = push_time();
                call();
                return push_time() - before;
            };
            {
                auto slicer = TextSlicer::with_dict_manager(true, mode, std::make_shared<DictionaryManager>(), &rules);
                auto other = TextSlicer::with_dict_manager(true, mode, std::make_shared<DictionaryManager>(), &rules);
                const auto finish_other = [&] {
                    for (SlicerItem& item : other.finish()) finished.push_back(std::move(item));
                };
                for (std::size_t i = 0; i <= lines.size(); ++i) {
                    if (i == cut) {
                        published_at_cut = publishing([&] { slicer.end_pending(ended); });
                        published_by_finishes += publishing(finish_other);
                    }
                    if (i == lines.size()) break;
                    slicer.push_line(lines[i], ended);
                    other.push_line(lines[i], finished);
                }
                EXPECT_EQ(published_at_cut, 0u);
                EXPECT_EQ(publishing([&] {
                              for (SlicerItem& item : slicer.finish()) ended.push_back(std::move(item));
                          }),
                          published_by_finishes + publishing(finish_other));
            }
            EXPECT_EQ(describe_all(ended), describe_all(finished));
        }
    }
}

struct FeatureCase {
    std::string text;
    SliceFeatures features;
    std::vector<std::string> macros;          // registered "$M" texts
    std::vector<std::string> compile_parts;   // registered "$C" texts
};

std::vector<std::string> sorted_values(const DictionaryManager::EntryMap& entries) {
    std::vector<std::string> values;
    for (const auto& [ref, text] : entries.snapshot()) values.push_back(text);
    std::sort(values.begin(), values.end());
    return values;
}

TEST(TextSlicerTest, ScanFeatures) {
    const std::vector<FeatureCase> cases = {
        {"/usr/bin/gcc -O2 -c foo.c -o build/foo.o",
         {true, true, true, false, false},
         {},
         {"/usr/bin/gcc -O2 -c foo.c -o build/foo.o"}},
        {"gcc -O2 -c foo.c -o foo.o", {false, true, false, false, false}, {}, {}},
        {"x86_64-linux-gnu-g++ -Iinclude/foo -DNDEBUG=1 -c a.cpp -o a.o",
         {true, true, true, false, false},
         {"-DNDEBUG=1"},
         {"x86_64-linux-gnu-g++ -Iinclude/foo -DNDEBUG=1 -c a.cpp -o a.o"}},
        {"[2024-01-02T03:04:05Z] /opt/cc/bin/clang -g -c x.c -o out/x.o",
         {true, false, true, false, true},
         {},
         {"[2024-01-02T03:04:05Z] /opt/cc/bin/clang -g -c x.c -o out/x.o"}},
        // Nothing between the compiler and "-c": the expression needs a word there.
        {"/opt/cc/bin/clang -c x.c -o out/x.o", {true, false, false, false, false}, {}, {}},
        {"note\n/usr/bin/gcc -c a.c -o a.o", {true, false, false, false, false}, {}, {}},
        {"cc -Wall -Wextra -fPIC -std=c++20 -fomit-frame-pointer -pipe -Dx",
         {false, true, false, false, false},
         {"-fomit-frame-pointer"},
         {}},
        {"hello in the world", {false, false, false, true, false}, {}, {}},
        {"    at com.example.Main.run(Main.java:10)", {false, false, false, true, false}, {}, {}},
        {"[2024-01-02T03:04:05Z] started", {false, false, false, false, true}, {}, {}},
        {"[2024-01-02 03:04:05Z] started", {false, false, false, false, false}, {}, {}},
        {"hello", {}, {}, {}},
        {"C:\\dir", {true, false, false, false, false}, {}, {}},
        {"ab:c", {false, false, false, false, false}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.text);
        DictionaryManager manager;
        const SliceFeatures features = TextSlicer::scan_features(c.text, &manager);
        EXPECT_EQ(features.has_path, c.features.has_path);
        EXPECT_EQ(features.has_compiler_flags, c.features.has_compiler_flags);
        EXPECT_EQ(features.has_compile_command, c.features.has_compile_command);
        EXPECT_EQ(features.has_stack_trace, c.features.has_stack_trace);
        EXPECT_EQ(features.has_log_header, c.features.has_log_header);
        EXPECT_EQ(sorted_values(manager.macro_entries()), c.macros);
        EXPECT_EQ(sorted_values(manager.compile_entries()), c.compile_parts);
        // Without a manager the flags are the same and nothing is registered anywhere.
        EXPECT_EQ(TextSlicer::scan_features(c.text, nullptr), features);
    }
}

TEST(TextSlicerTest, SlicingRegistersCompileCommandsOfLines) {
    auto manager = std::make_shared<DictionaryManager>();
    TextSlicer slicer = TextSlicer::with_dict_manager(true, kLineMode, manager);
    slice_all(slicer, "/usr/bin/gcc -O2 -c foo.c -o build/foo.o\nplain\n");
    EXPECT_EQ(sorted_values(manager->compile_entries()),
              std::vector<std::string>{"/usr/bin/gcc -O2 -c foo.c -o build/foo.o"});
}

FeaturePattern contains(std::string text) { return FeaturePattern{PatternType::Contains, std::move(text), {}}; }
FeaturePattern starts_with(std::string text) { return FeaturePattern{PatternType::StartsWith, std::move(text), {}}; }

TEST(FrameworkDetectionTest, RulesCombineWithAnd) {
    struct Case {
        const char* name;
        std::vector<DetectionRule> rules;
        bool matches;
    };
    const std::string line = "<template v-if=\"ok\">";
    const std::vector<Case> cases = {
        {"no rules", {}, false},
        {"any without patterns", {AnyRule{}}, false},
        {"all without patterns", {AllRule{}}, true},
        {"combo without lists", {ComboRule{}}, true},
        {"any, one matches", {AnyRule{{contains("nope"), contains("v-if")}}}, true},
        {"any, none matches", {AnyRule{{contains("nope"), contains("v-for")}}}, false},
        {"all, one fails", {AllRule{{contains("v-if"), contains("v-for")}}}, false},
        {"all match", {AllRule{{starts_with("<template"), contains("v-if")}}}, true},
        {"combo, required only", {ComboRule{{contains("<template")}, {}}}, true},
        {"combo, optional none", {ComboRule{{contains("<template")}, {contains("v-for")}}}, false},
        {"combo, optional one", {ComboRule{{contains("<template")}, {contains("v-for"), contains("v-if")}}}, true},
        {"combo, required fails", {ComboRule{{contains("<div")}, {contains("v-if")}}}, false},
        {"every rule must match", {AnyRule{{contains("v-if")}}, AllRule{{contains("zzz")}}}, false},
        {"two rules match", {AnyRule{{contains("v-if")}}, AllRule{{contains("ok")}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameworkConfig config{"vue", SliceType::VueComponent, 10, c.rules};
        EXPECT_EQ(framework_rules_match(config, line), c.matches);
    }
}

TEST(FrameworkDetectionTest, DetectionFilesAreLoadedAtMostOncePerProcess) {
    testing_support::EventRecorder recorder;
    for (int run = 0; run < 3; ++run) {
        // Lines that reach framework detection: no earlier block rule takes them.
        const std::vector<SlicerItem> items = slice_all("plain words\nmore words\n", kBlockMode);
        EXPECT_EQ(items.size(), 1u);
    }
    std::size_t summaries = 0;
    for (const testing_support::RecordedEvent& event : recorder.events()) {
        if (event.target != "brevora::core::text_slicer::methods") continue;
        if (event.message.find("framework configs") != std::string::npos) ++summaries;
    }
    // Exactly one when this test runs in a process of its own (as CTest runs it); none when an
    // earlier test of the process has already loaded the files.
    EXPECT_LE(summaries, 1u);
}

// Random texts built from pieces that matter to the patterns, non-ASCII white space, word
// characters and invalid bytes included.
std::vector<std::string> random_texts(std::size_t count) {
    const std::vector<std::string> pieces = {
        "at", "in", " ", "\t", "\n", "\u00a0", "\u2003", "\u00e9", "\u20ac", "\xff", "-", "D", "W", "f", "o", "m",
        "std=", "O", "2", "z", "pipe", "Wall", ":", "(", ")", "[", "]", "<", ">", ".", "+", "=", "_", "x", "Q",
        "gcc", "g++", "clang", "ld", "/usr/bin/", " -c ", " -o ", "a.o", "2024-01-02", "T", "03:04:05", "Z", "\u0663",
    };
    std::mt19937 random(20240115);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(TextSlicerTest, FeatureShortcutsAgreeWithTheExpressions) {
    const Regex flag(kCompilerFlagPattern);
    const Regex stack(R"((?:at|in)\s+[\w:\(\)\[\]<>]+(?:\s+\(.*\))?)");
    const Regex header(R"(^\[(?P<ts>\d{4}-\d{2}-\d{2}T[\w:\.]+Z)\]\s*)");
    const Regex command(
        R"(^(?:\[[\d\-:TZ]+\]\s*)?([\w\-\./]+(?:gcc|g\+\+|clang|ld)(?:\s*[\w\-\./]+)*)\s+.*?\s+-c\s+.*?\s+-o\s+(\S+))");
    for (const std::string& text : random_texts(20000)) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<std::string> expected_flags;
        for (const RegexMatch& match : flag.find_iter(text)) expected_flags.emplace_back(match.text);
        ASSERT_EQ(find_compiler_flags(text), expected_flags);
        const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
        const SliceFeatures features = TextSlicer::scan_features(text, nullptr);
        ASSERT_EQ(features.has_stack_trace, (has("at ") || has("in ")) && stack.is_match(text));
        ASSERT_EQ(features.has_log_header, has("[") && has("T") && has("Z") && header.is_match(text));
        ASSERT_EQ(features.has_compile_command, has("-") && command.is_match(text));
        ASSERT_EQ(features.has_compiler_flags, has("-") && !expected_flags.empty());
    }
    // Longer texts, whose dashes are looked for many bytes at a time.
    const std::vector<std::string> texts = random_texts(8000);
    for (std::size_t i = 0; i + 40 <= texts.size(); i += 40) {
        std::string text;
        for (std::size_t k = i; k < i + 40; ++k) text += texts[k];
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<std::string> expected_flags;
        for (const RegexMatch& match : flag.find_iter(text)) expected_flags.emplace_back(match.text);
        ASSERT_EQ(find_compiler_flags(text), expected_flags);
    }
}

TEST(TextSlicerTest, BorrowedParagraphsAreTheSameAsCopiedOnes) {
    // Paragraphs of lines inside the borrowable text are views of it where their lines follow
    // one another with "\n"; elsewhere (CR LF, lone CR, lines cut at the size limit, block
    // lines between) they are copies. Either way the items are those of a slicer that copies.
    const std::string long_line(70000, 'x');
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::string text;
        bool borrowed;  // whether the first paragraph is a view
    };
    const std::vector<Case> cases = {
        {"line feeds", kParagraphMode, "a\nb\n\nc\n", true},
        {"CR LF", kParagraphMode, "a\r\nb\r\n\r\nc", false},
        {"CR LF after the first line only", kParagraphMode, "a\r\nb\nc\n", false},
        {"lone CR tail", kParagraphMode, "a\nb\rc", false},
        {"cut at the size limit", kParagraphMode, long_line + "\n" + long_line + "\n" + long_line + "\nz\n", true},
        {"block lines between", kBlockMode, "a\nb\n<div>\nc\nd\n", true},
        {"blank first line", kParagraphMode, "\na\nb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> copied = describe_all(slice_all(c.text, c.mode));
        TextSlicer slicer = TextSlicer::with_dict_manager(true, c.mode, std::make_shared<DictionaryManager>());
        std::vector<SlicerItem> items;
        {
            const TextSlicer::Borrowing borrowing(slicer, c.text);
            items = slice_all(slicer, c.text);
        }
        EXPECT_EQ(describe_all(items), copied);
        const auto paragraph = std::find_if(items.begin(), items.end(), [](const SlicerItem& item) {
            return item.slice && item.slice->kind == SliceType::Paragraph;
        });
        ASSERT_NE(paragraph, items.end());
        EXPECT_EQ(!paragraph->slice->text.is_owned(), c.borrowed);
    }
}

TEST(TextSlicerTest, ParagraphPendingWhenBorrowingEndsIsCopied) {
    TextSlicer slicer = TextSlicer::with_dict_manager(true, kParagraphMode, std::make_shared<DictionaryManager>());
    std::vector<SlicerItem> items;
    std::string text = "first\nsecond\n";
    {
        const TextSlicer::Borrowing borrowing(slicer, text);
        LineIter lines(text);
        while (std::optional<StreamLine> line = lines.next()) slicer.push_line(*line, items);
    }
    text.assign(text.size(), '#');  // the text changes once borrowing ends, its paragraph pending
    // Lines outside the borrowable text are copied onto the paragraph.
    const std::string more = "third";
    slicer.push_line(StreamLine{more, 14, 3, false}, items);
    for (SlicerItem& item : slicer.finish()) items.push_back(std::move(item));
    EXPECT_EQ(describe_all(items), std::vector<std::string>{"Paragraph:first\nsecond\nthird@1-3"});
}

TEST(TextSlicerTest, CallWordsCountWhereverTheyStand) {
    // Long texts, read many bytes at a time, with the word at every position, the last ones
    // included: the same answer as the expression.
    const Regex stack(R"((?:at|in)\s+[\w:\(\)\[\]<>]+(?:\s+\(.*\))?)");
    const std::string filler = "bcdefghjklmopqrsuvwxyz0123456789BCDEFGHJKLMNOPQRS";
    for (const std::string word : {"at x", "in (", "at", "in ", "at\t<", "in \u00e9", "at  ", "xin y"}) {
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            std::string text = filler;
            text.insert(at, word);
            SCOPED_TRACE(testing::PrintToString(text));
            const bool spaced = text.find("at ") != std::string::npos || text.find("in ") != std::string::npos;
            EXPECT_EQ(TextSlicer::scan_features(text, nullptr).has_stack_trace, spaced && stack.is_match(text));
        }
    }
}

}  // namespace
}  // namespace brevora

/*
 * Checks how a "value" member is kept together with the "name" member that marks it as a secret
 * when a line break or a chunk cut stands between the two. The group tests compare byte ranges,
 * moved cuts and line states with small hand-written texts. The routing tests send larger texts
 * through split_into_chunks or a whole CompressionPipeline, then search the output for kCore,
 * which each generated value contains. The growth tests pair a builder that takes a size with the
 * work to be measured on its texts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/compression_pipeline/compression_pipeline.hpp"
#include "core/compression_pipeline/output_json.hpp"
#include "core/redaction/named_value_members.hpp"
#include "core/redaction/secret_lines.hpp"
#include "core/stream_reader/input_chunk.hpp"
#include "core/stream_reader/stream_reader.hpp"
#include "linear_growth.hpp"
#include "plugins/plugin_registry.hpp"

namespace brevora {
namespace {

// Stands at the front of each generated value, so one search for it finds a leaked value even if
// its end was cut off.
constexpr std::string_view kCore = "Hq3Zt8Kw";

// Counting from 100000 keeps the number at six digits for any i below 900000, so these values are
// all 20 characters long and entries built from them have equal lengths.
std::string value(int i) { return std::string(kCore) + std::to_string(100000 + i) + "Lm9Px4"; }

// Each group as the text it spans.
std::vector<std::string> group_texts(std::string_view text) {
    std::vector<std::string> out;
    for (const ByteRange group : named_value_member_groups(text)) {
        out.emplace_back(text.substr(group.from, group.to - group.from));
    }
    return out;
}

// A group starts at the first byte of the entry's first line and ends just past the first byte of
// the later member: the key or its opening quote when that is the name, as in "  n", but the value
// itself when the value comes second, as in "value: V". An end at the line break would touch the
// next item's start and merge the two. Members that share one line give no group, because no line
// break parts them.
TEST(NamedValueMemberGroups, SpanTheLinesFromTheEntryToItsLaterMember) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> groups;
    };
    // In the nested case only the inner object holds both members, so the group starts at the
    // inner object's line and V1 stays outside. Colour codes around a key do not hide it.
    const std::vector<Case> cases = {
        {"value first in a list item", "x\n- value: V1\n  a: 1\n  name: API_TOKEN\n- value: V2\n  name: HOST\n",
         {"- value: V1\n  a: 1\n  n"}},
        {"name first, a member between", "  - name: DB_PASSWORD\n    a: 1\n    value: V1\n",
         {"  - name: DB_PASSWORD\n    a: 1\n    value: V"}},
        {"an object over lines, CR LF", "log {\"value\": \"V1\",\r\n\"name\": \"API_TOKEN\"}\r\n",
         {"log {\"value\": \"V1\",\r\n\""}},
        {"coloured keys",
         "\x1b[1;34mvalue\x1b[0m: V1\n- \x1b[1;34mvalue\x1b[0m: V2\n  \x1b[1;34mname\x1b[0m: API_TOKEN\n",
         {"- \x1b[1;34mvalue\x1b[0m: V2\n  \x1b[1;34mn"}},
        // Groups that touch are one.
        {"two items in a row", "- value: V1\n  name: API_TOKEN\n- value: V2\n  name: API_TOKEN\n",
         {"- value: V1\n  n", "- value: V2\n  n"}},
        {"nested objects", "{\"value\": \"V1\",\n \"a\": {\"value\": \"V2\",\n \"name\": \"API_TOKEN\"}}\n",
         {" \"a\": {\"value\": \"V2\",\n \""}},
        {"one line", "{\"value\":\"V1\",\"name\":\"API_TOKEN\"}\n{\"name\":\"API_TOKEN\",\"value\":\"V2\"}\n", {}},
        // An object that no "}" closes holds the items after it too: each binds only its own lines.
        {"items in an unclosed object", "{\nx\n- value: V1\n  name: API_TOKEN\ny\n- value: V2\n  name: API_TOKEN\n",
         {"- value: V1\n  n", "- value: V2\n  n"}},
        // A value that only the object pairs with its name still binds the lines from its "{"; a
        // list item's "- value:" is the item's member, not the object's.
        {"an unclosed object's own values", "{\"value\": \"V1\",\nx\n\"name\": \"API_TOKEN\"\n- value: V2\n  name: HOST\n",
         {"{\"value\": \"V1\",\nx\n\""}},
        {"no secret's name", "- value: V1\n  name: HOST\n", {}},
        {"no value", "- name: API_TOKEN\n  a: 1\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(group_texts(c.text), c.groups);
        // The yes-or-no check has to agree with the full search on each of these texts.
        EXPECT_EQ(holds_secret_line_groups(c.text), !c.groups.empty());
    }
}

// A member is found wherever it stands among the positions read sixteen at a time, and in any
// letter case.
TEST(NamedValueMemberGroups, ANameMemberIsFoundAtEveryPositionAndInAnyCase) {
    for (const std::string member : {"name: API_TOKEN", "NAME=api_token", "\"nAmE\": \"db_password\""}) {
        // Forty start positions take the member through every offset in a block of sixteen and
        // across block borders: at 14, "na" ends one block and "me" begins the next. The filler
        // runs straight into the key, so "mname" still counts.
        for (std::size_t at = 0; at < 40; ++at) {
            // With 0 bytes after it the member ends the text, where fewer than sixteen bytes may
            // be left to read; 17 bytes put more than a whole block behind it.
            for (const std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
                SCOPED_TRACE(member + " at " + std::to_string(at) + ", " + std::to_string(after) + " after");
                const std::string filler(at, 'm');
                EXPECT_TRUE(holds_secret_name_member(filler + member + std::string(after, 'e')));
                // Dropping the member's first four bytes breaks the key: "nam : API_TOKEN" nearly
                // spells it and must not match.
                EXPECT_FALSE(holds_secret_name_member(filler + "nam " + member.substr(4) + std::string(after, 'e')));
            }
        }
    }
    // Each n could begin the key and the last one does, but HOST names no secret.
    EXPECT_FALSE(holds_secret_name_member(std::string(100, 'n') + "ame: HOST" + std::string(40, 'x')));
    // These bytes are the letters of "name" less 0x60 (n is 0x6e, here 0x0e), so a case fold that
    // ignores too many bits would take them for the key.
    EXPECT_FALSE(holds_secret_name_member("\x0e\x01\x0d\x05: API_TOKEN" + std::string(40, 'x')));
}

// A cut at a group's first byte stays, as it parts nothing. A cut at a later line of the group,
// the name's own line included, moves to the start of the line after the name, or to the end of
// the text when the name is on the last line.
TEST(NamedValueMemberGroups, ACutInsideAGroupMovesPastItsLaterMember) {
    const std::string text = "a\n- value: V1\n  b: 1\n  name: API_TOKEN\nc\n- value: V2\n\n  name: API_TOKEN";
    const std::vector<ByteRange> groups = named_value_member_groups(text);
    const auto at = [&](std::string_view line, std::size_t from = 0) { return text.find(line, from); };
    struct Case {
        std::size_t cut;
        std::size_t expected;
    };
    // The position after the first of the two line breaks is the start of the blank line in the
    // second group. Searching from there on finds the second name line instead of the first.
    for (const Case& c : {Case{at("- value: V1"), at("- value: V1")}, Case{at("  b: 1"), at("c\n")},
                          Case{at("  name: API_TOKEN\nc"), at("c\n")}, Case{at("c\n"), at("c\n")},
                          Case{at("\n\n") + 1, text.size()}, Case{at("  name: API_TOKEN", at("\n\n")), text.size()}}) {
        SCOPED_TRACE(c.cut);
        EXPECT_EQ(cut_past_member_group(text, groups, c.cut), c.expected);
    }
    // With no groups the cut comes back as it was given.
    EXPECT_EQ(cut_past_member_group(text, {}, at("  b: 1")), at("  b: 1"));
}

TEST(NamedValueMemberGroups, TheLineTrackerTellsWhichLinesTheirGroupGoesOnPast) {
    const std::string text = "a\n- value: V1\n\n  name: API_TOKEN\nb\n";
    NamedValueMemberLines tracker;
    // The tracker gets the whole text before the walk, and then each line in order.
    tracker.follow_text(text);
    std::vector<std::string> seen;
    LineIter lines(text);
    while (std::optional<StreamLine> line = lines.next()) {
        // binds_next is read after within and answers for the same line: the value line and the
        // blank line are bound to what follows, while the name line is the last of its group.
        const bool within = tracker.within(line->text);
        seen.push_back(std::string(within ? (tracker.binds_next() ? "bound" : "last") : "free"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"free", "bound", "bound", "last", "free"}));
}

// A chunk cut that falls between a "value" member and its later "name" member, on 2 workers.
TEST(NamedValueMemberRouting, AChunkCutBetweenAValueAndItsLaterNameMovesPastTheName) {
    std::string before;
    // The lines before and after the entry add up to the same length, so the entry stands near the
    // middle of the text, close to where two chunks part.
    for (int i = 0; i < 15000; ++i) before += "[" + std::to_string(i) + "] a step done\n";
    const std::string entry = "{\"value\": \"" + value(0) + "\",\n";
    const std::string name = "\"name\": \"API_TOKEN\"}\n";
    std::string after;
    for (int i = 0; i < 15000; ++i) after += "[" + std::to_string(i) + "] b step done\n";
    // The pad line that puts the first cut right after the entry's first line when its name names
    // no secret.
    const auto first_chunk = [](const std::string& text) {
        return std::string(split_into_chunks(StreamReader::from_str_borrowed(text), 2).at(0).text);
    };
    for (std::size_t width = 0; width < 100; ++width) {
        const std::string pad = std::string(width, 'p') + "\n";
        const std::string plain = before + pad + entry + "\"name\": \"HOST_NAME\"}\n" + after;
        // Each wider pad shifts the entry against the cut; widths that leave the cut elsewhere are
        // passed over.
        if (!first_chunk(plain).ends_with(entry)) continue;
        // HOST_NAME and API_TOKEN both have nine characters, so this text is exactly as long as
        // the plain one and differs from it only in the name.
        const std::string text = before + pad + entry + name + after;
        EXPECT_TRUE(first_chunk(text).ends_with(entry + name));
        return;
    }
    // Without this the test would pass without ever having cut inside the entry.
    FAIL() << "no pad puts the cut after the entry's first line";
}

TEST(NamedValueMemberRouting, RepeatedAndReorderedEntriesLeakNoValue) {
    // Entries whose "value" line repeats, and entries that the reorderer releases as copies, on
    // every body.
    std::string repeated;
    std::string distinct;
    for (int i = 0; i < 60; ++i) {
        repeated += "- value: " + value(0) + "\n  image: app:1\n  name: API_TOKEN\n";
        distinct += "- value: " + value(i) + "\n  name: API_TOKEN\n";
        // The job numbers cycle through 0, 1 and 2, so lines of three jobs interleave between the
        // entries.
        distinct += "[job " + std::to_string(i % 3) + "] building the service image\n";
    }
    std::string filler;
    for (int i = 0; i < 100; ++i) filler += "[" + std::to_string(i) + "] step done\n";
    PipelineConfig parallel;
    // An entry in repeated has 63 bytes, so sixty make 3780, and distinct is longer still: each
    // text below is over 2048 bytes.
    parallel.parallel_threshold = 2048;
    PipelineConfig reordered;
    reordered.reorder.enabled = true;
    for (const std::string& text : {filler + repeated, filler + distinct, repeated + filler}) {
        for (const PipelineConfig& config : {PipelineConfig{}, parallel, reordered}) {
            CompressionPipeline pipeline(config, default_plugins());
            const std::string json = write_compression_output(pipeline.compress(text));
            EXPECT_EQ(json.find(kCore), std::string::npos) << config.reorder.enabled << json.substr(0, 400);
            // An output that had simply lost the entries would also lack kCore; the marker shows
            // that a value was replaced.
            EXPECT_NE(json.find("[SEC]"), std::string::npos);
        }
    }
}

TEST(NamedValueMemberRouting, HostileEntriesRunInLinearTimeAndLeakNothing) {
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    const auto leaks_nothing = [&](const std::string& text) {
        for (const PipelineConfig& config : {PipelineConfig{}, parallel}) {
            CompressionPipeline pipeline(config, default_plugins());
            EXPECT_EQ(write_compression_output(pipeline.compress(text)).find(kCore), std::string::npos);
        }
    };
    const auto items = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "- value: " + value(i) + "\n  a: 1\n  name: API_TOKEN\n";
        return text;
    };
    // One group for each item: ranges that ran on into the next item would merge and give fewer.
    EXPECT_EQ(named_value_member_groups(items(100000)).size(), 100000u);
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, items, [&](const std::string& text) {
        named_value_member_groups(text);
        leaks_nothing(text);
    }));
    // The object on the first line holds a value and is never closed, so a name added at the very
    // end still pairs with it across all the lines between.
    const auto unclosed = [](int lines) {
        std::string text = "{\"value\": \"" + value(0) + "\",\n";
        for (int i = 0; i < lines; ++i) text += "[" + std::to_string(i) + "] step done\n";
        return text;
    };
    EXPECT_TRUE(testing_support::grows_linearly(100000 / 4, unclosed, [&](const std::string& text) {
        EXPECT_TRUE(named_value_member_groups(text).empty());
        const std::string named = text + "\"name\": \"API_TOKEN\"\n";
        ASSERT_EQ(named_value_member_groups(named).size(), 1u);
        const std::size_t middle = named.find("] step done\n", named.size() / 2) + 12;  // a line start
        // The single group runs from the first line to the name on the last one, so a cut in the
        // middle has nowhere to go but the end of the text.
        EXPECT_EQ(cut_past_member_group(named, named_value_member_groups(named), middle), named.size());
        leaks_nothing(named);
    }));
}

// Long runs of white space inside an object, between a value and its name, before a key and
// after one: each run is read once.
TEST(NamedValueMemberGroups, LongWhiteSpaceInsideAnObjectIsReadInLinearTime) {
    // The five long runs stand after the value's comma, before "a", on both sides of its colon
    // and, as line breaks, between the "name" key and its string. The secret's name thus lies
    // lines below its key and still has to be paired.
    const auto spaced = [](int length) {
        const std::string blanks(static_cast<std::size_t>(length), ' ');
        return "{\"value\": \"" + value(0) + "\"," + blanks + "\n" + blanks + "\"a\"" + blanks + ":" + blanks +
               "1,\n\"name\":" + std::string(static_cast<std::size_t>(length), '\n') + "\"API_TOKEN\"}\n";
    };
    // A short text first shows that this shape does form a group and is redacted, so that the
    // growth check measures real work.
    ASSERT_EQ(group_texts(spaced(3)).size(), 1u);
    EXPECT_TRUE(redact_named_values(spaced(3)).view().find(kCore) == std::string_view::npos);
    EXPECT_TRUE(testing_support::grows_linearly(200000, spaced, [&](const std::string& text) {
        EXPECT_EQ(named_value_member_groups(text).size(), 1u);
        EXPECT_EQ(redact_named_values(text).view().find(kCore), std::string_view::npos);
    }));
}

// A lone "{" that no "}" closes, then many items each naming a secret beside its value: the
// text is cut into chunks for 4 workers as one without the "{" is, every value stays out of the
// output, and finding the groups and the cuts grows linearly with the text.
TEST(NamedValueMemberRouting, AnObjectNoBraceClosesHoldsNoItemAfterItOnItsChunk) {
    const auto items = [](int count) {
        std::string text = "{\n";
        for (int i = 0; i < count; ++i) {
            text += "[" + std::to_string(i) + "] a step done\n- value: " + value(i) + "\n  name: API_TOKEN\n";
        }
        return text;
    };
    const std::string text = items(40000);
    const std::vector<ByteRange> groups = named_value_member_groups(text);
    ASSERT_EQ(groups.size(), 40000u);
    // A group here takes 33 bytes: 30 for the value line with its line break and 3 for "  n". One
    // that began at the "{" would grow with the item's position and pass the limit of 64.
    for (const ByteRange group : groups) EXPECT_LT(group.to - group.from, 64u);
    const std::size_t chunks = split_into_chunks(StreamReader::from_str_borrowed(text), 4).size();
    // substr(2) drops the "{" and its line break. The shortened string is a temporary that lives
    // to the end of the statement, so the chunks must not be kept beyond it; only their number is.
    EXPECT_EQ(chunks, split_into_chunks(StreamReader::from_str_borrowed(text.substr(2)), 4).size());
    EXPECT_EQ(chunks, 4u);
    PipelineConfig parallel;
    parallel.parallel_threshold = 2048;
    CompressionPipeline pipeline(parallel, default_plugins());
    EXPECT_EQ(write_compression_output(pipeline.compress(text)).find(kCore), std::string::npos);
    // Only the group search and the split are measured here; compression is left out.
    EXPECT_TRUE(testing_support::grows_linearly(20000, items, [&](const std::string& long_text) {
        named_value_member_groups(long_text);
        split_into_chunks(StreamReader::from_str_borrowed(long_text), 4);
    }));
}

}  // namespace
}  // namespace brevora

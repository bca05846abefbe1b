#include "plugins/plugin_common/record_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "allocation_counter.hpp"
#include "core/utils/text_pieces.hpp"

namespace brevora {
namespace {

// Restores "$T|a|b" as "a: b"; a record with too few fields is left to the helper to keep.
std::string restore(std::string_view text, RecordTagAt at = RecordTagAt::LineStart) {
    return rewrite_record_lines(
        text, "$T|",
        [](std::string_view line, std::string& out) {
            const std::size_t tag = line.find("$T|");
            out.append(line.substr(0, tag));
            const auto fields = split_at_most<3>(line.substr(tag));
            out += "partial";  // dropped again when the record is refused
            if (fields.size() < 3) return false;
            out.resize(out.size() - 7);
            out.append(fields[1]).append(": ").append(fields[2]);
            return true;
        },
        at);
}

TEST(RecordLinesTest, RewritesRecordLinesAndCopiesEveryOtherByte) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"plain\r\ntext", "plain\r\ntext"},
        {"$T|a|b\n", "a: b\n"},
        {"$T|a|b", "a: b"},                         // no final line feed: none added
        {"x\r\n$T|a|b\r\ny\r\n", "x\r\na: b\r\ny\r\n"},  // CRLF kept around and after a record
        {"$T|a|b\r", "a: b\r"},                     // a final "\r" is not part of the last field
        {"$T|a|b|c\n", "a: b|c\n"},                 // the last field keeps further bars
        {"$T|short\nkeep  me \n", "$T|short\nkeep  me \n"},  // refused record stays as it is
        {"not $T|a|b\n$T|c|d\n", "not $T|a|b\nc: d\n"},      // the tag must begin the line
        {"\n\n$T|a|b\n\n", "\n\na: b\n\n"},
        {"bad \xff bytes\n$T|\xff|\xfe", "bad \xff bytes\n\xff: \xfe"},
    };
    for (const Case& c : cases) EXPECT_EQ(restore(c.text), c.expected) << c.text;
}

TEST(RecordLinesTest, TagAnywhereHandsTheWholeLine) {
    EXPECT_EQ(restore("pre $T|a|b\nx $T|y\n$T|c|d", RecordTagAt::Anywhere), "pre a: b\nx $T|y\nc: d");
    EXPECT_EQ(restore("a\n$T", RecordTagAt::Anywhere), "a\n$T");
}

TEST(RecordLinesTest, ATextWithoutTheTagIsOneCopy) {
    const std::string text = std::string(100000, 'x') + "\n$T no bar\n";
    const std::size_t before = testing_support::allocation_count();
    const std::string out = restore(text);
    EXPECT_EQ(testing_support::allocation_count() - before, 1u);
    EXPECT_EQ(out, text);
}

TEST(RecordLinesTest, ManyRecordsInLinearTime) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        text += "$T|k|v" + std::to_string(i) + "\r\nplain line\n";
        expected += "k: v" + std::to_string(i) + "\r\nplain line\n";
    }
    EXPECT_EQ(restore(text), expected);
}

TEST(RecordLinesTest, AppendRecordRefusesFieldsThatWouldNotReadBack) {
    struct Case {
        std::initializer_list<std::string_view> fields;
        const char* expected;  // null: refused
    };
    const Case cases[] = {
        {{"TypeError", "bad | value"}, "$T|TypeError|bad | value"},  // the last field may hold "|"
        {{"a|b", "x"}, nullptr},
        {{"a", "x\ny"}, nullptr},
        {{"a\r", "x"}, nullptr},
        {{}, "$T|"},
        {{""}, "$T|"},
        {{"", ""}, "$T||"},
    };
    for (const Case& c : cases) {
        std::string out = "kept";
        const bool written = append_record(out, "$T|", c.fields);
        EXPECT_EQ(written, c.expected != nullptr);
        EXPECT_EQ(out, c.expected ? std::string("kept") + c.expected : "kept");
    }
}

TEST(RecordLinesTest, WrittenRecordsReadBack) {
    std::string written;
    for (auto [key, value] : {std::pair{"k1", "v|1"}, std::pair{"k|2", "v2"}}) {
        if (!append_record(written, "$T|", {key, value})) written.append(key).append(" raw");
        written += '\n';
    }
    EXPECT_EQ(written, "$T|k1|v|1\nk|2 raw\n");
    EXPECT_EQ(restore(written), "k1: v|1\nk|2 raw\n");
}

}  // namespace
}  // namespace brevora

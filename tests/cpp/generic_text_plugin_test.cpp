/*
 * Checks how GenericTextPlugin cleans plain text, from whole inputs down to the free functions
 * behind single steps. Whole inputs mostly go through a helper that makes a context, runs the
 * plugin and returns the text of its one token, so a case is an input string beside its expected
 * string. The plugin's switches are public fields that a test sets before the call; a test that
 * sets none checks the defaults. Where lines are replaced by references, the test shares one
 * DictionaryManager with the plugin and asks it for the expected reference.
 */
#include "plugins/generic_text_plugin/generic_text_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "plugin_test_support.hpp"
#include "plugins/generic_text_plugin/leading_timestamp.hpp"

namespace brevora {
namespace {

using testing_support::make_slice;
using testing_support::joined_text;
using testing_support::TestContext;

// The shape of the output is checked on each call too: one Text token, no metadata, the plugin's
// name. The returned string is built before the local context is destroyed, so the caller can keep
// it.
std::string clean(const GenericTextPlugin& plugin, std::string_view input, DictionaryManager* manager = nullptr) {
    TestContext context(manager);
    PluginOutput output = plugin.compress_in_arena(make_slice(input), context.ctx);
    EXPECT_EQ(output.tokens.size(), 1u);
    EXPECT_EQ(output.tokens[0].kind, Token::Kind::Text);
    EXPECT_FALSE(output.metadata.has_value());
    EXPECT_EQ(output.plugin_name, "generic_text");
    return output.tokens[0].text;
}

struct CleanCase {
    std::string input;
    std::string expected;
};

TEST(GenericTextPlugin, CleansWithTheRegisteredSwitches) {
    const GenericTextPlugin plugin;
    // The cases also fix the order of the steps. In the first, 12:00:01 and 12:00:02 differ, yet
    // the two lines fold into one with the count 2, so times become [T] before lines are compared.
    // Escape sequences go before the time is looked for, as the bold 12:00:01 z gives [T] z.
    // Trailing carriage returns go before the text ahead of the last remaining one is dropped;
    // otherwise 100%\r\r would come out empty.
    const std::vector<CleanCase> cases = {
        {"12:00:01 connecting\n12:00:02 connecting\n\n\n\ndone\t \n", "[T] connecting \u00D72\n\ndone\n"},
        {"2024-05-01T10:11:12.345Z started", "[T] Z started"},
        {"2024-05-01 10:11:12,5 up", "[T] up"},
        {"9:05:00", "[T] "},                    // only a clock time keeps the tag's space
        {"at 12:00:01 late", "at 12:00:01 late"},  // the time must lead the line
        {" 12:00:01 x\n[12:00:01] y\n\x1b[1m12:00:01 z", " 12:00:01 x\n[12:00:01] y\n[T] z"},
        {"\u0661\u0662:\u0660\u0660:\u0660\u0661 up", "[T] up"},  // any decimal digits count
        {"12:00:01\u3000\u00A0x", "[T] x"},   // so does any white space after the time
        {"123:00:01 x", "123:00:01 x"},
        {"a\na", "a \u00D72"},                  // longer than the input, returned all the same
        {"a\nb\na", "a\nb\na"},
        {"x\n\nx", "x\n\nx"},
        {"10%\r20%\r100%\n", "100%\n"},
        {"done\r\r\n", "done\n"},               // two trailing carriage returns both go
        {"abc\r", "abc"},
        {"abc\r\r", "abc"},
        {"done\r\r\r\nnext", "done\nnext"},
        {"10%\r100%\r\r", "100%"},
        {"no final newline", "no final newline"},
        {"\n", "\n"},
        {"", ""},
        {"\t\tindented\t", "  indented"},
        {"    \nx", "\nx"},                     // a line of spaces becomes empty
        {"\u3000\n\u3000\nx", "\u3000\nx"},     // U+3000 is blank but not trimmed
        {"\n\n\nx\n\n", "\nx\n\n"},             // a blank first line stays; runs keep one
        {"\x1b[31mred\x1b[0m\n\x1b[31mred\x1b[0m\n", "red \u00D72\n"},
        {"ok\nok\nok\nfail\nok", "ok \u00D73\nfail\nok"},
        {"a\r\nb\r\n", "a\nb\n"},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(clean(plugin, c.input), c.expected) << "input '" << c.input << "'";
    }
}

TEST(GenericTextPlugin, LeadingTimestampEndsWhereThePatternEnds) {
    // The last literal is split in two because a hex escape takes in every hex digit that follows:
    // written as one, \xFF would run on into the 10 of the time.
    const std::string_view lines[] = {
        "2024-05-01 10:11:12.345 up", "2024-05-01T10:11:12,5\t\v\f\r x", "2024-05-01 1:02:03 x",
        "2024-05-01 10:11:1 x",       "2024-05-01X10:11:12 x",               "2024-05-0110:11:12",
        "2016-09-28 04:30:31, Info",  "10:11:12.",                           "10:11:12,x",
        "10:11:12.9.8 x",             "1:02:03",                             "123:45:67",
        "12:3:45",                    "12:34:5",                              "12:34",
        "2024-05-01 ",                "2024-05-01",                          "",
        "x 10:11:12",                 ":10:11:12",                           "10:11:12\x85 x",
        "10:11:12 \xE3\x80\x80x",  "\xD9\xA1\xD9\xA2:00:00 up",       "1\xD9\xA2:00:00 up",
        "2024-05-01 10:11:12.\xD9\xA1", "2024-\xD9\xA0-01 10:11:12",     "10:11:12\xFF",
        "[10.30 16:49:06] x",         " 10:11:12 x",                         "\xFF" "10:11:12",
    };
    for (const std::string_view line : lines) {
        // The regular expression serves as the reference, so no end offsets are written down: for
        // any line in the list, leading_timestamp_end must give the same end as the pattern, or
        // nullopt where the pattern finds nothing. A change to one of the two needs the same
        // change in the other.
        const std::optional<RegexMatch> match = leading_timestamp_pattern().find(line);
        const std::optional<std::size_t> expected = match ? std::optional<std::size_t>(match->end) : std::nullopt;
        EXPECT_EQ(leading_timestamp_end(line), expected) << "line '" << line << "'";
    }
}

TEST(GenericTextPlugin, ClaimsNonBlankTextAtConfidenceJustAboveTheFloor) {
    const GenericTextPlugin plugin;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"   \n\t", false}, {"", false}, {"\u3000\u00A0", false}, {"x", true}, {"  . ", true}};
    for (const auto& [text, claims] : cases) {
        // The flag alone carries the decision. The confidence is 0.11 for blank and empty text as
        // well, so a caller cannot tell a refusal from the number.
        auto [flag, confidence] = plugin.can_handle(make_slice(text));
        EXPECT_EQ(flag, claims) << "'" << text << "'";
        EXPECT_EQ(confidence, 0.11f);
    }
    EXPECT_EQ(plugin.name(), "generic_text");
    EXPECT_EQ(plugin.priority(), 160);
}

TEST(GenericTextPlugin, ProgressBarLines) {
    // A percentage needs its sign (12 is no bar) and may follow bar characters but not precede
    // them: #### 100.0% counts, 45%* does not. Words or square brackets keep a line from counting,
    // and so does having nothing but blanks.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"=====>", true},     {"45%", true},           {"#### 100.0%", true},  {"  ...  ", true},
        {"\u00B7\u00B7\u00B7", true}, {"[=====>   ] 45%", false}, {"Downloading 45%", false},
        {"", false},          {"   ", false},          {"12", false},          {"50 %\t", true},
        {"*** ~~~ ___", true}, {"45%*", false}};
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(is_progress_bar_line(line), expected) << "'" << line << "'";
    }
}

TEST(GenericTextPlugin, DropsProgressBarsWhenSwitchedOn) {
    GenericTextPlugin plugin;
    // Three of the six lines go. The bracketed bar stays, in line with is_progress_bar_line, which
    // refuses it.
    plugin.drop_progress_bars = true;
    EXPECT_EQ(clean(plugin, "start\n=====>\n45%\n#### 100.0%\n[=====>   ] 45%\nend\n"),
              "start\n[=====>   ] 45%\nend\n");
}

TEST(GenericTextPlugin, FoldRepeatedLine) {
    std::vector<std::string> out;
    // Counts 0 and 1 both append the bare line; a count is written from 3 here, and from 2 in the
    // cleaning cases above. An empty line has no special treatment and gives just the blank, the
    // sign and the number.
    fold_repeated_line(out, "ok", 0);
    fold_repeated_line(out, "ok", 1);
    fold_repeated_line(out, "ok", 3);
    fold_repeated_line(out, "", 12);
    EXPECT_EQ(out, (std::vector<std::string>{"ok", "ok", "ok \u00D73", " \u00D712"}));
}

TEST(GenericTextPlugin, SwitchesOffKeepTheirSteps) {
    GenericTextPlugin plugin;
    // The input holds a leading time, trailing tabs and a run of blank lines, so a step that
    // ignored its switch would alter the text.
    plugin.squeeze_blank_lines = false;
    plugin.fold_repeated_lines = false;
    plugin.mark_leading_timestamps = false;
    plugin.trim_trailing_blanks = false;
    plugin.tabs_to_spaces = false;
    EXPECT_EQ(clean(plugin, "12:00:01 a\t\n\n\n12:00:01 a\t\n"), "12:00:01 a\t\n\n\n12:00:01 a\t\n");
}

TEST(GenericTextPlugin, InternsOnlyLongLinesWithAManager) {
    GenericTextPlugin plugin;
    plugin.intern_long_lines = true;
    const std::string line23(23, 'a');
    // The two lengths sit on either side of the limit: 23 bytes stay as they are, 24 bytes are
    // replaced.
    const std::string line24(24, 'b');
    const std::string input = line23 + "\n" + line24;
    EXPECT_EQ(clean(plugin, input), input);  // no manager: nothing changes

    DictionaryManager manager;
    const std::string cleaned = clean(plugin, input, &manager);
    // Registering the same line again must return the reference the plugin already got for it; the
    // comparison below rests on that.
    const std::string reference = manager.register_macro(line24);
    EXPECT_EQ(cleaned, line23 + "\n" + reference);
    EXPECT_LT(reference.size(), line24.size());
    EXPECT_EQ(plugin.intern_line_macro(&manager, line23), line23);
}

TEST(GenericTextPlugin, DedupsRepeatedLinesThroughTheCallsBlockCache) {
    GenericTextPlugin plugin;
    plugin.dedup_line_blocks = true;
    plugin.fold_repeated_lines = false;
    DictionaryManager manager;
    // The manager is declared before the context that holds its address, so it is destroyed after
    // it.
    TestContext context(&manager);
    const std::string line = "a line long enough to be cached as a block";
    const std::string input = line + "\nshort\n" + line + "\n";
    const std::string cleaned = joined_text(plugin.compress(make_slice(input), context.ctx));
    const std::string reference = manager.register_macro(line);
    // The first occurrence stays in full and the second becomes the reference, so the text still
    // shows once what the reference stands for.
    EXPECT_EQ(cleaned, line + "\nshort\n" + reference + "\n");
}

}  // namespace
}  // namespace brevora

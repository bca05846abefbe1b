#include "core/compression_pipeline/input_without_colours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/privacy_plugin/privacy_plugin.hpp"

namespace brevora {
namespace {

struct Case {
    std::string text;
    std::string read;  // with the built-in redaction rules
};

TEST(InputWithoutColoursTest, ColouredLinesLoseTheirColourCodes) {
    const PrivacyPlugin privacy = PrivacyPlugin::with_builtin_rules();
    const std::vector<Case> cases = {
        {"plain\nlines\n", "plain\nlines\n"},
        {"a \x1b[1;31merror\x1b[0m here\r\nplain\r\n\x1b[2mlast\x1b[0m", "a error here\r\nplain\r\nlast"},
        {"\x1b[0m\nafter a line of colour codes only\n", "\nafter a line of colour codes only\n"},
        // A line erase shows nothing either and goes; other sequences may mean something to their
        // tool's plugin: they stay.
        {"Rebasing (3/3)\r\x1b[KSuccessfully rebased\n\x1b[32mok\x1b[0m\n",
         "Rebasing (3/3)\rSuccessfully rebased\nok\n"},
        {"section_start:1:build\r\x1b[0K\x1b[36mBuilding\x1b[0m\n", "section_start:1:build\rBuilding\n"},
        {"\x1b[2K\r- resolving\x1b[1K\n\x1b[2A\x1b[?25lup two lines\n", "\r- resolving\n\x1b[2A\x1b[?25lup two lines\n"},
        {"\x1b[38;5;12m|\x1b[0m \x1b]8;;x\x1b\\ a [31mbare code\n", "| \x1b]8;;x\x1b\\ a [31mbare code\n"},
        // A line whose colours hide a secret, or glue it to a name, is read by the privacy plugin
        // as written; one that only holds a piece of the rules' words is not.
        {"upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK\n\x1b[31mKeyError\x1b[0m: 'customer'\n",
         "upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK\nKeyError: 'customer'\n"},
        {"pass\x1b[1mword\x1b[0m=FAKEinsideNAME01\n", "pass\x1b[1mword\x1b[0m=FAKEinsideNAME01\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint64_t removed = 0;
        const CowText read = input_without_colours(c.text, privacy.redaction_rules(), removed);
        EXPECT_EQ(read.view(), c.read);
        EXPECT_EQ(removed, c.text.size() - c.read.size());
        EXPECT_EQ(read.is_owned(), c.read != c.text);
    }
}

TEST(InputWithoutColoursTest, WithoutRulesEveryColourCodeGoes) {
    std::uint64_t removed = 0;
    const CowText read = input_without_colours("upload key=AKIAQ7ZXLM2P9RT4VW8N\x1b[0mOK\n", nullptr, removed);
    EXPECT_EQ(read.view(), "upload key=AKIAQ7ZXLM2P9RT4VW8NOK\n");
    EXPECT_EQ(removed, 4u);
}

TEST(InputWithoutColoursTest, ATextWithoutEscapesIsBorrowed) {
    const std::string text = "no escape, only [31m a bare code and a cr\rhere\n";
    std::uint64_t removed = 0;
    const CowText read = input_without_colours(text, nullptr, removed);
    EXPECT_EQ(read.view().data(), text.data());
    EXPECT_EQ(removed, 0u);
}

}  // namespace
}  // namespace brevora

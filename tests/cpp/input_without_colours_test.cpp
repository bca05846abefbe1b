#include "core/compression_pipeline/input_without_colours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/pool_ranges.hpp"
#include "core/utils/thread_pool.hpp"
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
        // A code between a "\r" and the line's end stays, so that no CR LF line end is made of them.
        {"section_end:1:build\r\x1b[0K\nnext\r\x1b[0m\x1b[K\n", "section_end:1:build\r\x1b[0K\nnext\r\x1b[K\n"},
        {"section_end:1:build\r\x1b[0K\r\nnext\r\x1b[0m\x1b[K\r\n", "section_end:1:build\r\x1b[0K\r\nnext\r\x1b[K\r\n"},
        {"\x1b[2K\r- resolving\x1b[1K\n\x1b[2A\x1b[?25lup two lines\n",
         "\r- resolving\n\x1b[2A\x1b[?25lup two lines\n"},
        // The erase that opens the header a reader parted from its GitLab section marker tells the
        // CI plugin that it is one; after any other line it goes.
        {"section_start:1714557602:step_script\n\x1b[0KExecuting \x1b[36mstep\x1b[0m\x1b[0K\n",
         "section_start:1714557602:step_script\n\x1b[0KExecuting step\n"},
        {"\x1b[0Kfirst\nbuilding 50%\r\n\x1b[0K\x1b[32mdone\x1b[0m\n", "first\nbuilding 50%\r\ndone\n"},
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

// Read in ranges by the pool, a long text is read as in one reading, also where a range begins
// with the header of a section marker that ends the range before.
TEST(InputWithoutColoursTest, ALongTextReadByThePoolIsReadAsInOneReading) {
    ThreadPool pool(4);
    const std::string unit = "section_end:1714557601:build\n\x1b[0K\n\x1b[1;31merror\x1b[0m\x1b[K: failed\n";
    std::string text;
    while (text.size() < kPooledScanMinBytes + 64) text += unit;
    ASSERT_GT(pool_ranges(text.size(), pool).size(), 1u);
    // The ranges begin at other lines of the unit for each length.
    for (std::size_t cut = 0; cut < unit.size(); cut += 7) {
        const std::string_view part = std::string_view(text).substr(cut);
        SCOPED_TRACE(part.size());
        std::uint64_t removed_by_pool = 0;
        std::uint64_t removed = 0;
        const CowText by_pool = input_without_colours(part, nullptr, removed_by_pool, pool);
        const CowText read = input_without_colours(part, nullptr, removed);
        EXPECT_TRUE(by_pool.view() == read.view());  // megabytes: no diff printed
        EXPECT_EQ(removed_by_pool, removed);
    }
    std::uint64_t removed = 0;
    EXPECT_EQ(input_without_colours(unit, nullptr, removed).view(),
              "section_end:1714557601:build\n\x1b[0K\nerror: failed\n");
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

#include "core/utils/visible_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.hpp"

namespace brevora {
namespace {

TEST(VisibleTextTest, ATextReadsAsATerminalShowsIt) {
    struct Case {
        std::string text;
        std::string shown;  // visible_text
        bool escaped;       // holds_escape_or_carriage_return
    };
    const std::vector<Case> cases = {
        {"plain line\n", "plain line\n", false},
        {"\x1b[33mwarning\x1b[0m: unused variable\n", "warning: unused variable\n", true},
        {"Downloading 10%\rDownloading 100%\n", "Downloading 100%\n", true},
        // The escape after the carriage return is removed first, then the line is rewritten.
        {"Rebasing (3/3)\r\x1b[KSuccessfully rebased\n", "Successfully rebased\n", true},
        {"\x1b[2K\r\x1b[32m+\x1b[0m done\r\nnext\r\n", "+ done\nnext\n", true},
        {"ends in cr\r", "ends in cr", true},
        // An operating-system command is no sequence that strip_ansi removes.
        {"\x1b]8;;http://x\x1b\\link", "\x1b]8;;http://x\x1b\\link", true},
        // A bare colour code that lost its escape goes with visible_text only.
        {"a [31mred[0m word", "a red word", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(holds_escape_or_carriage_return(c.text), c.escaped);
        EXPECT_EQ(visible_text(c.text).view(), c.shown);
        EXPECT_EQ(visible_if_escaped(c.text).view(), c.escaped ? c.shown : c.text);
    }
}

TEST(VisibleTextTest, ATextWithoutEscapeOrCarriageReturnIsBorrowedWithoutAllocating) {
    const std::string text = std::string(4096, 'x') + "\n[5m] and [0m as text\n";
    const std::size_t before = testing_support::allocation_count();
    const CowText shown = visible_if_escaped(text);
    EXPECT_EQ(testing_support::allocation_count(), before);
    EXPECT_FALSE(shown.is_owned());
    EXPECT_EQ(shown.view().data(), text.data());
}

}  // namespace
}  // namespace brevora

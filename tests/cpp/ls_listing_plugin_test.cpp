#include "plugins/ls_listing_plugin/ls_listing_plugin.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/utils/line_table.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::expect_claims;
using testing_support::make_slice;

// `count` entry lines, each indented by `indent` and ending in "\n".
std::string entries(int count, const std::string& indent = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += indent + "2024-05-0" + std::to_string(i % 9 + 1) + " 12:30:0" + std::to_string(i % 10) +
                "     10485" + std::to_string(i) + " backups/db/part-" + std::to_string(i) + ".tar.gz\n";
    }
    return text;
}

TEST(LsListingPlugin, ClaimsListingsOfFiveOrMoreEntriesMakingHalfTheLines) {
    const LsListingPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {entries(5), true},
        {"title\n\n" + entries(5) + "a\nb\nc\nd\n", true},  // 5 of 10 counted lines
        {entries(4), false},
        {"a\nb\nc\nd\ne\nf\n" + entries(5), false},  // 5 of 11
        {entries(5, "   "), true},
        {"2024-05-01 12:30:00 10 \n2024-05-01 12:30:00 10 \n2024-05-01 12:30:00 10 \n"
         "2024-05-01 12:30:00 10 \n2024-05-01 12:30:00 10 \n", false},  // no path
        // Dates in other decimal digits are digits to the pattern too.
        {[] {
             std::string text;
             for (int i = 0; i < 5; ++i) text += "\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4-05-01 12:30:00 7 p\n";
             return text;
         }(),
         true},
    };
    expect_claims(plugin, cases, 0.9f);
}

// With the slice's line feeds known, the claim stops reading once the lines to come could no longer
// make it: its answer is the answer of reading every line, decided at the first or the last line.
TEST(LsListingPlugin, AClaimReadWithTheLineFeedsKnownIsTheClaimOfEveryLine) {
    const LsListingPlugin plugin;
    const std::vector<std::string> pieces = {entries(1), entries(1, "  "), "a\n", "\n", "  \n", "b", "c\r\n", "\n\n"};
    std::mt19937 random(62);
    int claimed = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = testing_support::random_pieces(pieces, 16, random);
        const std::pair<bool, float> read_whole = plugin.can_handle(make_slice(text));
        LineTableLease lease(text);
        Slice slice = make_slice(text);
        slice.line_table = &lease.table();
        ASSERT_EQ(plugin.can_handle(slice), read_whole) << text;
        claimed += read_whole.first ? 1 : 0;
    }
    EXPECT_GT(claimed, 100);  // the draws reach both answers
}

TEST(LsListingPlugin, ALineCountsAsAnEntryWhereverThePatternTakesIt) {
    const Regex entry(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\s+\d+\s+\S)");
    // Each field drawn from its right forms and near misses.
    const std::vector<std::vector<std::string>> fields = {
        {"", " ", "\u3000"},
        {"2024-05-01", "\u0662024-05-01", "2024-5-01", "2024/05/01", "x"},
        {" ", "\t", "\u00A0", ""},
        {"12:30:00", "12:30:0\u0660", "12:30", "12:30:00,978", "12-30-00"},
        {" ", "\t", "\u00A0", "", ","},
        {"10", "\u0661", "p", ""},
        {" ", "\t", "\u3000", ""},
        {"p", "", " "},
    };
    const LsListingPlugin plugin;
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        for (const std::vector<std::string>& forms : fields) line += forms[random() % forms.size()];
        if (trim_start(line).empty()) continue;
        std::string text;
        for (int i = 0; i < 5; ++i) text += line + "\n";
        ASSERT_EQ(plugin.can_handle(make_slice(text)).first, entry.is_match(trim_start(line))) << line;
    }
}

TEST(LsListingPlugin, FoldsEntriesBehindHeaderAndCount) {
    const LsListingPlugin plugin;
    const std::vector<CompactCase> cases = {
        // Five entries alone: the first is the header, so only four count and nothing folds.
        {"five entries alone", entries(5), entries(5)},
        {"blank line and totals", "Listing\n" + entries(2) + "\n" + entries(4) + "Total Size: 99\n",
         "Listing\n[LS] 6 entries\n2024-05-01 12:30:00 104850 backups/db/part-0.tar.gz\n"
         "2024-05-02 12:30:01 104851 backups/db/part-1.tar.gz\n2024-05-01 12:30:00 104850 backups/db/part-0.tar.gz\n"
         "2024-05-02 12:30:01 104851 backups/db/part-1.tar.gz\n2024-05-03 12:30:02 104852 backups/db/part-2.tar.gz\n"
         "2024-05-04 12:30:03 104853 backups/db/part-3.tar.gz\nTotal Size: 99"},
        // Indentation and trailing blanks of paths go; inner blanks stay.
        {"indentation and path blanks", "  head\n" + entries(4, "    ") + "  2024-05-09 01:02:03\t 7  media/my file.tar  \n",
         "head\n[LS] 5 entries\n2024-05-01 12:30:00 104850 backups/db/part-0.tar.gz\n"
         "2024-05-02 12:30:01 104851 backups/db/part-1.tar.gz\n2024-05-03 12:30:02 104852 backups/db/part-2.tar.gz\n"
         "2024-05-04 12:30:03 104853 backups/db/part-3.tar.gz\n2024-05-09 01:02:03 7 media/my file.tar"},
        // Escape sequences go even when nothing folds.
        {"escape sequences go", "\x1B[1mtitle\x1B[0m\n" + entries(2), "title\n" + entries(2)},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace brevora

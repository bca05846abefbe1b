#include "plugins/smart_code_plugin/smart_code_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_manager/dictionary_export.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"
#include "plugins/smart_code_plugin/code_compact_form.hpp"

namespace brevora {
namespace {

using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;

// compress, then decompress with the dictionary of the same call, as the pipeline does.
std::string round_trip(const SmartCodePlugin& plugin, const std::string& text, std::string* compacted = nullptr) {
    DictionaryManager manager;
    manager.reserve_references_of(text);
    const std::string out = compress_to_text(plugin, text, &manager);
    if (compacted != nullptr) *compacted = out;
    return plugin.decompress(out, export_dictionary(manager));
}

// The text with a final line feed and "\n" line ends, as a restored region has them.
std::string with_lf_line_ends(std::string text) {
    for (std::size_t pos; (pos = text.find("\r\n")) != std::string::npos;) text.erase(pos, 1);
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    return text;
}

TEST(SmartCodePlugin, ClaimsCodeSlicesAndCodeMarkers) {
    const SmartCodePlugin plugin;
    Slice block = make_slice("x = 1");
    block.kind = SliceType::CodeBlock;
    EXPECT_EQ(plugin.can_handle(block), (std::pair<bool, float>{true, 0.8f}));
    block.kind = SliceType::SvelteComponent;
    EXPECT_TRUE(plugin.can_handle(block).first);
    struct Case {
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"we import goods", false}, {"public class A", true}, {"const x", true},
        {"function(x)", false},     {"x = 1", false},
        // Blanks and tabs may stand before the mark; any other byte, a CR before it included, may not.
        {"x = 1\n \t const y = 2;\n", true}, {"x = 1\r\n\rconst y = 2;\n", false},
        {"x = 1;\n-const y = 2;\n", false},   {"\n\n  import os", true},
        // A mark counts where it opens a line, and only when a good share of the lines look
        // like code (a mark or a closing bracket first, or "{", ";" or ":" last).
        {"import os\nimport sys\n\ndef main():\n    x = run(sys.argv)\n    print(x)\n", true},
        {"function total(items) {\n  let sum = 0;\n  return sum;\n}\n", true},
        {"/app/src/server.js:2\n  const port = env.settings.port;\n                      ^\n\n"
         "TypeError: Cannot read properties of undefined (reading 'port')\n"
         "    at loadConfig (/app/src/server.js:2:23)\n    at start (/app/src/server.js:5:16)\n"
         "    at Object.<anonymous> (/app/src/server.js:8:1)\n    at node:internal/main/run_main_module:28:49\n"
         "\nNode.js v20.20.2\n", false},
        {"src/cart.ts(4,62): error TS2339: Property 'quantity' does not exist on type 'Item'.\n"
         "src/cart.ts(8,9): error TS2322: the const count is no string; import it as a number\n", false},
        {"Usage: tool [options]\n\nimport tables from a file\nexport tables to a file\nlist tables\n"
         "show a table\ndrop a table\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin.can_handle(make_slice(c.text)), (std::pair<bool, float>{c.matches, 0.8f})) << c.text;
}

TEST(SmartCodePlugin, WritesTheCompactFormBehindAHeader) {
    DictionaryManager manager;
    const std::vector<CompactCase> cases = {
        {"eight spaces", "x        y", "$CODE|1\nx$S|8y\n"},
        {"CRLF and two spaces", "a  b\r\nc\n", "$CODE|2\na$S|2b\nc\n"},
        // "$" doubled, also before the marker texts of the form itself.
        {"dollars doubled", "echo $x '$S|3' $PK1 $$", "$CODE|1\necho $$x '$$S|3' $$PK1 $$$$\n"},
        // A run that a digit follows stays spaces; its count would run into the digit.
        {"run before a digit", "x =   5;  y", "$CODE|1\nx =   5;$S|2y\n"},
        // Eight bytes stay, nine become a reference; keep words and error names stay.
        {"identifier lengths and kept words", "abcdefgh abcdefghi abcdefghi interface implements protected ValueError NullPointerException",
         "$CODE|1\nabcdefgh $PK1 $PK1 interface implements protected ValueError NullPointerException\n"},
        {"kept endings and replaced words", "ParseTimeoutError DiskFault StopIteration Throwable constructor namespace",
         "$CODE|1\nParseTimeoutError DiskFault StopIteration Throwable $PK2 $PK3\n"},
        // No reference before a character that would continue it; the identifier after an
        // indentation marker is read with its digits and stays.
        {"reference before a letter", "longidentifier\xC3\xA9 $longidentifier", "$CODE|1\nlongidentifier\xC3\xA9 $$$PK4\n"},
        {"identifier after an indentation", "    indentedname = 1", "$CODE|1\n$S|4indentedname = 1\n"},
        {"empty text", "", "$CODE|0\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compact_code_region(c.text, &manager), c.expected) << c.name;
    EXPECT_EQ(compact_code_region("abcdefghi", nullptr), "$CODE|1\nabcdefghi\n");
}

TEST(SmartCodePlugin, KeepsTheTextWhenTheRegionWouldBeLonger) {
    const SmartCodePlugin plugin;
    const std::vector<CompactCase> cases = {
        {"short runs", "x  y", "x  y"},
        {"empty text", "", ""},
        {"a dollar", "a$b", "a$b"},
        {"long indentation", "import os\n" + std::string(40, ' ') + "x\n", "$CODE|2\nimport os\n$S|40x\n"},
        // A line that restoring would read as a header always gets the region.
        {"header line at the start", "$CODE|1\nx", "$CODE|2\n$$CODE|1\nx\n"},
        {"header line later", "y\n$CODE|1\nx", "$CODE|3\ny\n$$CODE|1\nx\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(compress_to_text(plugin, c.text), c.expected) << c.name;
}

TEST(SmartCodePlugin, RoundTripsSourceApartFromLineEnds) {
    const SmartCodePlugin plugin;
    std::vector<std::string> texts = {
        "const total_quantity = compute_total_quantity(records);\n    return total_quantity;\n",
        "echo $$ '$S|3' $PK1 $CODE|1 $\n$CODE|2\n  $S|12\n",
        "x =   5\r\nlongidentifier\xC3\xA9\n\tdeeply_nested_value  \n",
        "no final line feed  ",
        "const no_final_line_feed_but_long_enough =          1;",
    };
    for (const char* name : {"smart_code/inventory_cache.cpp", "smart_code/report_builder.py", "smart_code/release_lock.sh"}) {
        texts.push_back(testing_support::read_fixture(name));
    }
    for (const std::string& text : texts) {
        std::string compacted;
        const std::string restored = round_trip(plugin, text, &compacted);
        // A text kept as it is comes back byte for byte.
        EXPECT_EQ(restored, compacted.starts_with(kCodeRegionTag) ? with_lf_line_ends(text) : text) << text;
    }
}

TEST(SmartCodePlugin, RestoresOnlyCompleteRegions) {
    Dictionary dictionary;
    dictionary.packages["$PK1"] = "longidentifier";
    const std::vector<CompactCase> cases = {
        // Text of other plugins keeps its "$$" and "$S|12".
        {"other plugins' dollars", "make: echo $$ $S|12 $PK1\n", "make: echo $$ $S|12 $PK1\n"},
        {"one region among text", "before $$\n$CODE|2\n$$x$S|3$PK1\n$PK $ $S| $PK1x\nafter $$\n",
         "before $$\n$x   longidentifier\n$PK $ $S| longidentifierx\nafter $$\n"},
        // Two regions; the header of the first counts only its own lines.
        {"two regions", "$CODE|1\na$S|2b\n$$S|2\n$CODE|1\n$$\n", "a  b\n$$S|2\n$\n"},
        // Fewer lines than the header counts, or no count at all: the header stays.
        {"too few lines", "$CODE|3\n$$a\n$$b\n", "$CODE|3\n$$a\n$$b\n"},
        {"huge count", "$CODE|1000000000000000000\n$$a\n", "$CODE|1000000000000000000\n$$a\n"},
        {"count beyond 64 bits", "$CODE|99999999999999999999999\n$$a\n", "$CODE|99999999999999999999999\n$$a\n"},
        {"no count", "$CODE|+1\n$$a\n$CODE|\n$CODE|1 \n$$b\n", "$CODE|+1\n$$a\n$CODE|\n$CODE|1 \n$$b\n"},
        {"empty region", "$CODE|0\nx", "x"},
        // A count beyond 64 bits gives no spaces.
        {"space count beyond 64 bits", "$CODE|1\n[$S|99999999999999999999999]\n", "[]\n"},
    };
    for (const CompactCase& c : cases) EXPECT_EQ(restore_code_regions(c.text, dictionary), c.expected) << c.name;
}

TEST(SmartCodePlugin, FindsARegionTagOnlyAtALineStart) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$CODE|2\nx\n", true},      {"a\n$CODE|", true},  {"a\r\n$CODE|1", true},
        {"a $CODE|1\n", false},       {"$CODE\n|", false},  {"x$CODE|\n$CODE", false},
        {"", false},
    };
    for (const auto& [text, holds] : cases) EXPECT_EQ(holds_code_region_tag(text), holds) << text;
}

TEST(SmartCodePlugin, DamagedCountsFailWithinTheExpansionLimit) {
    const ExpansionLimitScope scope(1 << 20);
    EXPECT_THROW(restore_code_regions("$CODE|1\n$S|99999999999\n", Dictionary{}), ExpansionLimitExceeded);
    EXPECT_THROW(restore_code_regions("$CODE|1\n$S|18446744073709551615\n", Dictionary{}), ExpansionLimitExceeded);
    EXPECT_EQ(restore_code_regions("$CODE|1\n$S|1000\n", Dictionary{}), std::string(1000, ' ') + "\n");
}

TEST(SmartCodePlugin, CompactsALongLineQuickly) {
    const SmartCodePlugin plugin;
    const auto line_of = [](std::size_t bytes) {
        std::string line;
        while (line.size() < bytes) line += "value_identifier  +  $other ";
        return line;
    };
    EXPECT_TRUE(testing_support::grows_linearly(10000000 / 4, line_of, [&](const std::string& line) {
        EXPECT_EQ(round_trip(plugin, line), line + "\n");
    }));
}

}  // namespace
}  // namespace brevora

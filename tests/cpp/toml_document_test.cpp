/*
 * Checks TOML parsing and writing by round trip: each accepted text is parsed, written out again
 * and judged by the tables toml++ reads from the result, with a few searches of the written text
 * for layout. Parsing reports a refusal as an empty optional, which the later tests expect for
 * malformed or too deeply nested input.
 */
#include "core/utils/toml/toml_document.hpp"

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <string>
#include <vector>

namespace brevora {
namespace {

TEST(TomlDocument, WritesADocumentThatReadsBackAsTheSameTables) {
    const std::vector<std::string> texts = {
        "# a comment\n[package]\nname = \"demo\"  # trailing\nversion = \"0.1.0\"\n\n"
        "[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\n",
        "title = 'x'\nwhen = 1979-05-27T07:32:00Z\nratio = 0.5\nbig = 0xFF\nflag = true\n"
        "[a.b.c]\nd = [1, 2, 3]\n[[bin]]\nname = \"one\"\n[[bin]]\nname = \"two\"\n",
        "s = \"\"\"\nmulti\nline\"\"\"\nuni = \"\u00e9\\u00e8\"\n",
    };
    for (const std::string& text : texts) {
        const std::optional<TomlDocument> document = TomlDocument::parse(text);
        ASSERT_TRUE(document.has_value()) << text;
        const std::optional<std::string> written = document->write();
        ASSERT_TRUE(written.has_value());
        // Both sides are parsed, so spacing, quoting and number style may differ while keys and
        // values may not.
        EXPECT_EQ(toml::parse(*written), toml::parse(text)) << *written;
        // This holds as a test for dropped comments only while no sample has a '#' inside a
        // string.
        EXPECT_EQ(written->find('#'), std::string::npos) << *written;
    }
}

TEST(TomlDocument, WritesTablesUnderTheirOwnHeaders) {
    const std::optional<std::string> written = TomlDocument::parse("a.b.c = 1\n[x]\ny = { z = 2 }\n")->write();
    ASSERT_TRUE(written.has_value());
    EXPECT_NE(written->find("[x]"), std::string::npos) << *written;
    EXPECT_EQ(written->find("    "), std::string::npos) << *written;  // no indentation
}

TEST(TomlDocument, RefusesWhatIsNotToml) {
    // The 300 nested arrays are balanced and well formed, so only their depth can get them
    // refused; the 10000 braces are never closed.
    const std::vector<std::string> refused = {
        "[section]\nkey = bare value\n",
        "a = 1\na = 2\n",
        "; ini comment\nname = x\n",
        "a = \"\xff\"\n",
        "a = " + std::string(300, '[') + std::string(300, ']') + "\n",
        "x = " + std::string(10000, '{'),
    };
    for (const std::string& text : refused) EXPECT_FALSE(TomlDocument::parse(text).has_value()) << text.substr(0, 40);
}

// Each dot of a dotted key or table header nests one more table: a line of 60000 dots is
// refused instead of overflowing the stack, while a thousand dots still read.
TEST(TomlDocument, RefusesKeysNestedTooDeep) {
    std::string deep = "a";
    for (int i = 0; i < 60000; ++i) deep += ".a";
    EXPECT_FALSE(TomlDocument::parse(deep + " = 1\n").has_value());
    // Here the deep name is a header after ordinary lines, so a check of the first line or of keys
    // alone would miss it.
    EXPECT_FALSE(TomlDocument::parse("[server]\nport = 1\n[" + deep + "]\nx = 1\n").has_value());
    std::string thousand = "a";
    for (int i = 0; i < 999; ++i) thousand += ".a";
    // The header's 1000 parts make 1000 tables and the key's 999 dots add 999 below them, so the
    // value sits under 1999 named tables.
    EXPECT_TRUE(TomlDocument::parse("[" + thousand + "]\n" + thousand + " = 1\n").has_value());
}

}  // namespace
}  // namespace brevora

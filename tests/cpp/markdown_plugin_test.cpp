/*
 * Checks the Markdown plugin's three jobs: scoring a text as Markdown, dropping HTML comments when
 * compressing, and masking link queries when normalizing. Each table pairs an input with the exact
 * result, near misses included. The last test sends invalid UTF-8 through scoring and compression.
 */
#include "plugins/markdown_plugin/markdown_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::compress_to_text;
using testing_support::make_slice;

struct ScoreCase {
    std::string text;
    bool matches;
    float confidence;
};

TEST(MarkdownPlugin, ScoresHeadingsLinksImagesAndLists) {
    const MarkdownPlugin plugin;
    // Scores add up: a link gives 0.3 and a list item 0.2, so the "## Sub" row at 0.5 gets nothing
    // from its heading. A "# " heading alone gives 0.4 and matches, while 0.3 does not. A list
    // item counts only after a line feed, which is why one on the first line scores 0.
    const std::vector<ScoreCase> cases = {
        {"# Title\n\nSome prose.\n", true, 0.4f},
        {"## Sub\nsee [docs](https://example.com/x)\n- item\n", true, 0.5f},
        {"see [docs](https://example.com/x)\n", false, 0.3f},
        {"# T\n![logo](https://example.com/l.png)\n1. first\n", true, 1.0f},
        {"[rel](docs/x.md) [mail](mailto:a@b.c)\n- item\n", false, 0.2f},
        {"- only item on the first line\n", false, 0.0f},
        {"text\n- item after a line feed\n# Heading\n", true, 0.6f},
        {"#NoSpace\n", false, 0.0f},
    };
    for (const ScoreCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text;
        EXPECT_EQ(confidence, c.confidence) << c.text;
    }
}

TEST(MarkdownPlugin, RemovesOneLineComments) {
    MarkdownPlugin plugin;
    struct Case {
        std::string input;
        std::string expected;
    };
    // Only the comment itself goes, so the blanks on both sides of it remain. A comment that spans
    // lines is left alone.
    const std::vector<Case> cases = {
        {"# T\nbefore <!-- note --> after\n", "# T\nbefore  after\n"},
        {"<!-- a -->keep<!-- b -->\n", "keep\n"},
        {"<!-- spans\nlines -->\n", "<!-- spans\nlines -->\n"},
        {"no comment\n", "no comment\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(compress_to_text(plugin, c.input), c.expected) << c.input;
    plugin.strip_html_comments = false;
    EXPECT_EQ(compress_to_text(plugin, "a <!-- b --> c"), "a <!-- b --> c");
    // Dropped comments are not restored: decompress() returns the text as it stands.
    EXPECT_EQ(plugin.decompress("a  c", Dictionary{}), "a  c");
}

TEST(MarkdownPlugin, NormalizeMasksLinkQueries) {
    const MarkdownPlugin plugin;
    struct Case {
        std::string input;
        std::string expected;
    };
    // The query is masked up to the closing ")". A blank inside the address, or text outside a
    // link, keeps the pattern from fitting.
    const std::vector<Case> cases = {
        {"[a](https://x.io/p?token=1&b=2)", "[a](https://x.io/p?...)"},
        {"![img](https://x.io/i.png?w=100)", "![img](https://x.io/i.png?...)"},
        {"[a](https://x.io/p)", "[a](https://x.io/p)"},
        {"[a](https://x.io/p q?x=1)", "[a](https://x.io/p q?x=1)"},
        {"plain ?query) text", "plain ?query) text"},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin.normalize(c.input), c.expected) << c.input;
}

TEST(MarkdownPlugin, TakesBytesThatAreNotUtf8) {
    const MarkdownPlugin plugin;
    const std::string text = "# T\xff\n- [\xfe](https://x.io/\xc3?q=\x80) <!-- c --> <!-- \xff -->\n";
    EXPECT_TRUE(plugin.can_handle(make_slice(text)).first);
    // The patterns never match a byte that is not UTF-8, so that comment stays.
    EXPECT_EQ(compress_to_text(plugin, text), "# T\xff\n- [\xfe](https://x.io/\xc3?q=\x80)  <!-- \xff -->\n");
}

}  // namespace
}  // namespace brevora

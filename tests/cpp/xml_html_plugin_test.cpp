#include "plugins/xml_html_plugin/xml_html_plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "linear_growth.hpp"
#include "plugin_test_support.hpp"

namespace brevora {
namespace {

using testing_support::ClaimCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::repeated_lines;

TEST(XmlHtmlPlugin, ReadsOneEventOfTheFirstThousandBytes) {
    const XmlHtmlPlugin plugin;
    const std::string long_attribute = "<root a=\"" + std::string(1200, 'v') + "\"><x></x></root>";
    const std::string late_close = "<a>" + std::string(1000, 'x') + "</a><b></b>";
    // "é" straddles byte 1000: the prefix ends before it, where "</" is no longer whole.
    const std::string cut_char = "<a><b>" + std::string(992, 'x') + "<\u00E9/b></a>";
    const std::vector<ClaimCase> cases = {
        {"<?xml version=\"1.0\"?>\n<project>\n  <name>x</name>\n</project>\n", true},
        {"Some words first <b>bold</b> and <i>italic</i>", true},
        {"<!DOCTYPE html>\n<html><body><p>hi</p></body></html>", true},
        {"<!-- a note --><a></a>", true},
        {"<a/><b/><c/>", false},                   // no "</"
        {"</a><b></b>", false},                    // an end tag first
        {long_attribute, false},                   // the first tag is not closed in the prefix
        {"<!-- " + std::string(1200, '-') + " --><a></a>", false},
        {"<![CDATA[" + std::string(1200, 'c') + "]]><a></a>", false},
        {"<!bogus><a></a>", false},
        {late_close, false},
        {cut_char, false},
        {"a < b > c </d>", true},                  // plain words read without error
    };
    for (const ClaimCase& c : cases) {
        const auto [matches, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matches, c.matches) << c.text.substr(0, 60);
        EXPECT_EQ(confidence, 0.8f);
    }
}

// A pytest report that compares markup is no markup document: its section rows of "=" make a text
// that opens with text a report, and the markup of its "E" and ">" lines and of its tests' header
// rows is not counted. A document that opens with markup, or holds markup of its own, is one.
TEST(XmlHtmlPlugin, APytestReportComparingMarkupIsNoDocument) {
    const XmlHtmlPlugin plugin;
    const std::vector<ClaimCase> cases = {
        {"    def test_label():\n>       assert label(\"x\") == \"<i>x</i>\"\n"
         "E       AssertionError: assert '<b>x</b>' == '<i>x</i>'\nE         \nE         - <i>x</i>\n"
         "E         + <b>x</b>\n",
         false},
        {"tests/a.py:7: in test_label\r\nE   assert '<b>x</b>' == '<i>x</i>'\r\n", false},
        {"tests/a.py:10: AssertionError\n_____ test_title[<b>bold</b>] _____\n", false},
        {"==== short test summary info ====\nFAILED tests/a.py::test_title[<b>bold</b>] - Assert...\n"
         "==== 1 failed, 4 passed in 0.10s ====\n",
         false},
        {"tests/a.py:10: AssertionError\r\n==== short test summary info ====\r\n"
         "FAILED tests/a.py::test_b - assert '<b>x</b>' == '<i>x</i>'\r\n==== 1 failed in 0.10s ====\r\n",
         false},
        {"<html><body><pre>\n==== 1 failed in 0.10s ====\nE   assert '<b>x</b>'\n</pre></body></html>", true},
        {"Report\nE   assert '<b>x</b>'\n<p>a</p><p>b</p>", true},
        {"== History ==\n<p>a</p><p>b</p>", true},  // a heading of "=", no row of pytest's
        {"E: <b>x</b> <i>y</i>", true},
        {">> <b>x</b> <i>y</i>", true},
    };
    for (const ClaimCase& c : cases) {
        EXPECT_EQ(plugin.can_handle(make_slice(c.text)).first, c.matches) << c.text;
    }
}

// Indentation between block tags goes; white space beside an inline element is a blank of the
// text and stays (one blank, or its line end); literal content is kept as written.
TEST(XmlHtmlPlugin, DropsIndentationBetweenTagsAndKeepsTheBlanksOfTheText) {
    const XmlHtmlPlugin plugin;
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\"?>\n<config>\n  <entry> some text </entry>\n  <empty>\u00A0\t</empty>\n</config>\n",
         "<?xml version=\"1.0\"?><config><entry> some text </entry><empty>\u00A0\t</empty></config>\n"},
        // Markup white space is ASCII's without VT: a no-break or an em space is text.
        {"<tr>\n  <td>\u00A0</td>\n\f<td>\v</td>\n</tr>", "<tr><td>\u00A0</td><td>\v</td></tr>"},
        {"<p><b>a</b>\u2003<i>b</i> \u00A0 <i>c</i></p>", "<p><b>a</b>\u2003<i>b</i> \u00A0 <i>c</i></p>"},
        {"  <a>  x  </a>  ", "  <a>  x  </a>  "},
        {"no markup at all", "no markup at all"},
        {"<p><em>failed</em> <strong>3</strong></p>", "<p><em>failed</em> <strong>3</strong></p>"},
        {"<p>Run <code>make</code>\n    <code>install</code>.</p>", "<p>Run <code>make</code>\n<code>install</code>.</p>"},
        {"<li><B>a</B>\r\n\t<I>b</I>  \t <span>c</span></li>", "<li><B>a</B>\r\n<I>b</I> <span>c</span></li>"},
        {"<ul>\n  <li>one</li>\n  <li>two</li>\n</ul>\n", "<ul><li>one</li><li>two</li></ul>\n"},
        {"<div>\n  <pre>\n  <span>a</span>\n\n  <span>b</span>\n  </pre>\n</div>",
         "<div><pre>\n  <span>a</span>\n\n  <span>b</span>\n  </pre></div>"},
        {"<div>\n  <CODE><b>x</b>\n    <b>y</b></CODE>\n  <textarea> <i>a</i>\n <i>b</i> </textarea>\n</div>",
         "<div>\n<CODE><b>x</b>\n    <b>y</b></CODE>\n<textarea> <i>a</i>\n <i>b</i> </textarea>\n</div>"},
        {"<script>\nif (a <b && c> d) {}\n</script>\n<style> p > <x> {} </style>",
         "<script>\nif (a <b && c> d) {}\n</script><style> p > <x> {} </style>"},
        // A "<" or ">" of the text, or inside a quoted attribute value, is no tag's.
        {"<tr>\n  <td>a < b</td>\n  <td>c</td>\n</tr>", "<tr><td>a < b</td><td>c</td></tr>"},
        {"<div title=\"a > b\">\n  <p>x</p>\n</div>", "<div title=\"a > b\"><p>x</p></div>"},
        // Comments and character data are kept as written; what follows an unclosed construct too.
        {"<!-- > \n < -->", "<!-- > \n < -->"},
        {"<root>\n  <![CDATA[ <x> \n <y> ]]>\n  <item/>\n</root>", "<root><![CDATA[ <x> \n <y> ]]><item/></root>"},
        {"<root>\n  <item/>\n  <!-- never closed\n  <a></a>\n", "<root><item/>\n  <!-- never closed\n  <a></a>\n"},
        // A pytest collection listing is no markup, tags in its test ids or not: its lines stay, and
        // so do the line ends between them and the markup beside them.
        {"<ul>\n  <li>a</li>\n</ul>\n<Module test_x.py>\n  <Function test_a[<b>x</b>]>\r\n  <Function test_b> \n<p>\n</p>",
         "<ul><li>a</li></ul>\n<Module test_x.py>\n  <Function test_a[<b>x</b>]>\r\n  <Function test_b> \n<p></p>"},
        // Tags of those names with quoted attribute values, or more after them on the line, are markup.
        {"<Module name=\"core\">\n  <Class name='A'/>\n</Module>", "<Module name=\"core\"><Class name='A'/></Module>"},
        {"<Dir a><p>x</p>\n  <p>y</p>\n</Dir>", "<Dir a><p>x</p><p>y</p></Dir>"},
    };
    for (const Case& c : cases) EXPECT_EQ(compress_to_text(plugin, c.input), c.expected) << c.input;
    EXPECT_EQ(plugin.decompress("<a>\n</a>", Dictionary{}), "<a>\n</a>");
    EXPECT_EQ(plugin.chain_plugins(), std::vector<std::string_view>{"smart_path"});
}

TEST(XmlHtmlPlugin, LeavesACollectionListingAsWritten) {
    const XmlHtmlPlugin plugin;
    const std::string listing = testing_support::read_fixture("pytest/pytest_collect_only.log");
    EXPECT_EQ(compress_to_text(plugin, listing), listing);
}

TEST(XmlHtmlPlugin, TakesBytesThatAreNotUtf8) {
    const XmlHtmlPlugin plugin;
    const std::string text = "<a>\xff\xfe</a>\n  <b \xc3=\"\x80\"></b>";
    EXPECT_TRUE(plugin.can_handle(make_slice(text)).first);
    EXPECT_EQ(compress_to_text(plugin, text), "<a>\xff\xfe</a>\n<b \xc3=\"\x80\"></b>");
}

// Many different tags on one long line, and constructs that never close, take linear time.
TEST(XmlHtmlHostileInput, LongLinesStayLinear) {
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        std::string tags;
        for (int i = 0; tags.size() < scale(10'000'000); ++i) tags += "<t" + std::to_string(i) + " a=\"x>\"> <em>" + std::to_string(i) + "</em> ";
        return {
            {"many different tags", tags},
            {"start tags that never close", std::string(scale(5'000'000), '<')},
            {"an unclosed quote", "<a>\n <b title=\"" + std::string(scale(5'000'000), '>')},
            {"an unclosed literal element", "<pre>" + repeated_lines("<b> x </b>  <i>", scale(200000))},
            {"a < of the text before every tag", repeated_lines("a < b\n  <p>x</p>", scale(200000))},
            {"collection lines with tags in their ids", repeated_lines("  <Function test_a[<b>x</b>]>\n<p>x</p>", scale(200000))},
            {"collection lines that never end", "<Module " + std::string(scale(5'000'000), '<')},
        };
    };
    const XmlHtmlPlugin plugin;
    testing_support::expect_each_text_handled_in_linear_time(texts, [&](const std::string& text) {
        EXPECT_LE(compress_to_text(plugin, text).size(), text.size());
    });
}

}  // namespace
}  // namespace brevora

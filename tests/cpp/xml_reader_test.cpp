/*
 * Feeds small XML texts to a pull reader, an attribute iterator and the functions that resolve
 * references, and compares the results with literal expectations. Most reader tests go through
 * events(), which drains one reader into strings such as "Start(a)", so a whole document is
 * compared as one list; tests that need the error offset or the depth call next() themselves. The
 * tag tests build an XmlTag from the text between the angle brackets, the form in which Start
 * events carry their content. The reader hands references out by name, and resolving them is
 * tested separately through attribute lookup, xml_reference_char and xml_unescape.
 */
#include "core/utils/xml/xml_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utils/xml/xml_escape.hpp"

namespace brevora {
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. Reference is shortened to "Ref", the spelling the expected lists use.
std::string_view kind_name(XmlEventKind kind) {
    switch (kind) {
        case XmlEventKind::Start: return "Start";
        case XmlEventKind::End: return "End";
        case XmlEventKind::Empty: return "Empty";
        case XmlEventKind::Text: return "Text";
        case XmlEventKind::CData: return "CData";
        case XmlEventKind::Comment: return "Comment";
        case XmlEventKind::Decl: return "Decl";
        case XmlEventKind::PI: return "PI";
        case XmlEventKind::DocType: return "DocType";
        case XmlEventKind::Reference: return "Ref";
        case XmlEventKind::Eof: return "Eof";
        case XmlEventKind::Error: return "Error";
    }
    return "?";
}

// Every event up to the end or the first error, as "Kind(content)".
std::vector<std::string> events(std::string_view text, XmlReaderOptions options = {}) {
    XmlReader reader(text, options);
    std::vector<std::string> out;
    for (;;) {
        const XmlEvent event = reader.next();
        // The content is copied into a string of its own, so the list stays valid after the reader
        // is gone.
        out.push_back(std::string(kind_name(event.kind)) + "(" + std::string(event.content) + ")");
        if (event.kind == XmlEventKind::Eof) break;
        // The message lives in the reader, not in the event, so the entry just pushed is
        // overwritten with it. The break is needed as well: next() repeats Error after a failure,
        // and waiting for Eof would never end.
        if (event.kind == XmlEventKind::Error) {
            out.back() = "Error(" + reader.error().message + ")";
            break;
        }
    }
    return out;
}

using Events = std::vector<std::string>;

TEST(XmlReader, DeliversEveryKindOfEventInDocumentOrder) {
    // The doctype hides a ']' and a '>' in a comment inside its brackets, so a search for the
    // first '>' would cut it short. The content "1 &lt; 2 &#x3E; &lol9;" has to split at each
    // reference, which leaves even the single blank between the last two as a Text event. lol9 is
    // declared nowhere and still comes out by name.
    const std::string doc =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE note [<!ENTITY lol \"lol\"> <!-- a ']' and a '>' --> ]>"
        "<?style sheet?>"
        "<note a=\"1\"><!-- hi --><![CDATA[<raw>]]><br/>1 &lt; 2 &#x3E; &lol9;</note>";
    EXPECT_EQ(events(doc), (Events{
                               "Decl(xml version=\"1.0\")",
                               "Text(\n)",
                               "DocType(note [<!ENTITY lol \"lol\"> <!-- a ']' and a '>' --> ])",
                               "PI(style sheet)",
                               "Start(note a=\"1\")",
                               "Comment( hi )",
                               "CData(<raw>)",
                               "Empty(br)",
                               "Text(1 )",
                               "Ref(lt)",
                               "Text( 2 )",
                               "Ref(#x3E)",
                               "Text( )",
                               "Ref(lol9)",
                               "End(note)",
                               "Eof()",
                           }));
}

TEST(XmlReader, TrimsTextWhereItTouchesMarkupOnly) {
    // With trimming, "\n  one " loses the blanks next to <a> but keeps the one before &amp;, since
    // dropping it would join "one" to the character the reference stands for. The run after </a>
    // is blank and yields no event.
    const XmlReaderOptions trim{.trim_text = true, .drop_blank_text = true};
    EXPECT_EQ(events("<a>\n  one &amp; two \n</a>  \n", trim),
              (Events{"Start(a)", "Text(one )", "Ref(amp)", "Text( two)", "End(a)", "Eof()"}));
    EXPECT_EQ(events("<a>  <b/>\n</a>", XmlReaderOptions{.drop_blank_text = true}),
              (Events{"Start(a)", "Empty(b)", "End(a)", "Eof()"}));
    // Without the options every byte of text comes out.
    EXPECT_EQ(events("<a>  <b/>\n</a>"), (Events{"Start(a)", "Text(  )", "Empty(b)", "Text(\n)", "End(a)", "Eof()"}));
}

TEST(XmlReader, KeepsABareAmpersandAsText) {
    // None of these ampersands is followed by a name or by digits, so no Ref event is made and the
    // text is not split: the whole run up to <b> is one event.
    EXPECT_EQ(events("Tom & Jerry &; &#; &#x; <b>x</b>"),
              (Events{"Text(Tom & Jerry &; &#; &#x; )", "Start(b)", "Text(x)", "End(b)", "Eof()"}));
}

TEST(XmlReader, DoctypeInAnyLetterCaseIsOneEvent) {
    EXPECT_EQ(events("<!doctype html><html></html>"), (Events{"DocType(html)", "Start(html)", "End(html)", "Eof()"}));
    EXPECT_EQ(events("<!DocType html>")[0], "DocType(html)");
}

// The message is kept without its "Error(...)" wrapper, which the loop adds when it compares.
struct ErrorCase {
    std::string input;
    std::string message;
};

TEST(XmlReader, ReportsMalformedMarkup) {
    // In the title case the '>' stands inside quotes and so does not close the tag, which then
    // runs to the end of the input.
    const std::vector<ErrorCase> cases = {
        {"</a>", "end tag </a> with no open element"},
        {"<a></b>", "mismatched end tag: expected </a>, found </b>"},
        {"<a title=\"x>y\"", "unclosed start tag"},
        {"<!-- never closed", "unclosed comment"},
        {"<![CDATA[ never closed", "unclosed CDATA section"},
        {"<?pi never closed", "unclosed processing instruction"},
        {"<!DOCTYPE x [ <!ENTITY a \">\"> ", "unclosed doctype"},
        {"<!ELEMENT x>", "malformed markup after \"<!\""},
        {"<!-x>", "malformed markup after \"<!\""},
        {"< a>", "tag without a name"},
        {"<>", "tag without a name"},
        {"<a></a b>", "malformed end tag"},
        {"<a></a", "unclosed end tag"},
        {"<", "unclosed tag"},
    };
    for (const ErrorCase& c : cases) {
        // Only the last event is compared, because inputs such as "<a></b>" deliver Start(a)
        // before they fail.
        EXPECT_EQ(events(c.input).back(), "Error(" + c.message + ")") << c.input;
    }
}

TEST(XmlReader, AnErrorIsFinal) {
    XmlReader reader("</a><b>");
    EXPECT_EQ(reader.next().kind, XmlEventKind::Error);
    EXPECT_EQ(reader.error().offset, 0u);
    // The second call must repeat the error and not go on to the well-formed <b> behind it.
    EXPECT_EQ(reader.next().kind, XmlEventKind::Error);
}

TEST(XmlReader, EndNamesAreNotCheckedWhenTurnedOff) {
    // With the check off, </b> may close a, and </c> passes although no element is open by then.
    EXPECT_EQ(events("<a></b></c>", XmlReaderOptions{.check_end_names = false}),
              (Events{"Start(a)", "End(b)", "End(c)", "Eof()"}));
}

TEST(XmlReader, ATruncatedDocumentEndsWithoutError) {
    EXPECT_EQ(events("<a><b>x"), (Events{"Start(a)", "Start(b)", "Text(x)", "Eof()"}));
}

TEST(XmlReader, RefusesMoreThan1024OpenElements) {
    std::string ok;
    for (int i = 0; i < 1024; ++i) ok += "<e>";
    XmlReader reader(ok);
    XmlEvent event;
    // The loop has no body: the condition reads and tests each event, and the first one that is
    // not a Start is left in event for the checks below. Nothing closes the elements, so the depth
    // is still 1024 at the end of the input.
    while ((event = reader.next()).kind == XmlEventKind::Start) {
    }
    EXPECT_EQ(event.kind, XmlEventKind::Eof);
    EXPECT_EQ(reader.depth(), 1024u);

    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<e>";
    EXPECT_EQ(events(deep).back(), "Error(more than 1024 open elements)");
}

TEST(XmlReader, NeverExpandsEntitiesOfADocumentTypeDeclaration) {
    // Each entity names the one before it ten times, so lol1 stands for 10 copies of "lol" and
    // lol9 for 10^9, about 3 GB of text if anything expanded it.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        // For i = 1 the number is left empty, so lol1 names the base entity lol; lol2 then names
        // lol1, and so on.
        for (int j = 0; j < 10; ++j) bomb += "&lol" + std::string(i == 1 ? "" : std::to_string(i - 1)) + ";";
        bomb += "\">";
    }
    bomb += "]><lolz>&lol9;</lolz>";
    // The events are Decl, DocType, Start, Ref, End and Eof, which is why the reference is at
    // index 3.
    const Events got = events(bomb);
    EXPECT_EQ(got[1].substr(0, 13), "DocType(lolz ");
    EXPECT_EQ(got[3], "Ref(lol9)");
    EXPECT_EQ(got.back(), "Eof()");
    EXPECT_FALSE(xml_reference_char("lol9").has_value());
}

struct AttributeCase {
    std::string tag;
    std::vector<std::string> expected;  // "key=value", "!malformed:key" or "!duplicate:key"
};

TEST(XmlTag, IteratesAttributesAndReportsBadOnes) {
    // A bad item does not end the iteration: after "disabled", which has no value, x=1 still
    // follows. In "t =\"v\"" the key is empty, hence "!malformed:" with nothing behind it.
    const std::vector<AttributeCase> cases = {
        {"t a=\"1\" b='two' c = \"x>y\"", {"a=1", "b=two", "c=x>y"}},
        {"t a=\"1\" a=\"2\"", {"a=1", "!duplicate:a"}},
        {"t disabled x=\"1\"", {"!malformed:disabled", "x=1"}},
        {"t a=b c=\"d\"", {"!malformed:a", "c=d"}},
        {"t =\"v\" k=\"w\"", {"!malformed:", "k=w"}},
        {"t a=\"open", {"!malformed:a"}},
        {"t ns:a=\"1\"", {"ns:a=1"}},
    };
    for (const AttributeCase& c : cases) {
        std::vector<std::string> got;
        // The XmlTag is a temporary that is gone after this line, so the iterator must work
        // without it; c.tag, which holds the text, lives through the whole loop.
        XmlAttributes attributes = XmlTag(c.tag).attributes();
        XmlAttributeItem item;
        while (attributes.next(item)) {
            const std::string key(item.attribute.key);
            switch (item.error) {
                case XmlAttributeError::None: got.push_back(key + "=" + std::string(item.attribute.raw_value)); break;
                case XmlAttributeError::Malformed: got.push_back("!malformed:" + key); break;
                case XmlAttributeError::Duplicate: got.push_back("!duplicate:" + key); break;
            }
        }
        EXPECT_EQ(got, c.expected) << c.tag;
        EXPECT_EQ(XmlTag(c.tag).name(), "t");
    }
}

TEST(XmlTag, FindsRepeatedKeysAmongManyAttributes) {
    std::string tag = "t";
    // The keys k0 to k39 are distinct, so the k33 added as the 41st attribute is the one
    // duplicate, far from its first use.
    for (int i = 0; i < 40; ++i) tag += " k" + std::to_string(i) + "=\"v\"";
    tag += " k33=\"again\"";
    XmlAttributes attributes = XmlTag(tag).attributes();
    XmlAttributeItem item;
    int duplicates = 0;
    while (attributes.next(item)) duplicates += item.error == XmlAttributeError::Duplicate;
    EXPECT_EQ(duplicates, 1);
}

TEST(XmlTag, AttributeLookupUnescapesAndSkipsWhatFails) {
    const XmlTag tag("t a=\"1 &lt; 2 &amp; &#65;&#x42;\" b=\"&bogus;\" b=\"later\" c=\"&amp\" q=\"&quot;&apos;&gt;\"");
    // The four references become '<', '&', 'A' (decimal 65) and 'B' (hex 42).
    EXPECT_EQ(tag.attribute("a")->view(), "1 < 2 & AB");
    EXPECT_FALSE(tag.attribute("b").has_value());  // the repeat of a failing value is an error too
    // "&amp" lacks its semicolon, so the value fails and the lookup gives nothing.
    EXPECT_FALSE(tag.attribute("c").has_value());
    EXPECT_EQ(tag.attribute("q")->view(), "\"'>");
    // Keys are matched by exact case: the tag has a, not A.
    EXPECT_FALSE(tag.attribute("A").has_value());
}

TEST(XmlEscape, ResolvesPredefinedAndNumericReferencesOnly) {
    struct Case {
        std::string name;
        std::optional<char32_t> expected;
    };
    // Names are given without '&' and ';'. #xD800 is a surrogate and #x110000 is one past the last
    // code point, 10FFFF. The long decimal does not fit 32 bits and has to be refused, not wrapped
    // into some valid character. The hex marker is a small x only.
    const std::vector<Case> cases = {
        {"lt", U'<'},        {"gt", U'>'},         {"amp", U'&'},          {"apos", U'\''},
        {"quot", U'"'},      {"#60", U'<'},        {"#x1F600", U'\U0001F600'}, {"#0", std::nullopt},
        {"#xD800", std::nullopt}, {"#x110000", std::nullopt}, {"#99999999999999", std::nullopt},
        {"nbsp", std::nullopt}, {"#X41", std::nullopt}, {"#", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(xml_reference_char(c.name), c.expected) << c.name;
    // Text without references comes back without a copy being made. A bare '&' makes xml_unescape
    // fail, whereas the reader passes it on as text.
    EXPECT_EQ(xml_unescape("plain")->is_owned(), false);
    EXPECT_FALSE(xml_unescape("a & b").has_value());
}

}  // namespace
}  // namespace brevora

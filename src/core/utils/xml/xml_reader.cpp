/*
 * Splits XML text into events, one per call of next(), without copying: an event's content is a
 * view into the text, which must outlive the reader and its events. next() sends a "<" to
 * markup(), which picks a handler by the character after it, and everything else to
 * text_or_reference(). On success a handler leaves pos_ just past what it read; start and end tags
 * also keep open_, the names of the elements still open. A handler that cannot go on calls fail(),
 * after which next() returns only Error.
 */
#include "core/utils/xml/xml_reader.hpp"

#include <fmt/format.h>

#include "core/utils/unicode.hpp"
#include "core/utils/xml/xml_escape.hpp"

namespace brevora {

namespace {

constexpr std::string_view kDoctype = "<!doctype";

std::string_view trim_xml_start(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && is_xml_space(text[i])) ++i;
    return text.substr(i);
}

std::string_view trim_xml_end(std::string_view text) noexcept {
    std::size_t n = text.size();
    while (n > 0 && is_xml_space(text[n - 1])) --n;
    return text.substr(0, n);
}

bool is_xml_blank(std::string_view text) noexcept { return trim_xml_start(text).empty(); }

}  // namespace

XmlEvent XmlReader::next() {
    while (!failed_) {
        // Eof comes even while elements are still open; a caller that needs them all closed checks
        // depth().
        if (pos_ >= text_.size()) return XmlEvent{XmlEventKind::Eof, {}};
        if (text_[pos_] == '<') {
            after_reference_ = false;
            return markup();
        }
        XmlEvent event = text_or_reference();
        // A text covers at least one character before trimming, so an empty one was trimmed away
        // or dropped, and the loop goes on to what follows it.
        if (event.kind != XmlEventKind::Text || !event.content.empty()) return event;
    }
    return XmlEvent{XmlEventKind::Error, {}};
}

// A reference, or the text up to the next markup or reference. A dropped text comes back as an
// empty Text event, which next() skips.
XmlEvent XmlReader::text_or_reference() {
    if (text_[pos_] == '&') {
        if (const std::size_t length = xml_reference_length(text_, pos_); length > 0) {
            // The length counts "&" and ";": "&lt;" has 4, so the name takes 4 - 2 = 2 characters,
            // "lt".
            const XmlEvent event{XmlEventKind::Reference, text_.substr(pos_ + 1, length - 2)};
            pos_ += length;
            after_reference_ = true;
            return event;
        }
    }
    const std::size_t start = pos_;
    std::size_t end = start;
    bool ends_at_markup = true;
    for (;;) {
        end = text_.find_first_of("<&", end);
        if (end == std::string_view::npos) {
            end = text_.size();
            break;
        }
        if (text_[end] == '&' && end > start) {
            if (xml_reference_length(text_, end) > 0) {
                ends_at_markup = false;
                break;
            }
        }
        if (text_[end] == '<') break;
        ++end;  // a bare "&" is text
    }
    pos_ = end;
    const bool starts_at_markup = !after_reference_;
    after_reference_ = false;
    std::string_view content = text_.substr(start, end - start);
    // With trimming, "<a> x &lt; y </a>" gives the texts "x " and " y": the sides next to the
    // reference keep their space, which separates the words from the character.
    if (options_.trim_text) {
        if (starts_at_markup) content = trim_xml_start(content);
        if (ends_at_markup) content = trim_xml_end(content);
    }
    // Blank text beside a reference counts as content: the space in "&lt; &gt;" is still reported.
    if (options_.drop_blank_text && starts_at_markup && ends_at_markup && is_xml_blank(content)) content = {};
    return XmlEvent{XmlEventKind::Text, content};
}

XmlEvent XmlReader::markup() {
    const std::size_t start = pos_;
    if (start + 1 >= text_.size()) return fail("unclosed tag", start);
    switch (text_[start + 1]) {
        case '!':
            return bang_markup(start);
        case '?':
            return question_markup(start);
        case '/':
            return end_tag(start);
        default:
            return start_tag(start);
    }
}

XmlEvent XmlReader::bang_markup(std::size_t start) {
    const std::string_view rest = text_.substr(start);
    if (rest.starts_with("<!--")) return delimited(start, 4, "-->", XmlEventKind::Comment, "comment");
    if (rest.starts_with("<![CDATA[")) return delimited(start, 9, "]]>", XmlEventKind::CData, "CDATA section");
    if (rest.size() >= kDoctype.size() && eq_ignore_ascii_case(rest.substr(0, kDoctype.size()), kDoctype)) {
        return doctype(start);
    }
    return fail("malformed markup after \"<!\"", start);
}

XmlEvent XmlReader::question_markup(std::size_t start) {
    XmlEvent event = delimited(start, 2, "?>", XmlEventKind::PI, "processing instruction");
    const std::string_view content = event.content;
    // The target must be exactly "xml": "<?xml-stylesheet ...?>" has "-" at index 3 and stays a
    // PI. An Error from delimited() passes through unchanged.
    if (event.kind == XmlEventKind::PI && content.starts_with("xml") &&
        (content.size() == 3 || is_xml_space(content[3]))) {
        event.kind = XmlEventKind::Decl;
    }
    return event;
}

// The declaration ends at the first ">" outside quotes and outside its internal subset "[...]";
// comments inside the subset are skipped whole. Nothing in it is interpreted.
XmlEvent XmlReader::doctype(std::size_t start) {
    char quote = 0;
    bool in_subset = false;
    for (std::size_t i = start + kDoctype.size(); i < text_.size(); ++i) {
        const char c = text_[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        // A quote or "]" inside a comment must not change the state, as the apostrophe in "<!--
        // don't -->" would.
        if (in_subset && text_.substr(i).starts_with("<!--")) {
            const std::size_t close = text_.find("-->", i + 4);
            if (close == std::string_view::npos) break;
            // This is the ">" of "-->"; the loop's ++i then steps past it.
            i = close + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            in_subset = true;
        } else if (c == ']') {
            in_subset = false;
        } else if (c == '>' && !in_subset) {
            const std::size_t from = start + kDoctype.size();
            pos_ = i + 1;
            return XmlEvent{XmlEventKind::DocType, trim_xml_start(text_.substr(from, i - from))};
        }
    }
    return fail("unclosed doctype", start);
}

XmlEvent XmlReader::end_tag(std::size_t start) {
    const std::size_t close = text_.find('>', start + 2);
    if (close == std::string_view::npos) return fail("unclosed end tag", start);
    const std::string_view inside = text_.substr(start + 2, close - start - 2);
    const std::string_view name = XmlTag(inside).name();
    // White space may follow the name but not precede it: "</a >" passes, "</ a>" and "</a b>"
    // fail.
    if (name.empty() || !is_xml_blank(inside.substr(name.size()))) return fail("malformed end tag", start);
    if (options_.check_end_names) {
        if (open_.empty()) return fail(fmt::format("end tag </{}> with no open element", name), start);
        if (open_.back() != name) {
            return fail(fmt::format("mismatched end tag: expected </{}>, found </{}>", open_.back(), name), start);
        }
    }
    // Without name checks an end tag closes the innermost element whatever its name, and one with
    // nothing open is still reported as End.
    if (!open_.empty()) open_.pop_back();
    pos_ = close + 1;
    return XmlEvent{XmlEventKind::End, name};
}

// Finds the ">" that ends the tag, passing over those in quotes, so <a b="x>y"> is read whole.
// Attributes are not checked here: their errors show when the caller walks them with
// XmlAttributes.
XmlEvent XmlReader::start_tag(std::size_t start) {
    char quote = 0;
    std::size_t close = start + 1;
    for (; close < text_.size(); ++close) {
        const char c = text_[close];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    if (close >= text_.size()) return fail("unclosed start tag", start);
    std::string_view content = text_.substr(start + 1, close - start - 1);
    const bool empty_element = content.ends_with('/');
    if (empty_element) content.remove_suffix(1);
    const std::string_view name = XmlTag(content).name();
    if (name.empty()) return fail("tag without a name", start);
    // An empty element gets no End event, so it is not pushed and does not count toward the limit.
    if (!empty_element) {
        if (open_.size() >= kMaxOpenElements) {
            return fail(fmt::format("more than {} open elements", kMaxOpenElements), start);
        }
        open_.push_back(name);
    }
    pos_ = close + 1;
    return XmlEvent{empty_element ? XmlEventKind::Empty : XmlEventKind::Start, content};
}

XmlEvent XmlReader::delimited(std::size_t start, std::size_t open_length, std::string_view close,
                              XmlEventKind kind, std::string_view what) {
    const std::size_t from = start + open_length;
    // The search starts behind the whole opening, so "<!-->" does not close itself, while
    // "<!---->" is an empty comment.
    const std::size_t end = text_.find(close, from);
    if (end == std::string_view::npos) return fail(fmt::format("unclosed {}", what), start);
    pos_ = end + close.size();
    return XmlEvent{kind, text_.substr(from, end - from)};
}

// Setting failed_ is what stops next() from reading on; pos_ still points at the start of the
// construct.
XmlEvent XmlReader::fail(std::string message, std::size_t offset) {
    failed_ = true;
    error_ = XmlError{std::move(message), offset};
    return XmlEvent{XmlEventKind::Error, {}};
}

}  // namespace brevora

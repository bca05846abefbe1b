// A streaming XML pull reader: one event per call, in document order, as views into the text.
// It never reads a DTD or expands an entity; references in text come out as events of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/xml/xml_tag.hpp"

namespace brevora {

enum class XmlEventKind : std::uint8_t {
    Start,      // "<name attrs>": content is "name attrs"
    End,        // "</name>": content is the name
    Empty,      // "<name attrs/>": content is "name attrs"
    Text,       // character data between markup, escapes left as written
    CData,      // "<![CDATA[...]]>": content is what stands between the brackets
    Comment,    // "<!--...-->": content is what stands between the dashes
    Decl,       // "<?xml ...?>": content is "xml ..."
    PI,         // any other "<?...?>": content is what stands between the question marks
    DocType,    // "<!DOCTYPE ...>" in any letter case, internal subset included: content follows
                // the keyword; it is never processed
    Reference,  // "&name;", "&#60;", "&#x3C;" in text: content is what stands between "&" and ";"
    Eof,        // the end of the text; returned again on every later call
    Error,      // see XmlReader::error(); returned again on every later call
};

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::Eof;
    std::string_view content;

    // For Start and Empty events.
    XmlTag tag() const noexcept { return XmlTag(content); }
};

struct XmlReaderOptions {
    // White space (space, tab, CR, LF) is removed from the ends of a text where it touches
    // markup or the ends of the document; a side next to a reference keeps it.
    bool trim_text = false;
    // A text of white space only between two pieces of markup is not reported.
    bool drop_blank_text = false;
    // An end tag must close the innermost open element, by the same raw name.
    bool check_end_names = true;
};

struct XmlError {
    std::string message;
    std::size_t offset = 0;  // byte offset of the construct that failed
};

class XmlReader {
public:
    // At most this many elements are open at once; one more is an error.
    static constexpr std::size_t kMaxOpenElements = 1024;

    explicit XmlReader(std::string_view text, XmlReaderOptions options = {}) noexcept
        : text_(text), options_(options) {}

    XmlEvent next();

    const XmlError& error() const noexcept { return error_; }
    // Elements opened and not closed yet.
    std::size_t depth() const noexcept { return open_.size(); }

private:
    XmlEvent markup();
    XmlEvent text_or_reference();
    XmlEvent bang_markup(std::size_t start);
    XmlEvent question_markup(std::size_t start);
    XmlEvent doctype(std::size_t start);
    XmlEvent end_tag(std::size_t start);
    XmlEvent start_tag(std::size_t start);
    // Content between `open` (at `start`) and `close`, or an error naming the construct.
    XmlEvent delimited(std::size_t start, std::size_t open_length, std::string_view close, XmlEventKind kind,
                       std::string_view what);
    XmlEvent fail(std::string message, std::size_t offset);

    std::string_view text_;
    XmlReaderOptions options_;
    std::size_t pos_ = 0;
    bool after_reference_ = false;
    bool failed_ = false;
    XmlError error_;
    std::vector<std::string_view> open_;
};

}  // namespace brevora

#include "plugins/xml_html_plugin/blanks_between_tags.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The elements of HTML that stand inside a line of text: white space beside them is a blank of
// that text.
constexpr std::string_view kInlineElements[] = {
    "a",     "abbr",   "acronym", "b",    "bdi",    "bdo",    "big",   "br",    "button",   "cite", "code",
    "data",  "del",    "dfn",     "em",   "font",   "i",      "img",   "input", "ins",      "kbd",  "label",
    "mark",  "meter",  "object",  "output", "q",    "ruby",   "s",     "samp",  "select",   "small", "span",
    "strike", "strong", "sub",    "sup",  "textarea", "time", "tt",    "u",     "var",      "wbr"};

// The elements whose content is kept as written: preformatted and literal text, program text.
constexpr std::string_view kLiteralElements[] = {"pre", "textarea", "code", "script", "style"};

// The kinds of node that pytest's collection listing names, one node to a line, indented by its
// depth: "<Module test_x.py>", "  <Function test_a[<b>x</b>]>". Such a line is no tag of markup.
constexpr std::string_view kCollectedNodeKinds[] = {
    "Class", "Dir", "DoctestItem", "DoctestModule", "DoctestTextfile", "Function",
    "Instance", "Module", "Package", "Session", "TestCaseFunction", "UnitTestCase"};

bool is_name_byte(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

// One construct that begins with "<": a tag, a comment, a declaration, a character-data
// section or a processing instruction.
struct Construct {
    std::size_t end = 0;  // just after its ">"
    std::string_view name;  // the element's name, for tags
    bool opens = false;     // a start tag that is not self-closing
    bool is_inline = false;
};

// The position just after the ">" that closes the start tag whose attributes begin at `from`,
// quoted values skipped.
std::size_t start_tag_end(std::string_view text, std::size_t from) noexcept {
    for (std::size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>') return at + 1;
        if (c == '"' || c == '\'') {
            at = text.find(c, at + 1);
            if (at == npos) return npos;
        }
    }
    return npos;
}

std::size_t after(std::string_view text, std::string_view closing, std::size_t from) noexcept {
    const std::size_t at = text.find(closing, from);
    return at == npos ? npos : at + closing.size();
}

// The construct at `lt` (a "<"); nothing when it is not closed. A "<" that opens no construct
// ("a < b") is text: its construct ends where it begins.
std::optional<Construct> read_construct(std::string_view text, std::size_t lt) {
    const std::string_view rest = text.substr(lt);
    Construct construct;
    if (rest.starts_with("<!--")) {
        construct.end = after(text, "-->", lt + 4);
    } else if (rest.starts_with("<![CDATA[")) {
        construct.end = after(text, "]]>", lt + 9);
    } else if (rest.starts_with("<!") || rest.starts_with("<?")) {
        construct.end = after(text, ">", lt + 2);
    } else {
        const bool closing = rest.starts_with("</");
        const std::size_t name_at = lt + (closing ? 2 : 1);
        if (name_at >= text.size() || !is_ascii_alpha(text[name_at])) return Construct{lt, {}, false, false};
        std::size_t name_end = name_at;
        while (name_end < text.size() && is_name_byte(text[name_end])) ++name_end;
        construct.name = text.substr(name_at, name_end - name_at);
        construct.is_inline = is_one_of_ignore_ascii_case(construct.name, kInlineElements);
        construct.end = closing ? after(text, ">", name_end) : start_tag_end(text, name_end);
        construct.opens = !closing && construct.end != npos && text[construct.end - 2] != '/';
    }
    if (construct.end == npos) return std::nullopt;
    return construct;
}

// The position of the "</" that closes the literal element `name` whose content begins at `from`.
std::size_t literal_content_end(std::string_view text, std::string_view name, std::size_t from) noexcept {
    for (std::size_t at = text.find("</", from); at != npos; at = text.find("</", at + 2)) {
        const std::size_t name_end = at + 2 + name.size();
        if (name_end <= text.size() && eq_ignore_ascii_case(text.substr(at + 2, name.size()), name) &&
            (name_end == text.size() || !is_name_byte(text[name_end]))) {
            return at;
        }
    }
    return npos;
}

// Where the line ends whose "<" at `lt` opens a line of pytest's collection listing: only blanks
// and tabs before it on its line, a node kind and a blank after it, then the node's name, whose
// parameters in brackets may hold anything ("test_a[<b>x</b>]"), and its ">" as the line's last
// byte but for white space; no quoted attribute value ('<Module name="core">' is markup). npos
// for any other "<".
std::size_t collection_line_end(std::string_view text, std::size_t lt) noexcept {
    std::size_t start = lt;
    while (start > 0 && is_blank_or_tab(text[start - 1])) --start;
    if (start > 0 && text[start - 1] != '\n') return npos;
    std::size_t name_end = lt + 1;
    while (name_end < text.size() && is_ascii_alpha(text[name_end])) ++name_end;
    if (name_end == text.size() || text[name_end] != ' ' ||
        !is_one_of(text.substr(lt + 1, name_end - lt - 1), kCollectedNodeKinds)) {
        return npos;
    }
    const std::size_t line_end = std::min(text.find('\n', name_end), text.size());
    const std::string_view line = trim_end(text.substr(lt, line_end - lt));
    if (!line.ends_with('>') || contains(line, "=\"") || contains(line, "='")) return npos;
    const std::size_t name_stop = line.find_first_of("[>", name_end - lt);
    const bool one_node = name_stop + 1 == line.size() || (line[name_stop] == '[' && line.ends_with("]>"));
    return one_node ? line_end : npos;
}

// What the white space between two tags becomes: nothing between block tags, else its first
// line end, or one blank.
std::string_view kept_blank(std::string_view run, bool beside_inline) noexcept {
    if (!beside_inline) return {};
    const std::size_t lf = run.find('\n');
    if (lf != npos) return lf > 0 && run[lf - 1] == '\r' ? std::string_view("\r\n") : std::string_view("\n");
    return run.find('\r') != npos ? std::string_view("\r") : std::string_view(" ");
}

// Whether the run is markup white space only: a no-break or any other Unicode space is text.
bool is_white_space_run(std::string_view run) noexcept {
    return !run.empty() && std::all_of(run.begin(), run.end(), is_html_white_space);
}

}  // namespace

CowText compact_blanks_between_tags(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;  // text before this is in `out` already
    std::size_t pos = 0;
    // The construct that ends at `pos`, if one does: whether it is an inline element's tag.
    enum class Previous : unsigned char { None, Block, Inline } previous = Previous::None;
    for (std::size_t lt = text.find('<'); lt != npos; lt = text.find('<', pos)) {
        if (const std::size_t line_end = collection_line_end(text, lt); line_end != npos) {
            pos = line_end;
            previous = Previous::None;
            continue;
        }
        const std::optional<Construct> construct = read_construct(text, lt);
        if (!construct) break;
        if (construct->end == lt) {  // a "<" of the text
            pos = lt + 1;
            previous = Previous::None;
            continue;
        }
        const std::string_view run = text.substr(pos, lt - pos);
        if (previous != Previous::None && is_white_space_run(run)) {
            const std::string_view blank = kept_blank(run, previous == Previous::Inline || construct->is_inline);
            if (blank != run) {
                if (!out) out.emplace().reserve(text.size());
                out->append(text.substr(copied, pos - copied)).append(blank);
                copied = lt;
            }
        }
        pos = construct->end;
        previous = construct->is_inline ? Previous::Inline : Previous::Block;
        if (construct->opens && is_one_of_ignore_ascii_case(construct->name, kLiteralElements)) {
            pos = literal_content_end(text, construct->name, pos);
            if (pos == npos) break;
            previous = Previous::None;
        }
    }
    if (!out) return CowText::borrowed(text);
    out->append(text.substr(copied));
    return CowText::owned(std::move(*out));
}

}  // namespace brevora

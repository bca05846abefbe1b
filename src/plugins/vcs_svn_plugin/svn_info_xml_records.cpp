/*
 * Condenses the XML output of "svn info" one trimmed line at a time. compact_svn_info_xml_records
 * drives the loop: the tag and element readers fill a single XmlInfoRecord, and text they do not
 * recognise is collected in its parts. push_xml_record writes the record out when the next
 * "<entry" line arrives and once more at the end of the text, so the order of the output comes
 * from that method and not from the XML.
 */
#include "plugins/vcs_svn_plugin/svn_info_xml_records.hpp"

#include <array>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/vcs_svn_plugin/svn_info_records.hpp"
#include "plugins/vcs_svn_plugin/svn_parser_helpers.hpp"

namespace brevora {

namespace {

// One "<entry" element's record.
struct XmlInfoRecord {
    // An empty element such as "<author></author>" sets its field to an empty string, which
    // holds_anything counts as present.
    std::optional<std::string> path, kind, revision, wcroot, commit_revision, url, root, uuid, depth, author, date;
    std::vector<std::string> parts;

    bool holds_anything() const {
        return path || kind || revision || wcroot || commit_revision || url || root || uuid || depth || author ||
               date || !parts.empty();
    }
};

struct XmlElement {
    std::string_view open;
    std::string_view close;
    std::optional<std::string> XmlInfoRecord::*field;
};

// The first row that matches a line wins, so a line with two of these elements fills one field.
// The brackets are part of the search text: "<relative-url>" is not taken for "<url>" and ends up
// in the parts.
constexpr std::array<XmlElement, 7> kElements = {{
    {"<url>", "</url>", &XmlInfoRecord::url},
    {"<root>", "</root>", &XmlInfoRecord::root},
    {"<uuid>", "</uuid>", &XmlInfoRecord::uuid},
    {"<wcroot>", "</wcroot>", &XmlInfoRecord::wcroot},
    {"<depth>", "</depth>", &XmlInfoRecord::depth},
    {"<author>", "</author>", &XmlInfoRecord::author},
    {"<date>", "</date>", &XmlInfoRecord::date},
}};

void read_entry_attributes(std::string_view t, XmlInfoRecord& record) {
    for (auto& [name, value] : parse_xml_tag_attributes(t)) {
        if (name == "revision") {
            record.revision = std::move(value);
        } else if (name == "wcroot") {
            record.wcroot = std::move(value);
        } else if (name == "path") {
            record.path = std::move(value);
        } else if (name == "kind") {
            record.kind = std::move(value);
        }
    }
}

void read_commit_attributes(std::string_view t, XmlInfoRecord& record) {
    for (auto& [name, value] : parse_xml_tag_attributes(t)) {
        // Kept apart from the entry's own revision, which would otherwise be overwritten by the
        // commit line that follows it.
        if (name == "revision") record.commit_revision = std::move(value);
    }
}

// Whether the line was one of the known elements, whose text then fills its field.
bool read_element(std::string_view t, XmlInfoRecord& record) {
    for (const XmlElement& element : kElements) {
        if (const std::optional<std::string_view> value = extract_xml_element_text(t, element.open, element.close)) {
            record.*element.field = std::string(*value);
            return true;
        }
    }
    return false;
}

// The first eight bytes of a uuid, when it has them and they end on a character boundary.
std::optional<std::string> short_uuid(const std::optional<std::string>& uuid) {
    // A shorter uuid is left out rather than shown in part, and the boundary test keeps a
    // multi-byte character from being cut in two.
    if (!uuid || uuid->size() < 8 || !is_char_boundary(*uuid, 8)) return std::nullopt;
    return uuid->substr(0, 8);
}

void push_xml_record(XmlInfoRecord& record, VcsLines& out) {
    if (record.path) out.push_back(VcsLine::status("Path", std::move(*record.path)));
    if (record.wcroot) out.push_back(VcsLine::status("WCRoot", std::move(*record.wcroot)));
    std::vector<std::string> location;
    push_info_part(location, "URL: ", record.url);
    push_info_part(location, "Repo: ", record.root);
    push_joined_info_line(out, std::move(location));
    std::vector<std::string> state;
    push_info_part(state, "Rev: ", record.revision);
    push_info_part(state, "Kind: ", record.kind);
    push_info_part(state, "Depth: ", record.depth);
    push_info_part(state, "UUID: ", short_uuid(record.uuid));
    push_joined_info_line(out, std::move(state));
    std::vector<std::string> commit;
    push_info_part(commit, "CommitRev: ", record.commit_revision);
    push_info_part(commit, "Author: ", record.author);
    push_info_part(commit, "Date: ", record.date);
    push_joined_info_line(out, std::move(commit));
    push_joined_info_line(out, std::move(record.parts));
    // Moving out of an optional leaves it set, so without this reset holds_anything would stay
    // true and the next entry would inherit fields it does not have itself.
    record = XmlInfoRecord{};
}

}  // namespace

VcsLines compact_svn_info_xml_records(std::string_view text) {
    const DiagSpan span{kSvnParserTarget, "compact_svn_info_xml_records", DiagLevel::Trace};
    VcsLines out;
    XmlInfoRecord record;
    for (const std::string_view line : lines(text)) {
        const std::string_view t = trim(line);
        if (t.empty() || starts_with_ignore_ascii_case(t, "svn info")) continue;
        if (t.starts_with("<entry")) {
            // Nothing is pending at the first entry, unless text before it was collected in the
            // parts; that text then comes out as a record of its own.
            if (record.holds_anything()) push_xml_record(record, out);
            read_entry_attributes(t, record);
        } else if (t.starts_with("<commit")) {
            read_commit_attributes(t, record);
        } else if (!read_element(t, record) && !is_markup_only_xml_line(t)) {
            // read_element has to run before the markup test because it fills the record. What is
            // left is an unknown element with text, kept with its tags
            // ("<schedule>normal</schedule>"), or plain text; a bare "</entry>" is dropped.
            record.parts.emplace_back(t);
        }
    }
    // No "<entry" line follows the last record, so it is written here.
    push_xml_record(record, out);
    return out;
}

// The result is a view into the line. An empty element gives an empty view, while a missing tag
// gives none.
std::optional<std::string_view> extract_xml_element_text(std::string_view line, std::string_view open,
                                                         std::string_view close) noexcept {
    const std::size_t start = line.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(start + open.size());
    const std::size_t end = rest.find(close);
    if (end == std::string_view::npos) return std::nullopt;
    return trim(rest.substr(0, end));
}

std::vector<std::pair<std::string, std::string>> parse_xml_tag_attributes(std::string_view line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string_view tag = trim_start(trim_start_any(line, "<"));
    if (tag.empty()) return pairs;
    // The tag is non-empty and starts without blanks here, so a first word exists and its length
    // is also the offset where the attributes begin.
    const std::string_view element = *whitespace_words(tag).begin();
    if (element.size() == tag.size()) return pairs;
    std::string_view rest = tag.substr(element.size());
    for (;;) {
        // For ' kind="dir" path=".">' the first round takes kind and dir and goes on after the
        // closing quote, the second takes path and ".", and the remaining ">" has no "=" and ends
        // the loop. A "=" inside a quoted value is skipped along with it.
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) break;
        const std::string_view name = trim(rest.substr(0, equals));
        const std::string_view quoted = trim_start(rest.substr(equals + 1));
        if (!quoted.starts_with('"')) break;
        const std::size_t close = quoted.find('"', 1);
        if (close == std::string_view::npos) break;
        if (!name.empty()) pairs.emplace_back(name, quoted.substr(1, close - 1));
        rest = quoted.substr(close + 1);
    }
    return pairs;
}

bool is_markup_only_xml_line(std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    if (t.size() >= 2 && t.starts_with("<?") && t.ends_with('>')) return true;
    // Must come before the stripping: strip_markup_tags drops what precedes the first ">" even
    // without a "<", so 'kind="dir">' would look blank and be lost.
    if (!t.starts_with('<')) return false;
    return is_blank(strip_markup_tags(t));
}

std::string strip_markup_tags(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = text.find('<', start);
        const std::string_view piece = text.substr(start, cut == std::string_view::npos ? text.npos : cut - start);
        const std::size_t close = piece.find('>');
        out += close == std::string_view::npos ? piece : piece.substr(close + 1);
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    return out;
}

}  // namespace brevora

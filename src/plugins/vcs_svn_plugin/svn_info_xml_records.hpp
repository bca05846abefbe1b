#pragma once
// "svn info --xml" read line by line (no XML parser): the attributes of "<entry" and "<commit"
// lines and a few elements fill one record per "<entry", and lines with other text are kept
// whole as parts. Gives the same kind of lines as the text mode of svn_info_records.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Per record: "[Path] {path}", "[WCRoot] {root}", "URL: … | Repo: …", "Rev: … | Kind: … |
// Depth: … | UUID: {first 8 bytes}", "CommitRev: … | Author: … | Date: …", then the kept lines
// joined by " | ". Values are kept as found (no date cutting, no entity decoding).
VcsLines compact_svn_info_xml_records(std::string_view text);

// The text between the first `open` of the line and the first `close` after it, trimmed.
std::optional<std::string_view> extract_xml_element_text(std::string_view line, std::string_view open,
                                                         std::string_view close) noexcept;

// The name="value" pairs after the element name of a tag line, in line order; the scan stops at
// a value that is not in double quotes. Pairs with an empty name are dropped.
std::vector<std::pair<std::string, std::string>> parse_xml_tag_attributes(std::string_view line);

// Whether the trimmed line holds nothing outside its tags: empty, an "<?…>" declaration, or a
// line beginning with "<" whose strip_markup_tags is blank. A line that does not begin with "<"
// ('kind="dir">', the last attribute of a tag written over several lines) has text of its own.
bool is_markup_only_xml_line(std::string_view line);

// The text outside tags: the line cut at every "<", of each piece the part after its first ">"
// (all of a piece without one), concatenated. "<url>x</url>" gives "x", "a<b>c" "ac", "x<y" "xy",
// "a>b" "b".
std::string strip_markup_tags(std::string_view text);

}  // namespace brevora

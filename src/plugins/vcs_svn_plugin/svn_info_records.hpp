#pragma once
// The parser object of "svn info": each target's record boiled down to its path, working-copy
// root and a few lines of short "label: value" parts joined by " | ", in text mode or, for
// "svn info --xml", through the XML reader (svn_info_xml_records.hpp). Also the value helpers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The lines of compact_svn_info_records, none when there are none.
class SvnInfoParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// XML mode when the echoed "svn info" line holds "xml", or when the text has an "svn info" line
// and a line beginning with "<?xml" or "<info>"; text mode otherwise. In text mode every
// "Key: value" line fills its record (a "Path" line starts the next target's record), and each
// record gives, in this order: "[Path] {path}", "[WCRoot] {root}", "RelURL: …" (or "URL: …") |
// "Repo: …", "Rev: … | Kind: … | Sched: … | Author: … | LastRev: … | Date: …", and its other
// lines as parts ("Repository UUID" dropped, dates cut to the second, sizes in K, M, G or T).
VcsLines compact_svn_info_records(std::string_view text);

// The first 19 characters of a value that begins "YYYY-MM-DD hh:mm:ss" ("/" allowed for "-"),
// else the value trimmed.
std::string compact_info_timestamp(std::string_view value);

// A byte count in K, M, G or T: below 1024 as written ("+512", "0001"); else divided by 1024
// until below 1024 or in T, with one decimal unless the fraction is under 0.05 ("2K", "1.5K",
// "2.0K" for 2047, "1024.0K" for 1048575, "1024T" for 1024^5). None for anything but an optional
// "+" and ASCII digits within 64 bits.
std::optional<std::string> compact_svn_size(std::string_view text);

// A value whose key speaks of a size (its lower case holds "size" or ends with "bytes") as a
// byte count of compact_svn_size: "4096 bytes", "4096 byte", "4096B" or "4096" give "4K", "512
// bytes" gives "512". None for another key and for a value that is no such count ("12 KB").
std::optional<std::string> compact_size_value(std::string_view key, std::string_view value);

// "{key}: {value}" of a field no record slot takes, its value shortened: a date (key "date", or
// ending " date", "_date", "-date", " timestamp", "_timestamp" or "-timestamp", any case) by
// compact_info_timestamp, a size by compact_size_value. The Perforce info parser shares it.
std::string compact_info_field(std::string_view key, std::string_view value);

// The trimmed schedule; none when empty or "normal" (ASCII case ignored).
std::optional<std::string> compact_svn_schedule(std::string_view value);

// Appends one Text of the parts that are not blank, joined by " | "; nothing when none is left.
void push_joined_info_line(VcsLines& lines, std::vector<std::string> parts);

// Appends the part "{label}{value}" when the value is set.
void push_info_part(std::vector<std::string>& parts, std::string_view label, const std::optional<std::string>& value);

}  // namespace brevora

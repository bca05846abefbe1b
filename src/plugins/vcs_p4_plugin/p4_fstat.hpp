#pragma once
// p4 fstat output, one block of "... field value" lines per file, as one line per file: "DF:"
// and the depot path, then the other fields as "{key}:{value}" in input order, the best known
// under short keys ("DF://depot/a.c ACT:edit TYPE:text REV:3 CHANGE:120 HAVE:3"); the client
// path and the open action are left out.

#include <optional>
#include <string>
#include <string_view>

namespace brevora {

// The short key of a field: "depotFile" DF, "headAction" ACT, "headChange" CHANGE, "headRev" REV,
// "haveRev" HAVE, "headType" TYPE, "headTime" TIME; none for "action" and "clientFile" (left
// out); any other name unchanged. Case-sensitive.
std::optional<std::string_view> abbreviate_fstat_field(std::string_view name) noexcept;

// The fstat blocks compacted, with the echoed command line put back in front. Tagged lines
// ("... name value", also behind "…") fill the pending record, which a "depotFile" field opens;
// a one-line record "//a.c ... headRev 3 headType text" is written at once. Loose lines are
// written in place, after the record before them: a depot path as it stands, "name value" as
// "{key}: {value}". Fields that no depot path claims are written together as one line. Command
// and summary lines are dropped; the text comes back unchanged when nothing is left.
std::string compact_p4_fstat(std::string_view text);

}  // namespace brevora

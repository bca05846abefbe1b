#pragma once
// Gerrit output compacted for a language model: escape sequences removed, then by the echoed
// command a push summary (the pushed ref mappings on one line), change records of a query
// ("CHG @123 ST:NEW OW:alice"), the votes of a review ("CR@+2, V@+1") or the branch of a
// checkout ("*feature (up-to-date)"); any other text through a line pass that drops transfer
// and server noise, abbreviates URLs and marks failures "!". No length guard. Lines that a
// summary would drop but that report a failure stay, marked "!", after its summary.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The router's two entries; compact_gerrit_other_for_ai returns what compact_gerrit_log_for_ai
// returns: strip_ansi, a text under 50 bytes as it is, else the summary of "gerrit push",
// "git push", "gerrit query", "gerrit review" or "gerrit checkout", or the generic pass.
std::string compact_gerrit_log_for_ai(std::string_view text);
std::string compact_gerrit_other_for_ai(std::string_view text);

// The command lines, the ref mappings joined with ", " ("main", "a->b", "@12/34/5"), and the
// last "Pushed " line.
std::string compact_gerrit_push(std::string_view text);

// The first "gerrit query" line, then one line per change: "CHG @{id}" and its tagged fields.
std::string compact_gerrit_changes(std::string_view text);

// "{header}: {votes}" of the last "gerrit review" line and the "Label (value)" lines, written
// "CR@+2" and "V@+1" for Code-Review and Verified.
std::string compact_gerrit_labels(std::string_view text);

// "{header}: *{branch} ({state})" of the last "gerrit checkout" line, the branch it switched
// to and whether it is up to date, ahead or behind; empty without a header.
std::string compact_gerrit_ahead_behind(std::string_view text);

// Transfer and server noise: lines (5 bytes or more) that begin, ASCII case ignored, with
// "description:", "commit message:", "diff:", "labels are now set", "transmitting",
// "counting objects", "writing objects" or "remote:" (unless a "remote:" line reports an
// error, a failure, a rejection or a conflict).
bool is_gerrit_noise_line(std::string_view line);

// Appends the record's fields joined with " " to the output as one line and empties the
// record; an empty record adds nothing.
void flush_gerrit_change(std::vector<std::string>& out, std::vector<std::string>& record);

// The branch named in quotes: the first "..." (group 1) or '...' (group 2, an optional "["
// and "]" around characters other than "]") of the line; none without a match. The
// pattern is compiled once per process.
std::optional<std::string_view> extract_quoted(std::string_view line);

}  // namespace brevora

#pragma once
// The compactors of p4 commands that act on files and changes (opened, sync, move, copy and
// integrate, edit, add and delete, files, shelve and submit): one short record per file line,
// summary lines dropped, every other line kept trimmed, lines joined by "\n".
//
// Records: "{letter}:{path}" (A added, M edited or updated, D deleted, B branched, I integrated,
// R moved), "C:{from} -> {to}", "R:{new} <- {old}", "SUB:{change}", and the "DIFF" records of
// format_p4_diff_line. Each compactor drops the echoed command lines ("p4 …") and the summary
// lines of is_p4_change_state_line, except where said.

#include <string>
#include <string_view>

namespace brevora {

// The fallback of the dispatchers: keeps the first command line (later ones like any line), drops
// summary lines, turns diff headers into records, drops "--- " and "+++ " file headers (but not
// hunk lines that read so: from a line beginning "@@" up to the next "==== " header they stay)
// and removes a leading "... ". The empty text when nothing is left.
std::string compact_p4_generic_lines(std::string_view text);

// "//a.c#1 -> //b.c#1" as "C://a.c -> //b.c"; a line of one or three paths is kept. The text
// unchanged when nothing is left. The dispatchers put the command line back.
std::string compact_p4_copy_cmd(std::string_view text);

// "//a.c#3 - opened for edit" as "M://a.c#3" ("added for add" gives "A", "deleted for delete"
// "D", in any case; other actions are kept). The text unchanged when nothing is left. The
// dispatchers put the command line back.
std::string compact_p4_edit_lines(std::string_view text);

// "Change 12 submitted." as "SUB:12" ("Change 12 renamed change 13 and submitted." as "SUB:13",
// the number the change was submitted under); the progress, locking and file lines are kept.
// The empty text when nothing is left. The dispatchers put the command line back.
std::string compact_p4_submit_lines(std::string_view text);

// "//b.c#1 - moved from //a.c#3" as "R://b.c <- //a.c#3"; every other line (a failure such as
// "//x - file(s) not opened on this client." among them) is kept. The text unchanged when
// nothing is left; the command line put back.
std::string compact_p4_move_cmd(std::string_view text);

// "//a.c#3 - updating /ws/a.c" as "M://a.c" ("updated", "added", "deleted" and a word after
// them, in any case, for any line; "updating", "adding", "deleting" for a line beginning "//");
// "refreshing" lines and the rest are kept. The empty text when nothing is left; the command
// line put back.
std::string compact_p4_sync(std::string_view text);

// "//a.c#3 - edit" as "M://a.c" when the action is the whole rest ("add", "edit", "delete",
// "branch", "move/add", "integrate", "move/delete"). The text unchanged when nothing is left;
// the command line put back.
std::string compact_p4_files(std::string_view text);

// Opened files, each behind an optional "... ", "..." or "…": "//a.c#3 - edit default change
// (text)" as "M://a.c", "//a.c#3 - edit change 12 (text)" as "M://a.c#3". The text unchanged
// when nothing is left; the command line put back.
std::string compact_p4_opened(std::string_view text);

}  // namespace brevora

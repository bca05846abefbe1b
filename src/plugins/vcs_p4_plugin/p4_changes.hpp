#pragma once
// Change listings, file histories, change descriptions with their diffs, and context diffs of
// p4, each compacted to one record per change, revision or file with the echoed command line
// put back in front ("CH:12 CR:20240102 OW:@dev ST:submitted CM:Fix the parser",
// "#3|CH:12|M|2024-01-02|@dev", "DIFF://depot/a.c"). A text that yields no line comes back
// unchanged.

#include <string>
#include <string_view>
#include <utility>

namespace brevora {

// The date of " on 2024/01/02 10:20:30" without its "/" and the text without that phrase (the
// part before " on " and the part after the date and its clock time, glued together, trimmed).
// Without " on " and not beginning "on ": an empty date and the text trimmed.
std::pair<std::string, std::string> extract_change_field_on(std::string_view text);

// The user of "by dev@ws" (up to a blank, "'", "*" or "@") and the text without that phrase (the
// client after "@" is skipped up to a blank or "*"). Without " by " and not beginning "by ": an
// empty user and the text trimmed.
std::pair<std::string, std::string> split_p4_by_user(std::string_view text);

// Change listings and descriptions without diffs: each "Change " header becomes
// "CH:{} CR:{} OW:@{} ST:{} CM:{}" (the state between two "*", else "submitted"; the description
// without its quotes), and the lines after it are appended to it.
std::string compact_p4_changes(std::string_view text);

// File histories: "... #3 change 12 edit 2024/01/02 by dev@ws" as "#3|CH:12|M|2024-01-02|@dev@ws";
// other lines kept.
std::string compact_p4_filelog(std::string_view text);

// Change descriptions with diffs, and diffs: the change record "CH:{} CR:{} OW:@{} CM:{}" with
// its description, one "{letter}:{path}" line per affected file, then per file its "DIFF"
// record and the diff body without its "--- " and "+++ " file headers.
std::string compact_p4_diff_for_ai(std::string_view text);

// Context diffs: the lines trimmed, without the rows of five or more "*".
std::string compact_p4_context_diff(std::string_view text);

}  // namespace brevora

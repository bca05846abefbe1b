#pragma once
// The revision summary of a compacted diff: the revisions the tools print around a diff
// ("diff -r a -r b", "--- a.c (revision 6)", "retrieving revision 1.2", p4 "====" headers and
// change lines), read back from the input as short lines ("revs: a -> b", "old-rev: 6") and
// put after the echoed command line of the compacted text when it lost them.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevora {

// The summary lines of the input's lines (trimmed; blank lines and lines with the words of the
// echoed command line skipped), each once, in the order of the lines that gave them:
// - a "diff " line with two "-r" revisions ("-r a" or "-ra"): "revs: a -> b";
// - a "==== left - right ====" header (split_revision_pair_header): "revs: left -> right";
// - a "--- " or "+++ " header ending "(revision N)": "old-rev: N" or "new-rev: N"; a "+++ "
//   header ending "(working copy)": "new-rev: working-copy";
// - "old revision: x" / "new revision: x": "old-rev: x" / "new-rev: x";
//   "retrieving revision x": "rev: x";
// - "change … on … by …": the line with each run of blanks and tabs written as one space.
// Prefixes and endings are compared with ASCII case ignored.
std::vector<std::string> collect_revision_lines(std::string_view input);

// `compacted` with the summary lines it does not hold yet (compared with its trimmed lines,
// ASCII case ignored) inserted as one block: right after its first line that has the words of
// `command_line`, or in front when none has; without a command line right after its first
// line. The lines are joined with "\n", so a final line feed goes. Unchanged when no line is
// left to insert; the block alone when `compacted` is blank.
std::string insert_revision_lines(std::string_view compacted, std::span<const std::string> lines,
                                  std::optional<std::string_view> command_line);

// For the output of "p4 diff2" whose text holds no "#" any more: "revs: left -> right" from
// the input's first "====" header, inserted as insert_revision_lines does unless the text
// holds it already. Any other text comes back unchanged.
std::string add_p4_diff2_revisions(std::string_view input, std::string text);

// The revision summary step of a compacted diff: the input's summary lines inserted into
// `compacted` (the echoed command line is find_vcs_command_line of the input), then
// add_p4_diff2_revisions.
std::string add_revision_summary(std::string_view input, std::string compacted);

}  // namespace brevora

#pragma once
// The changeset blocks that hg log, heads, outgoing, incoming and parents print ("changeset:",
// "user:", "date:", "summary:" … lines), each turned into one line of short tags, with the
// lines around them (echoed command, progress, file lists, a patch) kept or shortened.

#include <span>
#include <string>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The text with a line break put before every "changeset:" glued to the text before it (not at
// the start, not after "\n" or "\r") whose next word is a revision and a hash ("6:fed987": ASCII
// digits, ":", hex digits up to the word's end). One left-to-right scan.
std::string enforce_hg_changeset_boundaries(std::string_view text);

// The lines of changeset output, after enforce_hg_changeset_boundaries; lines trimmed, blank
// ones skipped:
// - a line whose ASCII-lower-cased form begins with one of `labels` (lower case: the echoed
//   command) is dropped;
// - "changeset:" starts a record ("CH:{}"); while one is open, "branch:", "user:", "tag:",
//   "date:", "summary:", "parent:" and "bookmark:" add "BR:{}", "OW:{author handle}", "tag:{}",
//   "DT:{compact date, or the value}", "CM:{}", "parent:{}", "bookmark:{}"; the record is one
//   Other line of its pieces joined by blanks, emitted when another line closes it;
// - "comparing with " and "searching for changes" (any case) are dropped, leaving a record open;
// - any other line closes the record and is, first rule first: "diff -r " with a path as last
//   word: "DIFF://{path}"; a "--- " or "+++ " file line: its part before the first tab, or its
//   first two words; a path of at most 199 bytes without ":": a Change; else kept as it is.
// Within a patch hunk (from "@@" to the next line beginning "diff " or "changeset:"), "--- "
// and "+++ " lines are content and kept whole. The list may be empty.
VcsLines parse_hg_changeset_like_records(std::string_view text, std::span<const std::string_view> labels);

}  // namespace brevora

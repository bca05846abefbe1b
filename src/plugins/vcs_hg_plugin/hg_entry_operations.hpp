#pragma once
// The router's compactors of hg output: one per output family, each the module's process_parser
// with its parser object, and two dispatchers that choose the parser themselves. None guards
// against a longer result; output no parser recognises comes back unchanged.

#include <string>
#include <string_view>

namespace brevora {

// process_parser with HgStatusParser, HgDiffParser, HgLogParser, HgHeadsParser,
// HgOutgoingParser, HgIncomingParser and HgParentsParser.
std::string compact_hg_status_for_ai(std::string_view text);
std::string compact_hg_diff_for_ai(std::string_view text);
std::string compact_hg_log_for_ai(std::string_view text);
std::string compact_hg_heads_for_ai(std::string_view text);
std::string compact_hg_outgoing_for_ai(std::string_view text);
std::string compact_hg_incoming_for_ai(std::string_view text);
std::string compact_hg_parents_for_ai(std::string_view text);

// The parser of the echoed sub-command: copy, move, purge, paths, verify, config, archive,
// identify, summarize or transplant; any other text unchanged.
std::string compact_hg_other_for_ai(std::string_view text);

// The first block test that answers yes chooses (one pass finds their markers): heads,
// outgoing, incoming and parents their compactors; merge-like, rollback-like, backout-like,
// shelve-like, phase-like, bookmarks-like and tag-like the parsers of those commands;
// other-like compact_hg_other_for_ai; and anything else compact_hg_log_for_ai.
std::string compact_hg_log_family_for_ai(std::string_view text);

}  // namespace brevora

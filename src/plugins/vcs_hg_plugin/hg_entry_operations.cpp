/*
 * Chooses a parser object for an hg text and hands both to process_parser, which renders the
 * result. The plain compactors have their parser fixed. One dispatcher looks the parser up by the
 * echoed sub-command; the other asks the block tests in a fixed order and uses the log parser when
 * none answers yes. The second can end in the first, which then resolves the sub-command from the
 * text again.
 */
#include "plugins/vcs_hg_plugin/hg_entry_operations.hpp"

#include <optional>

#include "core/utils/diagnostics.hpp"
#include "plugins/vcs_hg_plugin/hg_commands.hpp"
#include "plugins/vcs_hg_plugin/hg_diff_parser.hpp"
#include "plugins/vcs_hg_plugin/hg_listing_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_log_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_parser_helpers.hpp"
#include "plugins/vcs_hg_plugin/hg_subcommand_parsers.hpp"
#include "plugins/vcs_hg_plugin/hg_working_copy_parsers.hpp"

namespace brevora {

namespace {

using vcs_hg_plugin::process_parser;

// The parser object of a sub-command compact_hg_other_for_ai handles; none for another word.
const VcsCommandParser* other_parser(std::string_view subcommand) {
    // Function-local statics are built once, on the first call, and the table below holds their
    // addresses. The returned pointer therefore stays valid after the call, and the caller must
    // not delete it.
    static const HgCopyParser copy;
    static const HgMoveParser move;
    static const HgPurgeParser purge;
    static const HgPathsParser paths;
    static const HgVerifyParser verify;
    static const HgConfigParser config;
    static const HgArchiveParser archive;
    static const HgIdentifyParser identify;
    static const HgSummarizeParser summarize;
    static const HgTransplantParser transplant;
    static const std::pair<std::string_view, const VcsCommandParser*> kParsers[] = {
        {"copy", &copy},         {"move", &move},       {"purge", &purge},         {"paths", &paths},
        {"verify", &verify},     {"config", &config},   {"archive", &archive},     {"identify", &identify},
        {"summarize", &summarize}, {"transplant", &transplant}};
    for (const auto& [word, parser] : kParsers) {
        // An exact, case-sensitive comparison, which relies on hg_subcommand giving the word in
        // lower case.
        if (word == subcommand) return parser;
    }
    return nullptr;
}

}  // namespace

std::string compact_hg_status_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_status_for_ai", DiagLevel::Trace};
    // The temporary parser lives until process_parser has returned, and the result is a string of
    // its own. The same holds for the other compactors that build their parser in the call.
    return process_parser(HgStatusParser{}, text);
}

std::string compact_hg_diff_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_diff_for_ai", DiagLevel::Trace};
    return process_parser(HgDiffParser{}, text);
}

std::string compact_hg_log_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_log_for_ai", DiagLevel::Trace};
    return process_parser(HgLogParser{}, text);
}

std::string compact_hg_heads_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_heads_for_ai", DiagLevel::Trace};
    return process_parser(HgHeadsParser{}, text);
}

std::string compact_hg_outgoing_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_outgoing_for_ai", DiagLevel::Trace};
    return process_parser(HgOutgoingParser{}, text);
}

std::string compact_hg_incoming_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_incoming_for_ai", DiagLevel::Trace};
    return process_parser(HgIncomingParser{}, text);
}

std::string compact_hg_parents_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_parents_for_ai", DiagLevel::Trace};
    return process_parser(HgParentsParser{}, text);
}

std::string compact_hg_other_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_other_for_ai", DiagLevel::Trace};
    const std::optional<std::string> subcommand = hg_subcommand(text);
    // A missing sub-command and one without a table entry both end as a null pointer, which the
    // next line answers with a copy of the text.
    const VcsCommandParser* parser = subcommand ? other_parser(*subcommand) : nullptr;
    return parser ? process_parser(*parser, text) : std::string(text);
}

std::string compact_hg_log_family_for_ai(std::string_view text) {
    const DiagSpan span{kHgMethodsTarget, "compact_hg_log_family_for_ai", DiagLevel::Trace};
    HgOutput output(text);
    // Runs before the first test so that the marker questions below can share one search. The same
    // `output` goes to each test, which also lets them share the resolved sub-command.
    output.scan_markers();
    // The order is the precedence. A text that begins with "changeset:" satisfies both the heads
    // and the parents content rule and goes to heads, so the parents test below can only succeed
    // by its sub-command.
    if (is_hg_heads_block(output)) return compact_hg_heads_for_ai(text);
    if (is_hg_outgoing_block(output)) return compact_hg_outgoing_for_ai(text);
    if (is_hg_incoming_block(output)) return compact_hg_incoming_for_ai(text);
    if (is_hg_parents_block(output)) return compact_hg_parents_for_ai(text);
    // A content match here wins over a sub-command tested further down: an "hg copy" text that
    // holds "merging with " gets the merge parser, not the copy parser.
    if (is_hg_merge_like_block(output)) return process_parser(HgMergeParser{}, text);
    if (is_hg_rollback_like_block(output)) return process_parser(HgRollbackParser{}, text);
    if (is_hg_backout_like_block(output)) return process_parser(HgBackoutParser{}, text);
    if (is_hg_shelve_like_block(output)) return process_parser(HgShelveParser{}, text);
    if (is_hg_phase_like_block(output)) return process_parser(HgPhaseParser{}, text);
    if (is_hg_bookmarks_like_block(output)) return process_parser(HgBookmarksParser{}, text);
    if (is_hg_tag_like_block(output)) return process_parser(HgTagParser{}, text);
    // The words this test accepts and the table in other_parser must stay in step. A word known
    // only to the test would come back as unchanged text instead of reaching the log parser below.
    if (is_hg_other_like_block(output)) return compact_hg_other_for_ai(text);
    // No log test is asked: whatever the tests above leave comes here, and process_parser returns
    // the text unchanged if the parser gives nothing.
    return compact_hg_log_for_ai(text);
}

}  // namespace brevora

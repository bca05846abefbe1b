/*
 * Chooses one kind for a text by asking for status, diff, log and other in that order; the first
 * that holds wins. The family that the route capability gives the echoed command comes first, and
 * the per-tool tests count only while that family is Unknown. These tests receive the text, the
 * tool and the command together and combine the name of the sub-command with probes of the
 * content. One text can satisfy several tests, so their order is part of the result.
 */
#include "plugins/vcs_plugin/vcs_output_kind.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/utils/unicode.hpp"
#include "plugins/vcs_plugin/vcs_route.hpp"
#include "plugins/vcs_plugin/vcs_tool_detection.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

namespace brevora {

namespace {

// The text, its tool and its echoed command, as the kind tests read them.
struct KindInput {
    // Text and command are held by reference, so a KindInput must not outlive the objects it was
    // built from.
    const VcsProbeText& text;
    VcsTool tool;
    const std::optional<VcsCommandLine>& command;

    // Whether the echoed command is this tool's program with one of these sub-commands.
    bool subcommand_is(std::initializer_list<std::string_view> words) const {
        // The program has to be the tool's own name: an echoed "git log" does not count as "log"
        // when the tool is Hg.
        if (!command || command->program != vcs_tool_name(tool)) return false;
        return std::find(words.begin(), words.end(), command->subcommand) != words.end();
    }
};

// Runs before the diff and log tests, so it has to turn away sub-commands that belong to them even
// when their output resembles a status.
bool status_test(const KindInput& in) {
    const VcsToolOperations& ops = vcs_tool_operations();
    const std::string_view text = in.text.text();
    switch (in.tool) {
        case VcsTool::Git:
            if (in.subcommand_is({"clean"})) return true;
            // log_test claims both by name, but it is asked later; without this line a rebase that
            // prints "On branch main" would end as a status.
            if (in.subcommand_is({"rebase", "bisect"})) return false;
            return mentions_git_status_header(in.text) || looks_like_git_status(in.text);
        case VcsTool::Svn: return ops.is_svn_status_block(text);
        case VcsTool::Hg: return ops.is_hg_status_block(text);
        case VcsTool::P4:
            // These two leave before the test for opened files, which could otherwise take their
            // file lists. "diff2" blocks only that test, and "sync" counts by its name alone,
            // whatever the text holds.
            if (in.subcommand_is({"diff", "describe"})) return false;
            return (ops.is_p4_opened_block(text) && !in.subcommand_is({"diff2"})) || in.subcommand_is({"sync"});
        case VcsTool::Cvs: return ops.is_cvs_status_block(text);
        case VcsTool::Bzr: return ops.is_bzr_status_block(text);
        case VcsTool::Fossil: return ops.is_fossil_status_block(text);
        case VcsTool::Darcs: return ops.is_darcs_status_block(text);
    }
    return false;
}

bool diff_test(const KindInput& in) {
    switch (in.tool) {
        // looks_like_git_diff also accepts a log with patches, since it finds "diff --git "
        // anywhere. The second condition leaves such a text to log_test, which accepts it through
        // the same probe.
        case VcsTool::Git: return looks_like_git_diff(in.text) && !looks_like_git_log_with_changes(in.text);
        case VcsTool::Svn: return looks_like_svn_diff(in.text);
        case VcsTool::Hg: return looks_like_hg_diff(in.text);
        case VcsTool::P4: return looks_like_p4_describe(in.text);
        case VcsTool::Cvs: return looks_like_cvs_diff(in.text);
        case VcsTool::Bzr: return looks_like_bzr_diff(in.text);
        case VcsTool::Fossil: return looks_like_fossil_diff(in.text);
        case VcsTool::Darcs: return looks_like_darcs_diff(in.text);
    }
    return false;
}

// Log is the broad kind: for Git and Mercurial it also covers commands that report on a transfer
// or a change of history, recognised by sub-command, so their output needs no log entry to count.
bool log_test(const KindInput& in) {
    const VcsToolOperations& ops = vcs_tool_operations();
    const std::string_view text = in.text.text();
    switch (in.tool) {
        case VcsTool::Git:
            return in.subcommand_is({"rebase", "pull", "push", "fetch", "submodule", "bisect", "tag", "cherry-pick",
                                     "revert", "reset", "merge", "stash", "log"}) ||
                   looks_like_git_rebase_or_log(in.text) || looks_like_git_log_with_changes(in.text);
        case VcsTool::Svn: return ops.is_svn_log_block(text);
        case VcsTool::Hg:
            return in.subcommand_is({"clone", "pull", "push", "commit", "branches"}) || ops.is_hg_log_block(text) ||
                   ops.is_hg_heads_block(text) || ops.is_hg_outgoing_block(text) || ops.is_hg_incoming_block(text) ||
                   ops.is_hg_parents_block(text);
        case VcsTool::P4: return ops.is_p4_changes_block(text) || ops.is_p4_labels_block(text);
        case VcsTool::Cvs: return ops.is_cvs_log_block(text);
        case VcsTool::Bzr: return ops.is_bzr_log_block(text);
        case VcsTool::Fossil: return ops.is_fossil_log_block(text);
        case VcsTool::Darcs: return ops.is_darcs_log_block(text);
    }
    return false;
}

bool other_test(const KindInput& in) {
    const VcsToolOperations& ops = vcs_tool_operations();
    const std::string_view text = in.text.text();
    switch (in.tool) {
        case VcsTool::Git: return in.subcommand_is({"worktree", "grep", "blame"});
        case VcsTool::Svn:
            return ops.is_svn_blame_block(text) || ops.is_svn_list_block(text) || ops.is_svn_prop_block(text) ||
                   ops.is_svn_info_block(text);
        case VcsTool::P4:
            return ops.is_p4_fstat_block(text) || ops.is_p4_subcommand(text, "where") || ops.is_p4_info_block(text) ||
                   ops.is_p4_subcommand(text, "dirs");
        // The tools without a case here reach Other only through the family or the host's hint.
        default: return false;
    }
}

VcsFamily family_of_intent(std::string_view intent) {
    if (eq_ignore_ascii_case(intent, "status")) return VcsFamily::Status;
    if (eq_ignore_ascii_case(intent, "diff")) return VcsFamily::Diff;
    if (eq_ignore_ascii_case(intent, "log")) return VcsFamily::Log;
    // An unfamiliar intent gives Other and not Unknown, which keeps the content tests from
    // overruling the route file.
    return VcsFamily::Other;
}

}  // namespace

// The difference between the two misses matters to select_vcs_output_kind: a known program with an
// unlisted sub-command gives Other and ends the matter, while an unlisted program gives Unknown
// and lets hint and content decide.
VcsFamily lookup_command_family(const std::optional<VcsCommandLine>& command) {
    const RunRouteCapability* capability = vcs_route_capability();
    if (!command || capability == nullptr || capability->run_intents.empty()) return VcsFamily::Unknown;
    const auto program = capability->run_intents.find(command->program);
    if (program == capability->run_intents.end()) return VcsFamily::Unknown;
    const auto intent = program->second.find(command->subcommand);
    if (intent == program->second.end()) return VcsFamily::Other;
    return family_of_intent(intent->second);
}

VcsOutputKind select_vcs_output_kind(const VcsProbeText& text, std::optional<VcsTool> tool, VcsHintKind hint) {
    const VcsCommandScope scope(text.text());
    const std::optional<VcsCommandLine>& command = scope.command();
    // Checked before the family lookup, so no intent in the route file can claim this command.
    if (tool == VcsTool::Cvs && command && command->program == "cvs" && command->subcommand == "history") {
        return VcsOutputKind::CvsHistory;
    }
    const VcsFamily family = lookup_command_family(command);
    const bool unknown = family == VcsFamily::Unknown;
    // Without a tool there is no per-tool test to run and the hint is not read, so an Unknown
    // family goes straight to the fallback.
    if (!tool) {
        if (family == VcsFamily::Status) return VcsOutputKind::Status;
        if (family == VcsFamily::Diff) return VcsOutputKind::Diff;
        if (family == VcsFamily::Log) return VcsOutputKind::Log;
        if (family == VcsFamily::Other) return VcsOutputKind::Other;
        return VcsOutputKind::Fallback;
    }
    const KindInput in{text, *tool, command};
    const bool git = *tool == VcsTool::Git;
    // A git listing of paths passes both the status and the diff probes. With a diff hint the
    // status step is skipped, so under an Unknown family "M src/a.c" can go on to the diff step.
    const bool listing_kept_from_status = git && hint == VcsHintKind::Diff && is_status_or_path_listing(text.text());
    if (!listing_kept_from_status &&
        (family == VcsFamily::Status || (unknown && (hint == VcsHintKind::Status || status_test(in))))) {
        return VcsOutputKind::Status;
    }
    // The hint is limited by the same log probe as diff_test, so a git log with patches passes
    // this step under an Unknown family even when the host says diff.
    if (family == VcsFamily::Diff ||
        (unknown && (diff_test(in) || (hint == VcsHintKind::Diff && !(git && looks_like_git_log_with_changes(text)))))) {
        return VcsOutputKind::Diff;
    }
    // A log hint is weaker than a status hint: it is read only after the status and diff tests
    // have failed, so a text that passed one of them has already left.
    if (family == VcsFamily::Log || (unknown && (hint == VcsHintKind::Log || log_test(in)))) return VcsOutputKind::Log;
    if (family == VcsFamily::Other || (unknown && (hint == VcsHintKind::Other || other_test(in)))) {
        return VcsOutputKind::Other;
    }
    return VcsOutputKind::Fallback;
}

}  // namespace brevora

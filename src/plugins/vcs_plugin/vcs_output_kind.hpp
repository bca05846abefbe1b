#pragma once
// What kind of command output a VCS text is (status, diff, log, other, the CVS history case
// or none of these), chosen from the route file's command families, the tool's kind tests
// and the host's hint. The "vcs" plugin copies the first four unchanged, sends the fallback
// through its per-line pass, and in the compaction mode picks a compactor by the kind.

#include <cstdint>
#include <optional>
#include <string_view>

#include "plugins/vcs_plugin/vcs_command_line.hpp"
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"
#include "plugins/vcs_plugin/vcs_output_probes.hpp"
#include "plugins/vcs_plugin/vcs_tool.hpp"

namespace brevora {

// The family that the "vcs" route capability's run_intents give an echoed command.
enum class VcsFamily : std::uint8_t { Unknown, Status, Diff, Log, Other };

enum class VcsOutputKind : std::uint8_t { Status, Diff, Log, Other, CvsHistory, Fallback };

// The family of the command: its program, then its sub-command, looked up exactly in the
// capability's run_intents; an intent named "status", "diff" or "log" (ASCII case ignored)
// gives that family, any other intent, or a sub-command the program's map lacks, Other. No
// command, no capability or no intents at all give Unknown; so does a program without intents.
VcsFamily lookup_command_family(const std::optional<VcsCommandLine>& command);

// The kind of the text. The CVS "history" command is its own case. Otherwise, with F the
// family and the tool's tests S, D, L, O (status, diff, log, other):
// status when F is status, or F is unknown and S holds or the hint says status for a known
// tool (not for git with a diff hint when the text is a bare listing of status or path
// lines); diff likewise with D (a diff hint does not take a git log with changes); without a
// tool, log or other only by F; then log and other likewise with L and O; else the fallback.
VcsOutputKind select_vcs_output_kind(const VcsProbeText& text, std::optional<VcsTool> tool, VcsHintKind hint);

}  // namespace brevora

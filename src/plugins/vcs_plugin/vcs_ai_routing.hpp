#pragma once
// The compaction mode of the "vcs" plugin: per kind of output, the compactor that the routing
// tables pick by tool, program and sub-command, the shared passes after it, the no-inflation
// guard, and the finishing fix-ups; with the "mode" value the result is recorded under.

#include <optional>
#include <string>
#include <string_view>

#include "plugins/vcs_plugin/vcs_output_kind.hpp"
#include "plugins/vcs_plugin/vcs_text_compact.hpp"

namespace brevora {

class Arena;
class DictionaryManager;

struct VcsAiCompaction {
    std::string_view mode;  // "ai-compact", "ai-compact-diff", "ai-compact-show", ...
    std::string text;
};

// Compacts the text of one slice of the given kind for a language model:
// - status ("ai-compact"): the status table's compactor, then path references and the
//   dictionary pass (both skipped for "git checkout");
// - diff ("ai-compact-diff"): the diff table's compactor, compact_vcs_text, the revision summary,
//   path references, the dictionary pass;
// - log ("ai-compact-show" for git show output, else "ai-compact-log"): the show compactor or the
//   log table's, size normalisation, compact_vcs_text and path references when the result holds
//   a "/" or "\", the dictionary pass;
// - other ("ai-compact-other"): "git grep" and "git worktree" through the git dispatch alone,
//   else the other table's compactor, compact_vcs_text, path references, the dictionary pass;
// - the CVS history case ("ai-compact-log-cvs-history") likewise with its history compactor;
// - the fallback: git show output anywhere ("ai-compact-show-fallback") through the show
//   compactor, else ("ai-compact-generic") the size-normalised text through compact_vcs_text in
//   table mode; then path references and the dictionary pass.
// Every kind then takes guard_vcs_no_inflation against the input, keep_command_header,
// compact_datetimes and match_trailing_newline.
VcsAiCompaction compact_vcs_output_for_ai(const VcsTextOptions& options, const VcsProbeText& text,
                                          std::optional<VcsTool> tool, VcsOutputKind kind,
                                          DictionaryManager* manager, Arena& arena);

}  // namespace brevora

#pragma once
// The entries the VCS router calls with a block of p4 output: each tries the block tests in a
// fixed order and returns what the compactor of the first that holds makes of the text. (The
// router gives diffs to compact_p4_diff_for_ai, p4_changes.hpp.)

#include <string>
#include <string_view>

namespace brevora {

// Working-copy output: opened, sync, move, copy or "integrate", edit/add/delete; else the
// generic lines.
std::string compact_p4_status_for_ai(std::string_view text);

// History output: labels, shelve, unshelve, filelog, "submit"; else change listings.
std::string compact_p4_log_family_for_ai(std::string_view text);

// Everything else: fstat, "where", info, "dirs", "users", "workspaces", "depot", context diffs,
// files, move, copy or "integrate", sync, resolve, revert, edit/add/delete, "branch" or "label",
// tag; else the generic lines.
std::string compact_p4_other_for_ai(std::string_view text);

}  // namespace brevora

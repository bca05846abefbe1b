// The slot of the gh, glab, az, bitbucket, repo and gerrit modules in the VCS router's
// operations table: assigns the members they provide.
#include "plugins/vcs_hosting_plugin/az_output.hpp"
#include "plugins/vcs_hosting_plugin/bitbucket_output.hpp"
#include "plugins/vcs_hosting_plugin/gerrit_output.hpp"
#include "plugins/vcs_hosting_plugin/gh_output.hpp"
#include "plugins/vcs_hosting_plugin/glab_output.hpp"
#include "plugins/vcs_hosting_plugin/hosting_detection.hpp"
#include "plugins/vcs_hosting_plugin/repo_output.hpp"
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

// The qualified name makes this a definition of a function already declared in namespace brevora,
// so a parameter list that differs from the declaration fails to compile. It also lets the
// parameter type and the names in the body be found in that namespace without a prefix.
void brevora::fill_hosting_tool_operations(VcsToolOperations& ops) {
    ops.is_gh_log_block = is_gh_log_block;
    ops.is_glab_log_block = is_glab_log_block;
    ops.is_az_log_block = is_az_log_block;
    ops.is_bitbucket_log_block = is_bitbucket_log_block;
    ops.is_repo_log_block = is_repo_log_block;
    ops.is_gerrit_log_block = is_gerrit_log_block;
    // No wrapper is needed in this slot, since plain functions are assigned throughout and no
    // parser objects are involved.
    ops.compact_gh_log_for_ai = compact_gh_log_for_ai;
    ops.compact_gh_other_for_ai = compact_gh_other_for_ai;
    ops.compact_glab_log_for_ai = compact_glab_log_for_ai;
    ops.compact_glab_other_for_ai = compact_glab_other_for_ai;
    ops.compact_az_log_for_ai = compact_az_log_for_ai;
    ops.compact_az_other_for_ai = compact_az_other_for_ai;
    ops.compact_bitbucket_log_for_ai = compact_bitbucket_log_for_ai;
    ops.compact_bitbucket_other_for_ai = compact_bitbucket_other_for_ai;
    // The repo pair differs from its neighbours: it has a status function where the other five
    // tools have a log one.
    ops.compact_repo_status_for_ai = compact_repo_status_for_ai;
    ops.compact_repo_other_for_ai = compact_repo_other_for_ai;
    ops.compact_gerrit_log_for_ai = compact_gerrit_log_for_ai;
    ops.compact_gerrit_other_for_ai = compact_gerrit_other_for_ai;
}

// The slot of the gh, glab, az, bitbucket, repo and gerrit modules in the VCS router's
// operations table: assigns the members they provide.
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

void brevora::fill_hosting_tool_operations(VcsToolOperations& /*ops*/) {}

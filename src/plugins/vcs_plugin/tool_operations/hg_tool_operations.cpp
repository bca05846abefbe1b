// The slot of the Mercurial module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

void brevora::fill_hg_tool_operations(VcsToolOperations& /*ops*/) {}

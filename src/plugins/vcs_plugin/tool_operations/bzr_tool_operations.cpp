// The slot of the Bazaar module in the VCS router's operations table: assigns the members it provides.
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

void brevora::fill_bzr_tool_operations(VcsToolOperations& /*ops*/) {}

/*
 * Serves the operation table from two places, a default that the eight fill functions build once
 * and an atomic pointer that a scope object can set, with the pointer tried first.
 */
#include "plugins/vcs_plugin/vcs_tool_operations.hpp"

#include <atomic>

#include "core/utils/once.hpp"

namespace brevora {

namespace {

VcsToolOperations build_default_tool_operations() {
    VcsToolOperations ops;
    fill_hosting_tool_operations(ops);
    fill_svn_tool_operations(ops);
    fill_hg_tool_operations(ops);
    fill_p4_tool_operations(ops);
    fill_cvs_tool_operations(ops);
    fill_bzr_tool_operations(ops);
    fill_fossil_tool_operations(ops);
    fill_darcs_tool_operations(ops);
    return ops;
}

constinit Lazy<const VcsToolOperations> g_default_operations(build_default_tool_operations);
constinit std::atomic<const VcsToolOperations*> g_installed_operations{nullptr};

}  // namespace

bool no_vcs_block(std::string_view) noexcept { return false; }

bool no_vcs_subcommand(std::string_view, std::string_view) noexcept { return false; }

std::string unchanged_vcs_text(std::string_view text) { return std::string(text); }

const VcsToolOperations& vcs_tool_operations() {
    // Acquire pairs with the release of the exchange below, so a reader that sees the pointer also
    // sees the finished copy.
    if (const VcsToolOperations* installed = g_installed_operations.load(std::memory_order_acquire)) {
        return *installed;
    }
    return *g_default_operations;
}

// The exchange publishes the address of operations_, which is complete by then because it is
// declared before replaced_. Nested scopes must end in reverse order.
ScopedVcsToolOperations::ScopedVcsToolOperations(const VcsToolOperations& operations)
    : operations_(operations),
      replaced_(g_installed_operations.exchange(&operations_, std::memory_order_acq_rel)) {}

ScopedVcsToolOperations::~ScopedVcsToolOperations() {
    g_installed_operations.store(replaced_, std::memory_order_release);
}

}  // namespace brevora

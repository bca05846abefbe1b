#pragma once
// Summaries of the messages Mercurial prints while cloning, pulling, pushing, committing,
// updating, merging, backing out, shelving and tagging ("pulling from /srv/repo" to
// "pull: /srv/repo", "tag 'rel2' added" to "tag:rel2 added").

#include <span>

#include "plugins/vcs_plugin/summary_rules/summary_rule.hpp"

namespace brevora {

// The rules of this family, in chain order.
std::span<const VcsSummaryRule> mercurial_remote_rules() noexcept;

}  // namespace brevora

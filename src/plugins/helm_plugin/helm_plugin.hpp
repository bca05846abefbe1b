#pragma once
// The "helm" plugin: an install, upgrade, status or test run becomes the command line, one line of
// the release's status fields and error lines joined by " | ", and "RES: " with the objects named.

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kHelmPluginName = "helm";
inline constexpr std::uint8_t kHelmPluginPriority = 94;

// Claims texts with a line that only helm prints, at the line's start (behind white space), exact
// case: a release report ("NAME: " with "LAST DEPLOYED: " on the next line and "STATUS: " soon
// after), 'Release "x" has been upgraded', 'Release "x" does not exist. Installing it now.',
// 'release "x" uninstalled', or a "helm install" or "helm upgrade" command line (behind a shell
// prompt too); compacts them with compact_helm.
class HelmPlugin final : public KeywordToolPlugin {
public:
    HelmPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a release report. Without status fields, errors or objects: the first line
// and "ROLLBACK: success", "REPO_UPDATE: repos=N", "DEPS: downloads=N", the "uninstalled" line or
// the "Version:" line; a text with none of these comes back unchanged.
std::string compact_helm(std::string_view text);

}  // namespace brevora

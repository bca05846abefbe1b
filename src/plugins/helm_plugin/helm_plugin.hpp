#pragma once
// The "helm" plugin: an install, upgrade, status or test run becomes the command line, one line of
// the release's status fields and error lines joined by " | ", and "RES: " with the objects named.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kHelmPluginName = "helm";
inline constexpr std::uint8_t kHelmPluginPriority = 94;

// Claims texts holding helm's framing, exact case: a release report ("NAME: " with
// "LAST DEPLOYED: " on the next line and "STATUS: " soon after), or two kinds of its lines among
// 'Release "x" has been upgraded', 'Release "x" does not exist. Installing it now.',
// 'release "x" uninstalled', "Error: UPGRADE FAILED: ..." or "Error: INSTALLATION FAILED: ...",
// and a "helm install" or "helm upgrade" command line. One line claims nothing. Compacts them
// with compact_helm.
class HelmPlugin final : public KeywordToolPlugin {
public:
    HelmPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a release report: its fields, helm's "Error: " lines, its objects, the
// release news right above it, the notes of a report (to a blank line) and its object tables (to
// a blank line or a line not in a table's form) go into the status and "RES: " lines at the end,
// save the error lines of the notes and tables; every other line stays as written. Without status fields, errors
// or objects: "ROLLBACK: success", "REPO_UPDATE: repos=N", "DEPS: downloads=N", the
// "uninstalled" line or the "Version:" line in the place of the lines it tells of; a text with
// none of these comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string compact_helm(std::string_view text, std::span<const std::uint32_t> feeds = {});

}  // namespace brevora

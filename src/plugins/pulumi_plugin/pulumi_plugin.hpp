#pragma once
// The "pulumi" plugin: a preview or update becomes the command line, its error and "Resources:"
// lines, "OPS: +a ~m -d" and one letter record per resource operation ("A", "M", "D").

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kPulumiPluginName = "pulumi";
inline constexpr std::uint8_t kPulumiPluginPriority = 92;

// Claims texts holding "previewing update", "updating (", "pulumi:pulumi:stack" or "pulumi up"
// (any ASCII case); compacts them with compact_pulumi.
class PulumiPlugin final : public KeywordToolPlugin {
public:
    PulumiPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a preview or update. An operation line that is also an error line is
// kept whole among the error lines besides its record. "type name" of an operation becomes a reference
// (as compact_path_with_dictionary cuts it) when a manager is given. Without operations: the first
// line and the first "unchanged" line, "OUTPUTS: N", the "Successfully installed" line or the first
// line starting with "v"; a text with none of these comes back unchanged.
std::string compact_pulumi(std::string_view text, DictionaryManager* manager);

}  // namespace brevora

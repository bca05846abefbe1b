#pragma once
// The "pulumi" plugin: a preview or update becomes the command line, its error and "Resources:"
// lines, "OPS: +a ~m -d" and one letter record per resource operation ("A", "M", "D").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kPulumiPluginName = "pulumi";
inline constexpr std::uint8_t kPulumiPluginPriority = 92;

// Claims texts holding two kinds of pulumi's own lines, exact case: a "pulumi up", "preview",
// "destroy" or "refresh" command line, the run's opening ("Updating (dev)"), the stack's
// operation line ("+ pulumi:pulumi:Stack shop-dev create"), "Resources:" with a count below it,
// or "Duration: 5s". One line claims nothing. Compacts them with compact_pulumi.
class PulumiPlugin final : public KeywordToolPlugin {
public:
    PulumiPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a preview or update: operation lines go into "OPS: +a ~m -d" and their
// records at the end, one per resource and letter (an update writes each step of a resource); the
// run's opening, its links, table heading and duration go, and the resources' headings under
// "Diagnostics:"; the "Resources:" line is collapsed and the counts under it go where operations
// stand for them; every other line stays as written. An operation line that is also an error line
// stays, trimmed, besides its record. "type name" of an operation becomes a
// reference (as compact_path_with_dictionary cuts it) when a manager is given. Without operations
// or records: the first "unchanged" line collapsed, "OUTPUTS: N", the "Successfully installed"
// line or the first line starting with "v", in the place of its line; a text with none of these
// comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string compact_pulumi(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds = {});

}  // namespace brevora

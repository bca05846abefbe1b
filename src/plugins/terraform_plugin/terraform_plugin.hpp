#pragma once
// The "terraform" plugin: a plan or apply becomes the command line, "PLAN: +a ~c -d", one letter
// record per announced resource ("A", "M", "D", "R", "*"), the error lines and "computed: N attrs".

#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kTerraformPluginName = "terraform";
inline constexpr std::uint8_t kTerraformPluginPriority = 90;

// Claims texts with a line that only terraform prints, at the line's start (behind white space),
// exact case: "Plan: N to add, N to change, N to destroy" (N to import before them too),
// "Terraform will perform the following actions:", "Terraform used the selected providers",
// "Apply complete!", or a "terraform plan" or "terraform apply" command line (behind a shell
// prompt too); compacts them with compact_terraform.
class TerraformPlugin final : public KeywordToolPlugin {
public:
    TerraformPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a plan or apply. Resource addresses become "$P" references when a
// manager is given (as compact_path_with_dictionary cuts them). A run with nothing of the above
// gives the first line and one of "ST:[CLEAN]", "IMPORT: successful", "WS: <line>" or the
// "Terraform v" line; a text with none of these comes back unchanged.
std::string compact_terraform(std::string_view text, DictionaryManager* manager);

}  // namespace brevora

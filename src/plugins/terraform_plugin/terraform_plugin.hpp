#pragma once
// The "terraform" plugin: a plan or apply becomes the command line, "PLAN: +a ~c -d", one letter
// record per announced resource ("A", "M", "D", "R", "*"), the error lines and "computed: N attrs".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kTerraformPluginName = "terraform";
inline constexpr std::uint8_t kTerraformPluginPriority = 90;

// Claims texts holding two kinds of terraform's own lines, as terraform writes them (exact case,
// tails checked): a "terraform plan" or "terraform apply" command line, the plan's counts
// ("Plan: N to add, N to change, N to destroy."), its headings, a resource header ("# x will be
// created"), a resource line after such a header, a resource's progress ("x: Creating..."), an
// apply's end ("Apply complete! Resources: ..."), "No changes. ..." or an error box's "│ Error: ".
// One line, however exact, claims nothing. Compacts them with compact_terraform.
class TerraformPlugin final : public KeywordToolPlugin {
public:
    TerraformPlugin();
    std::type_index type_id() const override;
};

// The compacted form of a plan or apply. Terraform's own lines go or become records in their
// places; every other line stays as written. A resource's header becomes its record ("A", "M",
// "D", "R" or "*" and its address) and its block's lines are folded only where the block closes
// (its header, opening line and closing brace in the plan): its opening, structure and values
// known only after apply go, its known values stay with their alignment made one blank. A plan's
// records ("PLAN: +a ~c -d" of its counts line, "computed: N attrs" of its closed blocks) stand
// before the record of its first such block, or in the place of its counts line when it has none;
// its counts line goes where that head is in the slice, and stays as written where another slice
// holds it. Progress lines, its headings and the lines of an error box that closes go, save error
// lines; the run's end with the totals it applied stays. Resource addresses become "$P" references when a manager is given
// (as compact_path_with_dictionary cuts them). A run with nothing of the above has one of
// "ST:[CLEAN]", "IMPORT: successful", "WS: * <workspace>" or the "Terraform v" line in the place of the
// line it comes from; a text with none of these comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
// `place`: where the slice stands in its input, whose plans are read once (terraform_plan_census);
// without an input, the text's own.
std::string compact_terraform(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds = {},
                              const SlicePlace& place = {});

}  // namespace brevora

#pragma once
// The "bazel" plugin: a build or test log becomes its command line and its informative lines
// (analysis, targets built, test verdicts, timings, errors); "bazel version" output becomes
// "VER <label> target=<target>", "bazel query" output "TARGETS[n]: //a, //b", and sync and clean
// runs with nothing else to show one fixed record each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plugins/infra_tools_common/keyword_tool_plugin.hpp"

namespace brevora {

inline constexpr std::string_view kBazelPluginName = "bazel";
inline constexpr std::uint8_t kBazelPluginPriority = 95;

// Claims texts with a line that only bazel prints, at the line's start (behind white space and the
// time stamp of --show_timestamps), exact case: "INFO: Analyzed N targets", "INFO: Analyzed target",
// "INFO: Build completed", or a "bazel build" or "bazel test" command line (behind a shell prompt
// too); compacts them with compact_bazel.
class BazelPlugin final : public KeywordToolPlugin {
public:
    BazelPlugin();
    std::type_index type_id() const override;
};

// The compacted form of bazel output (escapes already removed); a text of which nothing beyond
// its first line would be kept comes back unchanged.
// `feeds`: the offsets of the text's line feeds where a slice's line table holds them, else empty.
std::string compact_bazel(std::string_view text, std::span<const std::uint32_t> feeds = {});

}  // namespace brevora

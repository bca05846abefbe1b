#pragma once
// The eight version-control tools the VCS router tells apart, in detection order, with the
// names under which configuration files, program words and metadata refer to them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora {

// The order is the tie-break of tool detection: an earlier tool wins an equal score. The
// code-hosting command-line tools (gh, glab, az, bitbucket, gerrit, repo) have no value of
// their own: their output is git output.
enum class VcsTool : std::uint8_t { Git, Svn, Hg, P4, Cvs, Bzr, Fossil, Darcs };

inline constexpr std::array<VcsTool, 8> kVcsTools = {
    VcsTool::Git, VcsTool::Svn, VcsTool::Hg,     VcsTool::P4,
    VcsTool::Cvs, VcsTool::Bzr, VcsTool::Fossil, VcsTool::Darcs,
};

// "git", "svn", "hg", "p4", "cvs", "bzr", "fossil" or "darcs": the metadata value "tool".
constexpr std::string_view vcs_tool_name(VcsTool tool) noexcept {
    constexpr std::array<std::string_view, 8> kNames = {"git", "svn", "hg", "p4", "cvs", "bzr", "fossil", "darcs"};
    return kNames[static_cast<std::size_t>(tool)];
}

// The tool of a name, trimmed and ASCII-lower-cased: its own name, or "subversion",
// "mercurial", "perforce" or "bazaar". Anything else is none. Allocates nothing.
std::optional<VcsTool> vcs_tool_from_name(std::string_view name) noexcept;

}  // namespace brevora

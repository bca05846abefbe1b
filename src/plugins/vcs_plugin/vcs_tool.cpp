/*
 * Finds the tool for a written name by scanning a constant table in which several names may lead
 * to one tool.
 */
#include "plugins/vcs_plugin/vcs_tool.hpp"

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

struct ToolName {
    std::string_view name;
    VcsTool tool;
};

// The size must match the rows: a spare row would hold an empty name with the first tool, Git, and
// a blank word would match it.
constexpr std::array<ToolName, 12> kAcceptedNames = {{
    {"git", VcsTool::Git},
    {"svn", VcsTool::Svn},
    {"subversion", VcsTool::Svn},
    {"hg", VcsTool::Hg},
    {"mercurial", VcsTool::Hg},
    {"p4", VcsTool::P4},
    {"perforce", VcsTool::P4},
    {"cvs", VcsTool::Cvs},
    {"bzr", VcsTool::Bzr},
    {"bazaar", VcsTool::Bzr},
    {"fossil", VcsTool::Fossil},
    {"darcs", VcsTool::Darcs},
}};

}  // namespace

std::optional<VcsTool> vcs_tool_from_name(std::string_view name) noexcept {
    const std::string_view trimmed = trim(name);
    for (const ToolName& accepted : kAcceptedNames) {
        if (eq_ignore_ascii_case(trimmed, accepted.name)) return accepted.tool;
    }
    return std::nullopt;
}

}  // namespace brevora

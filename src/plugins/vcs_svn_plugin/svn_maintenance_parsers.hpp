#pragma once
// The parser objects of "svn cleanup", "svn resolve" and "svn export". Like the status family
// they skip blank lines and the bare echoed command, and keep a line that fits no rule as Text
// collapsed to single blanks; none when no line is kept.

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// The first "Cleanup completed." or "Cleaned up." (ASCII case ignored) as "ST:[CLEANED]"; later
// ones dropped.
class SvnCleanupParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "Resolved conflict at ", "Resolved: " or "Resolved conflicted state of " and a path as
// "[resolved] {path}".
class SvnResolveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// The first "Export complete." (ASCII case ignored) as "ST:[EXPORTED]", later ones dropped;
// "Exported revision 1234." as "r1234"; "Exporting {path}" as the path.
class SvnExportParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

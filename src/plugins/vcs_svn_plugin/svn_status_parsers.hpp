#pragma once
// The parser objects of svn's per-path commands (status, update, switch, relocate, lock,
// unlock, revert). Each reads the trimmed lines without blank lines and the bare echoed command
// ("svn update", ASCII case ignored) and turns every other line into one VcsLine or drops it;
// none when no line is kept. A line that fits no rule is kept as Text (collapsed to single
// blanks, except in the status parser).

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// Status lines as Change with their code ("M src/a.c"); progress and summary lines dropped
// ("Checked out revision 7.", "Merged …", "Cleanup completed."); a path line without ":" and
// under 200 bytes as Change without code; the rest as Text.
class SvnStatusParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "Updating 'src/lib':" as "M src/lib"; a change letter followed by white space and a path
// ("A", "D", "C" shown as "!", "G" and "U" shown as "M"); status lines; "Updated to revision 5."
// and "At revision 5." as "r5"; "Updated 3 files." as "3 files". "Updating '.':" is dropped.
class SvnUpdateParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// Updated paths, status lines and the new revision as the update parser reads them; "Switched
// to new URL: {url}" as "switched" when the url is the command's target, else "switch-url: {url}".
class SvnSwitchParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "Relocated '{old}' to new URL {new}" as "relocated: {old}" when {new} is the command's target,
// else "relocate: {old} -> {new}".
class SvnRelocateParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "'a.c' locked by user 'alice'." as "[lock(alice)] a.c" ("[lock] a.c" without a user). The
// client's "svn: " lines stay text: a path quoted in "svn: warning: … already locked" is no lock.
class SvnLockParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "'a.c' unlocked." as "[unlock] a.c"; the client's "svn: " lines stay text.
class SvnUnlockParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "Reverted 'src/a.c'" as "R src/a.c"; a path line as Change without code.
class SvnRevertParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

#pragma once
// The parser object of hg diff (plain, with git-style headers, or a diffstat): one "DIFF://"
// line per file header, patch and diffstat lines kept in their compact form.

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// One patch or diffstat line, pushed into `lines` (true), or nothing (false). `raw` is the line
// without its line end and trailing carriage returns, `trimmed` the same trimmed. First rule
// first: an extended header ("index ", "new file mode ", "rename from ", "Binary files " …)
// kept; a file line ("--- ", "+++ ", "*** ") up to its first tab; a hunk header ("@@") as Text;
// content (raw begins with a blank, "+" or "-", trimmed not with "+++" or "---") as a RawLine of
// the raw line; a diffstat line (" | " and a "+" or "-") as a DiffStat.
bool parse_generic_patch_or_stat_line(std::string_view raw, std::string_view trimmed, VcsLines& lines);

// Blank lines skipped. "diff -r 1a2b -r 3c4d src/a.c" gives "DIFF://src/a.c (1a2b 3c4d)" (the
// last word when it is a path, with the words after each "-r"; nothing when it is no path);
// "diff --git a/src/a.c b/src/a.c" gives "DIFF://src/a.c" when that is a path; other lines go to
// parse_generic_patch_or_stat_line, and what that leaves becomes a Change when it is a path and
// stays otherwise. Inside a hunk (from "@@" to the first non-blank line that begins with none of
// blank, "+", "-", "\"), a line beginning with a blank, "+" or "-" is content whatever it reads.
class HgDiffParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

#pragma once
// The parser objects of seven p4 sub-commands. Each reads the trimmed lines that are not blank,
// skips its echoed command line (judged in any case), and gives none when it produced no line.
// Rendered in the Perforce form: Text as written, Change "{path}" or "R {path}", Status
// "{label}: {value}", Commit "commit {number}".

#include <optional>
#include <string_view>

#include "plugins/vcs_line_grammar/vcs_line.hpp"

namespace brevora {

// "p4 info" (skips lines beginning "p4 info"): the "Key: value" lines gathered into at most six
// lines: "User: {} | Client: {} | Host: {}", "Root: {}", "Cwd: {}", "Server: {} | SRoot: {}",
// "SDate: {} | Ver: {} | Case: {} | Unicode: {}" (the date cut to the second), then every other
// line, other fields with dates cut and sizes shortened, joined by " | ". A repeated key keeps its
// last value; "Server uptime", "Client address", "Server license" and "Client unknown" are dropped.
class P4InfoParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 where" (skips lines beginning "p4 where"): "//depot/a.c //ws/a.c /home/u/ws/a.c" as the
// three lines "depot: …", "client: …", "local: …" (the local path keeps its blanks); any other
// line as it stands.
class P4WhereParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 labels" (skips lines beginning "p4 labels"): "Label {name} {date} [{time}] [{word}]
// '{description}'" keeps the name, the date, a clock time ("10:20:30", four digits or more), the
// word after the third ("Label rel1 2024/03/01 by dev1" gives "Label rel1 2024/03/01 dev1") and
// the description without its quotes. A line with a single "'" has no description.
class P4LabelsParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 dirs" (skips lines beginning "p4 dirs"): every line as it stands, depot paths as changes.
class P4DirsParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 unshelve" (skips the line "p4 unshelve"): "commit {number}" for a change number (once for
// a run of the same number), the depot path of a file line, "{count} restored", else the line
// with single blanks.
class P4UnshelveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 resolve" (skips the line "p4 resolve"): "//a.c - resolved using theirs" as "theirs: //a.c",
// "… - skipped …" as "skip: //a.c", "3 files resolved, 1 conflict remaining." as
// "3 resolved, 1 conflict", else the line with single blanks.
class P4ResolveParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

// "p4 revert" (skips the line "p4 revert"): "//a.c#3 - reverted" (any case) as "R //a.c#3",
// "{count} files reverted" as "{count} reverted", else the line with single blanks.
class P4RevertParser final : public VcsCommandParser {
public:
    std::optional<VcsLines> parse(std::string_view text) const override;
};

}  // namespace brevora

#pragma once
// The path passes of the VCS router: which tokens of VCS output are paths, the per-line pass
// that turns them into dictionary references, the whole-text pass that puts the often used
// references into a "[paths] " legend, the echoed command line at the head of a text, and
// the short form of a byte count.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/cow_text.hpp"

namespace brevora {

class DictionaryManager;

// Whether a token looks like a file or directory path. Surrounding double quotes are
// removed first. Never for a token with "@", "(", ")", ";", "=", "<" or ">", a web address,
// a dot file whose name after the dot is only ASCII letters, digits and "_" (".gitignore"),
// a host-name suffix on its own (".com", ".de"), a name with one dot and no separator other
// than "package.json" and "Cargo.toml", or a dotted run of digits. A token with "/" or "\"
// is a path; so are "Makefile", "Dockerfile", names ending in ".rs", ".md" or ".lock", and
// dotted names of three or more parts that hold an ASCII letter or begin with ".".
bool looks_like_path_token(std::string_view token);

// The line with its paths replaced by the manager's references: the path of a long status
// line ("modified:   src/a.c"), of a short one ("M  src/a.c") or of a depot line
// ("... //depot/a.c#3"), else every path-like token, except in a diff body line (one that,
// once its leading white space is gone, begins with "+" or "-" but not "+++" or "---") and
// except the host part right after "http:" or "https:". Unchanged (borrowed) when `enabled`
// is false, without a manager, or when nothing is replaced.
CowText dictionaryize_path_tokens(bool enabled, std::string_view line, DictionaryManager* manager);

// The whole-text path pass of the compaction mode. Path references ("$P12") used fewer times
// than the process-wide path options ask are replaced by their paths; the others are listed
// once, as "[paths] $P1=path; $P2=path", on the first line (on the second when the first is
// an echoed VCS command), depot paths under a listed path are written with its reference,
// and a reference listed once by another listed path only is folded into that one. When the
// text with the legend is not shorter than the text with every listed path written out, the
// latter is returned. Unchanged when the path options are disabled or no reference is used
// often enough. Without a manager nothing is listed.
std::string dictionaryize_vcs_paths(std::string_view text, DictionaryManager* manager);

// One entry of the "[paths] " legend: a path reference and its path.
struct PathLegendPair {
    std::string reference;
    std::string path;

    bool operator==(const PathLegendPair&) const = default;
};

// The legend step of dictionaryize_vcs_paths that folds entries into each other: while some
// entry's reference is not used by `text` (at a token boundary) and is used by the path of
// exactly one other entry, the first such entry is written into that path and leaves the
// legend. Each fold touches only the entries whose uses it changes.
std::vector<PathLegendPair> fold_single_use_legend_pairs(std::vector<PathLegendPair> pairs, std::string_view text);

// The first line of `text` that is not blank, without its leading white space and trailing
// carriage returns, when detect_vcs_tool_from_command_line finds a tool in it; none
// otherwise, whatever the later lines hold.
std::optional<std::string_view> find_vcs_command_line(std::string_view text);

// A byte count with optional "," separators ("1,234", "+2048") as a short size in powers of
// 1024: "512B", "2K", "1.2K", "1M", up to "T"; one decimal unless the value is within 0.05 of
// a whole number. None for an empty text, a sign alone, a "-", any other character, or a
// value beyond 64 bits.
std::optional<std::string> parse_grouped_number(std::string_view text);

}  // namespace brevora

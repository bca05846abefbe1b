#pragma once
// The line-by-line compactor of the VCS router's compaction mode (`compact_vcs_text`), the
// text options of the "vcs" plugin it reads, and the per-line diff state that it and the
// plain per-line pass carry from line to line, and the blank-run pattern its passes share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora {

class Arena;
class DictionaryManager;
class Regex;

// The text options of the "vcs" plugin (override files may change them).
struct VcsTextOptions {
    std::uint64_t max_blank_lines = 1;  // blank lines of one run that survive
    bool dictionaryize_paths = true;    // paths become dictionary references
    bool compact_leading_ws = true;     // leading indentation is shortened
    bool collapse_blank_lines = true;   // runs of blank lines are shortened

    bool operator==(const VcsTextOptions&) const = default;
};

// Carried from line to line of one text; both start false.
struct DiffLineState {
    bool python_file = false;  // the file of the latest diff header is a Python file: indentation stays
    bool in_diff = false;      // a diff header has been seen; never cleared within a text
};

// Updates the state from one line (untrimmed). `in_diff` is set by a trimmed line beginning
// "diff --git" or "Index: ", or a line beginning "+++", "---" or "@@ -" (a hunk header, which
// starts the body even where a tool compactor replaced the file headers before it, as the
// Subversion one does with its "DIFF:" line). `python_file` follows the path of a "+++"
// header (after "b/" and "a/" prefixes; "/dev/null" leaves it) or the second path of a
// "diff --git " header (after "b/" prefixes; quoted paths read with escapes).
void update_diff_line_state(std::string_view line, DiffLineState& state);

// The first path token of `text` and the bytes it took: a double-quoted token (a backslash
// takes the next byte literally, each byte read as a Latin-1 character; the count includes
// the closing quote) or the run up to the first white space. None for an empty text, an
// unclosed quote or an empty run.
std::optional<std::pair<std::string, std::size_t>> parse_diff_path_token(std::string_view text);

// Whether the path, without surrounding double quotes and ASCII case ignored, ends in ".py"
// or ".pyi".
bool is_python_path(std::string_view path);

// The pattern of a run of two or more spaces or tabs, which the line passes shorten.
const Regex& multi_space_regex();

// Compacts VCS output for a language model, line by line: terminal escapes removed;
// separator rules (10 or more of one of "*", "-", "=", "_") and transfer progress ("Counting
// objects:", "Total … delta … reused" …) dropped; diff body lines kept byte for byte; other
// lines with shorter indentation (and, in `table_mode`, table gaps shortened), summarised by
// summarize_vcs_command, paths turned into references, time-zone tails cut from date lines;
// runs of blank lines collapsed and repeated "To http…"/"From http…" lines dropped. The kept
// lines are joined with line feeds, without one after the last.
std::string compact_vcs_text(const VcsTextOptions& options, std::string_view text, DictionaryManager* manager,
                             Arena& arena, bool table_mode);

}  // namespace brevora

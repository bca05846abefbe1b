#pragma once
// The paths of a C/C++ build log as dictionary references: include and library paths inside a line,
// and the closing legend of the "$P" references a compacted log uses (or, when the legend does not
// pay for itself, the references written back as paths), which restoring takes out again.

#include <string>
#include <string_view>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/utils/arena.hpp"

namespace brevora {

// The line with every path after "-I", "-L", a blank, a tab, "(", '"' or "'" that holds a
// separator (or follows "-I" or "-L") in its reference form. The line itself when nothing
// changes; otherwise the new text, placed in `arena`.
std::string_view intern_gcc_paths(std::string_view text, DictionaryManager* manager, Arena& arena);

// The final text of a compacted log: `compacted` with a "paths: " legend of its "$P" references
// when that is not longer than `input`; else `compacted` with those references written back as
// paths when that is not longer; else `input`.
std::string finalize_gcc_compaction(std::string_view input, std::string_view compacted, DictionaryManager* manager);

// Whether some line may be a legend that finalize_gcc_compaction wrote: a line begins with
// "paths: " and the dictionary holds paths. Allocates nothing.
bool may_hold_path_legend(std::string_view text, const Dictionary& dictionary) noexcept;

// The text without its legend lines ("paths: " and items "alias=directory" joined by "; ", each
// naming a path entry of the dictionary and its directory, the references in them expanded or
// not): the aliases are dictionary entries, expanded where the log uses them, so a restored log
// gains no line. Every other byte stays.
std::string remove_path_legend_lines(std::string_view text, const Dictionary& dictionary);

}  // namespace brevora

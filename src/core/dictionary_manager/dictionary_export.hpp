#pragma once
// Turns a DictionaryManager into the output Dictionary. Directories that many absolute
// paths share get "$D" entries of their own, and those paths are written relative to them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/dictionary_manager/reserved_ids.hpp"
#include "core/output_record/compression_output.hpp"
#include "core/utils/arena.hpp"

namespace brevora {

class ThreadPool;

// A node of the export's directory tree.
struct DirectoryNode {
    std::map<std::string, DirectoryNode, std::less<>> children;  // byte-wise name order
    // Absolute paths whose components pass through this node (its own included).
    std::uint64_t path_count = 0;
    // Whether the node has children left out of `children`: last components of paths, no
    // other path's directory, that too few paths end in to count in the walk.
    bool quiet_files = false;
};

// A "$D" reference and its value after one substitution of a leading "$D" reference.
struct ResolvedDirectory {
    std::string reference;
    std::string value;
};

// One map of the export in key order: keys and values borrow the manager's texts, or texts the
// export writes itself and keeps (keep), packed one after the other.
struct ExportedEntries {
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    // A copy of `text` that lives as long as the entries (moves included).
    std::string_view keep(std::string_view text);

private:
    std::unique_ptr<Arena> owned_;  // nothing allocated while nothing is kept
};

// What export_dictionary puts into its maps, without copying the texts the manager holds;
// valid while the manager lives unchanged. With a pool, the maps are made at the same time.
struct DictionaryExport {
    ExportedEntries paths;
    ExportedEntries packages;
    ExportedEntries macros;
    ExportedEntries directories;
    ExportedEntries flags;
};
// `settled`: the run that wrote the manager is over and no thread writes it any more, so its
// maps are read without their locks.
DictionaryExport export_dictionary_entries(const DictionaryManager& manager, ThreadPool* pool = nullptr,
                                           bool settled = false);

// A new Dictionary of everything registered so far, in the manager and in every lane it
// opened; the manager is left unchanged. `settled` as for export_dictionary_entries.
Dictionary export_dictionary(const DictionaryManager& manager, bool settled = false);

// "\" turned into "/", then runs of "/" collapsed into one.
std::string normalize_dictionary_path(std::string_view text);

// Walks `children` depth first in name order and adds a "$D" entry (numbered from
// `counter`, passing over reserved numbers) for every directory that qualifies; nested
// entries are written relative to the nearest enclosing one (`base`).
void walk_directory_tree(const std::map<std::string, DirectoryNode, std::less<>>& children,
                         std::string_view base, std::string_view relative, std::uint64_t& counter,
                         const ReservedIds& reserved, StringMap& directories);

}  // namespace brevora

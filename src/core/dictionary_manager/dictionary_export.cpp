#include "core/dictionary_manager/dictionary_export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::dictionary_manager::methods";
// A directory entry needs a full name of this many bytes ...
constexpr std::size_t kMinDirectoryNameLength = 16;
// ... and children (or, as a leaf, itself) passed by more than this many paths.
constexpr std::uint64_t kMinPathsThrough = 10;
// Components of a path below this depth stay out of the tree, which bounds the recursion
// of the walk and of the tree's destruction on absurdly deep paths.
constexpr std::size_t kMaxTreeDepth = 256;

bool is_absolute_normalized(std::string_view path) {
    if (path.empty()) return false;
    if (path.front() == '/') return true;
    return path.size() >= 3 && is_ascii_alpha(path[0]) && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// A first segment of exactly a letter and ":" names a Windows drive.
bool starts_with_drive(std::string_view full_name) {
    const std::string_view first = full_name.substr(0, full_name.find('/'));
    return first.size() == 2 && is_ascii_alpha(first[0]) && first[1] == ':';
}

// The last component of a path, a file as a rule, and the node of its directory.
struct FileOfTree {
    DirectoryNode* directory;
    std::string_view name;
    bool operator<(const FileOfTree& other) const noexcept {
        return directory != other.directory ? std::less<>()(directory, other.directory) : name < other.name;
    }
    bool operator==(const FileOfTree& other) const noexcept = default;
};

// Adds the directories of `path` to the tree. Its last component goes to `files` instead, to be
// placed once all directories are in (place_files), unless the depth limit ends the path first.
void add_to_tree(DirectoryNode& root, std::string_view path, std::vector<FileOfTree>& files) {
    DirectoryNode* node = &root;
    std::size_t depth = 0;
    std::size_t pos = 0;
    while (pos < path.size() && depth < kMaxTreeDepth) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        if (end > pos) {
            const std::string_view name = path.substr(pos, end - pos);
            if (path.find_first_not_of('/', end) == std::string_view::npos) {
                files.push_back({node, name});
                return;
            }
            auto it = node->children.find(name);
            if (it == node->children.end()) it = node->children.emplace(std::string(name), DirectoryNode{}).first;
            node = &it->second;
            ++node->path_count;
            ++depth;
        }
        pos = end + 1;
    }
}

// Puts the last components of the paths into the tree as add_to_tree would have put them with
// the directories: a component that is a directory as well counts its paths there, one that
// enough paths end in becomes a node, and the others only mark their directory (quiet_files),
// which keeps the tree from a node for every file.
void place_files(std::vector<FileOfTree>& files) {
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size();) {
        std::size_t end = i + 1;
        while (end < files.size() && files[end] == files[i]) ++end;
        const std::uint64_t count = end - i;
        DirectoryNode& directory = *files[i].directory;
        const auto it = directory.children.find(files[i].name);
        if (it != directory.children.end()) {
            it->second.path_count += count;
        } else if (count > kMinPathsThrough) {
            directory.children.emplace(std::string(files[i].name), DirectoryNode{{}, count});
        } else {
            directory.quiet_files = true;
        }
        i = end;
    }
}

// Whether a node of the tree has no children at all, listed or quiet.
bool has_no_children(const DirectoryNode& node) noexcept { return node.children.empty() && !node.quiet_files; }

// Whether reference `a` was numbered before `b` ("$D9" before "$D10").
bool numbered_before(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Each directory entry with a leading "$D" reference of its value substituted once, in
// walk order, then sorted by the length of that value, longest first (stable).
std::vector<ResolvedDirectory> resolve_directories(const StringMap& directories) {
    std::vector<const StringMap::value_type*> walk_order;
    walk_order.reserve(directories.size());
    for (const auto& entry : directories) walk_order.push_back(&entry);
    std::sort(walk_order.begin(), walk_order.end(),
              [](const auto* a, const auto* b) { return numbered_before(a->first, b->first); });
    std::vector<ResolvedDirectory> resolved;
    resolved.reserve(directories.size());
    for (const StringMap::value_type* entry : walk_order) {
        std::string value = entry->second;
        if (value.size() >= 2 && value.starts_with("$D")) {
            const std::string_view head = std::string_view(value).substr(0, value.find('/'));
            if (const auto target = directories.find(std::string(head)); target != directories.end()) {
                std::string substituted;
                std::size_t pos = 0;
                for (std::size_t hit; (hit = value.find(head, pos)) != std::string::npos; pos = hit + head.size()) {
                    substituted.append(value, pos, hit - pos).append(target->second);
                }
                substituted.append(value, pos);
                value = std::move(substituted);
            }
        }
        resolved.push_back({entry->first, std::move(value)});
    }
    std::stable_sort(resolved.begin(), resolved.end(), [](const ResolvedDirectory& a, const ResolvedDirectory& b) {
        return a.value.size() > b.value.size();
    });
    return resolved;
}

// Finds, for a path, the first resolved directory (in longest-first order) that is a
// prefix of it ending where a reference cannot continue. Looks up each distinct value
// length once instead of trying every directory.
class DirectoryPrefixes {
public:
    explicit DirectoryPrefixes(const std::vector<ResolvedDirectory>& resolved) {
        for (const ResolvedDirectory& item : resolved) {
            by_value_.try_emplace(item.value, &item);  // the earliest item of a value wins
            if (lengths_.empty() || lengths_.back() != item.value.size()) lengths_.push_back(item.value.size());
        }
    }

    const ResolvedDirectory* match(std::string_view path) const {
        for (const std::size_t length : lengths_) {
            if (length > path.size()) continue;
            if (!may_write_reference_before(path, length)) continue;
            if (const auto it = by_value_.find(path.substr(0, length)); it != by_value_.end()) return it->second;
        }
        return nullptr;
    }

private:
    std::unordered_map<std::string_view, const ResolvedDirectory*> by_value_;
    std::vector<std::size_t> lengths_;  // distinct value lengths, longest first
};

// The exported value of one path entry, given its normal form: the path itself, or a
// rewritten text kept by `paths`; `scratch` is the rewriting's room.
std::string_view exported_path(std::string_view path, std::string_view normalized, const DirectoryPrefixes& prefixes,
                               ExportedEntries& paths, std::string& scratch) {
    // Only a path already in normal form is rewritten: "\" and "//" come back as written.
    if (normalized != path || !is_absolute_normalized(normalized)) return path;
    const ResolvedDirectory* directory = prefixes.match(normalized);
    if (!directory) return path;
    scratch.assign(directory->reference);
    scratch.append(normalized.substr(directory->value.size()));
    return paths.keep(scratch);
}

// Whether normalize_dictionary_path changes the text.
bool needs_normalizing(std::string_view text) noexcept {
    return text.find('\\') != std::string_view::npos || text.find("//") != std::string_view::npos;
}

using EntryViews = std::vector<std::pair<std::string_view, std::string_view>>;

// An entry with its key's first eight bytes read as one number, which orders most pairs
// without reading the keys again (references are short).
struct SortedEntry {
    std::uint64_t head;
    std::string_view key;
    std::string_view value;

    bool operator<(const SortedEntry& other) const noexcept {
        return head != other.head ? head < other.head : key < other.key;
    }
};

std::uint64_t key_head(std::string_view key) noexcept {
    std::uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b) head = (head << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
    return head;
}

using EntryMap = DictionaryManager::EntryMap;
using EntryMapOf = const EntryMap& (DictionaryManager::*)() const noexcept;

// The maps of one kind: the manager's own, then those of its lanes.
std::vector<const EntryMap*> maps_of(const DictionaryManager& manager, EntryMapOf map) {
    std::vector<const EntryMap*> maps{&(manager.*map)()};
    for (const auto& lane : manager.lanes()) maps.push_back(&((*lane).*map)());
    return maps;
}

// The entries of a manager's maps of one kind in place, in the byte order of their keys; once
// the run that wrote them is over (`settled`), no thread writes the maps and their shards are read
// without the locks. With
// a pool, groups of shards are read and sorted at the same time, then merged straight into the
// result; each group's list is sized beforehand from its shards, so nothing grows by doubling.
EntryViews sorted_entries(const DictionaryManager& manager, EntryMapOf map, ThreadPool* pool, bool settled) {
    // A map never written, as most of a short input's are, has nothing to list.
    const bool none_written = (manager.*map)().never_written() &&
                              std::all_of(manager.lanes().begin(), manager.lanes().end(),
                                          [&](const auto& lane) { return ((*lane).*map)().never_written(); });
    if (none_written) return {};
    std::vector<std::pair<const EntryMap*, std::size_t>> shard_list;
    for (const EntryMap* part : maps_of(manager, map)) {
        if (part->never_written()) continue;
        for (std::size_t shard = 0; shard < part->shard_count(); ++shard) shard_list.emplace_back(part, shard);
    }
    const std::size_t shards = shard_list.size();
    const std::size_t groups = pool == nullptr ? 1 : std::clamp<std::size_t>(pool->thread_count(), 1, shards);
    auto collect = [&](std::size_t group) {
        const std::size_t first = group * shards / groups;
        const std::size_t last = (group + 1) * shards / groups;
        std::size_t count = 0;
        for (std::size_t i = first; i < last; ++i) {
            const auto [shard_map, shard] = shard_list[i];
            count += settled ? shard_map->settled_shard_size(shard) : shard_map->shard_size(shard);
        }
        std::vector<SortedEntry> part;
        part.reserve(count);
        for (std::size_t i = first; i < last; ++i) {
            const auto [shard_map, shard] = shard_list[i];
            const auto add = [&](const std::string& key, const std::string& value) {
                part.push_back(SortedEntry{key_head(key), key, value});
            };
            if (settled) {
                shard_map->visit_settled_shards(shard, shard + 1, add);
            } else {
                shard_map->visit_shards(shard, shard + 1, add);
            }
        }
        std::sort(part.begin(), part.end());
        return part;
    };
    if (groups == 1) {
        // One sorted list is the result as it stands.
        const std::vector<SortedEntry> part = collect(0);
        EntryViews sorted;
        sorted.reserve(part.size());
        for (const SortedEntry& entry : part) sorted.emplace_back(entry.key, entry.value);
        return sorted;
    }
    std::vector<std::size_t> group_numbers(groups);
    std::iota(group_numbers.begin(), group_numbers.end(), std::size_t{0});
    const std::vector<std::vector<SortedEntry>> parts = pool->map(group_numbers, collect);
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    EntryViews sorted;
    sorted.reserve(total);
    // The smallest head of the parts next; of equal ones, that of the earlier part.
    using Head = std::pair<std::size_t, std::size_t>;  // part, place in it
    const auto after = [&](const Head& a, const Head& b) {
        const SortedEntry& x = parts[a.first][a.second];
        const SortedEntry& y = parts[b.first][b.second];
        return y < x || (!(x < y) && b.first < a.first);
    };
    std::priority_queue<Head, std::vector<Head>, decltype(after)> heads(after);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k].empty()) heads.emplace(k, 0);
    }
    while (!heads.empty()) {
        const auto [k, at] = heads.top();
        heads.pop();
        sorted.emplace_back(parts[k][at].key, parts[k][at].value);
        if (at + 1 < parts[k].size()) heads.emplace(k, at + 1);
    }
    return sorted;
}

// The path map and the directory map.
void export_paths(const DictionaryManager& manager, ThreadPool* pool, bool settled, ExportedEntries& paths,
                  ExportedEntries& directories) {
    paths.entries = sorted_entries(manager, &DictionaryManager::path_entries, pool, settled);
    if (paths.entries.empty()) return;  // no path, no directory
    // The normal form of each path: the path itself where it is in normal form, as most are.
    std::vector<std::string_view> normalized;
    normalized.reserve(paths.entries.size());
    Arena normal_forms;
    // The absolute paths that go into the tree, each once: several lanes may have registered one.
    std::vector<std::pair<std::string_view, std::string_view>> in_tree;  // path, its normal form
    in_tree.reserve(paths.entries.size());
    for (const auto& [reference, path] : paths.entries) {
        normalized.push_back(needs_normalizing(path) ? normal_forms.copy(normalize_dictionary_path(path)) : path);
        if (is_absolute_normalized(normalized.back())) in_tree.emplace_back(path, normalized.back());
    }
    if (!manager.lanes().empty()) {
        std::sort(in_tree.begin(), in_tree.end());
        in_tree.erase(std::unique(in_tree.begin(), in_tree.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      in_tree.end());
    }
    DirectoryNode root;
    std::vector<FileOfTree> files;
    files.reserve(in_tree.size());
    for (const auto& [path, normal_form] : in_tree) add_to_tree(root, normal_form, files);
    decltype(in_tree)().swap(in_tree);
    place_files(files);
    std::vector<FileOfTree>().swap(files);
    StringMap walked;
    std::uint64_t counter = 1;
    walk_directory_tree(root.children, "", "", counter, manager.reserved_ids(), walked);
    root = DirectoryNode{};
    const std::vector<ResolvedDirectory> resolved = resolve_directories(walked);
    const DirectoryPrefixes prefixes(resolved);
    std::string scratch;
    for (std::size_t i = 0; i < paths.entries.size(); ++i) {
        auto& [reference, path] = paths.entries[i];
        path = exported_path(path, normalized[i], prefixes, paths, scratch);
    }
    for (const auto& [reference, value] : walked) {
        const std::string_view key = directories.keep(reference);
        directories.entries.emplace_back(key, directories.keep(value));
    }
}

void copy_into(const ExportedEntries& exported, StringMap& out) {
    for (const auto& [key, value] : exported.entries) out.emplace_hint(out.end(), key, value);
}

}  // namespace

std::string_view ExportedEntries::keep(std::string_view text) {
    if (owned_ == nullptr) owned_ = std::make_unique<Arena>();
    return owned_->copy(text);
}

std::string normalize_dictionary_path(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (const char c : text) {
        const char out = c == '\\' ? '/' : c;
        if (out == '/' && !normalized.empty() && normalized.back() == '/') continue;
        normalized.push_back(out);
    }
    return normalized;
}

void walk_directory_tree(const std::map<std::string, DirectoryNode, std::less<>>& children,
                         std::string_view base, std::string_view relative, std::uint64_t& counter,
                         const ReservedIds& reserved, StringMap& directories) {
    for (const auto& [name, child] : children) {
        // Most nodes are files: no children, passed by one path, nothing to do.
        if (has_no_children(child) && child.path_count <= kMinPathsThrough) continue;
        const std::string full = relative.empty() ? name : fmt::format("{}/{}", relative, name);
        const auto busy_children = std::count_if(child.children.begin(), child.children.end(), [](const auto& grand) {
            return grand.second.path_count > kMinPathsThrough;
        });
        const bool is_entry = full.size() >= kMinDirectoryNameLength &&
                              (busy_children >= 2 || (has_no_children(child) && child.path_count > kMinPathsThrough));
        if (!is_entry) {
            walk_directory_tree(child.children, base, full, counter, reserved, directories);
            continue;
        }
        while (reserved.contains(ReferenceKind::Directory, counter)) ++counter;
        std::string reference = fmt::format("$D{}", counter++);
        std::string value = !base.empty()              ? fmt::format("{}/{}", base, full)
                            : starts_with_drive(full) ? full
                                                      : fmt::format("/{}", full);
        directories.insert_or_assign(reference, std::move(value));
        walk_directory_tree(child.children, reference, "", counter, reserved, directories);
    }
}

DictionaryExport export_dictionary_entries(const DictionaryManager& manager, ThreadPool* pool, bool settled) {
    DiagSpan span{kTarget, "export_dictionary"};
    DictionaryExport out;
    const auto part = [&](std::size_t index) {
        switch (index) {
            case 0:
                export_paths(manager, pool, settled, out.paths, out.directories);
                break;
            case 1:
                out.packages.entries = sorted_entries(manager, &DictionaryManager::package_entries, pool, settled);
                break;
            case 2:
                out.macros.entries = sorted_entries(manager, &DictionaryManager::macro_entries, pool, settled);
                break;
            default:
                out.flags.entries = sorted_entries(manager, &DictionaryManager::compile_entries, pool, settled);
                break;
        }
        return 0;
    };
    constexpr std::size_t kParts = 4;
    if (pool == nullptr) {
        for (std::size_t index = 0; index < kParts; ++index) part(index);
    } else {
        const std::vector<std::size_t> indices{0, 1, 2, 3};
        pool->map(indices, part);
    }
    return out;
}

Dictionary export_dictionary(const DictionaryManager& manager, bool settled) {
    const DictionaryExport exported = export_dictionary_entries(manager, nullptr, settled);
    Dictionary dictionary;
    copy_into(exported.paths, dictionary.paths);
    copy_into(exported.packages, dictionary.packages);
    copy_into(exported.macros, dictionary.macros);
    copy_into(exported.directories, dictionary.directories);
    copy_into(exported.flags, dictionary.flags);
    return dictionary;
}

}  // namespace brevora

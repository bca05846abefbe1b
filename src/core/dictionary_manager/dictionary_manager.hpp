#pragma once
// The registry behind the dictionary references of one compression call: paths, packages,
// macros and compile-command parts get "$P", "$PK", "$M" and "$C" references from any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/reserved_ids.hpp"
#include "core/utils/sharded_map.hpp"

namespace brevora {

// Identifiers a thread reserves from a counter at a time.
inline constexpr std::uint64_t ID_BLOCK_SIZE = 100;

// A thread's reservation of identifiers for one kind of reference. `generation` names the
// manager the block came from; a block of another manager is never used.
struct IdBlock {
    std::uint64_t generation = 0;
    std::uint64_t next = 0;
    std::uint64_t end = 0;
};

class DictionaryManager;
using DictionaryHandle = std::shared_ptr<DictionaryManager>;

// Entries are only ever added. Within one manager the same text always gets the same
// reference of its kind; the four kinds are independent. Every operation may be called
// from any thread at any time; none fails.
class DictionaryManager {
public:
    // Reference to text, per kind.
    using EntryMap = ShardedMap<std::string, std::string>;
    // Text to reference, per kind; the keys view the texts the entries map keeps.
    using IndexMap = ShardedMap<std::string_view, std::string>;

    // A new entry holds two write locks, and a growing shard rehashes under its lock; many
    // small shards keep registering threads from queueing behind one another.
    static constexpr std::size_t kShardCount = 128;

    // Empty maps, counters at 1, the next generation of the process.
    DictionaryManager();
    DictionaryManager(const DictionaryManager&) = delete;
    DictionaryManager& operator=(const DictionaryManager&) = delete;

    // Another handle on the same manager.
    static DictionaryHandle share(const DictionaryHandle& handle) { return handle; }

    // Each returns the reference, or a copy of the text when it does not qualify. A text that
    // holds the form of a reference (holds_reference_form) never qualifies.
    std::string register_path(std::string_view text);
    // The "$P" reference of a directory that the path grouping writes under an alias in a
    // legend. Unlike register_path any length qualifies (the grouping has judged it worth an
    // alias); an empty text or one beginning with "$" comes back as a copy.
    std::string register_path_alias(std::string_view directory);
    std::string register_package(std::string_view text);
    std::string register_macro(std::string_view text);
    // register_macro, with a view of the manager's own copy of the text (valid while the
    // manager lives) where the text qualifies; nothing more where it comes back as a copy.
    std::pair<std::string, std::optional<std::string_view>> register_macro_kept(std::string_view text);
    // Room for about `count` more macros, for a caller about to register many at once.
    void expect_macros(std::size_t count);
    // Registers every text as a macro; the references are not needed.
    void register_macros(std::vector<std::string> texts);
    // Gives every part of 10 bytes or more a "$C" entry unless it has one (or holds the form
    // of a reference).
    void register_compile_parts(std::vector<std::string> parts);

    // Keeps every identifier whose reference `input` already writes from being handed out,
    // for every kind and every thread ("$D" ones are kept from the export). Call it with
    // the input of a run before anything of that run registers; it replaces the identifiers
    // a previous call kept.
    void reserve_references_of(std::string_view input) { reserved_ = ReservedIds::in_text(input); }
    const ReservedIds& reserved_ids() const noexcept { return reserved_; }

    std::uint64_t generation() const noexcept { return generation_; }

    // Reference to text, per kind; read by the export.
    const EntryMap& path_entries() const noexcept { return path_entries_; }
    const EntryMap& package_entries() const noexcept { return package_entries_; }
    const EntryMap& macro_entries() const noexcept { return macro_entries_; }
    const EntryMap& compile_entries() const noexcept { return compile_entries_; }

private:
    // The next identifier of `kind` for the calling thread, passing over reserved ones.
    std::uint64_t reserve_id(ReferenceKind kind);
    // Steps shared by the path, package and macro registrations: the existing reference
    // of `text`, or a new one made under the write lock of its index entry.
    std::string register_entry(IndexMap& index, EntryMap& entries, ReferenceKind kind, std::string_view text);
    // The entry of `text` as (reference, the manager's copy of the text), made when missing.
    std::pair<std::string, std::string_view> entry_of(IndexMap& index, EntryMap& entries, ReferenceKind kind,
                                                      std::string_view text);

    EntryMap path_entries_{kShardCount};
    EntryMap package_entries_{kShardCount};
    EntryMap macro_entries_{kShardCount};
    EntryMap compile_entries_{kShardCount};
    IndexMap path_index_{kShardCount};
    IndexMap macro_index_{kShardCount};
    IndexMap package_index_{kShardCount};
    EntryMap compile_index_{kShardCount};
    std::array<std::atomic<std::uint64_t>, 4> next_ids_;  // path, package, macro, compile; each from 1
    std::uint64_t generation_;
    ReservedIds reserved_;
};

// The wrappers plugins call with their optional handle: without a manager they return a
// copy of the text.
std::string register_package_if_managed(DictionaryManager* manager, std::string_view text);
std::string register_macro_if_managed(DictionaryManager* manager, std::string_view text);
std::string compact_path_if_managed(DictionaryManager* manager, std::string_view text,
                                    std::string_view following = {});

// The path in reference form: its directory part (or the whole path when it has no
// directory part) becomes a "$P" reference; the separator and the file name follow.
// `following` is the text that will stand right after the path: a path that would become a
// bare reference comes back unchanged when its first character would continue the reference
// (may_write_reference_before).
std::string compact_path_with_dictionary(DictionaryManager& manager, std::string_view path,
                                         std::string_view following = {});

// Whether compact_path_with_dictionary leaves `path` exactly as it is (its registered part
// is too short or already a reference, or `following` would continue the reference), so
// callers can skip it without allocating.
bool compact_path_keeps(std::string_view path, std::string_view following = {}) noexcept;

}  // namespace brevora

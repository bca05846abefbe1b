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

// A thread's (or a lane's) reservation of identifiers for one kind of reference. `generation`
// names the manager the block came from; a block of another manager is never used.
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

    // The manager's own maps are written by one thread at a time in every body of the pipeline
    // (the chunks of a parallel run register through their lanes), and every shard a call
    // touches first costs it a few allocations: a few shards serve the threads that share one.
    static constexpr std::size_t kShardCount = 8;
    // A lane has one writer, its chunk.
    static constexpr std::size_t kLaneShardCount = 8;

    // Empty maps, counters at 1, the next generation of the process.
    DictionaryManager();
    DictionaryManager(const DictionaryManager&) = delete;
    DictionaryManager& operator=(const DictionaryManager&) = delete;

    // Another handle on the same manager.
    static DictionaryHandle share(const DictionaryHandle& handle) { return handle; }

    // Each returns the reference, or a copy of the text when it does not qualify. A text that
    // holds the form of a reference (holds_reference_form) never qualifies. An entry holds its
    // text as a terminal shows it (visible_if_escaped): escapes and rewritten states go.
    std::string register_path(std::string_view text);
    // The "$P" reference of a directory that the path grouping writes under an alias in a
    // legend. Unlike register_path any length qualifies (the grouping has judged it worth an
    // alias); an empty text or one beginning with "$" comes back as a copy.
    std::string register_path_alias(std::string_view directory);
    std::string register_package(std::string_view text);
    std::string register_macro(std::string_view text);
    // register_macro, with a view of the manager's own copy of the text (valid while the
    // manager lives) where the text qualifies; nothing more where it comes back as a copy.
    // Meant for texts that are mostly new (each repeated block is registered once) and shown
    // already (shown_block): the text is registered as it stands.
    std::pair<std::string, std::optional<std::string_view>> register_macro_kept(std::string_view text);
    // Room for about `count` more macros, for a caller about to register many at once.
    void expect_macros(std::size_t count);
    // Registers every text as a macro; the references are not needed.
    void register_macros(std::vector<std::string> texts);
    // Gives every part of 10 bytes or more a "$C" entry unless it has one (or holds the form
    // of a reference), its text as a terminal shows it.
    void register_compile_parts(std::vector<std::string> parts);

    // Keeps every identifier whose reference `input` already writes from being handed out,
    // for every kind and every thread ("$D" ones are kept from the export). Call it with
    // the input of a run before anything of that run registers (and before its lanes open);
    // it replaces the identifiers a previous call kept.
    void reserve_references_of(std::string_view input);
    // The same, with the references of the input already found (ReservedIds::in_text, or its
    // ranges joined).
    void reserve_references(ReservedIds ids);
    const ReservedIds& reserved_ids() const noexcept { return *reserved_; }

    // Lanes, for a run whose input chunks register side by side: one registry per chunk, so
    // that what a chunk registers gets the same references on every call, however the
    // chunks' work interleaves. Lane k is a manager of its own (its own maps, so a text that
    // two chunks register gets a reference in each), which takes its n-th block of
    // identifiers of a kind at block n x `count` + k of the kind's numbering after every
    // identifier handed out before. While lanes are open nothing may register through the
    // manager itself (one that would take a new block throws std::logic_error); its export,
    // and the exports after, include every lane's entries.
    void open_lanes(std::size_t count);
    // Ends the open lanes: the manager's own numbering goes on after their identifiers.
    void close_lanes();
    // The registry of chunk `k` of the run: lane k while lanes are open, else the manager.
    DictionaryManager& chunk_registry(std::size_t k) noexcept;
    // Every lane opened so far, in order.
    const std::vector<std::unique_ptr<DictionaryManager>>& lanes() const noexcept { return lanes_; }

    std::uint64_t generation() const noexcept { return generation_; }

    // Reference to text, per kind, of this manager alone (not its lanes); read by the export.
    const EntryMap& path_entries() const noexcept { return path_entries_; }
    const EntryMap& package_entries() const noexcept { return package_entries_; }
    const EntryMap& macro_entries() const noexcept { return macro_entries_; }
    const EntryMap& compile_entries() const noexcept { return compile_entries_; }

private:
    // Where a lane's identifiers come from: `first` of every kind is where the lanes'
    // numbering starts, and `taken` counts the blocks the lane has taken of each kind.
    struct LaneNumbering {
        std::size_t index = 0;
        std::size_t count = 1;
        std::array<std::uint64_t, 4> first{};
        std::array<std::uint64_t, 4> taken{};
        std::array<IdBlock, 4> blocks{};
    };

    DictionaryManager(std::size_t shard_count, std::shared_ptr<const ReservedIds> reserved,
                      std::optional<LaneNumbering> lane);

    // The next identifier of `kind`, passing over reserved ones: from the calling thread's
    // block, or from the lane's own.
    std::uint64_t reserve_id(ReferenceKind kind);
    // The block of identifiers of `kind` that the calling thread, or the lane, takes next.
    IdBlock next_block(std::size_t kind);
    // Steps shared by the path, package and macro registrations: the existing reference
    // of `text`, or a new one made under the write lock of its index entry.
    std::string register_entry(IndexMap& index, EntryMap& entries, ReferenceKind kind, std::string_view text);
    // The entry of `text` as (reference, the manager's copy of the text), made when missing;
    // `likely_new` where the caller expects it missing (ShardedMap::get_or_emplace).
    std::pair<std::string, std::string_view> entry_of(IndexMap& index, EntryMap& entries, ReferenceKind kind,
                                                      std::string_view text, bool likely_new = false);

    EntryMap path_entries_;
    EntryMap package_entries_;
    EntryMap macro_entries_;
    EntryMap compile_entries_;
    IndexMap path_index_;
    IndexMap macro_index_;
    IndexMap package_index_;
    EntryMap compile_index_;
    std::array<std::atomic<std::uint64_t>, 4> next_ids_;  // path, package, macro, compile; each from 1
    std::uint64_t generation_;
    std::shared_ptr<const ReservedIds> reserved_;  // shared with the lanes
    std::optional<LaneNumbering> lane_;             // set in a lane
    std::vector<std::unique_ptr<DictionaryManager>> lanes_;
    std::size_t open_lanes_ = 0;  // the last lanes of lanes_ that are open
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
// (may_write_reference_before), and so does a path that holds a date (compact_path_keeps).
std::string compact_path_with_dictionary(DictionaryManager& manager, std::string_view path,
                                         std::string_view following = {});

// Whether compact_path_with_dictionary leaves `path` exactly as it is (its registered part
// is too short or already a reference, it holds an access log's date such as "10/Oct/2025",
// or `following` would continue the reference), so callers can skip it without allocating.
bool compact_path_keeps(std::string_view path, std::string_view following = {}) noexcept;

// compact_path_with_dictionary's form of a path that compact_path_keeps does not keep, for
// callers that asked it already; it always differs from the path.
std::string compact_unkept_path(DictionaryManager& manager, std::string_view path);
// The same form appended to `out`.
void append_unkept_path(DictionaryManager& manager, std::string_view path, std::string& out);

}  // namespace brevora

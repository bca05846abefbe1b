#include "core/dictionary_manager/dictionary_manager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/visible_text.hpp"

namespace brevora {

namespace {

constexpr std::size_t kMinPathLength = 10;
constexpr std::size_t kMinMacroLength = 10;
constexpr std::size_t kMinPackageLength = 5;
constexpr std::size_t kMinCompilePartLength = 10;

// Process-wide manager counter; the first manager of the process has generation 1.
constinit std::atomic<std::uint64_t> next_manager_generation{1};

// The calling thread's blocks, one per kind, shared by every manager it works for.
thread_local std::array<IdBlock, 4> id_blocks{};

// The calling thread's latest registrations, one per slot chosen by the text's hash: a text
// met again is answered without the shared maps and their locks. An entry names its manager
// by generation (0 is no manager) and never goes stale, since a text keeps its reference.
constexpr std::size_t kRecentSlots = 256;
constexpr std::size_t kRecentTextBytes = 110;
constexpr std::size_t kRecentReferenceBytes = 24;

struct RecentEntry {
    std::uint64_t generation = 0;
    std::uint8_t kind = 0;
    std::uint8_t text_length = 0;
    std::uint8_t reference_length = 0;
    std::array<char, kRecentTextBytes> text;
    std::array<char, kRecentReferenceBytes> reference;
};

// Allocated on the thread's first registration, so that threads which never register (every
// thread of a decompress) do not carry it in their thread-local block.
thread_local std::unique_ptr<std::array<RecentEntry, kRecentSlots>> recent_entries;

RecentEntry& recent_slot(std::uint8_t kind, std::string_view text) {
    if (!recent_entries) recent_entries = std::make_unique<std::array<RecentEntry, kRecentSlots>>();
    return (*recent_entries)[(std::hash<std::string_view>{}(text) + kind) % kRecentSlots];
}

std::string format_reference(std::string_view prefix, std::uint64_t id) {
    fmt::format_int digits(id);
    std::string reference;
    reference.reserve(prefix.size() + digits.size());
    reference.append(prefix);
    reference.append(digits.data(), digits.size());
    return reference;
}

ReservedIds no_ids() { return ReservedIds(); }

constinit const Lazy<const ReservedIds> kNoReservedIds(&no_ids);

// The set that reserves nothing, shared by every manager without a count to keep: it lives as
// long as the process.
std::shared_ptr<const ReservedIds> no_reserved_ids() {
    return std::shared_ptr<const ReservedIds>(std::shared_ptr<const void>(), &*kNoReservedIds);
}

}  // namespace

DictionaryManager::DictionaryManager() : DictionaryManager(kShardCount, no_reserved_ids(), std::nullopt) {}

DictionaryManager::DictionaryManager(std::size_t shard_count, std::shared_ptr<const ReservedIds> reserved,
                                     std::optional<LaneNumbering> lane)
    : path_entries_(shard_count),
      package_entries_(shard_count),
      macro_entries_(shard_count),
      compile_entries_(shard_count),
      path_index_(shard_count),
      macro_index_(shard_count),
      package_index_(shard_count),
      compile_index_(shard_count),
      next_ids_{1, 1, 1, 1},
      generation_(next_manager_generation.fetch_add(1, std::memory_order_relaxed)),
      reserved_(std::move(reserved)),
      lane_(std::move(lane)) {}

void DictionaryManager::reserve_references_of(std::string_view input) {
    reserve_references(ReservedIds::in_text(input));
}

void DictionaryManager::reserve_references(ReservedIds ids) {
    reserved_ = ids.empty() ? no_reserved_ids() : std::make_shared<const ReservedIds>(std::move(ids));
}

std::uint64_t DictionaryManager::reserve_id(ReferenceKind kind) {
    const auto slot = static_cast<std::size_t>(kind);
    IdBlock& block = lane_ ? lane_->blocks[slot] : id_blocks[slot];
    for (;;) {
        if (block.next >= block.end || block.generation != generation_) block = next_block(slot);
        const std::uint64_t id = block.next++;
        if (!reserved_->contains(kind, id)) return id;
    }
}

IdBlock DictionaryManager::next_block(std::size_t kind) {
    if (lane_) {
        const std::uint64_t block = lane_->taken[kind]++ * lane_->count + lane_->index;
        const std::uint64_t first = lane_->first[kind] + block * ID_BLOCK_SIZE;
        return IdBlock{generation_, first, first + ID_BLOCK_SIZE};
    }
    // Its next block would be one that a lane numbers too.
    if (open_lanes_ != 0) throw std::logic_error("a manager with open lanes registers through its lanes");
    const std::uint64_t first = next_ids_[kind].fetch_add(ID_BLOCK_SIZE, std::memory_order_relaxed);
    return IdBlock{generation_, first, first + ID_BLOCK_SIZE};
}

void DictionaryManager::open_lanes(std::size_t count) {
    close_lanes();
    LaneNumbering numbering;
    numbering.count = count;
    for (std::size_t kind = 0; kind < next_ids_.size(); ++kind) numbering.first[kind] = next_ids_[kind].load();
    lanes_.reserve(lanes_.size() + count);
    for (std::size_t k = 0; k < count; ++k) {
        numbering.index = k;
        std::unique_ptr<DictionaryManager> lane(new DictionaryManager(kLaneShardCount, reserved_, numbering));
        lanes_.push_back(std::move(lane));
    }
    open_lanes_ = count;
}

void DictionaryManager::close_lanes() {
    for (std::size_t k = lanes_.size() - open_lanes_; k < lanes_.size(); ++k) {
        const LaneNumbering& lane = *lanes_[k]->lane_;
        for (std::size_t kind = 0; kind < next_ids_.size(); ++kind) {
            if (lane.taken[kind] == 0) continue;
            // One past the last block the lane took.
            const std::uint64_t blocks = (lane.taken[kind] - 1) * lane.count + lane.index + 1;
            const std::uint64_t end = lane.first[kind] + blocks * ID_BLOCK_SIZE;
            if (next_ids_[kind].load() < end) next_ids_[kind].store(end);
        }
    }
    open_lanes_ = 0;
}

DictionaryManager& DictionaryManager::chunk_registry(std::size_t k) noexcept {
    if (k >= open_lanes_) return *this;
    return *lanes_[lanes_.size() - open_lanes_ + k];
}

std::pair<std::string, std::string_view> DictionaryManager::entry_of(IndexMap& index, EntryMap& entries,
                                                                     ReferenceKind kind, std::string_view text,
                                                                     bool likely_new) {
    // Lock order: the index shard (held while the entry is made), then the entries shard. The
    // text is kept once, by the entries map; the index's key views it.
    auto [kept, reference] = index.get_or_emplace(text, [&] {
        std::string made = format_reference(reference_prefix(kind), reserve_id(kind));
        const std::string& stored = entries.insert_new(made, text);
        return std::pair<std::string_view, std::string>(stored, std::move(made));
    }, likely_new);
    return {std::move(reference), kept};
}

std::string DictionaryManager::register_entry(IndexMap& index, EntryMap& entries, ReferenceKind kind,
                                              std::string_view written) {
    const auto kind_number = static_cast<std::uint8_t>(kind);
    // A recent text holds no escape and no carriage return, as the entries do.
    RecentEntry* recent = &recent_slot(kind_number, written);
    if (recent->generation == generation_ && recent->kind == kind_number &&
        std::string_view(recent->text.data(), recent->text_length) == written) {
        return std::string(recent->reference.data(), recent->reference_length);
    }
    // An entry holds its text as the output shows it, whatever a plugin read it from.
    const CowText shown = visible_if_escaped(written);
    const std::string_view text = shown.view();
    if (shown.is_owned()) recent = &recent_slot(kind_number, text);
    std::string reference = entry_of(index, entries, kind, text).first;
    if (text.size() <= kRecentTextBytes && reference.size() <= kRecentReferenceBytes) {
        recent->generation = generation_;
        recent->kind = kind_number;
        recent->text_length = static_cast<std::uint8_t>(text.size());
        recent->reference_length = static_cast<std::uint8_t>(reference.size());
        std::copy(text.begin(), text.end(), recent->text.begin());
        std::copy(reference.begin(), reference.end(), recent->reference.begin());
    }
    return reference;
}

// Texts in which a reference could stand are never registered: restoring expands the
// references inside a value, so such a value could expand into itself without end.
std::string DictionaryManager::register_path(std::string_view text) {
    if (text.size() < kMinPathLength || text.front() == '$' || holds_reference_form(text))
        return std::string(text);
    return register_entry(path_index_, path_entries_, ReferenceKind::Path, text);
}

std::string DictionaryManager::register_path_alias(std::string_view directory) {
    if (directory.empty() || directory.front() == '$' || holds_reference_form(directory))
        return std::string(directory);
    return register_entry(path_index_, path_entries_, ReferenceKind::Path, directory);
}

std::string DictionaryManager::register_package(std::string_view text) {
    if (text.size() < kMinPackageLength || holds_reference_form(text)) return std::string(text);
    return register_entry(package_index_, package_entries_, ReferenceKind::Package, text);
}

std::string DictionaryManager::register_macro(std::string_view text) {
    if (text.size() < kMinMacroLength || holds_reference_form(text)) return std::string(text);
    return register_entry(macro_index_, macro_entries_, ReferenceKind::Macro, text);
}

std::pair<std::string, std::optional<std::string_view>> DictionaryManager::register_macro_kept(std::string_view text) {
    if (text.size() < kMinMacroLength || holds_reference_form(text)) return {std::string(text), std::nullopt};
    auto [reference, kept] = entry_of(macro_index_, macro_entries_, ReferenceKind::Macro, text, true);
    return {std::move(reference), kept};
}

void DictionaryManager::expect_macros(std::size_t count) {
    macro_index_.reserve_more(count);
    macro_entries_.reserve_more(count);
}

void DictionaryManager::register_macros(std::vector<std::string> texts) {
    for (const std::string& text : texts) register_macro(text);
}

void DictionaryManager::register_compile_parts(std::vector<std::string> parts) {
    // The test and the insert are two steps: two threads may both create an entry for one
    // new part; the index keeps the later one and both entries hold the same text.
    for (std::string& part : parts) {
        if (CowText shown = visible_if_escaped(part); shown.is_owned()) part = std::move(shown).into_string();
        if (part.size() < kMinCompilePartLength || holds_reference_form(part) || compile_index_.contains(part))
            continue;
        std::string reference =
            format_reference(reference_prefix(ReferenceKind::Compile), reserve_id(ReferenceKind::Compile));
        compile_entries_.insert_or_assign(reference, part);
        compile_index_.insert_or_assign(std::move(part), std::move(reference));
    }
}

std::string register_package_if_managed(DictionaryManager* manager, std::string_view text) {
    return manager ? manager->register_package(text) : std::string(text);
}

std::string register_macro_if_managed(DictionaryManager* manager, std::string_view text) {
    return manager ? manager->register_macro(text) : std::string(text);
}

std::string compact_path_if_managed(DictionaryManager* manager, std::string_view text, std::string_view following) {
    return manager ? compact_path_with_dictionary(*manager, text, following) : std::string(text);
}

namespace {

// The part of a path that compaction registers, and what follows it unchanged.
std::pair<std::string_view, std::string_view> split_compactable_path(std::string_view path) noexcept {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return {path, {}};
    // The last separator, looked for byte by byte from the end (a file name is short).
    std::size_t split = path.size();
    while (split > 0 && path[split - 1] != '/' && path[split - 1] != '\\') --split;
    if (split <= 1) return {path, {}};  // none, or only at the start
    --split;
    return {path.substr(0, split), path.substr(split)};  // the separator as found, then the file part
}

// Whether the text holds an access log's date, "10/Oct/2025": two digits, "/", a capital and two
// small letters, "/", four digits. A time window ("..:43..12/Dec/2026:..") reads like a
// directory, which no date is.
bool holds_clock_date(std::string_view text) noexcept {
    constexpr std::size_t kAfterSlash = 9;  // "Oct/2025" and the slash before it
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
        if (slash < 2 || slash + kAfterSlash > text.size()) continue;
        const std::string_view month = text.substr(slash + 1, 3);
        const std::string_view year = text.substr(slash + 5, 4);
        if (is_ascii_digit(text[slash - 2]) && is_ascii_digit(text[slash - 1]) && is_ascii_upper(month[0]) &&
            is_ascii_lower(month[1]) && is_ascii_lower(month[2]) && text[slash + 4] == '/' &&
            std::all_of(year.begin(), year.end(), is_ascii_digit)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string compact_path_with_dictionary(DictionaryManager& manager, std::string_view path,
                                         std::string_view following) {
    if (compact_path_keeps(path, following)) return std::string(path);
    return compact_unkept_path(manager, path);
}

std::string compact_unkept_path(DictionaryManager& manager, std::string_view path) {
    std::string result;
    append_unkept_path(manager, path, result);
    return result;
}

void append_unkept_path(DictionaryManager& manager, std::string_view path, std::string& out) {
    const auto [registered, rest] = split_compactable_path(path);
    out.append(manager.register_path(registered));
    out.append(rest);
}

bool compact_path_keeps(std::string_view path, std::string_view following) noexcept {
    if (!path.empty() && path.front() == '$') return true;
    const auto [registered, rest] = split_compactable_path(path);
    if (registered.size() < kMinPathLength || registered.front() == '$' || holds_reference_form(registered))
        return true;
    if (holds_clock_date(path)) return true;
    // A bare reference runs into whatever follows it.
    return rest.empty() && !may_write_reference_before(following, 0);
}

}  // namespace brevora

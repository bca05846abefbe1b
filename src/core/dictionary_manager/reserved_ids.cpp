/*
 * Scans a text for "$" references and keeps the identifiers they write in one list per reference
 * kind. add_references appends what it finds, and sort_each then brings the lists into the sorted,
 * duplicate-free state that contains relies on. in_text does both steps in one call. For a text
 * read in ranges, in_range does only the first step, and joined merges the parts and does the
 * second. Ask contains on the result of in_text or joined, not on a single part.
 */
#include "core/dictionary_manager/reserved_ids.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/utils/numbers.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// The identifier a dictionary could have written as `digits`: ASCII digits without a leading
// zero that fit 64 bits.
std::optional<std::uint64_t> written_id(std::string_view digits) noexcept {
    // "03" would parse to 3 although it is not how 3 is written, so a leading zero rejects the
    // text. This covers a lone "0" as well, so the identifier 0 is not reserved.
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    // One other character rejects the whole text: "3x" yields nothing rather than 3.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); })) return std::nullopt;
    return parse_u64(digits);
}

// std::unique drops only neighbouring duplicates, so the sort has to come first: 5, 3, 5 becomes
// 3, 5, 5 and then 3, 5.
void sort_unique(std::vector<std::uint64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

ReservedIds ReservedIds::in_text(std::string_view text) {
    ReservedIds reserved;
    reserved.add_references(text, 0, text.size());
    reserved.sort_each();
    return reserved;
}

ReservedIds ReservedIds::in_range(std::string_view text, std::size_t from, std::size_t to) {
    // A reference holds no "$", so each "$" is read alone, in whichever range it lies.
    ReservedIds part;
    // The lists stay as the scan left them, possibly unsorted and with repeats, because joined
    // sorts the merged lists anyway.
    part.add_references(text, from, to);
    return part;
}

// Consumes the parts: their lists are empty afterwards, so the same vector cannot be joined a
// second time.
ReservedIds ReservedIds::joined(std::vector<ReservedIds>& parts) {
    ReservedIds reserved;
    for (std::size_t slot = 0; slot < kReferenceKindCount; ++slot) {
        std::size_t count = 0;
        // The sizes are summed first so that the merged list is allocated once instead of growing
        // with each part.
        for (const ReservedIds& part : parts) count += part.ids_[slot].size();
        std::vector<std::uint64_t>& ids = reserved.ids_[slot];
        ids.reserve(count);
        for (ReservedIds& part : parts) {
            ids.insert(ids.end(), part.ids_[slot].begin(), part.ids_[slot].end());
            part.ids_[slot] = {};
        }
    }
    // Two parts can hold the same identifier, and their concatenation is not in order even if each
    // part is, so sorting waits until all of them are in.
    reserved.sort_each();
    return reserved;
}

// Jumps from "$" to "$" and keeps a reference only if it has a dictionary kind and a valid
// identifier. Works on top of what the lists already hold, and leaves the entries added since the
// last compaction unsorted.
void ReservedIds::add_references(std::string_view text, std::size_t from, std::size_t to) {
    std::array<std::size_t, kReferenceKindCount> compacted{};  // sizes after the last compaction
    const char* const data = text.data();
    std::size_t pos = from;
    while (pos < to) {
        // The search stops at `to`, so a "$" at or after it is left to the range that begins
        // there.
        const void* hit = std::memchr(data + pos, '$', to - pos);
        if (hit == nullptr) break;
        const std::size_t dollar = static_cast<const char*>(hit) - data;
        // The length is measured against the whole text, not the range, so a reference that begins
        // just before `to` is still read to its end.
        const std::string_view reference = text.substr(dollar, reference_length_at(text, dollar));
        // Continues behind the reference. This may lie beyond `to`, which ends the loop.
        pos = dollar + reference.size();
        const std::optional<ReferenceKind> kind = reference_kind(reference);
        if (!kind) continue;
        // Only the part after the kind's prefix is the number: "$P3" without "$P" leaves "3".
        const std::optional<std::uint64_t> id = written_id(reference.substr(reference_prefix(*kind).size()));
        if (!id) continue;
        const auto slot = static_cast<std::size_t>(*kind);
        std::vector<std::uint64_t>& ids = ids_[slot];
        ids.push_back(*id);
        // Repeated references are folded as the list doubles, so it holds about as many
        // identifiers as the text writes distinct ones.
        if (ids.size() >= 2 * compacted[slot] + 1024) {
            // The first compaction comes at 1024 entries. If 300 distinct ones remain, the next
            // comes at 2 * 300 + 1024 = 1624, so the cost of sorting is spread over many
            // additions.
            sort_unique(ids);
            compacted[slot] = ids.size();
        }
    }
}

// Needed even after compactions, since the entries added after the last one are still unsorted.
void ReservedIds::sort_each() {
    for (std::vector<std::uint64_t>& ids : ids_) sort_unique(ids);
}

// The binary search gives correct answers only on a sorted list, so sort_each must have run since
// the last addition.
bool ReservedIds::contains(ReferenceKind kind, std::uint64_t id) const noexcept {
    const std::vector<std::uint64_t>& ids = ids_[static_cast<std::size_t>(kind)];
    return !ids.empty() && std::binary_search(ids.begin(), ids.end(), id);
}

// Does not depend on order, so unlike contains it also holds for an unsorted part.
bool ReservedIds::empty() const noexcept {
    return std::all_of(ids_.begin(), ids_.end(), [](const std::vector<std::uint64_t>& ids) { return ids.empty(); });
}

}  // namespace brevora

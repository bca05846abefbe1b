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
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); })) return std::nullopt;
    return parse_u64(digits);
}

void sort_unique(std::vector<std::uint64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

ReservedIds ReservedIds::in_text(std::string_view text) {
    ReservedIds reserved;
    std::array<std::size_t, kReferenceKindCount> compacted{};  // sizes after the last compaction
    const char* const data = text.data();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* hit = std::memchr(data + pos, '$', text.size() - pos);
        if (hit == nullptr) break;
        const std::size_t dollar = static_cast<const char*>(hit) - data;
        const std::string_view reference = text.substr(dollar, reference_length_at(text, dollar));
        pos = dollar + reference.size();
        const std::optional<ReferenceKind> kind = reference_kind(reference);
        if (!kind) continue;
        const std::optional<std::uint64_t> id = written_id(reference.substr(reference_prefix(*kind).size()));
        if (!id) continue;
        const auto slot = static_cast<std::size_t>(*kind);
        std::vector<std::uint64_t>& ids = reserved.ids_[slot];
        ids.push_back(*id);
        // Repeated references are folded as the list doubles, so it holds about as many
        // identifiers as the text writes distinct ones.
        if (ids.size() >= 2 * compacted[slot] + 1024) {
            sort_unique(ids);
            compacted[slot] = ids.size();
        }
    }
    for (std::vector<std::uint64_t>& ids : reserved.ids_) sort_unique(ids);
    return reserved;
}

bool ReservedIds::contains(ReferenceKind kind, std::uint64_t id) const noexcept {
    const std::vector<std::uint64_t>& ids = ids_[static_cast<std::size_t>(kind)];
    return !ids.empty() && std::binary_search(ids.begin(), ids.end(), id);
}

}  // namespace brevora

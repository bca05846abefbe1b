#pragma once
// One multi-pattern scan of a slice that tells which owners' literals occur in it: each owner
// (a plugin, the dispatcher's keywords) declares ClaimLiterals, and one pass finds them all.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/plugin_dispatcher/literal_occurrences.hpp"
#include "core/utils/literal_matcher.hpp"

namespace brevora {

// Owners at this position or beyond are not scanned for: callers treat them as always found.
inline constexpr std::size_t kMaxScannedOwners = 256;
using ScannedOwners = std::bitset<kMaxScannedOwners>;

// The first owner at or after `from` that a scan found (or that is beyond those scanned for,
// and so always found).
inline std::size_t next_asked(const ScannedOwners& scanned, std::size_t from) noexcept {
    if (from >= kMaxScannedOwners) return from;
#if defined(__GLIBCXX__)
    return from == 0 ? scanned._Find_first() : scanned._Find_next(from - 1);
#else
    while (from < kMaxScannedOwners && !scanned.test(from)) ++from;
    return from;
#endif
}

// Immutable once built; any number of threads may scan with one scanner at once.
class SliceLiteralScanner {
public:
    // `recorded_owner`: the owner whose occurrences a scan may record (see scan), when its literals
    // are all case-blind and two bytes long or longer.
    explicit SliceLiteralScanner(std::span<const ClaimLiterals> owners,
                                 std::optional<std::size_t> recorded_owner = std::nullopt);

    // The owners whose literals occur in `text`, with every owner that is always asked. Linear
    // in the text (a literal repeated throughout it included); allocates nothing.
    ScannedOwners scan(std::string_view text) const { return scan(text, nullptr); }
    // The same, and in `case_blind_found` (when given) the owners one of whose case-blind
    // literals occurs in `text` (and those that are asked about every text or have a case-blind
    // literal of one byte, without a look): an owner not named there lacks all of them.
    // With `recorded` (when given and the recorded owner's literals can be recorded), the
    // occurrences of that owner's literals in `text` are put in `recorded` (emptied first), as
    // LiteralOccurrences tells, with each literal's position in the owner's case-blind list.
    ScannedOwners scan(std::string_view text, ScannedOwners* case_blind_found,
                       LiteralOccurrences* recorded = nullptr) const;
    // Whether scans record the occurrences of the recorded owner's literals.
    bool records() const noexcept { return records_; }

    // The scanner of these owners' declarations (and that recorded owner), built once per process
    // for each distinct list of declarations (compared by their storage) and shared.
    static std::shared_ptr<const SliceLiteralScanner> shared(std::span<const ClaimLiterals> owners,
                                                             std::optional<std::size_t> recorded_owner = std::nullopt);

private:
    // A spelling of a literal whose letter case matters, with the owners that need it exactly.
    struct Spelling {
        std::string_view text;
        ScannedOwners owners;
    };
    // Per distinct literal, letters folded to lower case: the owners that take it in any
    // case, and the exact spellings the others need.
    struct Folded {
        ScannedOwners case_blind_owners;
        ScannedOwners listed_case_blind;  // those of case_blind_owners that list it as case-blind
        std::vector<Spelling> spellings;
        std::uint32_t recorded = kNotRecorded;  // its position in the recorded owner's list
    };
    static constexpr std::uint32_t kNotRecorded = UINT32_MAX;

    // A literal of one byte, found by a byte search that stops at its first occurrence.
    struct SingleByte {
        char byte;
        ScannedOwners owners;
    };

    // Adds an occurrence to `recorded` while it stays complete; one too many leaves it incomplete.
    static void record(std::uint32_t literal, std::size_t end, LiteralOccurrences& recorded);

    // Filled while matcher_ is built, so all come before it.
    std::vector<Folded> folded_;
    std::vector<SingleByte> single_bytes_;
    ScannedOwners always_;
    ScannedOwners always_case_blind_;  // always asked, or with a case-blind literal of one byte
    bool records_ = false;
    LiteralMatcher matcher_;  // the longer folded literals, ASCII case-blind, in the order of folded_
};

}  // namespace brevora

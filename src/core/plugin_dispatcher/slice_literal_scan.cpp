/*
 * Finds which owners' literals occur in a text. The constructor folds the literals longer than one
 * byte to lower case, gives each distinct one a number and keeps the owners' bits under it;
 * one-byte literals go to a list of their own. A scan starts from the owners asked about every
 * text, adds those of the single bytes, then lets the automaton's hits add the rest, looking at
 * the text again where letter case matters. Scanners are shared through a small cache guarded by a
 * mutex.
 */
#include "core/plugin_dispatcher/slice_literal_scan.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

bool has_ascii_letter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_ascii_alpha);
}

// The distinct folded literals of the owners, in first-appearance order, with their owners.
struct FoldedTable {
    std::vector<std::string> literals;
    std::unordered_map<std::string, std::size_t> index;

    // The number given is the literal's position in `literals`: a new one takes the current size
    // and is then appended, while "KEY" after "key" gets the number "key" already has.
    std::size_t slot(std::string_view literal) {
        auto [it, inserted] = index.try_emplace(to_ascii_lower(literal), literals.size());
        if (inserted) literals.push_back(it->first);
        return it->second;
    }
};

// Whether the occurrences of these literals are all found by the scanner's automaton: they are
// case-blind and none is a byte alone (those are searched for apart).
bool recordable(const ClaimLiterals& literals) {
    return !literals.always && literals.exact.empty() && !literals.case_blind.empty() &&
           std::none_of(literals.case_blind.begin(), literals.case_blind.end(),
                        [](std::string_view literal) { return literal.size() < 2; });
}

}  // namespace

SliceLiteralScanner::SliceLiteralScanner(std::span<const ClaimLiterals> owners, std::optional<std::size_t> recorded_owner)
    : matcher_([&] {
          FoldedTable table;
          bool twice = false;  // a recorded literal folds like another of its owner
          // The bitsets have no position for owners beyond this limit, and set would throw there.
          const std::size_t scanned = std::min(owners.size(), kMaxScannedOwners);
          const auto folded_at = [&](std::size_t slot) -> Folded& {
              // Slots are handed out one after another, so a new one is exactly one past the end.
              // This keeps folded_ in step with table.literals, whose positions scan receives as
              // pattern numbers.
              if (slot == folded_.size()) folded_.emplace_back();
              return folded_[slot];
          };
          const auto byte_owners = [&](char byte) -> ScannedOwners& {
              auto it = std::find_if(single_bytes_.begin(), single_bytes_.end(),
                                     [byte](const SingleByte& single) { return single.byte == byte; });
              if (it == single_bytes_.end()) it = single_bytes_.insert(it, SingleByte{byte, {}});
              return it->owners;
          };
          for (std::size_t owner = 0; owner < scanned; ++owner) {
              const ClaimLiterals& literals = owners[owner];
              const bool recorded = recorded_owner == owner && recordable(literals);
              records_ = records_ || recorded;
              if (literals.always) {
                  always_.set(owner);
                  always_case_blind_.set(owner);
                  continue;
              }
              for (std::size_t i = 0; i < literals.case_blind.size(); ++i) {
                  const std::string_view literal = literals.case_blind[i];
                  if (literal.size() == 1) {
                      // For "k" the owner is set under both 'k' and 'K'; a byte without case, such
                      // as ':', reaches the same entry twice, which changes nothing.
                      byte_owners(to_ascii_lower(literal[0])).set(owner);
                      byte_owners(to_ascii_upper(literal[0])).set(owner);
                      // The byte search in scan does not report to case_blind_found, so the owner
                      // is named there for every text rather than wrongly missing.
                      always_case_blind_.set(owner);
                      continue;
                  }
                  Folded& entry = folded_at(table.slot(literal));
                  entry.case_blind_owners.set(owner);
                  entry.listed_case_blind.set(owner);
                  if (recorded) {
                      // Two literals of the owner alike but for their case would share one record.
                      if (entry.recorded != kNotRecorded) twice = true;
                      entry.recorded = static_cast<std::uint32_t>(i);
                  }
              }
              for (std::string_view literal : literals.exact) {
                  if (literal.size() == 1) {
                      byte_owners(literal[0]).set(owner);
                      continue;
                  }
                  Folded& entry = folded_at(table.slot(literal));
                  // Without letters, the exact spelling is the only one the folded literal has.
                  if (!has_ascii_letter(literal)) {
                      // A hit on "::" is therefore enough, with no second look at the text. The
                      // owner stays out of listed_case_blind, since it did not list the literal as
                      // case-blind.
                      entry.case_blind_owners.set(owner);
                      continue;
                  }
                  auto same = std::find_if(entry.spellings.begin(), entry.spellings.end(),
                                           [&](const Spelling& s) { return s.text == literal; });
                  // The spelling is a view into the owner's declaration, so those characters must
                  // outlive the scanner.
                  if (same == entry.spellings.end()) same = entry.spellings.insert(same, Spelling{literal, {}});
                  same->owners.set(owner);
              }
          }
          // With both "Key" and "key" in the recorded owner's list, the second position has
          // replaced the first, so recording is given up as a whole; finding owners is not
          // affected.
          records_ = records_ && !twice;
          return LiteralMatcher(table.literals, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
      }()) {}

void SliceLiteralScanner::record(std::uint32_t literal, std::size_t end, LiteralOccurrences& recorded) {
    if (!recorded.complete) return;
    // Exactly kMaxRecorded occurrences still count as complete. The next one empties the list, so
    // that a partial list is not left behind, and later calls return at once.
    if (recorded.found.size() == LiteralOccurrences::kMaxRecorded) {
        recorded.found.clear();
        recorded.complete = false;
        return;
    }
    recorded.found.push_back({literal, end});
}

ScannedOwners SliceLiteralScanner::scan(std::string_view text, ScannedOwners* case_blind_found,
                                        LiteralOccurrences* recorded) const {
    ScannedOwners found = always_;
    // The caller's object is then left untouched, not even emptied, so records() tells whether its
    // content means anything.
    if (!records_) recorded = nullptr;
    if (recorded != nullptr) {
        recorded->found.clear();
        recorded->complete = true;
    }
    if (case_blind_found != nullptr) *case_blind_found = always_case_blind_;
    // Bytes that occur in most texts are found near their start; the automaton is then spared
    // stopping at each of them.
    for (const SingleByte& single : single_bytes_) {
        // The search is skipped when it could add no new owner.
        if ((single.owners & ~found).any() && text.find(single.byte) != std::string_view::npos) found |= single.owners;
    }
    matcher_.for_each_occurrence(text, [&](std::size_t pattern, std::size_t end) {
        const Folded& entry = folded_[pattern];
        if (recorded != nullptr && entry.recorded != kNotRecorded) record(entry.recorded, end, *recorded);
        found |= entry.case_blind_owners;
        if (case_blind_found != nullptr) *case_blind_found |= entry.listed_case_blind;
        for (const Spelling& spelling : entry.spellings) {
            if ((spelling.owners & ~found).none()) continue;
            // Folding ASCII letters keeps the length, so the hit starts at end minus the
            // spelling's size: "Token" with end 9 is compared with bytes 4 to 8, and "token" there
            // does not count.
            if (text.compare(end - spelling.text.size(), spelling.text.size(), spelling.text) == 0) {
                found |= spelling.owners;
            }
        }
    });
    return found;
}

std::shared_ptr<const SliceLiteralScanner> SliceLiteralScanner::shared(std::span<const ClaimLiterals> owners,
                                                                       std::optional<std::size_t> recorded_owner) {
    struct Entry {
        std::vector<ClaimLiterals> owners;
        std::optional<std::size_t> recorded_owner;
        std::shared_ptr<const SliceLiteralScanner> scanner;
    };
    // A few distinct plugin lists per process at most (the default one, and those of tests);
    // beyond this many the oldest is dropped.
    constexpr std::size_t kKeptScanners = 16;
    static std::mutex mutex;
    static std::vector<Entry> cache;
    const auto same = [&](const Entry& entry) {
        return entry.recorded_owner == recorded_owner && std::equal(entry.owners.begin(), entry.owners.end(), owners.begin(), owners.end(),
                          [](const ClaimLiterals& a, const ClaimLiterals& b) { return a.same_lists(b); });
    };
    {
        const std::lock_guard lock(mutex);
        if (auto it = std::find_if(cache.begin(), cache.end(), same); it != cache.end()) return it->scanner;
    }
    // Built with the mutex released, so that lookups by other threads need not wait for the
    // construction.
    auto scanner = std::make_shared<const SliceLiteralScanner>(owners, recorded_owner);
    const std::lock_guard lock(mutex);
    // Only the cache's reference goes: callers that still hold the dropped scanner keep it alive.
    // A lookup does not move an entry, so age counts from insertion.
    if (cache.size() == kKeptScanners) cache.erase(cache.begin());
    cache.push_back(Entry{std::vector<ClaimLiterals>(owners.begin(), owners.end()), recorded_owner, scanner});
    return scanner;
}

}  // namespace brevora

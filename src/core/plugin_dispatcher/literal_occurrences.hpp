#pragma once
// The occurrences of one owner's claim literals that the dispatcher's scan of a slice found,
// handed to that owner's own reading of the same text, so that it does not scan the text again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brevora {

// One occurrence: the literal's position in its owner's list and where it ends (end exclusive).
struct LiteralOccurrence {
    std::uint32_t literal = 0;
    std::size_t end = 0;
};

// The occurrences of a list of literals in a text, overlapping ones included, in the order of
// their ends, and among those ending at one byte the longest first (LiteralMatcher's
// for_each_occurrence over that list). A text dense with them is not recorded: its occurrences
// stay incomplete, and the text is scanned again where they are needed.
struct LiteralOccurrences {
    // More occurrences than this are not recorded, so that a thread keeps little room for them.
    static constexpr std::size_t kMaxRecorded = 4096;

    std::vector<LiteralOccurrence> found;
    bool complete = false;  // `found` holds every occurrence
};

// The list a scan of a slice made ahead of its dispatch records its occurrences in: the calling
// thread's reused list while no other lease on the thread holds it, else a list of its own (a scan
// made while another one waits for its dispatch, as a nested call's would be). The thread's list
// is emptied when the lease ends; it holds only positions, never text.
class OccurrencesLease {
public:
    OccurrencesLease() noexcept;
    ~OccurrencesLease();
    OccurrencesLease(const OccurrencesLease&) = delete;
    OccurrencesLease& operator=(const OccurrencesLease&) = delete;

    LiteralOccurrences& get() noexcept { return *list_; }
    const LiteralOccurrences& get() const noexcept { return *list_; }
    // Whether the lease holds the thread's list.
    bool holds_thread_list() const noexcept { return list_ != &own_; }

private:
    LiteralOccurrences own_;
    LiteralOccurrences* list_;
};

// While a scope lives on the calling thread, the occurrences it names are those of `literals` in
// `text` (the very bytes: the same place and length); the previous scope's stand again when it ends.
class ScannedLiterals {
public:
    ScannedLiterals(std::string_view text, std::span<const std::string_view> literals,
                    const LiteralOccurrences& occurrences) noexcept;
    ~ScannedLiterals();
    ScannedLiterals(const ScannedLiterals&) = delete;
    ScannedLiterals& operator=(const ScannedLiterals&) = delete;

    // The occurrences of `literals` (the same list: the same storage) in `text` handed over by
    // the innermost scope on this thread; null when it names another text or list, or holds
    // them incomplete.
    static const LiteralOccurrences* of(std::string_view text, std::span<const std::string_view> literals) noexcept;

private:
    std::string_view text_;
    std::span<const std::string_view> literals_;
    const LiteralOccurrences* occurrences_;
    const ScannedLiterals* outer_;
};

}  // namespace brevora

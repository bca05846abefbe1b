// Reference expansion of many texts over one dictionary: references are found through an index
// built once, and a text is expanded in one pass, each value's own expansion worked out once;
// a value that only the pass-by-pass reading reads right (it names itself, runs into its
// neighbour, nests too deep) is read so once, and texts whose references run into each other
// get the passes. Results equal expand_references.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary_engine/expansion_passes.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/output_record/compression_output.hpp"

namespace brevora {

// Confined to one thread: it remembers the expansions of the values it has met. The
// dictionary must outlive it and stay unchanged.
class ReferenceExpander {
public:
    explicit ReferenceExpander(const Dictionary& dictionary);

    // expand_references of the text; the text itself when it holds no reference found in
    // the dictionary. Held to the thread's expansion limit.
    std::string expand(std::string text);
    // Appends expand_references of the text to `out`.
    void append_expansion(std::string& out, std::string_view text);
    // The length of expand_references of the text.
    std::size_t expansion_size(std::string_view text);
    // When the text is a single reference the dictionary holds, its expansion, which lives as
    // long as the expander; nothing otherwise.
    std::optional<std::string_view> single_reference_expansion(std::string_view text);
    // resolve_reference of the reference (its value with the value's own references expanded),
    // worked out once however often it is asked for; nothing when the dictionary holds none. The
    // view lives as long as the expander.
    std::optional<std::string_view> resolved(std::string_view reference);
    // single_reference_expansion where the value holds no "$" (so is its own expansion);
    // nothing otherwise. Safe to call from several threads at once while nothing else is called.
    std::optional<std::string_view> plain_single_reference(std::string_view text) const noexcept;
    // The value the dictionary holds for the reference, as written there (its own references
    // unexpanded); nothing when the map its prefix leads to holds none. Safe to call from
    // several threads at once while nothing else is called.
    std::optional<std::string_view> value_of(std::string_view reference) const noexcept;

    // The dictionary it reads.
    const Dictionary& dictionary() const noexcept { return *dictionary_; }

private:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

    struct Entry {
        // Unknown until met; Plain: the value holds no reference; Nested: the value expanded
        // (within `depth` further passes) is expansions_[expansion]; Passes: only the
        // pass-by-pass reading expands it right (a reference running into its neighbour, a
        // cycle, too deep), and passes_readings_[expansion] keeps what it read.
        enum class State : std::uint8_t { Unknown, Visiting, Plain, Nested, Passes };

        std::string_view value;
        std::uint32_t expansion = 0;
        State state = State::Unknown;
        std::uint8_t depth = 0;
    };
    // The value of an entry in state Passes read by the passes, as expansions_ indices, each
    // kNoEntry until worked out: by the nine passes left once a pass has written it into a text,
    // and by all ten (as resolve_reference reads it).
    struct PassesReadings {
        std::uint32_t written = kNoEntry;
        std::uint32_t resolved = kNoEntry;
    };
    // Keys that are not a kind prefix and a plain decimal number.
    struct Slot {
        std::uint64_t hash = 0;
        std::string_view key;
        std::uint32_t entry = kNoEntry;
    };

    void index_key(std::string_view key, std::uint32_t entry);
    void insert_slot(const Slot& slot) noexcept;
    // The index of the entry of the reference in entries_, or kNoEntry.
    std::uint32_t entry_index(std::string_view reference) const noexcept;
    Entry* find(std::string_view reference) noexcept;
    void resolve(Entry& entry, int level);
    void mark_read_by_passes(Entry& entry);
    // The value of an entry in state Passes read by `passes` passes, worked out once.
    std::string_view read_by_passes(Entry& entry, int passes);
    // What a reference standing alone in a text expands to (its value read by the passes left
    // after the one that writes it), for an entry resolved from level 1; nothing when the text
    // holding it needs the passes.
    std::optional<std::string_view> written_expansion(Entry& entry);
    // The value with its references expanded, for an entry in state Plain or Nested.
    std::string_view expanded(const Entry& entry) const noexcept;
    // Appends the one-pass expansion of `text` to `out` (or only counts it into `size`);
    // false, with `out` as it was, when the text needs the passes.
    bool expand_once(std::string_view text, std::string* out, std::size_t* size);
    std::string expand_by_passes(std::string_view text, int passes = kMaxExpansionPasses);

    const Dictionary* dictionary_;
    std::vector<Entry> entries_;
    std::deque<std::string> expansions_;  // a deque: views of its strings outlive later additions
    std::vector<PassesReadings> passes_readings_;
    // Entry by identifier, per kind, for references written as the dictionary writes them.
    std::array<std::vector<std::uint32_t>, kReferenceKindCount> by_number_;
    std::vector<Slot> slots_;
    std::size_t hashed_ = 0;
};

// Lends `expander` to the reference look-ups of the calling thread while it lives, and lends
// back the previous one after: a restore builds the index of its dictionary once, and the
// plugin passes it runs meanwhile look references up through it.
class ReferenceIndexScope {
public:
    explicit ReferenceIndexScope(ReferenceExpander& expander) noexcept;
    ~ReferenceIndexScope();
    ReferenceIndexScope(const ReferenceIndexScope&) = delete;
    ReferenceIndexScope& operator=(const ReferenceIndexScope&) = delete;

private:
    ReferenceExpander* previous_;
};

// The expander lent on the calling thread when it reads `dictionary`; null otherwise.
ReferenceExpander* lent_reference_expander(const Dictionary& dictionary) noexcept;

}  // namespace brevora

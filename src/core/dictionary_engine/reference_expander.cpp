/*
 * Replaces dictionary references in texts by their values, aiming to give in one left-to-right
 * reading what repeated expansion passes would give. The constructor indexes the dictionary's
 * keys, and look-ups then go through find or value_of. expand_once copies a text and, at each
 * reference found, has resolve settle that value recursively and remember the outcome in its
 * entry, so later texts reuse it. Where one reading could differ from the passes, expand_once
 * gives up and its callers run expand_by_passes over the text instead. The scope class at the end
 * publishes an expander per thread, for code that has only the dictionary at hand.
 */
#include "core/dictionary_engine/reference_expander.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"

namespace brevora {

namespace {

// Not owned: the expander of the innermost ReferenceIndexScope alive on this thread, or null when
// there is none.
thread_local ReferenceExpander* lent_expander = nullptr;

std::uint64_t key_hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

// Nine digits reach 999999999, which fits in 32 bits; ten digits could overflow the number built
// below.
constexpr std::size_t kMaxIdentifierDigits = 9;

// The kind and the identifier of a reference written as a kind prefix and a decimal number
// without leading zeros ("$M12"); false for any other text.
bool canonical_reference(std::string_view reference, std::size_t& kind, std::uint32_t& number) noexcept {
    const std::optional<ReferenceKind> found = reference_kind(reference);
    if (!found) return false;
    kind = static_cast<std::size_t>(*found);
    const std::string_view digits = reference.substr(reference_prefix(*found).size());
    // "$M012" would otherwise yield 12 and share a table position with the different key "$M12".
    // This refuses "$M0" as well, so such keys live in the hash table.
    if (digits.empty() || digits.size() > kMaxIdentifierDigits || digits.front() == '0') return false;
    number = 0;
    for (const char c : digits) {
        // On this exit `kind` and `number` are already partly written, so callers read them only
        // after a true result.
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
}

}  // namespace

ReferenceExpander::ReferenceExpander(const Dictionary& dictionary) : dictionary_(&dictionary) {
    // Only keys that their own prefix leads to can ever be found ("$PK1" in paths cannot).
    std::size_t count = 0;
    for (const StringMap* map : {&dictionary.packages, &dictionary.paths, &dictionary.directories,
                                 &dictionary.macros, &dictionary.flags}) {
        count += map->size();
    }
    // Entries are added only in this constructor, so pointers from find stay valid through the
    // recursion in resolve. The capacity fixed here is also the yardstick in index_key and must
    // not change between keys.
    entries_.reserve(count);
    // The size must be a power of two, since probing masks with size - 1; growth by doubling keeps
    // it so.
    slots_.resize(16);
    for (const StringMap* map : {&dictionary.packages, &dictionary.paths, &dictionary.directories,
                                 &dictionary.macros, &dictionary.flags}) {
        for (const auto& [key, value] : *map) {
            if (reference_map(dictionary, key) != map) continue;
            Entry& entry = entries_.emplace_back();
            entry.value = value;
            index_key(key, static_cast<std::uint32_t>(entries_.size() - 1));
        }
    }
}

// Dense numbers get a directly addressed table per kind, and other keys the hash table. The bound
// keeps one huge identifier from inflating a table: with a capacity of 100, numbers up to 1424 are
// tabled and 1425 is hashed.
void ReferenceExpander::index_key(std::string_view key, std::uint32_t entry) {
    std::size_t kind = 0;
    std::uint32_t number = 0;
    // Identifiers far beyond the number of entries go to the hash table instead.
    if (canonical_reference(key, kind, number) && number <= 4 * entries_.capacity() + 1024) {
        std::vector<std::uint32_t>& table = by_number_[kind];
        // Numbers skipped by the growth hold kNoEntry, so looking them up reports an absent key.
        if (table.size() <= number) table.resize(number + 1, kNoEntry);
        table[number] = entry;
        return;
    }
    // At most half full, so a probe always ends at an empty slot.
    if ((hashed_ + 1) * 2 > slots_.size()) {
        // With 16 slots the ninth key triggers this, as 9 * 2 exceeds 16. The stored hashes are
        // reused, but positions must be recomputed because the mask has changed.
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
        for (const Slot& slot : old) {
            if (slot.entry != kNoEntry) insert_slot(slot);
        }
    }
    insert_slot(Slot{key_hash(key), key, entry});
    ++hashed_;
}

// Linear probing without a test for an equal key: a key is accepted only from the one map its
// prefix leads to, so it arrives once. It leaves hashed_ alone, which lets the rehash reuse it
// without counting keys twice.
void ReferenceExpander::insert_slot(const Slot& slot) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != kNoEntry) i = (i + 1) & mask;
    slots_[i] = slot;
}

std::uint32_t ReferenceExpander::entry_index(std::string_view reference) const noexcept {
    std::size_t kind = 0;
    std::uint32_t number = 0;
    // A number inside the table is answered there for good, since index_key would not have hashed
    // it. One past the table's end may still be a hashed key, so it falls through to the probe.
    if (canonical_reference(reference, kind, number) && number < by_number_[kind].size()) {
        return by_number_[kind][number];
    }
    const std::uint64_t hash = key_hash(reference);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // An empty slot carries kNoEntry, so the same return serves both a hit and a miss.
        if (slot.entry == kNoEntry || (slot.hash == hash && slot.key == reference)) return slot.entry;
    }
}

ReferenceExpander::Entry* ReferenceExpander::find(std::string_view reference) noexcept {
    const std::uint32_t entry = entry_index(reference);
    return entry == kNoEntry ? nullptr : &entries_[entry];
}

std::optional<std::string_view> ReferenceExpander::value_of(std::string_view reference) const noexcept {
    const std::uint32_t entry = entry_index(reference);
    if (entry == kNoEntry) return std::nullopt;
    return entries_[entry].value;
}

std::string_view ReferenceExpander::expanded(const Entry& entry) const noexcept {
    return entry.state == Entry::State::Plain ? entry.value
                                              : std::string_view(expansions_[entry.expansion]);
}

// The passes expand a value written in one pass during the next; reading it once, each
// reference of it replaced by its own expansion, gives the same text unless a reference
// directly follows another one (after the replacement the first could run on into the
// second's value), the references nest deeper than the passes reach, or they form a cycle.
void ReferenceExpander::resolve(Entry& entry, int level) {
    // Meeting an entry still in Visiting means a cycle. With $M1 = "a$M2" and $M2 = "b$M1",
    // resolving $M1 visits $M2, which meets $M1 here; $M2 then becomes Passes, and $M1 after it.
    if (entry.state != Entry::State::Unknown) return;
    const std::string_view value = entry.value;
    if (value.find('$') == std::string_view::npos) {
        entry.state = Entry::State::Plain;
        return;
    }
    // Deeper than the passes reach from here: left for a reading that starts higher up.
    if (level >= kMaxExpansionPasses) return;
    entry.state = Entry::State::Visiting;
    // A limit exceeded on the way leaves the entry to be met afresh.
    struct LeftUnknownOnThrow {
        Entry& entry;
        ~LeftUnknownOnThrow() {
            // Left in Visiting, the entry would look like part of a cycle to every later reading.
            // Normal exits have already set a final state, so this does nothing for them.
            if (entry.state == Entry::State::Visiting) entry.state = Entry::State::Unknown;
        }
    } guard{entry};
    const std::size_t limit = active_expansion_limit();
    std::string expansion;
    std::size_t depth = 0;
    std::size_t copied = 0;
    std::size_t previous_end = std::string_view::npos;
    for (std::size_t dollar; (dollar = value.find('$', copied)) != std::string_view::npos;) {
        const std::size_t length = reference_length_at(value, dollar);
        Entry* inner = find(value.substr(dollar, length));
        // References that are not in the dictionary count as neighbours too. In "$M1$M2" with the
        // values "x$M" and "7", the first pass writes "x$M7", which may form a new reference that
        // separate expansions would miss.
        const bool follows_reference = dollar == previous_end;
        previous_end = dollar + length;
        if (inner == nullptr) {
            append_within(expansion, value.substr(copied, previous_end - copied), limit);
            copied = previous_end;
            continue;
        }
        if (!follows_reference) resolve(*inner, level + 1);
        // An inner entry left Unknown by the level check, still Visiting, or in Passes has no
        // one-pass expansion to insert, so this value cannot have one either. The partly built
        // expansion is dropped.
        if (follows_reference || !(inner->state == Entry::State::Plain || inner->state == Entry::State::Nested)) {
            mark_read_by_passes(entry);
            return;
        }
        // Counts the further passes the value needs: 1 when its references are all Plain, 2 when
        // one of them is Nested with depth 1. The deepest reference decides.
        depth = std::max<std::size_t>(depth, inner->state == Entry::State::Nested ? inner->depth + 1u : 1u);
        append_within(expansion, value.substr(copied, dollar - copied), limit);
        append_within(expansion, expanded(*inner), limit);
        copied = previous_end;
    }
    append_within(expansion, value.substr(copied), limit);
    // A reference written in the first pass has nine more passes for what its value holds.
    if (depth == 0) {
        // The value holds a "$" but no reference the dictionary knows, so it is its own expansion
        // and the copy is discarded.
        entry.state = Entry::State::Plain;
    } else if (depth < kMaxExpansionPasses) {
        entry.state = Entry::State::Nested;
        entry.depth = static_cast<std::uint8_t>(depth);
        entry.expansion = static_cast<std::uint32_t>(expansions_.size());
        expansions_.push_back(std::move(expansion));
    } else {
        // Entries settled earlier can lead here without the level check stepping in: a value
        // naming an entry already Nested at depth 9 comes to depth 10.
        mark_read_by_passes(entry);
    }
}

// Only reserves a place for the readings; the passes run when read_by_passes is first asked. From
// here on `expansion` indexes passes_readings_, not expansions_.
void ReferenceExpander::mark_read_by_passes(Entry& entry) {
    entry.state = Entry::State::Passes;
    entry.expansion = static_cast<std::uint32_t>(passes_readings_.size());
    passes_readings_.emplace_back();
}

std::string_view ReferenceExpander::read_by_passes(Entry& entry, int passes) {
    // Any count other than the maximum shares the `written` reading, so callers may pass only
    // kMaxExpansionPasses or one less; a third count would get a wrong cached text.
    std::uint32_t PassesReadings::*const slot =
        passes == kMaxExpansionPasses ? &PassesReadings::resolved : &PassesReadings::written;
    std::uint32_t reading = passes_readings_[entry.expansion].*slot;
    if (reading == kNoEntry) {
        // The index is stored only after the reading has succeeded, so an exceeded limit leaves it
        // to be tried again.
        expansions_.push_back(expand_by_passes(entry.value, passes));
        reading = static_cast<std::uint32_t>(expansions_.size() - 1);
        passes_readings_[entry.expansion].*slot = reading;
    }
    return expansions_[reading];
}

// A reference the passes write in their first pass has the nine others for its value, which
// the passes read alike wherever the reference stands alone: neither another reference nor a
// "$" touches it, so what its value becomes never runs into its neighbours.
std::optional<std::string_view> ReferenceExpander::written_expansion(Entry& entry) {
    switch (entry.state) {
        case Entry::State::Plain:
        case Entry::State::Nested: return expanded(entry);
        case Entry::State::Passes: return read_by_passes(entry, kMaxExpansionPasses - 1);
        default: return std::nullopt;
    }
}

std::optional<std::string_view> ReferenceExpander::resolved(std::string_view reference) {
    Entry* entry = find(reference);
    if (entry == nullptr) return std::nullopt;
    resolve(*entry, 1);
    switch (entry->state) {
        case Entry::State::Plain:
        case Entry::State::Nested: return expanded(*entry);
        // Only this state needs the full count kept apart: a Nested value settles within nine
        // passes, so a tenth would change nothing.
        case Entry::State::Passes: return read_by_passes(*entry, kMaxExpansionPasses);
        default: return std::nullopt;  // not reached: resolving from level 1 always settles
    }
}

bool ReferenceExpander::expand_once(std::string_view text, std::string* out, std::size_t* size) {
    const std::size_t limit = active_expansion_limit();
    const std::size_t out_start = out ? out->size() : 0;
    std::size_t total = 0;
    std::size_t copied = 0;
    std::size_t previous_end = std::string_view::npos;
    auto emit = [&](std::string_view piece) {
        total += piece.size();
        if (out) append_within(*out, piece, limit);
    };
    for (std::size_t dollar; (dollar = text.find('$', copied)) != std::string_view::npos;) {
        const std::size_t length = reference_length_at(text, dollar);
        Entry* entry = find(text.substr(dollar, length));
        const bool follows_reference = dollar == previous_end;
        previous_end = dollar + length;
        if (entry == nullptr) {
            emit(text.substr(copied, previous_end - copied));
            copied = previous_end;
            continue;
        }
        if (!follows_reference) resolve(*entry, 1);
        const std::optional<std::string_view> expansion =
            follows_reference ? std::nullopt : written_expansion(*entry);
        if (!expansion) {
            // Takes back just what this call appended, so the caller can append the passes' result
            // to the same string.
            if (out) out->resize(out_start);
            return false;
        }
        emit(text.substr(copied, dollar - copied));
        emit(*expansion);
        copied = previous_end;
    }
    emit(text.substr(copied));
    if (size) *size = total;
    return true;
}

std::string ReferenceExpander::expand_by_passes(std::string_view text, int passes) {
    const std::size_t limit = active_expansion_limit();
    return run_expansion_passes(
        std::string(text),
        [&](std::string_view reference, std::string& out) {
            // Inserts the value as the dictionary writes it, leaving its inner references to the
            // next pass. Entry states are neither read nor changed, so this works for cycles and
            // cannot recurse into resolve.
            const Entry* entry = find(reference);
            append_within(out, entry ? entry->value : reference, limit);
            return entry != nullptr;
        },
        passes);
}

std::string ReferenceExpander::expand(std::string text) {
    // Nothing is copied before the first reference the dictionary holds.
    std::size_t previous_end = std::string::npos;
    std::size_t from = 0;
    for (std::size_t dollar; (dollar = text.find('$', from)) != std::string::npos;) {
        const std::size_t length = reference_length_at(text, dollar);
        if (find(std::string_view(text).substr(dollar, length)) == nullptr) {
            previous_end = from = dollar + length;
            continue;
        }
        // expand_once is handed the text from this reference on and cannot see what precedes it.
        // If an unknown reference ends right here, the two touch, and that must be noticed before
        // the cut.
        if (dollar != previous_end) {
            std::string out;
            // Room that is never written costs address space only.
            out.reserve(std::min(text.size() * 2, active_expansion_limit()));
            out.append(text, 0, dollar);
            if (expand_once(std::string_view(text).substr(dollar), &out, nullptr)) return out;
        }
        // The passes start again from the whole untouched text; anything built in `out` is
        // dropped.
        return expand_by_passes(text);
    }
    return text;
}

// The text must not be a view into `out`, which may reallocate while it grows.
void ReferenceExpander::append_expansion(std::string& out, std::string_view text) {
    if (expand_once(text, &out, nullptr)) return;
    append_within(out, expand_by_passes(text), active_expansion_limit());
}

std::size_t ReferenceExpander::expansion_size(std::string_view text) {
    std::size_t size = 0;
    if (expand_once(text, nullptr, &size)) return size;
    // Here the expansion has to be built in full to be measured; the one-pass reading above only
    // adds up lengths.
    return expand_by_passes(text).size();
}

std::optional<std::string_view> ReferenceExpander::single_reference_expansion(std::string_view text) {
    // The emptiness test must come before front(). A reference with anything after it, such as
    // "$M1 ", is not a single one.
    if (text.empty() || text.front() != '$' || reference_length_at(text, 0) != text.size()) return std::nullopt;
    Entry* entry = find(text);
    if (entry == nullptr) return std::nullopt;
    resolve(*entry, 1);
    // With no neighbours in the text, even a value in state Passes has a usable reading here, the
    // one for nine passes.
    return written_expansion(*entry);
}

std::optional<std::string_view> ReferenceExpander::plain_single_reference(std::string_view text) const noexcept {
    if (text.empty() || text.front() != '$' || reference_length_at(text, 0) != text.size()) return std::nullopt;
    // Goes through value_of and not resolve, which would write entry states and so break
    // concurrent calls. The price is that any "$" in the value gives nothing, even one that starts
    // no known reference.
    const std::optional<std::string_view> value = value_of(text);
    if (!value || value->find('$') != std::string_view::npos) return std::nullopt;
    return value;
}

// Scopes nest, so they must end in reverse order and on the thread that opened them; otherwise the
// destructor would put back the wrong expander.
ReferenceIndexScope::ReferenceIndexScope(ReferenceExpander& expander) noexcept : previous_(lent_expander) {
    lent_expander = &expander;
}

ReferenceIndexScope::~ReferenceIndexScope() { lent_expander = previous_; }

ReferenceExpander* lent_reference_expander(const Dictionary& dictionary) noexcept {
    // Compares addresses, not contents: an equal copy of the dictionary gets null.
    return lent_expander != nullptr && &lent_expander->dictionary() == &dictionary ? lent_expander : nullptr;
}

}  // namespace brevora

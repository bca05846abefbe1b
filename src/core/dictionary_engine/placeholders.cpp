#include "core/dictionary_engine/placeholders.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <unordered_map>
#include <optional>
#include <utility>
#include <vector>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expander.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/utils/free_memory.hpp"
#include "core/utils/pass_buffer.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/thread_pool.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Texts from this size on are expanded in line pieces side by side on the pool.
constexpr std::size_t kParallelExpansionBytes = std::size_t{8} << 20;
// A text read for the last time is cut into this many times more pieces, written that many
// rounds one after the other.
constexpr std::size_t kLastReadRounds = 8;
// A piece adds what it writes to the count the pieces share once it has written this much.
constexpr std::size_t kSharedCountStep = std::size_t{1} << 16;
// Texts from this size on have their expansion measured before it is written.
constexpr std::size_t kMeasuredExpansionBytes = std::size_t{64} << 10;

// The end of the placeholder whose "$" stands at `dollar`, or `dollar` when none starts
// there. Letters and digits are disjoint, so the greedy reading is the only one.
std::size_t placeholder_end(std::string_view text, std::size_t dollar) noexcept {
    std::size_t letters_end = dollar + 1;
    while (letters_end < text.size() && is_ascii_upper(text[letters_end])) ++letters_end;
    std::size_t end = letters_end;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return end == letters_end ? dollar : end;
}

// The end of the "$M" or "$P" reference whose "$" stands at `dollar`, or `dollar`.
std::size_t macro_path_placeholder_end(std::string_view text, std::size_t dollar) noexcept {
    if (dollar + 1 >= text.size() || (text[dollar + 1] != 'M' && text[dollar + 1] != 'P')) return dollar;
    std::size_t end = dollar + 2;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return end == dollar + 2 ? dollar : end;
}

// A placeholder's place in the text, text[start, end), and the value the dictionary holds for it.
struct Placeholder {
    std::size_t start;
    std::size_t end;
    std::string_view value;
};

// The value the dictionary holds for a reference, looked up in the map its prefix leads to.
std::optional<std::string_view> map_value(const Dictionary& dictionary, std::string_view reference) noexcept {
    const StringMap* map = reference_map(dictionary, reference);
    if (map == nullptr) return std::nullopt;
    if (const auto it = map->find(reference); it != map->end()) return std::string_view(it->second);
    return std::nullopt;
}

// The next placeholder at or after `pos` that `find_end` finds and `value_of` resolves, with
// `pos` moved past it; nothing, when none is left.
template <class PlaceholderEnd, class ValueOf>
std::optional<Placeholder> next_held_placeholder(std::string_view text, PlaceholderEnd find_end, ValueOf&& value_of,
                                                 std::size_t& pos) {
    for (std::size_t dollar; (dollar = text.find('$', pos)) != std::string_view::npos;) {
        const std::size_t end = find_end(text, dollar);
        if (end == dollar) {
            pos = dollar + 1;
            continue;
        }
        pos = end;
        // No writer puts a reference before a character that would continue it, so "$P1x" is
        // text that only looks like one.
        if (!may_write_reference_before(text, end)) continue;
        // A value that is its own reference expands to itself: the text stays as it is.
        const std::string_view reference = text.substr(dollar, end - dollar);
        if (const std::optional<std::string_view> value = value_of(reference); value && *value != reference) {
            return Placeholder{dollar, end, *value};
        }
    }
    return std::nullopt;
}

// `text` with each placeholder that `find_end` finds and `value_of` resolves replaced by its fully
// expanded value, written into `fresh(text)` (a string, or any sink `write` takes) through
// `write(out, piece)`; nothing when there is none. A value that holds a "$" is written as
// `expanded(reference)` gives it (resolve_reference).
template <class PlaceholderEnd, class ValueOf, class Expanded, class Fresh, class Write>
auto rehydrated(std::string_view text, PlaceholderEnd find_end, ValueOf&& value_of, Expanded&& expanded,
                Fresh&& fresh, Write&& write) {
    std::optional<std::decay_t<std::invoke_result_t<Fresh&, std::string_view>>> out;
    std::size_t copied = 0;  // text before this offset is in `out`
    std::size_t pos = 0;
    while (const std::optional<Placeholder> held = next_held_placeholder(text, find_end, value_of, pos)) {
        if (!out) out = fresh(text);
        write(*out, text.substr(copied, held->start - copied));
        // The value as resolve_reference gives it, without a copy where it holds no reference.
        if (held->value.find('$') == std::string_view::npos) {
            write(*out, held->value);
        } else {
            write(*out, expanded(text.substr(held->start, held->end - held->start)));
        }
        copied = held->end;
    }
    if (out) write(*out, text.substr(copied));
    return out;
}

// Values are mostly longer than their references: room for twice the text spares copying it
// again as it grows (pages never written cost nothing).
std::string room_for_values(std::string_view text, std::size_t limit) {
    return pass_buffer(text.size(), std::min(text.size(), limit / 2) * 2);
}

// rehydrate_with for a large text: its line pieces are expanded side by side on the pool through
// `index` (no placeholder spans a line feed, and none looks past one to decide where it ends),
// twice: first to measure each piece's expansion, then to write it straight into its place in
// the whole, so that the pieces are never held apart. Nothing when no piece holds a placeholder
// to replace. With `last_read`, the pieces are written a round at a time, the whole growing as
// they go and the text's pages given back behind each round, so that the text and the whole are
// never both held in full.
template <class PlaceholderEnd>
std::optional<std::string> rehydrate_in_pieces(std::string_view text, const Dictionary& dictionary,
                                               PlaceholderEnd find_end, const ReferenceExpander& index,
                                               std::size_t limit, bool last_read, ThreadPool& pool) {
    auto value_of = [&](std::string_view reference) -> std::optional<std::string_view> {
        if (!reference_kind(reference)) return std::nullopt;
        return index.value_of(reference);
    };
    // The index works values out on its own thread only: each piece keeps the expansions of the
    // values it meets that hold references, each worked out once however often the piece names it.
    const auto expanded_in_piece = [&](std::unordered_map<std::string_view, std::string>& seen) {
        return [&](std::string_view reference) -> std::string_view {
            auto [it, added] = seen.try_emplace(reference);
            if (added) it->second = expand_references(dictionary, *index.value_of(reference));
            return it->second;
        };
    };
    // The pieces are held to the caller's limit, and their passes count with the caller's.
    ExpansionAllowance* const allowance = active_expansion_allowance();
    const std::size_t tasks = pool.thread_count() * ThreadPool::kTasksPerWorker;
    const std::vector<std::string_view> pieces = line_pieces(text, last_read ? tasks * kLastReadRounds : tasks);
    // The pieces share the limit: each adds what it would write to a shared count now and then, so
    // none runs on far past it, and at its end, so that together they stop exactly where one would.
    std::atomic<std::size_t> written{0};
    const auto share = [&](std::size_t bytes) {
        if (written.fetch_add(bytes, std::memory_order_relaxed) + bytes > limit) throw ExpansionLimitExceeded(limit);
    };
    const std::vector<std::optional<std::size_t>> sizes = pool.map(pieces, [&](std::string_view piece) {
        const auto scope = ExpansionLimitScope::sharing(allowance);
        std::size_t unshared = 0;
        const auto count = [&](std::size_t& size, std::string_view part) {
            unshared += part.size();
            if (unshared >= kSharedCountStep || unshared > limit) share(std::exchange(unshared, 0));
            size += part.size();
        };
        const auto nothing = [](std::string_view) { return std::size_t{0}; };
        std::unordered_map<std::string_view, std::string> seen;
        std::optional<std::size_t> size = rehydrated(piece, find_end, value_of, expanded_in_piece(seen), nothing, count);
        share(unshared);
        return size;
    });
    std::vector<std::size_t> offsets;
    std::size_t size = 0;
    bool changed = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        offsets.push_back(size);
        changed = changed || sizes[k].has_value();
        size += sizes[k].value_or(pieces[k].size());
    }
    if (!changed) return std::nullopt;
    check_expansion_size(size, limit);
    std::string out = pass_buffer(size, size);
    const std::size_t round = last_read ? tasks : pieces.size();
    ReadPagesRelease consumed(text);
    for (std::size_t first = 0; first < pieces.size(); first += round) {
        const std::size_t last = std::min(pieces.size(), first + round);
        out.resize(last < pieces.size() ? offsets[last] : size);  // within the capacity reserved
        std::vector<std::size_t> indices(last - first);
        std::iota(indices.begin(), indices.end(), first);
        pool.map(indices, [&](std::size_t k) {
            char* const at = out.data() + offsets[k];
            if (!sizes[k]) {
                std::memcpy(at, pieces[k].data(), pieces[k].size());
            } else {
                const auto scope = ExpansionLimitScope::sharing(allowance);
                const auto place = [&](std::string_view) { return at; };
                const auto write = [](char*& to, std::string_view part) {
                    std::memcpy(to, part.data(), part.size());
                    to += part.size();
                };
                std::unordered_map<std::string_view, std::string> seen;
                rehydrated(pieces[k], find_end, value_of, expanded_in_piece(seen), place, write);
            }
            return 0;
        });
        if (last_read) consumed.read_before(static_cast<std::size_t>(pieces[last - 1].data() - text.data()) + pieces[last - 1].size());
    }
    return out;
}

// Replaces each placeholder that `find_end` finds and the dictionary resolves.
template <class PlaceholderEnd>
std::string rehydrate_with(std::string_view text, const Dictionary& dictionary, PlaceholderEnd find_end) {
    const std::size_t limit = active_expansion_limit();
    // The hashed index of the dictionary: the one lent on the thread, or one built on the
    // first placeholder that might be held.
    ReferenceExpander* index = lent_reference_expander(dictionary);
    std::optional<ReferenceExpander> own;
    const auto built_index = [&]() -> ReferenceExpander& { return index != nullptr ? *index : *(index = &own.emplace(dictionary)); };
    if (text.size() >= kParallelExpansionBytes && ThreadPool::global_thread_count() > 1) {
        if (text.find('$') == std::string_view::npos) return std::string(text);
        std::optional<std::string> out = rehydrate_in_pieces(text, dictionary, find_end, built_index(), limit,
                                                             last_read_of_pass_input(text), ThreadPool::global());
        return out ? std::move(*out) : std::string(text);
    }
    auto value_of = [&](std::string_view reference) -> std::optional<std::string_view> {
        if (!reference_kind(reference)) return std::nullopt;
        return built_index().value_of(reference);
    };
    const auto expanded = [&](std::string_view reference) { return *built_index().resolved(reference); };
    // A large text's expansion is measured first and written into a buffer of its final size: one
    // that grows as it is written is copied into a larger one, both held at once, and leaves the
    // smaller one with the heap.
    std::optional<std::size_t> size;
    if (text.size() >= kMeasuredExpansionBytes) {
        const auto nothing = [](std::string_view) { return std::size_t{0}; };
        const auto count = [&](std::size_t& total, std::string_view part) {
            total += part.size();
            check_expansion_size(total, limit);
        };
        size = rehydrated(text, find_end, value_of, expanded, nothing, count);
        if (!size) return std::string(text);
    }
    const auto fresh = [&](std::string_view whole) {
        return size ? pass_buffer(*size, *size) : room_for_values(whole, limit);
    };
    PassInputRelease release(text);
    const auto write = [&](std::string& out, std::string_view part) {
        check_expansion_size(out.size() + part.size(), limit);
        release.append(out, part);
    };
    std::optional<std::string> out = rehydrated(text, find_end, value_of, expanded, fresh, write);
    return out ? std::move(*out) : std::string(text);
}

}  // namespace

std::string rehydrate_placeholders(std::string_view text, const Dictionary& dictionary) {
    return rehydrate_with(text, dictionary, placeholder_end);
}

std::string rehydrate_macro_path_placeholders(std::string_view text, const Dictionary& dictionary) {
    return rehydrate_with(text, dictionary, macro_path_placeholder_end);
}

bool holds_placeholder(std::string_view text, const Dictionary& dictionary) noexcept {
    const auto value_of = [&](std::string_view reference) { return map_value(dictionary, reference); };
    std::size_t pos = 0;
    return next_held_placeholder(text, placeholder_end, value_of, pos).has_value();
}

bool holds_macro_path_placeholder(std::string_view text, const Dictionary& dictionary) noexcept {
    const auto value_of = [&](std::string_view reference) { return map_value(dictionary, reference); };
    std::size_t pos = 0;
    return next_held_placeholder(text, macro_path_placeholder_end, value_of, pos).has_value();
}

}  // namespace brevora

/*
 * Replaces references in a text by dictionary values. A plain lookup picks a map by the
 * reference's prefix, then searches it by the whole reference text, "$" included. The expanding
 * functions hand run_expansion_passes a callback that writes the replacement to `out` and returns
 * whether the reference was replaced; the AI mode runs the same passes with its own choice of
 * values. The dictionary is only read.
 */
#include "core/dictionary_engine/reference_expansion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/expansion_passes.hpp"
#include "core/dictionary_engine/reference_expander.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/signal_word.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::dictionary_engine::methods";

// The entry of `map` under `key`, without copying the value.
const std::string* find_entry(const StringMap& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The pointer refers into the dictionary, so it is good only while that entry stays in place;
// callers that return the text copy it.
const std::string* find_reference_value(const Dictionary& dictionary, std::string_view reference) {
    const StringMap* map = reference_map(dictionary, reference);
    return map ? find_entry(*map, reference) : nullptr;
}

}  // namespace

const StringMap* reference_map(const Dictionary& dictionary, std::string_view reference) noexcept {
    const std::optional<ReferenceKind> kind = reference_kind(reference);
    if (!kind) return nullptr;
    switch (*kind) {
        case ReferenceKind::Package: return &dictionary.packages;
        case ReferenceKind::Path: return &dictionary.paths;
        case ReferenceKind::Directory: return &dictionary.directories;
        case ReferenceKind::Macro: return &dictionary.macros;
        case ReferenceKind::Compile: return &dictionary.flags;
    }
    return nullptr;
}

std::optional<std::string> lookup_reference(const Dictionary& dictionary, std::string_view reference) {
    const std::string* value = find_reference_value(dictionary, reference);
    if (!value) return std::nullopt;
    return *value;
}

std::string expand_references(const Dictionary& dictionary, std::string_view text) {
    DiagSpan span{kTarget, "expand_references", DiagLevel::Trace};
    // While a restore lends its index, values are read through it: each value's expansion is
    // worked out once for the whole call.
    if (ReferenceExpander* index = lent_reference_expander(dictionary)) return index->expand(std::string(text));
    // Read once before the passes, so every append of this call is held to the same limit.
    const std::size_t limit = active_expansion_limit();
    return run_expansion_passes(std::string(text), [&](std::string_view reference, std::string& out) {
        const std::string* value = find_reference_value(dictionary, reference);
        // An unknown reference is written back as it stands, and the false returned below tells
        // the passes that nothing was replaced.
        append_within(out, value ? std::string_view(*value) : reference, limit);
        return value != nullptr;
    });
}

std::string expand_text(const Dictionary& dictionary, std::string_view text) {
    // Without a "$" no reference can start, so the passes are not needed.
    if (text.find('$') == std::string_view::npos) return std::string(text);
    return expand_references(dictionary, text);
}

bool piece_may_expand(const Dictionary& dictionary, std::string_view text) noexcept {
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$', dollar + 1)) {
        // A piece ending inside the run reads a shorter reference: every prefix of it counts.
        const std::string_view run = text.substr(dollar, reference_length_at(text, dollar));
        // Two bytes is the shortest text that can name a map. For the run "$P12" the prefixes
        // tried are "$P", "$P1" and "$P12".
        for (std::size_t length = 2; length <= run.size(); ++length) {
            const std::string_view reference = run.substr(0, length);
            const StringMap* map = reference_map(dictionary, reference);
            // The second byte alone decides whether there is a map, so longer prefixes of this run
            // would find none either.
            if (map == nullptr) break;
            // One search answers two questions: whether the prefix is itself a key, and whether
            // some key goes on from it.
            const auto it = map->lower_bound(reference);
            if (it != map->end() && it->first == reference) return true;
            // No key goes on from here; past "$P" the map no longer changes ("$PK").
            if (length > 2 && (it == map->end() || !std::string_view(it->first).starts_with(reference))) break;
        }
    }
    return false;
}

std::optional<std::string> resolve_reference(const Dictionary& dictionary, std::string_view reference) {
    const std::string* value = find_reference_value(dictionary, reference);
    if (!value) return std::nullopt;
    // A value without "$" is already final and is copied as it is.
    if (value->find('$') != std::string::npos) return expand_references(dictionary, *value);
    return *value;
}

std::string expand_references_ai_mode(const Dictionary& dictionary, std::string_view text) {
    DiagSpan span{kTarget, "expand_references_ai_mode", DiagLevel::Trace};
    const std::size_t limit = active_expansion_limit();
    std::uint32_t skipped = 0;
    std::string result = run_expansion_passes(std::string(text), [&](std::string_view reference, std::string& out) {
        const std::string* value = nullptr;
        if (reference.starts_with("$M")) {
            value = find_entry(dictionary.macros, reference);
            if (value && !contains_signal_word(*value)) {
                // Counts dropped occurrences, not distinct macros: one macro standing three times
                // in the text adds 3.
                ++skipped;
                // True with nothing written to `out` counts as a replacement, which removes the
                // macro from the text.
                return true;
            }
        } else if (reference.starts_with("$PK") || reference.starts_with("$C")) {
            value = find_reference_value(dictionary, reference);
        } else if (reference.starts_with("$P")) {
            // Reached only after the "$PK" test, so a package is not searched among the paths.
            value = find_entry(dictionary.paths, reference);
        }
        append_within(out, value ? std::string_view(*value) : reference, limit);
        return value != nullptr;
    });
    if (skipped > 0) {
        // Appended after the passes, so the note is not itself scanned for references; it still
        // counts against the limit.
        append_within(result, fmt::format("\n... [Brevora AI Mode: Skipped {} noise events] ...\n", skipped),
                      limit);
    }
    return result;
}

}  // namespace brevora

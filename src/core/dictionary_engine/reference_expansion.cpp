#include "core/dictionary_engine/reference_expansion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/signal_word.hpp"
#include "core/utils/diagnostics.hpp"

namespace brevora {

namespace {

constexpr int kMaxPasses = 10;
constexpr std::string_view kTarget = "brevora::core::dictionary_engine::methods";

// The map a reference is looked up in, chosen by its prefix.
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

// The entry of `map` under `key`, without copying the value.
const std::string* find_entry(const StringMap& map, std::string_view key) {
    // The maps compare whole strings; one reusable key per thread keeps lookups free of
    // allocation.
    thread_local std::string probe;
    probe.assign(key);
    const auto it = map.find(probe);
    return it == map.end() ? nullptr : &it->second;
}

const std::string* find_reference_value(const Dictionary& dictionary, std::string_view reference) {
    const StringMap* map = reference_map(dictionary, reference);
    return map ? find_entry(*map, reference) : nullptr;
}

// Copies `text` into `out`, handing each reference to `write(reference, out)`, which
// appends what stands for it and tells whether that changed the text.
template <class WriteReference>
bool expansion_pass(std::string_view text, std::string& out, std::size_t limit, WriteReference& write) {
    bool changed = false;
    std::size_t pos = 0;
    for (std::size_t dollar; (dollar = text.find('$', pos)) != std::string_view::npos;) {
        append_within(out, text.substr(pos, dollar - pos), limit);
        const std::size_t length = reference_length_at(text, dollar);
        changed |= write(text.substr(dollar, length), out);
        pos = dollar + length;
    }
    append_within(out, text.substr(pos), limit);
    return changed;
}

// Passes until one changes nothing, no "$" is left, or the tenth pass that changed
// something has run.
template <class WriteReference>
std::string run_passes(std::string_view text, WriteReference&& write) {
    const std::size_t limit = active_expansion_limit();
    std::string current;
    bool owned = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const std::string_view input = owned ? std::string_view(current) : text;
        if (input.find('$') == std::string_view::npos) break;
        std::string next;
        next.reserve(std::min(input.size(), limit));
        if (!expansion_pass(input, next, limit, write)) break;
        current = std::move(next);
        owned = true;
    }
    return owned ? std::move(current) : std::string(text);
}

}  // namespace

std::optional<std::string> lookup_reference(const Dictionary& dictionary, std::string_view reference) {
    const std::string* value = find_reference_value(dictionary, reference);
    if (!value) return std::nullopt;
    return *value;
}

std::string expand_references(const Dictionary& dictionary, std::string_view text) {
    DiagSpan span{kTarget, "expand_references", DiagLevel::Trace};
    const std::size_t limit = active_expansion_limit();
    return run_passes(text, [&](std::string_view reference, std::string& out) {
        const std::string* value = find_reference_value(dictionary, reference);
        append_within(out, value ? std::string_view(*value) : reference, limit);
        return value != nullptr;
    });
}

std::string expand_text(const Dictionary& dictionary, std::string_view text) {
    if (text.find('$') == std::string_view::npos) return std::string(text);
    return expand_references(dictionary, text);
}

std::optional<std::string> resolve_reference(const Dictionary& dictionary, std::string_view reference) {
    const std::string* value = find_reference_value(dictionary, reference);
    if (!value) return std::nullopt;
    if (value->find('$') != std::string::npos) return expand_references(dictionary, *value);
    return *value;
}

std::string expand_references_ai_mode(const Dictionary& dictionary, std::string_view text) {
    DiagSpan span{kTarget, "expand_references_ai_mode", DiagLevel::Trace};
    const std::size_t limit = active_expansion_limit();
    std::uint32_t skipped = 0;
    std::string result = run_passes(text, [&](std::string_view reference, std::string& out) {
        const std::string* value = nullptr;
        if (reference.starts_with("$M")) {
            value = find_entry(dictionary.macros, reference);
            if (value && !contains_signal_word(*value)) {
                ++skipped;
                return true;
            }
        } else if (reference.starts_with("$PK") || reference.starts_with("$C")) {
            value = find_reference_value(dictionary, reference);
        } else if (reference.starts_with("$P")) {
            value = find_entry(dictionary.paths, reference);
        }
        append_within(out, value ? std::string_view(*value) : reference, limit);
        return value != nullptr;
    });
    if (skipped > 0) {
        append_within(result, fmt::format("\n... [Brevora AI Mode: Skipped {} noise events] ...\n", skipped),
                      limit);
    }
    return result;
}

}  // namespace brevora

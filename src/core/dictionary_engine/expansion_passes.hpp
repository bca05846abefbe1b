// The pass algorithm of reference expansion, shared by the free expansion functions and the
// indexed expander: each pass copies the text once, writing what stands for each reference.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"

namespace brevora {

inline constexpr int kMaxExpansionPasses = 10;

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

// Passes over `text` until one changes nothing, no "$" is left, or the tenth (the `passes`th)
// pass that changed something has run. What each pass writes counts against the thread's
// allowance.
template <class WriteReference>
std::string run_expansion_passes(std::string text, WriteReference&& write, int passes = kMaxExpansionPasses) {
    const std::size_t limit = active_expansion_limit();
    for (int pass = 0; pass < passes; ++pass) {
        if (text.find('$') == std::string::npos) break;
        std::string next;
        next.reserve(std::min(text.size(), limit));
        const bool changed = expansion_pass(text, next, limit, write);
        charge_expansion_pass(next.size());
        if (!changed) break;
        text = std::move(next);
    }
    return text;
}

}  // namespace brevora

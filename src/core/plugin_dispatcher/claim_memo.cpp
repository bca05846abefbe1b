/*
 * Hands a value from a plugin's claim to its later work on the same bytes, through per-thread
 * memos linked by outer_. The static calls see just the innermost memo, which holds at most one
 * entry per plugin. Memos must end in reverse order of construction, on their own thread.
 */
#include "core/plugin_dispatcher/claim_memo.hpp"

namespace brevora {

namespace {

thread_local ClaimMemo* t_innermost_memo = nullptr;

}  // namespace

ClaimMemo::ClaimMemo() noexcept : outer_(t_innermost_memo) { t_innermost_memo = this; }

ClaimMemo::~ClaimMemo() { t_innermost_memo = outer_; }

ClaimMemo::Kept* ClaimMemo::kept_by(const Plugin& plugin) noexcept {
    if (t_innermost_memo == nullptr) return nullptr;
    for (Kept& kept : t_innermost_memo->kept_) {
        if (kept.plugin == &plugin) return &kept;
    }
    return nullptr;
}

void ClaimMemo::keep(const Plugin& plugin, std::string_view text, std::any found) {
    if (t_innermost_memo == nullptr) return;
    if (Kept* kept = kept_by(plugin)) {
        kept->text.assign(text);
        kept->found = std::move(found);
        return;
    }
    t_innermost_memo->kept_.push_back(Kept{&plugin, std::string(text), std::move(found)});
}

void ClaimMemo::forget(const Plugin& plugin) noexcept {
    // The entry stays with an empty found, which kept_for treats as no match.
    if (Kept* kept = kept_by(plugin)) kept->found.reset();
}

ClaimMemo::Kept* ClaimMemo::kept_for(const Plugin& plugin, std::string_view text) noexcept {
    Kept* kept = kept_by(plugin);
    if (kept == nullptr || !kept->found.has_value() || kept->text != text) return nullptr;
    return kept;
}

}  // namespace brevora

/*
 * Looks a derived value up or computes it with the mutex held, so a derive function must not call
 * derived on the same input.
 */
#include "core/plugin_dispatcher/whole_input.hpp"

namespace brevora {

std::string_view WholeInput::derived(Derive derive) const {
    const std::lock_guard lock(mutex_);
    if (const auto found = derived_.find(derive); found != derived_.end()) return found->second;
    return derived_.emplace(derive, derive(text_)).first->second;
}

}  // namespace brevora

/*
 * Lends out one reusable occurrence list per thread and publishes which text and literals a scan's
 * results belong to. A ScannedLiterals scope points at the results without copying them, and of()
 * reads them back. The results, text and literals must therefore outlive the scope.
 */
#include "core/plugin_dispatcher/literal_occurrences.hpp"

namespace brevora {

namespace {

thread_local const ScannedLiterals* t_innermost = nullptr;

thread_local LiteralOccurrences t_leased_list;
thread_local bool t_leased = false;

}  // namespace

OccurrencesLease::OccurrencesLease() noexcept : list_(t_leased ? &own_ : &t_leased_list) { t_leased = true; }

OccurrencesLease::~OccurrencesLease() {
    // A nested lease that used own_ must leave t_leased set, since the outer lease still holds the
    // thread's list.
    if (!holds_thread_list()) return;
    list_->found.clear();
    list_->complete = false;
    t_leased = false;
}

ScannedLiterals::ScannedLiterals(std::string_view text, std::span<const std::string_view> literals,
                                 const LiteralOccurrences& occurrences) noexcept
    : text_(text), literals_(literals), occurrences_(&occurrences), outer_(t_innermost) {
    t_innermost = this;
}

ScannedLiterals::~ScannedLiterals() { t_innermost = outer_; }

const LiteralOccurrences* ScannedLiterals::of(std::string_view text,
                                              std::span<const std::string_view> literals) noexcept {
    const ScannedLiterals* scope = t_innermost;
    if (scope == nullptr || scope->text_.data() != text.data() || scope->text_.size() != text.size() ||
        scope->literals_.data() != literals.data() || scope->literals_.size() != literals.size() ||
        !scope->occurrences_->complete) {
        return nullptr;
    }
    return scope->occurrences_;
}

}  // namespace brevora

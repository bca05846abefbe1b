/*
 * Holds two thread-local values that a scope object saves, replaces and puts back, so nested
 * scopes unwind in reverse order and a reader sees the innermost one of its own thread.
 */
#include "plugins/vcs_plugin/vcs_mode_hint.hpp"

namespace brevora {

namespace {

constexpr std::uint8_t kHintKindCount = 5;

thread_local std::uint8_t t_hint_kind = 0;
thread_local bool t_ai_compaction = false;

}  // namespace

VcsModeHint vcs_mode_hint() noexcept {
    // The range is checked before the cast, so the caller never receives an enumerator outside the
    // declared five.
    const std::uint8_t kind = t_hint_kind < kHintKindCount ? t_hint_kind : 0;
    return {static_cast<VcsHintKind>(kind), t_ai_compaction};
}

ScopedVcsModeHint::ScopedVcsModeHint(std::uint8_t hint_kind, bool ai_compaction) noexcept
    : saved_hint_kind_(t_hint_kind), saved_ai_compaction_(t_ai_compaction) {
    t_hint_kind = hint_kind;
    t_ai_compaction = ai_compaction;
}

ScopedVcsModeHint::~ScopedVcsModeHint() {
    t_hint_kind = saved_hint_kind_;
    t_ai_compaction = saved_ai_compaction_;
}

}  // namespace brevora

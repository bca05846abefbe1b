#pragma once
// The per-thread compaction context of the VCS router: which kind of command output the
// host says a text is, and whether the router compacts it for a language model. Only C++
// hosts set it; the Python module never does, so there both values stay zero.

#include <cstdint>

namespace brevora {

// The host's hint; a stored value of 5 or more reads as None.
enum class VcsHintKind : std::uint8_t { None = 0, Status = 1, Log = 2, Diff = 3, Other = 4 };

struct VcsModeHint {
    VcsHintKind hint_kind = VcsHintKind::None;
    bool ai_compaction = false;  // the compaction mode is on
};

// The calling thread's context: both values zero on every thread until a ScopedVcsModeHint
// sets them. Inputs below the parallel threshold (1 MiB) are compressed on the calling
// thread, so a context set around a pipeline call reaches the router; worker threads of
// larger inputs keep their own, zero, context.
VcsModeHint vcs_mode_hint() noexcept;

// Sets the calling thread's context until the end of the scope, then restores the values
// it replaced. `hint_kind` is stored as given (7 reads as None).
class ScopedVcsModeHint {
public:
    ScopedVcsModeHint(std::uint8_t hint_kind, bool ai_compaction) noexcept;
    ScopedVcsModeHint(VcsHintKind hint_kind, bool ai_compaction) noexcept
        : ScopedVcsModeHint(static_cast<std::uint8_t>(hint_kind), ai_compaction) {}
    ~ScopedVcsModeHint();
    ScopedVcsModeHint(const ScopedVcsModeHint&) = delete;
    ScopedVcsModeHint& operator=(const ScopedVcsModeHint&) = delete;

private:
    std::uint8_t saved_hint_kind_;
    bool saved_ai_compaction_;
};

}  // namespace brevora

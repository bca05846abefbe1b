#pragma once
// The diagnostic span of a helper shared by several VCS modules, opened under the path of the
// module that calls it ("brevora::plugins::vcs_hg_plugin::parser"), or not at all.

#include <optional>
#include <string_view>

#include "core/utils/diagnostics.hpp"

namespace brevora {

// Open for the lifetime of the object: a span named `name` under `target`, none for an empty
// target. Spans never change a result.
class VcsHelperSpan {
public:
    VcsHelperSpan(std::string_view target, std::string_view name) noexcept {
        if (!target.empty()) span_.emplace(target, name, DiagLevel::Trace);
    }

private:
    std::optional<DiagSpan> span_;
};

}  // namespace brevora

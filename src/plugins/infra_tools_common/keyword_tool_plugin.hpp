#pragma once
// The frame shared by the plugins that recognise an infrastructure tool's console output
// (terraform, ansible, pulumi, cloudformation, helm, bazel) and hand it to that tool's compactor.
//
// can_handle: matched when the plugin's claim test holds for the text (its tool's own line forms,
// or pulumi's keywords), always with confidence 0.9. compress: escapes stripped, the compactor
// run, an error line of the input kept visible (keep_error_signal), the received text kept when
// the result would be longer, and a final line feed where the received text ends in one.
// decompress: expand_with_dictionary, which restores the references the compactors write.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/line_table.hpp"

namespace brevora {

// A tool's compactor: the text (escapes already stripped), the run's dictionary manager, or null
// when there is none (names are then copied instead of registered), and the offsets of the text's
// line feeds where the slice's line table holds them (else empty: they are searched for).
using ToolCompactor = std::string (*)(std::string_view text, DictionaryManager* manager,
                                      std::span<const std::uint32_t> feeds);

// Where a slice stands in the input it was cut from: that input (null where the slice is
// compressed on its own) and the number of the slice's first line in it (0 when unknown).
struct SlicePlace {
    const WholeInput* input = nullptr;
    std::uint64_t start_line = 0;
};

// A tool's compactor that also reads what the whole input shows of the tool's output around its
// slice (a plan cut into slices).
using ToolCompactorInInput = std::string (*)(std::string_view text, DictionaryManager* manager,
                                             std::span<const std::uint32_t> feeds, const SlicePlace& place);

// Whether a text is the tool's output; `table`: the text's line table, where it has one (a claim
// that reads no line never asks it).
using ToolClaim = bool (*)(std::string_view text, LineTable* table);

class KeywordToolPlugin : public Plugin {
public:
    static constexpr float kConfidence = 0.9f;

    std::string_view name() const final { return name_; }
    std::uint8_t priority() const final { return priority_; }
    // (whether the claim test holds, 0.9): the confidence is 0.9 also when nothing matched.
    std::pair<bool, float> can_handle(const Slice& slice) const final;
    // The literals without one of which the claim test fails.
    ClaimLiterals claim_literals() const final;
    // One Text token: the compacted text, or the received text when compaction would lengthen it;
    // it ends in a line feed exactly when the received text does. No metadata. Never fails.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const final;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const final;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const final;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const final;

protected:
    // `literals` refer to constant lists, as ClaimLiterals always do.
    KeywordToolPlugin(std::string_view name, std::uint8_t priority, ClaimLiterals literals, ToolClaim claims,
                      ToolCompactor compact) noexcept
        : name_(name), priority_(priority), literals_(literals), claims_(claims), compact_(compact) {}
    KeywordToolPlugin(std::string_view name, std::uint8_t priority, ClaimLiterals literals, ToolClaim claims,
                      ToolCompactorInInput compact) noexcept
        : name_(name), priority_(priority), literals_(literals), claims_(claims), compact_in_input_(compact) {}

private:
    std::string_view name_;
    std::uint8_t priority_;
    ClaimLiterals literals_;
    ToolClaim claims_;
    ToolCompactor compact_ = nullptr;
    ToolCompactorInInput compact_in_input_ = nullptr;  // set in place of compact_
};

}  // namespace brevora

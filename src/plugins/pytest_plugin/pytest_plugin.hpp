#pragma once
// The "pytest" plugin: pytest's own lines of a run become a "PYTEST:" count line, the failed
// tests named once, the "collected" line, xdist, JUnit XML and coverage lines and failure details
// (pytest_report.hpp); the other lines stay. decompress expands the test files that failure lines
// name by reference; the lines the report leaves out do not come back.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kPytestPluginName = "pytest";
inline constexpr std::uint8_t kPytestPluginPriority = 97;

class PytestPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kPytestPluginName; }
    std::uint8_t priority() const override { return kPytestPluginPriority; }
    // A text that shows a pytest run by its own lines (shows_run), unless it is an XML document
    // (its first non-blank character is "<") or holds another test runner's JUnit report; the
    // confidence is 0.9 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The literals of those lines (run_line_literals), byte for byte.
    ClaimLiterals claim_literals() const override;
    // One Text token: the report of the escape-free text (with what the whole input shows of the
    // runs the slice is part of), with an error line of the input added when the report names
    // none, kept from growing; it ends in a line feed where the text does.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

}  // namespace brevora

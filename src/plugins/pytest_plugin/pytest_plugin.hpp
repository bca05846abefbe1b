#pragma once
// The "pytest" plugin: a pytest run becomes its first line, the "collected" line, a "PYTEST:"
// count line, xdist, JUnit XML and coverage lines and up to twelve failure lines
// (pytest_report.hpp). decompress expands the test files that failure lines name by reference;
// the lines the report leaves out do not come back.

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
    // A text with one of pytest's own lines at a line start (holds_run_line), unless it is an
    // XML document (its first non-blank character is "<") or holds another test runner's JUnit
    // report; the confidence is 0.9 either way.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The literals of those lines (run_line_literals), byte for byte.
    ClaimLiterals claim_literals() const override;
    // One Text token: the report of the escape-free text, with an error line of the input added
    // when the report names none, kept from growing; it ends in a line feed where the text does.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

}  // namespace brevora

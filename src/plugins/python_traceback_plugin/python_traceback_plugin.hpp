#pragma once
// The "python_traceback" plugin: Python tracebacks folded (python_traceback_folding.hpp: similar
// tracebacks, deep stacks, chains), then their header, frame and exception lines written as
// "$PY|" records (python_traceback_records.hpp). decompress writes the records back as lines; every
// other line keeps its bytes and line end.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"

namespace brevora {

inline constexpr std::string_view kPythonTracebackPluginName = "python_traceback";
inline constexpr std::uint8_t kPythonTracebackPluginPriority = 80;

// No fields: its patterns are process-wide, so one value serves every worker thread.
class PythonTracebackPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kPythonTracebackPluginName; }
    std::uint8_t priority() const override { return kPythonTracebackPluginPriority; }
    // 0.9 for the traceback header outside quoted strings, or for '.py", line ' without it.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // The traceback header and the location of a frame line.
    ClaimLiterals claim_literals() const override;
    // One Text token: the folded text with its records, every line ending in "\n", or the slice
    // when that would be longer.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    // Rewrites the lines that are exactly "$PY|TB" or begin with "$PY|FL|" or "$PY|EX|".
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

}  // namespace brevora

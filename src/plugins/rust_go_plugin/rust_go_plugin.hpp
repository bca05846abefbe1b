#pragma once
// The "rust_go" plugin: cargo, rustc and go output with Compiling runs, warning blocks and test
// runs folded (cargo_go_folding.hpp), cargo locations and go frames written compactly with their
// paths in the dictionary (rust_go_locations.hpp), rustc gutter lines without a label dropped
// (only rustc's own, in its diagnostic's gutter column), an "[ERROR_STATS]" record after text that
// carries rustc error codes, and the other paths of the text as references. decompress expands
// the paths of location and frame lines; every other byte stays.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "plugins/rust_go_plugin/go_test_run.hpp"

namespace brevora {

inline constexpr std::string_view kRustGoPluginName = "rust_go";
inline constexpr std::uint8_t kRustGoPluginPriority = 185;

class RustGoPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kRustGoPluginName; }
    std::uint8_t priority() const override { return kRustGoPluginPriority; }
    // 1.0 when the first 15 lines hold a cargo test run (its count line and a test, progress or
    // result line); else the weighted signs of those lines per line, the confidence capped at 1.0,
    // a match from 0.15 on when the signs are of two kinds or stand on half of the lines.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // Asked on every slice: its line scores need no single word.
    ClaimLiterals claim_literals() const override;
    // One Text token: the compacted text and the error statistics, kept from growing, with an
    // error line of the input appended when the compaction dropped every error word (but for a
    // word in a name: a passed test's, a crate's), its paths as references.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

// The folded and rewritten text, every line ending in "\n", before the statistics and guards.
std::string compact_rust_go_text(std::string_view text, DictionaryManager* manager,
                                 const GoTestsElsewhere& elsewhere = {});

}  // namespace brevora

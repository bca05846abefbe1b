#pragma once
// The "java_stack" plugin: JVM stack traces (Java and Kotlin) folded (java_stack_folding.hpp:
// repeated traces, deep stacks, suppressed exceptions, a summary of exception types), then their
// thread-header, frame and cause lines written as "$JEX|", "$JST|" and "$JCB|" records
// (java_stack_records.hpp). decompress writes the records back as lines; every other line keeps
// its bytes and line end.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/plugin.hpp"
#include "core/utils/lines.hpp"

namespace brevora {

inline constexpr std::string_view kJavaStackPluginName = "java_stack";
inline constexpr std::uint8_t kJavaStackPluginPriority = 86;

// No fields: its patterns are process-wide, so one value serves every worker thread.
class JavaStackPlugin final : public Plugin {
public:
    std::type_index type_id() const override;
    std::string_view name() const override { return kJavaStackPluginName; }
    std::uint8_t priority() const override { return kJavaStackPluginPriority; }
    // 0.9 for "at " with ".java:" or ".kt:"; else 0.95 for "Exception in thread" or "Caused by:".
    // The markers other than "at " count only outside quoted strings.
    std::pair<bool, float> can_handle(const Slice& slice) const override;
    // A frame's source location and the headers of an exception.
    ClaimLiterals claim_literals() const override;
    // One Text token: the folded text with its records, every line ending in "\n", or the slice
    // when that would be longer. compress_in_arena also rewrites leading time stamps with the
    // context's converter; compress leaves them.
    PluginOutput compress(const Slice& slice, PluginCallContext& ctx) const override;
    PluginOutput compress_in_arena(const Slice& slice, PluginCallContext& ctx) const override;
    std::string decompress(std::string_view text, const Dictionary& dictionary) const override;
    bool decompress_may_change(std::string_view text, const Dictionary& dictionary) const override;
};

// The whole compaction of a trace text: the four folding passes, then per line the converted time
// stamp (when a converter is given) and the record or the line; guarded against growth.
std::string compress_lines_to_text(std::string_view text, DictionaryManager* manager, TimestampConverter* converter);
// The same, with the text's lines as given (read from a slice's line table).
std::string compress_lines_to_text(std::string_view text, const LineRange& text_lines, DictionaryManager* manager,
                                   TimestampConverter* converter);

}  // namespace brevora

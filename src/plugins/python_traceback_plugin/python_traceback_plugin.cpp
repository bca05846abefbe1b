/*
 * Folds the tracebacks of a slice, turns the result into "$PY|" record lines and falls back to the
 * slice when that came out longer. Decompression takes the record lines one at a time and spells
 * each out again with the dictionary that holds its references; it has no step that undoes the
 * folding.
 */
#include "plugins/python_traceback_plugin/python_traceback_plugin.hpp"

#include "core/utils/diagnostics.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/plugin_common/record_lines.hpp"
#include "plugins/python_traceback_plugin/python_traceback_folding.hpp"
#include "plugins/python_traceback_plugin/python_traceback_lines.hpp"
#include "plugins/python_traceback_plugin/python_traceback_records.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::python_traceback_plugin::methods";
// The common beginning of the three tags in python_traceback_records.cpp. A record that began
// otherwise would not reach restore_traceback_record.
constexpr std::string_view kRecordTag = "$PY|";

constexpr float kConfidence = 0.9f;

}  // namespace

std::type_index PythonTracebackPlugin::type_id() const { return typeid(PythonTracebackPlugin); }

// The confidence comes with a false answer too, so the bool has to be read first.
std::pair<bool, float> PythonTracebackPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    return {occurs_outside_quoted_strings(text, python_traceback::kHeader) || contains(text, ".py\", line "),
            kConfidence};
}

namespace {
// The same two strings can_handle looks for; the two places have to change together.
constexpr std::string_view kClaimLiterals[] = {python_traceback::kHeader, ".py\", line "};
}  // namespace

ClaimLiterals PythonTracebackPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput PythonTracebackPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    const std::optional<std::string> folded = python_traceback::fold_tracebacks(text);
    // The view points into `folded`, which has to outlive this call.
    std::string records = write_traceback_records(folded ? std::string_view(*folded) : text, ctx.dict_manager);
    return single_text_output(guard_no_inflation(text, std::move(records)), kPythonTracebackPluginName);
}

PluginOutput PythonTracebackPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string PythonTracebackPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return rewrite_record_lines(text, kRecordTag, [&](std::string_view line, std::string& out) {
        return restore_traceback_record(line, dictionary, out);
    });
}

// Looks at the tag alone, so a record that lacks fields, such as "$PY|FL|12", can count here
// although decompress leaves it as it is.
bool PythonTracebackPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_record_line(text, kRecordTag);
}

}  // namespace brevora

/*
 * Recognises slices that hold JVM stack traces by a few markers, folds them and writes their lines
 * as records, and later turns the records back into lines. Both compress entry points run
 * compress_lines_to_text and differ in whether a time stamp converter is passed. Decompression
 * works on tagged lines one at a time and does not undo the folding: omitted frames and repeats
 * stay out.
 */
#include "plugins/java_stack_plugin/java_stack_plugin.hpp"

#include "core/text_slicer/slice_lines.hpp"
#include "core/timestamp_converter/timestamp_converter.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/text_utils.hpp"
#include "plugins/java_stack_plugin/java_stack_folding.hpp"
#include "plugins/java_stack_plugin/java_stack_records.hpp"
#include "plugins/java_stack_plugin/java_trace_lines.hpp"
#include "plugins/plugin_common/quoted_strings.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::java_stack_plugin::methods";
// The common start of "$JEX|", "$JST|" and "$JCB|". A "$JSON|" line starts with it too;
// restore_java_record answers false for that one.
constexpr std::string_view kRecordTag = "$J";

constexpr float kFrameConfidence = 0.9f;
constexpr float kHeaderConfidence = 0.95f;

}  // namespace

std::type_index JavaStackPlugin::type_id() const { return typeid(JavaStackPlugin); }

std::pair<bool, float> JavaStackPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    // Markers count in the text's own words, not escaped into a quoted string value.
    if (contains(text, "at ") &&
        (occurs_outside_quoted_strings(text, ".java:") || occurs_outside_quoted_strings(text, ".kt:"))) {
        return {true, kFrameConfidence};
    }
    if (occurs_outside_quoted_strings(text, kThreadHeaderMarker) || occurs_outside_quoted_strings(text, "Caused by:")) {
        return {true, kHeaderConfidence};
    }
    return {false, 0.0f};
}

namespace {
// One of these must be present for can_handle to accept a text, so a marker added there belongs
// here as well. "at " is left out because it does not suffice alone.
constexpr std::string_view kClaimLiterals[] = {".java:", ".kt:", kThreadHeaderMarker, "Caused by:"};
}  // namespace

ClaimLiterals JavaStackPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

std::string compress_lines_to_text(std::string_view text, DictionaryManager* manager, TimestampConverter* converter) {
    return compress_lines_to_text(text, lines(text), manager, converter);
}

std::string compress_lines_to_text(std::string_view text, const LineRange& text_lines, DictionaryManager* manager,
                                   TimestampConverter* converter) {
    const DiagSpan span{kTarget, "compress_lines_to_text", DiagLevel::Trace};
    using namespace java_stack;
    // Repeats go first so that whole traces are compared: cut to 20 frames beforehand, two traces
    // of equal depth that differ further down would look the same. The summary goes last and
    // counts the headers still present, so a trace that occurred three times adds one.
    const std::string folded = extract_exception_summary(
        compress_suppressed_exceptions(truncate_deep_stack(dedupe_same_stack(text, text_lines))));
    std::string out;
    out.reserve(folded.size());
    for (const std::string_view original : lines(folded)) {
        // Conversion comes before the record is built, so a record's prefix holds the converted
        // stamp. The result may own its bytes and must live as long as the view taken from it.
        const CowText converted = converter ? converter->convert_line(original) : CowText::borrowed(original);
        const std::string_view line = converted.view();
        if (!append_java_record(line, manager, out)) out += line;
        out += '\n';
    }
    // The comparison is with the text as it came in, not the folded one, so folding and records
    // are kept or given up together.
    return guard_no_inflation(text, std::move(out));
}

PluginOutput JavaStackPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    return single_text_output(compress_lines_to_text(slice.text.view(), lines(slice), ctx.dict_manager, nullptr),
                              kJavaStackPluginName);
}

PluginOutput JavaStackPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return single_text_output(
        compress_lines_to_text(slice.text.view(), lines(slice), ctx.dict_manager, ctx.ts_converter),
        kJavaStackPluginName);
}

std::string JavaStackPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    const DiagSpan span{kTarget, "decompress", DiagLevel::Trace};
    return rewrite_record_lines(text, kRecordTag, [&](std::string_view line, std::string& out) {
        return restore_java_record(line, dictionary, out);
    });
}

bool JavaStackPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    // This must look for the same tag as decompress, or records could be passed over. A yes is no
    // promise: a tagged line without all its fields stays as it is.
    return holds_record_line(text, kRecordTag);
}

}  // namespace brevora

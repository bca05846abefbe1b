#include "plugins/smart_code_plugin/smart_code_plugin.hpp"

#include <array>

#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/smart_code_plugin/code_compact_form.hpp"

namespace brevora {

namespace {

constexpr float kConfidence = 0.8f;

constexpr std::array<std::string_view, 4> kCodeMarks = {"public class", "function ", "const ", "import "};

// The share of non-blank lines that must look like code. Measured on paragraphs that open a line
// with a mark: the C++, Python and shell fixtures of this plugin reach 0.86, 0.42 and 0.32, and
// 89 % of Python, 78 % of JavaScript, 95 % of TypeScript and 86 % of shell paragraphs of Debian's
// packages reach 0.3; a command's help text (0.19) and a manual page in HTML (0.07) stay below.
constexpr float kCodeLineShare = 0.3f;

bool is_code_slice_kind(SliceType kind) {
    switch (kind) {
        case SliceType::CodeBlock:
        case SliceType::VueComponent:
        case SliceType::ReactComponent:
        case SliceType::AngularComponent:
        case SliceType::SvelteComponent:
            return true;
        default:
            return false;
    }
}

// A line that looks like code: it opens with a mark or a closing bracket, or ends with "{", ";" or ":".
bool looks_like_code_line(std::string_view start_trimmed) {
    const std::string_view trimmed = trim_end(start_trimmed);
    return starts_with_any(trimmed, kCodeMarks) || trimmed.front() == '}' || trimmed.front() == ')' ||
           trimmed.front() == ']' || trimmed.ends_with('{') || trimmed.ends_with(';') || trimmed.ends_with(':');
}

// Whether a mark opens a line of the slice (after its blanks and tabs). Only the place after each
// line's indentation is looked at, and compared with the marks only where their first letters stand.
bool has_mark_opening_a_line(const Slice& slice) {
    for (const std::string_view line : lines(slice)) {
        std::size_t at = 0;
        while (at < line.size() && is_blank_or_tab(line[at])) ++at;
        if (at == line.size()) continue;
        const char lead = line[at];
        if ((lead == 'p' || lead == 'f' || lead == 'c' || lead == 'i') && starts_with_any(line.substr(at), kCodeMarks)) {
            return true;
        }
    }
    return false;
}

// Whether the text reads as code: a mark opens a line and a good share of the non-blank lines
// look like code. A diagnostic that quotes a line of code does not.
bool reads_as_code(const Slice& slice) {
    if (!has_mark_opening_a_line(slice)) return false;
    std::size_t non_blank = 0;
    std::size_t code = 0;
    for (const std::string_view line : lines(slice)) {
        const std::string_view rest = trim_start(line);
        if (is_blank(rest)) continue;
        ++non_blank;
        code += looks_like_code_line(rest) ? 1 : 0;
    }
    return static_cast<float>(code) >= kCodeLineShare * static_cast<float>(non_blank);
}

}  // namespace

std::type_index SmartCodePlugin::type_id() const { return typeid(SmartCodePlugin); }

std::pair<bool, float> SmartCodePlugin::can_handle(const Slice& slice) const {
    return {is_code_slice_kind(slice.kind) || reads_as_code(slice), kConfidence};
}

ClaimLiterals SmartCodePlugin::claim_literals() const { return ClaimLiterals::always_asked(); }

PluginOutput SmartCodePlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view text = slice.text.view();
    std::string region = compact_code_region(text, ctx.dict_manager);
    // Text kept as it is must not hold a line that restoring would take for a header.
    if (output_inflates(text, region) && !holds_code_region_tag(text)) {
        return single_text_output(std::string(text), kSmartCodePluginName);
    }
    return single_text_output(std::move(region), kSmartCodePluginName);
}

PluginOutput SmartCodePlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string SmartCodePlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return restore_code_regions(text, dictionary);
}

bool SmartCodePlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_code_region_tag(text);
}

}  // namespace brevora

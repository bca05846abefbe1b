#include "plugins/toml_ini_plugin/toml_ini_plugin.hpp"

#include "core/redaction/rewrite_redaction.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/toml/toml_document.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/header_lines.hpp"
#include "plugins/pytest_plugin/pytest_run_lines.hpp"

namespace brevora {

namespace {

constexpr std::size_t kDetectLines = 40;
constexpr float kConfidence = 0.85f;

constinit const LazyRegex kSectionHeader{R"(^\s*\[[a-zA-Z0-9_.\-]+\]\s*(#.*)?$)"};
constinit const LazyRegex kKeyValue{R"(^\s*[a-zA-Z0-9_.\-]+\s*(=\s*))"};

constexpr bool is_key_char(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }

// `rest` is the line without its leading white space; the patterns see the whole line.
bool is_section_header(std::string_view line, std::string_view rest) {
    return rest.size() > 2 && rest[0] == '[' && is_key_char(rest[1]) && kSectionHeader->is_match(line);
}

bool is_key_line(std::string_view line, std::string_view rest) {
    return is_key_char(rest.front()) && contains(rest, '=') && kKeyValue->is_match(line);
}

// Whether one of the first `count` lines is a row of "_" of a pytest report: the arguments and
// locals that its long tracebacks show ("x = 5, depth = 3") and the output a test printed follow
// one, and make no configuration file. Read only once the key lines would make one, and kept
// out of the loop over the lines, which most texts end without a match.
[[gnu::noinline]] bool opens_with_report_row(const LineRange& text_lines, std::size_t count) {
    for (const std::string_view line : text_lines) {
        if (count-- == 0) break;
        if (line.starts_with('_') && pytest_plugin::is_report_row(line)) return true;
    }
    return false;
}

// The document written back, or nothing when the text is not TOML or the writer fails.
std::optional<std::string> rewrite_toml(std::string_view text) {
    if (std::optional<TomlDocument> document = TomlDocument::parse(text)) return document->write();
    return std::nullopt;
}

}  // namespace

std::type_index TomlIniPlugin::type_id() const { return typeid(TomlIniPlugin); }

bool TomlIniPlugin::looks_like_toml_or_ini(const LineRange& text_lines) const {
    std::size_t seen = 0;
    std::size_t headers = 0;
    std::size_t key_lines = 0;
    for (std::string_view line : text_lines) {
        if (seen++ == kDetectLines) break;
        const std::string_view rest = trim_start(line);
        if (rest.empty() || rest.starts_with(';') || rest.starts_with('#')) continue;
        if (is_section_header(line, rest)) {
            ++headers;
        } else if (is_key_line(line, rest)) {
            ++key_lines;
        }
        if (key_lines >= min_key_lines || (headers > 0 && key_lines > 0)) {
            return !opens_with_report_row(text_lines, seen);
        }
    }
    return false;
}

std::pair<bool, float> TomlIniPlugin::can_handle(const Slice& slice) const {
    return {looks_like_toml_or_ini(lines(slice)), kConfidence};
}

namespace {
constexpr std::string_view kClaimLiterals[] = {"="};
}  // namespace

ClaimLiterals TomlIniPlugin::claim_literals() const { 
    // Without key lines required, a single non-blank line suffices.
    if (min_key_lines == 0) return ClaimLiterals::always_asked();
    return ClaimLiterals::any_of(kClaimLiterals);
 }

PluginOutput TomlIniPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    std::optional<std::string> written = rewrite_toml(input);
    if (!written) return single_text_output(std::string(input), kTomlIniPluginName);
    std::string rewritten = std::string(kTomlHeader) + *written;
    // The writer decodes escapes and quotes strings its own way (a multi-line string's value comes
    // next to its name). A secret found so stands in the input too, which then cannot be kept.
    if (relaid_text_needs_check(ctx, input)) {
        if (std::optional<std::string> redacted = redacted_rewrite(ctx, rewritten)) {
            return single_text_output(std::move(*redacted), kTomlIniPluginName);
        }
    }
    if (output_inflates(input, rewritten)) return single_text_output(std::string(input), kTomlIniPluginName);
    return single_text_output(std::move(rewritten), kTomlIniPluginName);
}

PluginOutput TomlIniPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string TomlIniPlugin::decompress(std::string_view text, const Dictionary&) const {
    std::optional<std::string> body = remove_header_lines(text, kTomlHeader);
    return body ? std::move(*body) : std::string(text);
}

bool TomlIniPlugin::decompress_may_change(std::string_view text, const Dictionary&) const {
    return holds_header_line(text, kTomlHeader);
}

std::string TomlIniPlugin::normalize(std::string_view text) const {
    std::optional<std::string> written = rewrite_toml(text);
    return written ? std::move(*written) : std::string(text);
}

}  // namespace brevora

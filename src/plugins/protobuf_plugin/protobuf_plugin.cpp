#include "plugins/protobuf_plugin/protobuf_plugin.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/shell_prompt.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::protobuf_plugin::methods";
constexpr float kConfidence = 0.9f;
// Warnings are listed while fewer detail lines than this stand before them.
constexpr std::size_t kMaxListedDetails = 6;

// File, line, optional column, optional kind and message of a trimmed line.
constinit const LazyRegex kDiagnostic{R"(^([^:\s]+\.proto):(\d+):(?:(\d+):)?\s*(?:(warning|error):\s*)?(.+)$)"};

// The markers of can_handle, in any ASCII case. The compiler's name counts only where the
// compiler speaks: as the command word of a line or at the start of its version line.
constexpr std::size_t kCompilerName = 0;
constexpr std::string_view kMarkers[] = {"protoc", ".proto:", "warning: field", "type \""};
const Lazy<LiteralMatcher> g_markers{[] {
    return LiteralMatcher(std::vector<std::string_view>(std::begin(kMarkers), std::end(kMarkers)),
                          LiteralMatcherOptions{{}, true});
}};

constexpr std::string_view kGeneratedPrefix = "Generated ";
constexpr std::string_view kDescriptorMarker = "Writing descriptor set";
constexpr std::string_view kIncludedPrefix = "Included files: ";
constexpr std::string_view kVersionPrefix = "libprotoc ";

struct Diagnostic {
    std::string_view file;
    std::string_view line;
    bool is_error = false;
    std::string_view message;
};

// The diagnostic of a trimmed line. protoc writes "warning:" before its warnings and no kind
// word before its errors; a message that begins with a kind word in another letter case is
// no diagnostic.
std::optional<Diagnostic> parse_diagnostic(std::string_view line) {
    const auto caps = kDiagnostic->captures(line);
    if (!caps) return std::nullopt;
    const std::optional<std::string_view> kind = caps->get(4);
    const std::string_view message = *caps->get(5);
    if (!kind && (starts_with_ignore_ascii_case(message, "warning:") || starts_with_ignore_ascii_case(message, "error:"))) {
        return std::nullopt;
    }
    return Diagnostic{*caps->get(1), *caps->get(2), !kind || *kind == "error", message};
}

// The line that the fallbacks append when no diagnostic and no error line was found.
std::optional<std::string> fallback_line(std::string_view text) {
    std::size_t generated = 0;
    for (const std::string_view line : lines(text)) generated += line.starts_with(kGeneratedPrefix) ? 1 : 0;
    if (generated > 0) return fmt::format("GENERATED: {} files", generated);
    if (contains(text, kDescriptorMarker)) {
        for (const std::string_view line : lines(text)) {
            if (line.starts_with(kIncludedPrefix)) {
                return fmt::format("DESCRIPTOR: files={}", line.substr(kIncludedPrefix.size()));
            }
        }
        return std::string("DESCRIPTOR: files=?");
    }
    for (const std::string_view line : lines(text)) {
        if (line.starts_with(kVersionPrefix)) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace

std::string compact_protobuf(std::string_view text, DictionaryManager* manager) {
    DiagSpan span{kTarget, "compact_protobuf", DiagLevel::Trace};
    std::vector<std::string> out;
    const std::string_view first_line = push_first_non_empty_line(out, text);
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::vector<std::string> details;
    for (const std::string_view line : lines(text)) {
        const std::string_view trimmed = trim(line);
        const std::optional<Diagnostic> diagnostic = parse_diagnostic(trimmed);
        if (!diagnostic) {
            if (is_error_line(trimmed) && !is_kept_first_line(trimmed, first_line)) details.emplace_back(trimmed);
            continue;
        }
        ++(diagnostic->is_error ? errors : warnings);
        if (!diagnostic->is_error && details.size() >= kMaxListedDetails) continue;
        details.push_back(fmt::format("{} {}:{}: {}", diagnostic->is_error ? "error" : "warning",
                                      compact_path_if_managed(manager, diagnostic->file, ":"), diagnostic->line,
                                      collapse_blank_runs(diagnostic->message)));
    }
    if (errors + warnings > 0) out.push_back(fmt::format("PROTOC: {} errors, {} warnings", errors, warnings));
    std::move(details.begin(), details.end(), std::back_inserter(out));
    if (out.size() < 2) {
        if (std::optional<std::string> line = fallback_line(text)) out.push_back(std::move(*line));
    }
    return join_lines_or_original(std::move(out), text);
}

namespace {

// Whether a found marker is a sign of compiler output, its line starting at `line_start`.
// "protoc" counts in the version line ("libprotoc 3.21.12"), or as a whole word (not in
// "protocol" or "protoc2") that begins its line's command, behind white space and a shell prompt.
bool is_compiler_sign(std::string_view text, const LiteralMatch& marker, std::size_t line_start) {
    if (marker.pattern != kCompilerName) return true;
    const std::string_view before = text.substr(line_start, marker.start - line_start);
    const char after = marker.end < text.size() ? text[marker.end] : '\n';
    if (eq_ignore_ascii_case(before, "lib")) return after == ' ';
    return !is_ascii_alphanumeric(after) && trim_start(skip_shell_prompt(trim_start(before))).empty();
}

}  // namespace

std::type_index ProtobufPlugin::type_id() const { return typeid(ProtobufPlugin); }

std::pair<bool, float> ProtobufPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    // The line start moves forward with the markers, so each byte is looked at once.
    std::size_t line_start = 0;
    std::size_t scanned = 0;
    for (const LiteralMatch& marker : g_markers->find_iter(text)) {
        const std::size_t newline = text.substr(scanned, marker.start - scanned).rfind('\n');
        if (newline != std::string_view::npos) line_start = scanned + newline + 1;
        scanned = marker.start;
        if (is_compiler_sign(text, marker, line_start)) return {true, kConfidence};
    }
    return {false, kConfidence};
}

ClaimLiterals ProtobufPlugin::claim_literals() const { return ClaimLiterals::any_case_blind(kMarkers); }

PluginOutput ProtobufPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    const CowText clean = strip_ansi_cow(input);
    std::string compacted = keep_error_signal(clean.view(), compact_protobuf(clean.view(), ctx.dict_manager));
    return single_text_output(keep_final_line_feed(input, guard_no_inflation(input, std::move(compacted))),
                              kProtobufPluginName);
}

PluginOutput ProtobufPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string ProtobufPlugin::decompress(std::string_view text, const Dictionary& dictionary) const {
    return expand_with_dictionary(text, dictionary);
}

bool ProtobufPlugin::decompress_may_change(std::string_view text, const Dictionary& dictionary) const {
    return expansion_may_change(text, dictionary);
}

}  // namespace brevora

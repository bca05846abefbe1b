#include "plugins/protobuf_plugin/protobuf_plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::protobuf_plugin::methods";
constexpr float kConfidence = 0.9f;
// Warnings are listed while fewer detail lines than this stand before them.
constexpr std::size_t kMaxListedDetails = 6;

// File, line, optional column, optional kind and message of a trimmed line.
constinit const LazyRegex kDiagnostic{R"(^([^:\s]+\.proto):(\d+):(?:(\d+):)?\s*(?:(warning|error):\s*)?(.+)$)"};

// The literals of the compiler's own lines, in any ASCII case: its name (a command line, the
// version line) and a .proto file's path before a colon (its diagnostics).
constexpr std::string_view kMarkers[] = {"protoc", ".proto:"};
const Lazy<LiteralMatcher> g_markers{[] {
    return LiteralMatcher(kMarkers,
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

constexpr std::string_view kCompilerName = "protoc";
// Its command line opens its output most often.
constexpr std::string_view kOpeningWords[] = {kCompilerName};
constexpr ToolLineOpenings kOpenings{kOpeningWords};

// A line that begins with a .proto file's path and a colon: a diagnostic ("api/order.proto:3:1:
// warning: ...", "order.proto:5:3: Expected \";\".") or a report on the file ("money.proto: File
// not found.").
bool opens_with_proto_path(std::string_view line) {
    constexpr std::string_view kExtension = ".proto";
    const std::string_view path = line.substr(0, line.find(':'));
    return path.size() > kExtension.size() && path.size() < line.size() &&
           eq_ignore_ascii_case(path.substr(path.size() - kExtension.size()), kExtension) &&
           std::none_of(path.begin(), path.end(), [](char c) { return is_ascii_white_space(c); });
}

// The compiler's command line: "protoc" opens its command (behind a shell prompt too), as a whole
// word ("protoc-gen-go: program not found" too; not "protocol").
bool runs_compiler(const ToolLine& line) {
    const std::string_view command = line.command();
    return starts_with_ignore_ascii_case(command, kCompilerName) &&
           (command.size() == kCompilerName.size() || !is_ascii_alphanumeric(command[kCompilerName.size()]));
}

}  // namespace

std::type_index ProtobufPlugin::type_id() const { return typeid(ProtobufPlugin); }

std::pair<bool, float> ProtobufPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    // The version line counts as the whole output of "protoc --version": the text's first
    // non-blank line with nothing after it (after a command line, that line claims already).
    std::optional<const char*> first_line;
    const auto is_lone_version_line = [&](const ToolLine& line) {
        if (!starts_with_ignore_ascii_case(line.text, kVersionPrefix)) return false;
        if (!first_line) first_line = trim_start(text).data();
        return line.text.data() == *first_line && is_blank(line.following);
    };
    const bool claimed = holds_tool_line(text, *g_markers, kOpenings, [&](const ToolLine& line) {
        return opens_with_proto_path(line.text) || runs_compiler(line) || is_lone_version_line(line);
    });
    return {claimed, kConfidence};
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

#include "plugins/protobuf_plugin/protobuf_plugin.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/infra_tools_common/infra_tools_common.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"
#include "plugins/plugin_common/tool_evidence.hpp"
#include "plugins/protobuf_plugin/protoc_lines.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::protobuf_plugin::methods";
constexpr float kConfidence = 0.9f;
// Warnings are listed while fewer detail lines than this stand before them.
constexpr std::size_t kMaxListedDetails = 6;

constexpr std::string_view kGeneratedPrefix = "Generated ";
constexpr std::string_view kDescriptorMarker = "Writing descriptor set";
constexpr std::string_view kIncludedPrefix = "Included files: ";

// A command typed at a prompt ("$ ", "dev@box:~/api$ ") that runs the compiler. A command line
// without a prompt is another program's echo of it (make's, a script's).
bool is_typed_compiler_command(std::string_view line) {
    if (line.empty() || is_ascii_white_space(line.front()) || line.starts_with("# ")) return false;
    const std::string_view command = skip_shell_prompt(line);
    return command.size() != line.size() && runs_protoc(trim_start(command));
}

// Whether a line is the compiler's typed command line or its version line: lines that the
// compaction passes over unless they hold an error word.
bool is_compiler_line(std::string_view line) { return is_typed_compiler_command(line) || is_protoc_version_line(trim(line)); }

// Appends the first non-blank line, which opens the compacted text: trimmed when the compiler
// wrote it (its command line, as a rule), as written otherwise. Returns it trimmed, as a view of
// the text.
std::string_view push_first_line(std::vector<std::string>& out, const LineRange& text_lines) {
    for (const std::string_view line : text_lines) {
        const std::string_view t = trim(line);
        if (t.empty()) continue;
        const bool own = is_compiler_line(line) || runs_protoc(line) || protoc_line_form(t) != ProtocForm::none;
        out.emplace_back(own ? t : line);
        return t;
    }
    return {};
}

// A line that reports what a run without diagnostics wrote: a generated file, a descriptor set
// and the files it includes.
bool is_output_report_line(std::string_view line) {
    return line.starts_with(kGeneratedPrefix) || contains(line, kDescriptorMarker) || line.starts_with(kIncludedPrefix);
}

// The lines of a run, in order: a record for each diagnostic listed, the compiler's other lines
// with an error word (trimmed), and every line it did not write, as written. The reports of what
// the run wrote count only right under the compiler's command line (the first line, or one typed
// at a prompt): another generator's "Generated ..." lines elsewhere are its own.
struct CompiledLines {
    std::vector<std::string> lines;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    bool signal = false;  // a diagnostic or a line with an error word was found
    std::vector<std::size_t> reports;  // the indices in `lines` of the reports under the command
    std::size_t generated = 0;
    bool descriptor = false;
    std::optional<std::string_view> included;  // the files behind the first "Included files: "
};

CompiledLines read_compiler_lines(const LineRange& text_lines, std::string_view first_line, DictionaryManager* manager) {
    CompiledLines found;
    std::size_t details = 0;
    bool under_command = false;  // the lines since the command line are reports of what it wrote
    for (const std::string_view line : text_lines) {
        const std::string_view trimmed = trim(line);
        under_command = under_command && is_output_report_line(line);
        if (under_command) {
            found.reports.push_back(found.lines.size());
            found.generated += line.starts_with(kGeneratedPrefix) ? 1 : 0;
            found.descriptor = found.descriptor || contains(line, kDescriptorMarker);
            if (!found.included && line.starts_with(kIncludedPrefix)) found.included = line.substr(kIncludedPrefix.size());
            found.lines.emplace_back(line);
            continue;
        }
        if (trimmed.empty()) continue;
        if (const std::optional<ProtocDiagnostic> diagnostic = parse_protoc_diagnostic(trimmed)) {
            found.signal = true;
            ++(diagnostic->is_error ? found.errors : found.warnings);
            if (!diagnostic->is_error && details >= kMaxListedDetails) continue;
            found.lines.push_back(fmt::format("{} {}:{}: {}", diagnostic->is_error ? "error" : "warning",
                                              compact_path_if_managed(manager, diagnostic->file, ":"),
                                              diagnostic->line, collapse_blank_runs(diagnostic->message)));
            ++details;
            continue;
        }
        const bool first = is_kept_first_line(trimmed, first_line);
        under_command = is_typed_compiler_command(line) || (first && runs_protoc(line));
        if (first) continue;
        const bool error_line = is_error_line(trimmed);
        found.signal = found.signal || error_line;
        details += error_line ? 1 : 0;
        if (!is_compiler_line(line)) {
            found.lines.emplace_back(line);
        } else if (error_line) {
            found.lines.emplace_back(trimmed);
        }
    }
    return found;
}

// The record that stands for the reports of a run without diagnostics: a count of generated
// files, a descriptor-set note, or else the version line.
std::optional<std::string> fallback_line(const CompiledLines& found, const LineRange& text_lines) {
    if (found.generated > 0) return fmt::format("GENERATED: {} files", found.generated);
    if (found.descriptor) return fmt::format("DESCRIPTOR: files={}", found.included.value_or("?"));
    for (const std::string_view line : text_lines) {
        if (line.starts_with("libprotoc ")) return std::string(line);
    }
    return std::nullopt;
}

}  // namespace

std::string compact_protobuf(std::string_view text, DictionaryManager* manager, std::span<const std::uint32_t> feeds) {
    DiagSpan span{kTarget, "compact_protobuf", DiagLevel::Trace};
    const LineRange text_lines(text, LineModel::Lines, feeds);
    std::vector<std::string> out;
    const std::string_view first_line = push_first_line(out, text_lines);
    CompiledLines found = read_compiler_lines(text_lines, first_line, manager);
    if (found.signal) {
        if (found.errors + found.warnings > 0) {
            out.push_back(fmt::format("PROTOC: {} errors, {} warnings", found.errors, found.warnings));
        }
        std::move(found.lines.begin(), found.lines.end(), std::back_inserter(out));
        return join_lines_or_original(std::move(out), text);
    }
    std::optional<std::string> record = fallback_line(found, text_lines);
    if (!record) return std::string(text);
    out.push_back(std::move(*record));
    // The record stands for the reports it counts; a version line's record for none of them.
    const bool counted = found.generated > 0 || found.descriptor;
    auto report = found.reports.begin();
    for (std::size_t i = 0; i < found.lines.size(); ++i) {
        const bool is_report = report != found.reports.end() && *report == i;
        report += is_report ? 1 : 0;
        if (!(is_report && counted)) out.push_back(std::move(found.lines[i]));
    }
    return join_lines_or_original(std::move(out), text);
}

namespace {

// The literals of the compiler's lines: its name (its command, its version line, its code
// generators) and a .proto file's path before a colon (its diagnostics).
constexpr std::string_view kMarkers[] = {"protoc", ".proto:"};
constinit const Lazy<LiteralMatcher> g_markers{[] { return LiteralMatcher(kMarkers); }};

// Lines of this many different forms (the command one of them) are evidence of a run.
constexpr int kFormsOfARun = 2;

// Whether the text shows a compiler run: lines of two different forms, its command line at a
// line's very start one of them.
bool holds_protoc_run(std::string_view text, LineTable* table) {
    const auto kinds_of = [](const EvidenceLine& line, ShellTranscript& shell) -> unsigned {
        const std::optional<std::string_view> typed = shell.command(line);
        const ProtocForm form = typed && runs_protoc(*typed) ? ProtocForm::command : protoc_line_form(trim_end(line.text));
        return form == ProtocForm::none ? 0u : 1u << static_cast<unsigned>(form);
    };
    return holds_tool_evidence(
        text, *g_markers, kinds_of, [](unsigned kinds) { return std::popcount(kinds) >= kFormsOfARun; }, table);
}

}  // namespace

std::type_index ProtobufPlugin::type_id() const { return typeid(ProtobufPlugin); }

std::pair<bool, float> ProtobufPlugin::can_handle(const Slice& slice) const {
    return {holds_protoc_run(slice.text.view(), slice.line_table), kConfidence};
}

ClaimLiterals ProtobufPlugin::claim_literals() const { return ClaimLiterals::any_of(kMarkers); }

PluginOutput ProtobufPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const std::string_view input = slice.text.view();
    const CowText clean = strip_ansi_cow(input);
    const std::string_view text = clean.view();
    std::string compacted = keep_error_signal(text, compact_protobuf(text, ctx.dict_manager, line_feeds(slice, text)));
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

#include "plugins/nodejs_plugin/nodejs_plugin.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "core/path_compressor/compact_paths.hpp"
#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/kubernetes_docker_plugin/container_markers.hpp"
#include "plugins/nodejs_plugin/nodejs_line_driver.hpp"
#include "plugins/nodejs_plugin/tool_report_compaction.hpp"
#include "plugins/plugin_common/quoted_strings.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::nodejs_plugin::methods";

constexpr float kConfidence = 0.85f;

// Frames among this many first lines make a text a Node.js error stack.
constexpr std::size_t kFrameWindow = 30;

// The rows of one case-blind scan: container build phrases (no match), tool-chain words (a
// match), and the case-blind forms of the words that match only as written.
enum WordRow : std::size_t { kContainerPhrase, kToolChainWord, kExactWordCandidate };

constexpr std::string_view kToolChainWords[] = {"pnpm ",   "yarn ",      "npm ",     "jest", "eslint",
                                                "webpack", "typescript", "error ts", "vite"};
constinit const Lazy<KeywordTable> g_words{[] {
    return KeywordTable(
        std::vector<std::vector<std::string_view>>{
            {"docker build", "docker compose", "docker-compose", "sending build context to docker daemon",
             "successfully built", "successfully tagged", "failed to solve:", "writing image sha256:",
             kBuildKitNamingMarker},
            {std::begin(kToolChainWords), std::end(kToolChainWords)},
            {"node_modules", "error:", "at module."}},
        KeywordCase::AsciiInsensitive);
}};

// "Error:" names an error with a blank after it ("Error: Cannot find module"); "Error::" is a
// path of Rust or C++ ("Error::Parse").
constexpr std::string_view kErrorWord = "Error: ";
constexpr std::array<std::string_view, 3> kExactWords = {"node_modules", kErrorWord, "at Module."};
// The words that name the tool chain as written, and the ".js" that the file line opening an
// ESLint report holds.
constexpr std::string_view kReportFile[] = {".js"};
constexpr auto kClaimExact = joined_literals(kExactWords, kReportFile);

constexpr std::array<std::string_view, 7> kContainerLineStarts = {
    "CONTAINER ID",     "=> [internal]",     "kubectl ",           "deployment.apps/",
    "statefulset.apps/", "daemonset.apps/", "waiting for deployment",
};

constexpr std::array<std::string_view, 4> kScriptLocations = {".js:", ".cjs:", ".mjs:", ".ts:"};

// Whether a line is none of pytest's own report lines: an explanation ("E       KeyError: 'port'")
// or a summary line of a test, whose node id names its file ("FAILED tests/test_geo.py::test_parse
// - ValueError: ..."). The Python exception that such a line names is no Node.js error.
bool is_outside_pytest_report(std::string_view line) noexcept {
    if (line.starts_with("E ")) return false;
    for (const std::string_view outcome : {std::string_view("FAILED "), std::string_view("ERROR ")}) {
        if (!line.starts_with(outcome)) continue;
        const std::string_view node_id = line.substr(outcome.size(), line.find(' ', outcome.size()) - outcome.size());
        return !contains(node_id, "::");
    }
    return true;
}

// Whether the text names the tool chain, and no container build phrase occurs in it. The words
// matched as written count in the text's own words: escaped into a quoted string (the stack of a
// JSON log record) or on pytest's own report lines they make no Node.js output.
bool names_tool_chain(std::string_view text) {
    const std::optional<std::size_t> row = g_words->first_row(text);
    if (!row || *row == kContainerPhrase) return false;
    if (*row == kToolChainWord) return true;
    return std::any_of(kExactWords.begin(), kExactWords.end(), [&](std::string_view word) {
        return occurs_outside_quoted_strings(text, word, word == kErrorWord ? is_outside_pytest_report : nullptr);
    });
}

// A line of docker, compose or kubectl output, trimmed at the start.
bool is_container_tool_line(std::string_view line) {
    return line.size() >= 5 && ((line.starts_with("Step ") && contains(line, " : ")) ||
                                starts_with_any(line, kContainerLineStarts));
}

// A Node.js stack frame such as 'at run (/app/src/main.js:4:11)', trimmed at the start.
bool is_node_frame(std::string_view line) {
    return line.starts_with("at ") && contains(line, '(') &&
           std::any_of(kScriptLocations.begin(), kScriptLocations.end(), [&](std::string_view s) { return contains(line, s); });
}

// Whether a line of the slice is container tool output, or two of its first lines are stack frames.
bool is_left_to_other_plugins(const Slice& slice) {
    std::size_t index = 0;
    std::size_t frames = 0;
    for (const std::string_view line : lines(slice)) {
        const std::string_view t = trim_start(line);
        if (index++ < kFrameWindow && is_node_frame(t) && ++frames == 2) return true;
        if (is_container_tool_line(t)) return true;
    }
    return false;
}

// The line of the text that begins at `begin`, without its "\n" and a "\r" before it.
std::string_view line_at(std::string_view text, std::size_t begin) {
    std::string_view line = text.substr(begin, text.find('\n', begin) - begin);
    if (line.ends_with('\r') && begin + line.size() < text.size()) line.remove_suffix(1);
    return line;
}

// Whether a line opens the report that the ESLint compactor selects. Only lines that begin with
// "/" can, so the search goes from one of them to the next.
bool has_eslint_report(std::string_view text) {
    constexpr std::size_t npos = std::string_view::npos;
    for (std::size_t at = text.starts_with('/') ? 0 : text.find("\n/"); at != npos; at = text.find("\n/", at + 1)) {
        const std::size_t begin = text[at] == '\n' ? at + 1 : at;
        const std::size_t end = text.find('\n', begin);
        if (end == npos) return false;
        if (nodejs_plugin::is_eslint_report_start(line_at(text, begin), line_at(text, end + 1))) return true;
    }
    return false;
}

}  // namespace

std::type_index NodejsPlugin::type_id() const { return typeid(NodejsPlugin); }

std::pair<bool, float> NodejsPlugin::can_handle(const Slice& slice) const {
    const DiagSpan span{kTarget, "can_handle", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    return {(names_tool_chain(text) || has_eslint_report(text)) && !is_left_to_other_plugins(slice), kConfidence};
}

ClaimLiterals NodejsPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimExact, kToolChainWords); }

PluginOutput NodejsPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    std::string compacted = nodejs_plugin::apply_advanced_compression(text, line_feeds(slice));
    CowText with_references = compact_paths_in_text(compacted, ctx.dict_manager);
    if (with_references.is_owned()) compacted = std::move(with_references).into_string();
    return single_text_output(guard_no_inflation(text, std::move(compacted)), kNodejsPluginName);
}

PluginOutput NodejsPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

}  // namespace brevora

#include "plugins/kubernetes_docker_plugin/kubernetes_docker_plugin.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <vector>

#include "core/plugin_dispatcher/claim_literals.hpp"
#include "core/text_slicer/slice_lines.hpp"
#include "core/utils/keyword_table.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/tool_line_claim.hpp"
#include "plugins/kubernetes_docker_plugin/container_markers.hpp"
#include "plugins/kubernetes_docker_plugin/kubernetes_docker_compaction.hpp"

namespace brevora {

namespace {

constexpr float kPodScore = 0.5f;
constexpr float kContainerIdScore = 0.3f;
constexpr float kSignScore = 0.5f;
constexpr float kJsonLogScore = 0.6f;
constexpr float kClaimAbove = 0.3f;

constexpr std::string_view kBuildMarkers[] = {
    "docker build",  "docker buildx",         "docker compose",      "docker-compose",  "#1 [internal]",
    "=> [internal]", "writing image sha256:", kBuildKitNamingMarker, "failed to solve:",
};
// The kubectl markers: its commands on an echoed command line (behind a shell prompt, as a line
// of prose that begins with the same words is not one), its rollout waits and errors where their
// lines begin, and the resource names that count only where a word begins, not inside a path or a
// longer name ("src/service/price.py", "myservice/").
constexpr std::string_view kKubectlCommands[] = {"kubectl rollout", "kubectl apply", "kubectl diff"};
constexpr std::string_view kKubectlLines[] = {"waiting for deployment", "error: deployment"};
constexpr std::string_view kResourceMarkers[] = {"deployment.apps/", "statefulset.apps/", "daemonset.apps/",
                                                 "service/", "configmap/"};
constexpr std::string_view kClassicBuildLines[] = {"sending build context to docker daemon", "successfully built"};
// The start of a docker ps header and of a classic build step.
constexpr std::string_view kOtherSignStarts[] = {"container id", "step "};

// A one-row table of the keywords of some lists, ASCII case-blind.
template <class... Lists>
KeywordTable keyword_table(const Lists&... lists) {
    std::vector<std::string_view> row;
    (row.insert(row.end(), std::begin(lists), std::end(lists)), ...);
    return KeywordTable(std::vector<std::vector<std::string_view>>{row}, KeywordCase::AsciiInsensitive);
}

constinit const Lazy<KeywordTable> g_build_markers{[] { return keyword_table(kBuildMarkers); }};
constinit const Lazy<LiteralMatcher> g_kubectl_phrases{[] {
    std::vector<std::string_view> phrases(std::begin(kKubectlCommands), std::end(kKubectlCommands));
    phrases.insert(phrases.end(), std::begin(kKubectlLines), std::end(kKubectlLines));
    return LiteralMatcher(phrases, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};
constinit const Lazy<LiteralMatcher> g_resource_markers{[] {
    return LiteralMatcher(kResourceMarkers,
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};
constinit const Lazy<KeywordTable> g_classic_build_lines{[] { return keyword_table(kClassicBuildLines); }};
// Every keyword of the ps header, build and kubectl tests: a text without any scores nothing there.
constexpr auto kAnyKeyword =
    joined_literals(kOtherSignStarts, kClassicBuildLines, kBuildMarkers, kKubectlCommands, kKubectlLines,
                    kResourceMarkers);
constinit const Lazy<LiteralMatcher> g_any_keyword{[] {
    return LiteralMatcher(kAnyKeyword, LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}};

// The tests that the keywords of kAnyKeyword open, by where their lists stand in it: each test
// needs one of its own keywords in the text to hold.
enum KeywordTest : unsigned { kPsHeader = 1, kClassicBuild = 2, kBuildMarker = 4, kKubectl = 8 };
constexpr std::size_t kClassicBuildFirst = std::size(kOtherSignStarts);
constexpr std::size_t kBuildMarkerFirst = kClassicBuildFirst + std::size(kClassicBuildLines);
constexpr std::size_t kKubectlFirst = kBuildMarkerFirst + std::size(kBuildMarkers);
static_assert(kOtherSignStarts[0] == "container id" && kOtherSignStarts[1] == "step ");

constexpr unsigned keyword_test(std::size_t keyword) noexcept {
    if (keyword == 0) return kPsHeader;  // "container id"
    if (keyword < kBuildMarkerFirst) return kClassicBuild;  // "step " and the classic build lines
    if (keyword < kKubectlFirst) return kBuildMarker;
    return kKubectl;  // the kubectl commands and lines and the resource names
}

// The tests whose keywords occur in the text, found in one pass.
unsigned keyword_tests(std::string_view text) {
    unsigned tests = 0;
    g_any_keyword->for_each_occurrence(text, [&](std::size_t keyword, std::size_t) { tests |= keyword_test(keyword); });
    return tests;
}

const LazyRegex g_build_step{R"(Step \d+/\d+ : )"};
const LazyRegex g_ipv4_address{R"(\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b)"};

// The column titles of a docker ps table.
bool holds_docker_ps_header(std::string_view text) {
    return contains_ignore_ascii_case(text, "container id") && contains_ignore_ascii_case(text, "image") &&
           (contains_ignore_ascii_case(text, "names") || contains_ignore_ascii_case(text, "command"));
}

// A classic docker build: its "Step 2/7 : " lines, context upload or final line.
bool holds_classic_build_line(std::string_view text) {
    const std::size_t step = text.find("Step ");
    if (step != std::string_view::npos && g_build_step->find_at(text, step)) return true;
    return g_classic_build_lines->contains_any(text);
}

// A container's JSON log: the text opens a JSON object, names a "message" or "logGroup" key, and
// holds a member of a container runtime. An application's own JSON log is the NDJSON plugin's.
bool opens_json_log(std::string_view text) {
    return trim_start(text).starts_with('{') && (contains(text, "\"message\"") || contains(text, "\"logGroup\"")) &&
           holds_container_log_member(text);
}

// Whether `text` begins with one of `phrases`, ASCII case ignored, as whole words.
bool starts_with_phrase(std::string_view text, std::span<const std::string_view> phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return starts_with_ignore_ascii_case(text, phrase) &&
               (text.size() == phrase.size() || is_blank_or_tab(text[phrase.size()]));
    });
}

// A line of kubectl's own: a rollout wait or error, or a kubectl command behind a shell prompt.
bool is_kubectl_line(const ToolLine& line) {
    if (starts_with_phrase(line.text, kKubectlLines)) return true;
    const std::string_view command = line.command();
    return command.size() < line.text.size() && starts_with_phrase(command, kKubectlCommands);
}

// A byte that carries a path or a name on: a resource marker after it is a piece of that (a path,
// or the resource part of an ARN: "arn:aws:ecs:us-east-1:123456789012:service/shop/web").
constexpr bool continues_path(char c) noexcept {
    return is_ascii_alphanumeric(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == ':';
}

// A pod reference that stands by itself, not the tail of a path or the head of a file name
// ("/usr/libexec/valgrind/vgpreload_memcheck-amd64-linux.so").
bool holds_standalone_pod_reference(std::string_view text) {
    return for_each_pod_reference(text, [&](const PodReference& found) {
        const bool after_path = found.start > 0 && (text[found.start - 1] == '/' || text[found.start - 1] == '.');
        const bool before_file = found.end + 1 < text.size() && (text[found.end] == '/' || text[found.end] == '.') &&
                                 is_ascii_alphanumeric(text[found.end + 1]);
        return !after_path && !before_file;
    });
}

// The claim on `text`; the keyword tests are made only when `keyword_may_occur`, which must
// hold when a keyword of kAnyKeyword occurs.
std::pair<bool, float> claim_text(std::string_view text, bool keyword_may_occur) {
    float score = 0.0f;
    if (holds_standalone_pod_reference(text)) score += kPodScore;
    if (holds_container_id(text)) score += kContainerIdScore;
    if (const unsigned tests = keyword_may_occur ? keyword_tests(text) : 0; tests != 0) {
        if ((tests & kPsHeader) != 0 && holds_docker_ps_header(text)) score += kSignScore;
        if ((tests & kClassicBuild) != 0 && holds_classic_build_line(text)) score += kSignScore;
        if ((tests & kBuildMarker) != 0 && has_docker_build_marker(text)) score += kSignScore;
        if ((tests & kKubectl) != 0 && has_kubectl_marker(text)) score += kSignScore;
    }
    if (opens_json_log(text)) score += kJsonLogScore;
    return {score > kClaimAbove, std::min(score, 1.0f)};
}

// Without a keyword (the case-blind literals) or a JSON log's key, only a pod reference scores
// above the threshold (a container id alone scores 0.3), and every pod reference holds a "-".
constexpr std::string_view kClaimExact[] = {"-", "\"message\"", "\"logGroup\""};

}  // namespace

bool has_docker_build_marker(std::string_view text) { return g_build_markers->contains_any(text); }

// The resource names are looked for first: a listing of resources holds them early, and its
// phrase lines then need no search.
bool has_kubectl_marker(std::string_view text) {
    for (std::optional<LiteralMatch> found = g_resource_markers->find(text); found;
         found = g_resource_markers->find_at(text, found->start + 1)) {
        if (found->start == 0 || !continues_path(text[found->start - 1])) return true;
    }
    return holds_tool_line(text, *g_kubectl_phrases, is_kubectl_line);
}

std::type_index KubernetesDockerPlugin::type_id() const { return typeid(KubernetesDockerPlugin); }

std::pair<bool, float> KubernetesDockerPlugin::can_handle(const Slice& slice) const {
    return claim_text(slice.text.view(), true);
}

// The case-blind claim literals are the keywords (kAnyKeyword), so a scan that found none of
// them spares the keyword search.
std::pair<bool, float> KubernetesDockerPlugin::can_handle_scanned(const Slice& slice,
                                                                  bool case_blind_literal_found) const {
    return claim_text(slice.text.view(), case_blind_literal_found);
}

ClaimLiterals KubernetesDockerPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimExact, kAnyKeyword); }

PluginOutput KubernetesDockerPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const ContainerCompaction steps{extract_json_messages, intern_pods, intern_container_ids};
    return single_text_output(compact_container_output(slice.text.view(), steps, ctx.dict_manager, line_feeds(slice)),
                              kKubernetesDockerPluginName);
}

PluginOutput KubernetesDockerPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string KubernetesDockerPlugin::normalize(std::string_view text) const {
    const std::string ids_masked = container_id_pattern().replace_all_literal(text, "[ID]").into_string();
    return g_ipv4_address->replace_all_literal(ids_masked, "[IP]").into_string();
}

}  // namespace brevora

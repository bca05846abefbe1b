#include "plugins/kubernetes_docker_plugin/kubernetes_docker_compaction.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/json/json_error.hpp"
#include "core/utils/json/json_value.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/log_fields_common/error_mentions.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::kubernetes_docker_plugin::methods";

constexpr std::array<std::string_view, 4> kMessageKeys = {"message", "log", "content", "msg"};

// The members that a container runtime or a cluster's log shipper writes into a JSON log line.
constexpr std::array<std::string_view, 6> kRuntimeKeys = {
    "\"log\"", "\"stream\"", "\"kubernetes\"", "\"container_name\"", "\"pod\"", "\"docker\"",
};

// "kube-system/coredns-5d78c9869d-x2k9p": namespace, "/", a pod name ending in two generated suffixes.
const LazyRegex g_pod_reference{R"((?P<ns>[\w\-]+)/(?P<pod>[\w\-]+-[a-z0-9]{5,10}-[a-z0-9]{5}))"};
const LazyRegex g_container_id{R"(\b[0-9a-f]{12,64}\b)"};
const LazyRegex g_word_character{R"(\w)"};
constinit const Lazy<LiteralMatcher> g_runtime_keys{[] { return LiteralMatcher(kRuntimeKeys); }};

constexpr bool is_lower_hex_digit(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }
constexpr bool is_lower_alnum(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); }

// The number of lower-case letters and digits from `start` on, counted up to `limit`.
std::size_t lower_alnum_run(std::string_view text, std::size_t start, std::size_t limit) noexcept {
    std::size_t n = 0;
    while (n < limit && start + n < text.size() && is_lower_alnum(text[start + n])) ++n;
    return n;
}

// Whether the character at `i` would carry a name on: a word character, "-", or a character that
// would continue a reference written before it.
bool continues_name_at(std::string_view text, std::size_t i) {
    if (i >= text.size()) return false;
    return text[i] == '-' || !may_write_reference_before(text, i) || g_word_character->match_at(text, i).has_value();
}

// The message an object is reduced to. An object that mentions an error its message does not
// ({"level":"error","message":"card declined"}) keeps its line: the error would be lost.
std::optional<std::string> reduced_message(std::string_view object) {
    std::optional<std::string> message = json_log_message(object);
    if (message && message_drops_error(object, *message)) return std::nullopt;
    return message;
}

// The message of the object a line holds, when there is one.
std::optional<std::string> line_message(std::string_view line) {
    const std::optional<JsonObjectSpan> object = find_json_object(line);
    if (!object) return std::nullopt;
    return reduced_message(object->text);
}

// The line of a piece without its line end ("\n" or "\r\n").
std::string_view without_line_end(std::string_view piece) {
    if (piece.ends_with('\n')) piece.remove_suffix(piece.ends_with("\r\n") ? 2 : 1);
    return piece;
}

// A JSON log line reduced to its message: the line with its line end, and the message.
struct ReducedLine {
    std::string_view piece;
    std::string message;
};

// Each line that opens with "{" and holds an object with a message becomes that message, its line
// end kept; nothing when no line does. The lines are a container's log only when at least half of
// them name a member that a container runtime writes: an application's own JSON lines, among
// which one container line was pasted, keep what they say.
std::optional<std::string> extract_per_line(std::string_view text, std::span<const std::uint32_t> feeds) {
    std::vector<ReducedLine> reduced;
    std::size_t container_lines = 0;
    for (const std::string_view piece : LineRange(text, LineModel::Inclusive, feeds)) {
        const std::string_view line = without_line_end(piece);
        if (!trim_start(line).starts_with('{')) continue;
        std::optional<std::string> message = line_message(line);
        if (!message) continue;
        if (holds_container_log_member(line)) ++container_lines;
        reduced.push_back({piece, std::move(*message)});
    }
    if (reduced.empty() || 2 * container_lines < reduced.size()) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // text before this offset is in `out`
    for (const ReducedLine& line : reduced) {
        const auto piece_start = static_cast<std::size_t>(line.piece.data() - text.data());
        out.append(text.substr(copied, piece_start - copied));
        out.append(line.message);
        out.append(line.piece.substr(without_line_end(line.piece).size()));
        copied = piece_start + line.piece.size();
    }
    out.append(text.substr(copied));
    return out;
}

// The text with its JSON log lines reduced to their messages; nothing when no line was reduced.
std::optional<std::string> extract_json_log_messages(std::string_view text, std::span<const std::uint32_t> feeds) {
    const std::string_view body = trim_end_any(text, "\r\n");
    if (!contains(body, '\n')) return line_message(text);
    const std::string_view trimmed = trim(text);
    if (trimmed.starts_with('{')) {
        const std::optional<JsonObjectSpan> object = find_json_object(text);
        if (object && trim(object->text) == trimmed) {
            if (std::optional<std::string> message = reduced_message(object->text)) return message;
        }
    }
    return extract_per_line(text, feeds);
}

// The text with every bounded pod reference replaced by intern_namespace_pod.
std::string intern_pods(std::string_view text, DictionaryManager* manager) {
    std::string out;
    std::size_t copied = 0;
    for_each_pod_reference(text, [&](const PodReference& found) {
        out.append(text.substr(copied, found.start - copied));
        const std::string_view reference = text.substr(found.start, found.end - found.start);
        out.append(intern_namespace_pod(reference, found.slash - found.start, manager));
        copied = found.end;
        return false;
    });
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

}  // namespace

const Regex& container_id_pattern() { return *g_container_id; }

std::size_t find_lower_hex_run(std::string_view text, std::size_t from) noexcept {
    constexpr std::size_t kRun = 12;
    // Tests the last byte of each window of 12 first: a byte that is no digit rules out every
    // window that holds it, so plain text is passed over 12 bytes at a time.
    std::size_t start = from;
    while (start + kRun <= text.size()) {
        std::size_t i = start + kRun;
        while (i > start && is_lower_hex_digit(text[i - 1])) --i;
        if (i == start) return start;
        start = i;
    }
    return std::string_view::npos;
}

bool has_hex_run(std::string_view text) noexcept { return find_lower_hex_run(text, 0) != std::string_view::npos; }

std::size_t find_pod_name_suffix(std::string_view text, std::size_t from) noexcept {
    for (std::size_t dash = text.find('-', from); dash != std::string_view::npos; dash = text.find('-', dash + 1)) {
        const std::size_t middle = lower_alnum_run(text, dash + 1, 11);
        if (middle >= 5 && middle <= 10 && dash + 1 + middle < text.size() && text[dash + 1 + middle] == '-' &&
            lower_alnum_run(text, dash + 2 + middle, 5) == 5) {
            return dash;
        }
    }
    return std::string_view::npos;
}

namespace {

// A whole run of lower-case hexadecimal digits that the container-id pattern matches when it is
// read in ASCII: 12 to 64 of them, with no ASCII word character on either side.
struct HexIdRun {
    std::size_t start;
    std::size_t end;
    bool beside_non_ascii;  // a character outside ASCII touches it, where the pattern decides
};

// The first such run that begins at or after `from`, where the run before `from` has ended.
std::optional<HexIdRun> next_hex_id_run(std::string_view text, std::size_t from) noexcept {
    // Hexadecimal digits are word characters, so the boundaries fall at the ends of a whole run.
    const auto word_at = [&](std::size_t i) { return is_ascii_alphanumeric(text[i]) || text[i] == '_'; };
    const auto outside_ascii = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) >= 0x80; };
    for (std::size_t at = find_lower_hex_run(text, from); at != std::string_view::npos;) {
        std::size_t start = at;
        while (start > 0 && is_lower_hex_digit(text[start - 1])) --start;
        std::size_t end = at;
        while (end < text.size() && is_lower_hex_digit(text[end])) ++end;
        const bool bounded = (start == 0 || !word_at(start - 1)) && (end == text.size() || !word_at(end));
        if (bounded && end - start <= 64) {
            return HexIdRun{start, end, (start > 0 && outside_ascii(start - 1)) || (end < text.size() && outside_ascii(end))};
        }
        at = find_lower_hex_run(text, end);
    }
    return std::nullopt;
}

// Whether every run that the pattern might match is one that it matches.
bool hex_id_runs_decided(std::string_view text) noexcept {
    for (std::optional<HexIdRun> run = next_hex_id_run(text, 0); run; run = next_hex_id_run(text, run->end)) {
        if (run->beside_non_ascii) return false;
    }
    return true;
}

// The text with every container id replaced by intern_container_id, left to right; read by hand
// unless an id stands beside a character outside ASCII.
std::string intern_container_ids(std::string_view text, DictionaryManager* manager) {
    if (!hex_id_runs_decided(text)) {
        return g_container_id
            ->replace_all_with(text, [&](const Captures& caps, std::string& out) {
                out += intern_container_id(caps.text(), text.substr(caps.end()), manager);
            })
            .into_string();
    }
    std::string out;
    std::size_t copied = 0;
    for (std::optional<HexIdRun> run = next_hex_id_run(text, 0); run; run = next_hex_id_run(text, run->end)) {
        if (copied == 0) out.reserve(text.size());
        out.append(text.substr(copied, run->start - copied));
        out += intern_container_id(text.substr(run->start, run->end - run->start), text.substr(run->end), manager);
        copied = run->end;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

}  // namespace

bool holds_container_id(std::string_view text) {
    const std::optional<HexIdRun> run = next_hex_id_run(text, 0);
    if (!run) return false;
    return !run->beside_non_ascii || g_container_id->is_match(text);
}

bool may_hold_pod_reference(std::string_view text) noexcept {
    return contains(text, '/') && find_pod_name_suffix(text, 0) != std::string_view::npos;
}

// One pass over the quotes of the text: at each, whether a runtime key opens there, with blanks
// and ":" after it.
bool holds_container_log_member(std::string_view text) {
    // One pass finds every quoted key; the first with a colon after it (past blanks and tabs) answers.
    bool found = false;
    g_runtime_keys->for_each_occurrence(text, [&](std::size_t, std::size_t end) {
        if (found) return;
        const std::size_t after = text.find_first_not_of(" \t", end);
        found = after != std::string_view::npos && text[after] == ':';
    });
    return found;
}

std::optional<std::string> json_log_message(std::string_view object) {
    JsonValue value;
    try {
        value = JsonValue::parse(object);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    for (std::string_view key : kMessageKeys) {
        const JsonValue* field = value.find(key);
        if (field != nullptr && field->is_string() && !field->as_string().empty()) return field->as_string();
    }
    return std::nullopt;
}

bool find_pod_reference(std::string_view text, std::size_t start, Captures& caps) {
    while (g_pod_reference->captures_at(text, start, caps)) {
        if (!continues_name_at(text, caps.end())) return true;
        start = caps.end();
    }
    return false;
}

namespace {

// The pattern's "[\\w\\-]" for ASCII bytes; also every ASCII byte that carries a name on.
constexpr bool is_name_char(char c) noexcept { return is_ascii_alphanumeric(c) || c == '_' || c == '-'; }

// Where the pod name after the "/" at `slash` ends in a line of ASCII bytes: its name characters
// run on to the last generated suffix they hold (the pattern's greedy first part); `slash` when
// they hold none.
std::size_t pod_name_end(std::string_view line, std::size_t slash) noexcept {
    std::size_t run_end = slash + 1;
    while (run_end < line.size() && is_name_char(line[run_end])) ++run_end;
    const std::string_view run = line.substr(0, run_end);
    std::size_t end = slash;
    // A suffix needs a name character before its "-".
    for (std::size_t dash = find_pod_name_suffix(run, slash + 2); dash != std::string_view::npos;
         dash = find_pod_name_suffix(run, dash + 1)) {
        end = dash + 1 + lower_alnum_run(run, dash + 1, 11) + 1 + 5;
    }
    return end;
}

// find_pod_reference read by hand in a line of ASCII bytes, from `from` on: each match is the run
// of name characters before a "/" (from `from` at the earliest) and the pod name after it; a
// match that a name character follows is passed over and the search goes on after it.
std::optional<PodReference> ascii_pod_reference(std::string_view line, std::size_t from) noexcept {
    for (std::size_t slash = line.find('/', from); slash != std::string_view::npos; slash = line.find('/', slash + 1)) {
        if (slash == from || !is_name_char(line[slash - 1])) continue;
        const std::size_t end = pod_name_end(line, slash);
        if (end == slash) continue;
        if (end == line.size() || !is_name_char(line[end])) {
            std::size_t start = slash - 1;
            while (start > from && is_name_char(line[start - 1])) --start;
            return PodReference{start, slash, end};
        }
        from = end;
        slash = end - 1;
    }
    return std::nullopt;
}

// The first pod reference of a line at or after `from` through the pattern.
std::optional<PodReference> pattern_pod_reference(std::string_view line, std::size_t from, Captures& caps) {
    if (!find_pod_reference(line, from, caps)) return std::nullopt;
    return PodReference{caps.start(), caps.start() + caps.name("ns")->size(), caps.end()};
}

}  // namespace

bool for_each_pod_reference(std::string_view text, const std::function<bool(const PodReference&)>& visit) {
    if (!contains(text, '/')) return false;
    Captures caps;
    for (std::size_t dash = find_pod_name_suffix(text, 0); dash != std::string_view::npos;) {
        const std::size_t previous_end = text.rfind('\n', dash);
        const std::size_t begin = previous_end == std::string_view::npos ? 0 : previous_end + 1;
        const std::size_t end = std::min(text.find('\n', dash), text.size());
        const std::string_view line = text.substr(begin, end - begin);
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        for (std::size_t from = 0;;) {
            const std::optional<PodReference> found =
                ascii ? ascii_pod_reference(line, from) : pattern_pod_reference(line, from, caps);
            if (!found) break;
            if (visit(PodReference{begin + found->start, begin + found->slash, begin + found->end})) return true;
            from = found->end;
        }
        if (end == text.size()) break;
        dash = find_pod_name_suffix(text, end + 1);
    }
    return false;
}

bool holds_pod_reference(std::string_view text) {
    return for_each_pod_reference(text, [](const PodReference&) { return true; });
}

std::string intern_namespace_pod(std::string_view reference, std::size_t slash, DictionaryManager* manager) {
    std::string out = register_package_if_managed(manager, reference.substr(0, slash));
    out += '/';
    out += compact_path_if_managed(manager, reference.substr(slash + 1));
    return out;
}

std::string intern_container_id(std::string_view id, std::string_view following, DictionaryManager* manager) {
    return compact_path_if_managed(manager, id, following);
}

std::string compact_container_output(std::string_view text, const ContainerCompaction& steps,
                                     DictionaryManager* manager, std::span<const std::uint32_t> feeds) {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    std::optional<std::string> extracted =
        steps.extract_json_messages ? extract_json_log_messages(text, feeds) : std::nullopt;
    std::string work = extracted ? std::move(*extracted) : std::string(text);
    if (steps.intern_pods && may_hold_pod_reference(work)) work = intern_pods(work, manager);
    if (steps.intern_container_ids && has_hex_run(work)) work = intern_container_ids(work, manager);
    return work;
}

}  // namespace brevora

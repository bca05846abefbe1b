/*
 * Recognises and shortens two kinds of log line: Maven download lines and INFO or DEBUG logger
 * lines. can_handle scores the whole slice, while compress works line by line, trying the download
 * form, then the logger form, and copying a line that fits neither. Plain substring checks stand
 * before the costly patterns in both. URLs, loggers and bean names pass through the dictionary
 * manager of the call context, so the order of lines is also the order of dictionary calls.
 */
#include "plugins/spring_boot_plugin/spring_boot_plugin.hpp"

#include <algorithm>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::spring_boot_plugin::methods";

constexpr float kDownloadWeight = 0.6f;
constexpr float kProductWeight = 0.5f;
constexpr float kLoggerWeight = 0.4f;
// The smallest score above zero is 0.4, so this threshold turns away only a slice with neither
// kind of line. Download, product and logger together give 1.5, which the cap brings to 1.0.
constexpr float kThreshold = 0.3f;
constexpr float kCap = 1.0f;

constinit const LazyRegex kDownloadLine{
    R"((?m)^(?P<verb>Download(?:ing|ed))\s+from\s+(?P<repo>[\w\-]+):\s+(?P<url>https?://\S+)(?:\s*\((?P<meta>[^()]*)\))?$)"};
// The level needs white space before it, so a line that opens with "INFO" does not match.
// Multi-line mode lets one pattern serve both the whole slice and a single line.
constinit const LazyRegex kLoggerLine{
    R"((?m)^(?P<ts>.*)\s+(?P<level>INFO|DEBUG)\s+.*\s+---\s+\[.*\]\s+(?P<logger>[\w\.]+)\s+:\s+(?P<msg>.*)$)"};
// What follows the thread of a logger line: white space, the logger, white space, ":", white space.
constinit const LazyRegex kLoggerTail{R"(\]\s+[\w\.]+\s+:\s+)"};
constinit const LazyRegex kBeanSetUp{R"(Initializing (?:ExecutorService|Bean) '(?P<name>.*?)')"};
constinit const LazyRegex kThreadName{R"(\[[\w\-]{2,}\])"};
constinit const LazyRegex kContextId{R"(/[a-f0-9]{8,16}/)"};

// Looser than kDownloadLine: the words count anywhere in a line and without a URL, so a claimed
// slice may hold no line that compress rewrites.
bool has_download_line(std::string_view text) {
    return contains(text, "Downloaded from") || contains(text, "Downloading from");
}

// A logger line needs "---" and its level; the pattern runs only on text that holds both.
bool may_hold_logger_line(std::string_view text) {
    return contains(text, "---") && (contains(text, "INFO") || contains(text, "DEBUG"));
}

bool has_logger_line(std::string_view text) { return may_hold_logger_line(text) && kLoggerLine->is_match(text); }

// Both views point into the line that was read and are valid only as long as its text.
struct LoggerLine {
    std::string_view logger;
    std::string_view message;
};

// The logger and message groups of a logger line. The pattern's greedy groups put the logger after
// the last "]" that the logger tail follows, and the message after the white space behind ":";
// finding that "]" from the end costs far less than the pattern's own groups. Only a line made of
// valid UTF-8 matches, so the byte scan agrees with the pattern.
std::optional<LoggerLine> read_logger_line(std::string_view line) {
    if (!has_logger_line(line)) return std::nullopt;
    // The check for 0 ends the loop: close - 1 would wrap to the largest offset and start the
    // search from the end again.
    for (std::size_t close = line.rfind(']'); close != std::string_view::npos;
         close = close == 0 ? std::string_view::npos : line.rfind(']', close - 1)) {
        // A "]" inside the message has no logger tail. In "[main] c.e.App : done [x]" the search
        // passes the last "]" and settles on the one after "main".
        const std::optional<RegexMatch> tail = kLoggerTail->match_at(line, close);
        if (!tail) continue;
        std::size_t start = close + 1;
        while (const std::size_t blank = white_space_length_at(line, start)) start += blank;
        std::size_t end = start;
        while (end < tail->end && white_space_length_at(line, end) == 0) ++end;
        return LoggerLine{line.substr(start, end - start), line.substr(tail->end)};
    }
    return std::nullopt;
}

// Needs a match of kDownloadLine, where verb, repo and url are always set; only meta may be
// absent. An empty "()" still counts as present and is written back.
void append_download_line(const Captures& caps, DictionaryManager* manager, std::string& out) {
    const std::optional<std::string_view> meta = caps.name("meta");
    out += *caps.name("verb");
    out += " from ";
    out += *caps.name("repo");
    out += ' ';
    out += compact_path_if_managed(manager, *caps.name("url"), meta ? " (" : "");
    if (meta) {
        out += " (";
        out += *meta;
        out += ')';
    }
}

}  // namespace

std::type_index SpringBootPlugin::type_id() const { return typeid(SpringBootPlugin); }

std::pair<bool, float> SpringBootPlugin::can_handle(const Slice& slice) const {
    const std::string_view text = slice.text.view();
    const bool download = has_download_line(text);
    const bool logger = has_logger_line(text);
    float score = download ? kDownloadWeight : 0.0f;
    if ((contains(text, "Spring Boot") || contains(text, "Starting application")) && (download || logger)) {
        score += kProductWeight;
    }
    if (logger) score += kLoggerWeight;
    return {score > kThreshold, std::min(score, kCap)};
}

namespace {
// can_handle accepts no text without one of these, so a new kind of line there needs its literal
// here.
constexpr std::string_view kClaimLiterals[] = {"Downloaded from", "Downloading from", "---"};
}  // namespace

ClaimLiterals SpringBootPlugin::claim_literals() const { return ClaimLiterals::any_of(kClaimLiterals); }

PluginOutput SpringBootPlugin::compress(const Slice& slice, PluginCallContext& ctx) const {
    const DiagSpan span{kTarget, "compress", DiagLevel::Trace};
    const std::string_view text = slice.text.view();
    DictionaryManager* manager = ctx.dict_manager;
    std::string out;
    out.reserve(text.size() + 1);
    for (const std::string_view line : lines(text)) {
        std::optional<Captures> caps;
        if (options_.rewrite_downloads && line.starts_with("Download") && (caps = kDownloadLine->captures(line))) {
            append_download_line(*caps, manager, out);
        } else if (const std::optional<LoggerLine> logged = options_.rewrite_logger_lines ? read_logger_line(line) : std::nullopt) {
            // This runs before the bean check, so a bean line registers its logger too, although
            // its output leaves the logger out.
            const std::string logger_text =
                options_.register_loggers ? register_package_if_managed(manager, logged->logger) : std::string(logged->logger);
            std::optional<Captures> bean;
            if (contains(logged->message, "Initializing ") && (bean = kBeanSetUp->captures(logged->message))) {
                out += "  Init bean ";
                out += register_macro_if_managed(manager, *bean->name("name"));
            } else {
                out += logger_text;
                out += ' ';
                out += logged->message;
            }
        } else {
            out += line;
        }
        out += '\n';
    }
    return single_text_output(std::move(out), kSpringBootPluginName);
}

PluginOutput SpringBootPlugin::compress_in_arena(const Slice& slice, PluginCallContext& ctx) const {
    return compress(slice, ctx);
}

std::string SpringBootPlugin::normalize(std::string_view text) const {
    // Threads must go first: "[CTX]" itself fits the thread pattern, so the other order would turn
    // "/1a2b3c4d/" into "/[THREAD]/".
    const CowText threads = kThreadName->replace_all_literal(text, "[THREAD]");
    return kContextId->replace_all_literal(threads.view(), "/[CTX]/").into_string();
}

}  // namespace brevora

/*
 * Sorts interleaved log lines into per-stream buffers. push_line derives a key for each line,
 * first from a build command and then from the default patterns, and appends the line to that
 * stream. Lines without a key follow current_stream_, which carries over from one push to the
 * next. Once too many lines are held, older streams are released whole, and flush releases the
 * rest. stream_order_, stream_buffers_ and buffered_lines_ describe the same content and must
 * change together.
 */
#include "core/log_reorderer/log_reorderer.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "core/utils/literal_matcher.hpp"
#include "core/utils/once.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

// Found anywhere in a line, not only as whole words: "success" contains "cc". This is a coarse
// first filter, and build_command_key still needs a target or a source before it makes a key.
constexpr std::array<std::string_view, 20> kBuildToolMarkers = {
    "gcc",   "g++", "clang", "cc",     "c++",   "cl.exe", "link.exe", "lib.exe",  "ld ",    "ar ",
    "javac", "d8",  "r8",    "aapt2",  "jar ",  "rustc",  "cargo ",   "go build", "go run", "swiftc"};

// Object files are listed too, so a link command that names only objects still has a source for
// its key.
constexpr std::array<std::string_view, 13> kSourceSuffixes = {
    ".c", ".cc", ".cpp", ".cxx", ".m", ".mm", ".java", ".kt", ".o", ".obj", ".swift", ".rs", ".go"};

// The patterns point into `regexes`, so both vectors live in one object and neither may be
// replaced or grown alone.
struct DefaultPatterns {
    std::vector<Regex> regexes;
    std::vector<StreamPattern> patterns;
};

DefaultPatterns build_default_patterns() {
    struct Row {
        std::string_view name;
        std::string_view pattern;
        std::size_t group;
    };
    // The group is the number of the capture that becomes the key. xcode_task uses group 2, the
    // target, so different tasks of one target share a stream.
    static constexpr std::array<Row, 5> kRows = {{
        {"xcode_task", R"(^(?P<task>[A-Z][a-zA-Z0-9_]+)\s+.*\(in target '(?P<target>[^']+)')", 2},
        {"make_id", R"(make\[(?P<id>\d+)\])", 1},
        {"shell_trace", R"(^\+ (?P<cmd>[\w\-_]+))", 1},
        {"android_log", R"(^\d+-\d+\s+\d+:\d+:\d+\.\d+\s+(?P<pid>\d+))", 1},
        {"bracket_tag", R"(^\[(?P<tag>[a-zA-Z0-9_\-]+)\])", 1},
    }};
    DefaultPatterns built;
    built.regexes.reserve(kRows.size());
    for (const Row& row : kRows) built.regexes.emplace_back(row.pattern);
    // Pointers are taken only after the last regex is in place, because growing the vector could
    // move its elements.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        built.patterns.push_back(StreamPattern{kRows[i].name, &built.regexes[i], kRows[i].group});
    }
    // Returning the object leaves the regexes at their addresses, since moving a vector hands over
    // its storage. A copy would keep pointing at the old one.
    return built;
}

constinit Lazy<DefaultPatterns> g_default_patterns(&build_default_patterns);

LiteralMatcher build_tool_matcher() {
    return LiteralMatcher(kBuildToolMarkers,
                          LiteralMatcherOptions{LiteralMatchKind::Standard, true});
}

constinit Lazy<LiteralMatcher> g_build_tool_matcher(&build_tool_matcher);

bool starts_with_lower(std::string_view word, std::string_view prefix) {
    return word.size() >= prefix.size() && eq_ignore_ascii_case(word.substr(0, prefix.size()), prefix);
}

bool ends_with_lower(std::string_view word, std::string_view suffix) {
    if (word.size() < suffix.size()) return false;
    // The tail has exactly the suffix's length, so the prefix test amounts to equality without
    // regard to ASCII case.
    return starts_with_lower(word.substr(word.size() - suffix.size()), suffix);
}

// Whether the lower-cased line holds one of the build-tool words.
bool names_build_tool(std::string_view line) { return g_build_tool_matcher->is_match(line); }

// An archiver ("ar", "...ar.exe") or jar ("jar", "...jar.exe") command names its output
// after a mode word such as "rcs" or "cvf".
std::optional<std::string_view> archive_target(std::string_view first, std::string_view word,
                                               const std::string_view* next) {
    if (word.size() < 2 || next == nullptr) return std::nullopt;
    const bool archiver = first == "ar" || (first.size() >= 6 && first.ends_with("ar.exe"));
    // In "ar rcs libx.a a.o" the word "rcs" begins with "rc", so the next word, "libx.a", is the
    // target.
    if (archiver && (word.starts_with("cr") || word.starts_with("rc"))) return *next;
    const bool jar = first == "jar" || (first.size() >= 7 && first.ends_with("jar.exe"));
    // In "jar cvf app.jar classes" the word "cvf" makes "app.jar" the target.
    if (jar && (word.starts_with("cf") || (word.size() > 2 && word.starts_with("cvf")))) return *next;
    return std::nullopt;
}

// The output target a word sets, when it sets one.
std::optional<std::string_view> word_target(std::string_view first, std::string_view word,
                                            const std::string_view* next) {
    // Must precede the joined form below, which would read "-out" as "-o" followed by the target
    // "ut".
    if (next != nullptr && (word == "-o" || word == "-out" || word == "--output")) return *next;
    // "/OUT:app.exe" gives "app.exe". A bare "/out:" gives an empty target, which
    // build_command_key treats as none.
    if (word.size() >= 5 && starts_with_lower(word, "/out:")) return word.substr(5);
    // "/Fomain.obj" gives "main.obj", while a bare "/Fo" sets nothing.
    if (starts_with_lower(word, "/fo") || starts_with_lower(word, "/fe")) {
        if (word.size() >= 4) return word.substr(3);
        return std::nullopt;
    }
    // "-oapp" gives "app". The comparison is case-sensitive, so an optimisation flag such as "-O2"
    // is not taken for a target.
    if (word.size() > 2 && word.starts_with("-o")) return word.substr(2);
    return archive_target(first, word, next);
}

bool is_source_word(std::string_view word) {
    return std::any_of(kSourceSuffixes.begin(), kSourceSuffixes.end(),
                       [&](std::string_view suffix) { return ends_with_lower(word, suffix); });
}

// Recognises lines that belong to the one before: those whose first visible character is "|" or
// "^", as in compiler diagnostics, and those indented by at least four spaces. An empty line is
// not one.
bool is_continuation_line(std::string_view line) {
    const std::string_view rest = trim_start(line);
    if (rest.starts_with('|') || rest.starts_with('^')) return true;
    return line.size() >= 4 && line.starts_with("    ");
}

}  // namespace

const std::vector<StreamPattern>& default_stream_patterns() { return g_default_patterns->patterns; }

// The last target set on the line wins, but the first word with a source suffix is kept: "gcc -c
// a.c b.c -o out.o" gives "build_target:out.o|a.c".
std::optional<std::string> build_command_key(std::string_view line) {
    if (!names_build_tool(line)) return std::nullopt;
    const std::vector<std::string_view> words = split_whitespace(line);
    if (words.empty()) return std::nullopt;
    std::string_view target;
    std::optional<std::string_view> source;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Null at the last word, so an option there cannot read a target past the end of the list.
        const std::string_view* next = i + 1 < words.size() ? &words[i + 1] : nullptr;
        if (auto set = word_target(words.front(), words[i], next)) target = *set;
        if (!source && is_source_word(words[i])) source = words[i];
    }
    if (!target.empty() && source) return "build_target:" + std::string(target) + "|" + std::string(*source);
    if (!target.empty()) return "build_target:" + std::string(target);
    if (source) return "build_target:" + std::string(*source);
    return std::nullopt;
}

LogReorderer::LogReorderer(const LogReorderConfig& config) : config_(config) {}

// A build command takes precedence over the patterns, which are tried in table order until one
// yields its group: "make[2]: Entering directory" gives "make_id:2".
std::optional<std::string> LogReorderer::stream_key(std::string_view line) const {
    if (auto key = build_command_key(line)) return key;
    for (const StreamPattern& pattern : default_stream_patterns()) {
        auto caps = pattern.regex->captures(line);
        if (!caps) continue;
        auto group = caps->get(pattern.group);
        // A pattern can match without its group taking part. The next pattern is then tried rather
        // than making a key with no text.
        if (!group) continue;
        std::string key(pattern.name);
        key += ':';
        key += *group;
        return key;
    }
    return std::nullopt;
}

std::vector<std::string> LogReorderer::push_line(std::string line) {
    std::vector<std::string> result;
    if (!config_.enabled) {
        result.push_back(std::move(line));
        return result;
    }
    // A continuation line is not searched for a key, even if it contains a tool name, so a
    // diagnostic's source excerpt stays with its message.
    if (!is_continuation_line(line)) {
        if (auto key = stream_key(line)) {
            current_stream_ = std::move(*key);
        } else if (!config_.sticky_stream) {
            // Without sticky streams a line with no key goes to "default". With them it stays in
            // the stream of the line before.
            current_stream_ = "default";
        }
    }
    auto [it, inserted] = stream_buffers_.try_emplace(current_stream_);
    // Only a key new to the buffers is appended, which keeps each buffered stream in the order
    // list exactly once. A stream that was evicted and returns is placed at the end as a new one.
    if (inserted) stream_order_.push_back(current_stream_);
    it->second.push_back(std::move(line));
    ++buffered_lines_;
    // Tested after the line is stored: with a limit of 100, the 101st buffered line triggers the
    // eviction.
    if (buffered_lines_ > config_.max_buffered_lines) return evict_older_streams();
    return result;
}

std::vector<std::string> LogReorderer::evict_older_streams() {
    struct Evicted {
        std::string key;
        std::vector<std::string> lines;
    };
    std::vector<Evicted> evicted;
    // Half of the streams, rounded down, but at least one: 5 streams give 2 rounds, and a single
    // stream gives 1.
    const std::size_t rounds = std::max<std::size_t>(stream_order_.size() / 2, 1);
    for (std::size_t i = 0; i < rounds && !stream_order_.empty(); ++i) {
        std::string key = std::move(stream_order_.front());
        stream_order_.erase(stream_order_.begin());
        // The stream being written is moved to the back instead of released, so its lines stay
        // together. This uses up a round, and if it is the only stream, no lines are released.
        if (key == current_stream_) {
            stream_order_.push_back(std::move(key));
            continue;
        }
        // The lookup relies on each key in the order list having a buffer, so the iterator is used
        // without a check.
        auto it = stream_buffers_.find(key);
        std::vector<std::string> lines = std::move(it->second);
        stream_buffers_.erase(it);
        // Must count the lines moved out above, as the buffer entry itself is already erased.
        buffered_lines_ -= lines.size();
        evicted.push_back(Evicted{std::move(key), std::move(lines)});
    }
    // Orders only the streams released in this batch. Those still buffered may have smaller keys
    // and come out later.
    if (config_.sort_streams) {
        std::stable_sort(evicted.begin(), evicted.end(),
                         [](const Evicted& a, const Evicted& b) { return a.key < b.key; });
    }
    std::vector<std::string> result;
    for (Evicted& stream : evicted) {
        for (std::string& line : stream.lines) result.push_back(std::move(line));
    }
    return result;
}

std::vector<std::string> LogReorderer::flush() {
    // Without sorting, streams come out in the order they were first buffered, apart from those
    // that evictions moved to the back.
    if (config_.sort_streams && stream_order_.size() > 1) std::stable_sort(stream_order_.begin(), stream_order_.end());
    std::vector<std::string> result;
    result.reserve(buffered_lines_);
    for (const std::string& key : stream_order_) {
        for (std::string& line : stream_buffers_[key]) result.push_back(std::move(line));
    }
    stream_order_.clear();
    stream_buffers_.clear();
    buffered_lines_ = 0;
    // Resets the sticky stream too, so keyless lines pushed after a flush do not join a stream
    // from before it.
    current_stream_ = "default";
    return result;
}

}  // namespace brevora

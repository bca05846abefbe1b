/*
 * Turns a single log line into a record of fields and such a record back into a line.
 * append_xcode_record picks the form by the line's opening, cuts the line into its parts, and
 * passes paths and tails through the dictionary manager before joining them. restore_xcode_record
 * splits at the same places and expands each field, so the field order and count of a tag must
 * change on both sides together.
 */
#include "plugins/xcode_log_plugin/xcode_records.hpp"

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "core/utils/utf8.hpp"
#include "plugins/plugin_common/record_lines.hpp"

namespace brevora {

namespace {

// At most two words may stand between the command and "(in target"; a line with more does not
// match and gets no build-step record. The second word need not be a path: "Ld /b/App normal (in
// target 'App')" gives dest "/b/App" and src "normal".
constinit const LazyRegex kBuildStep{
    R"(^(?P<cmd>[A-Z][a-zA-Z0-9_]+)\s+(?P<dest>[^\s]+)(?:\s+(?P<src>[^\s]+))?\s+(?P<rest>\(in target.*)$)"};
constinit const LazyRegex kToolInvocation{
    R"(^(?P<indent>\s*)(?P<bin>/Applications/Xcode\.app/[^\s]+|/usr/bin/[^\s]+)\s+(?P<args>.*)$)"};

constexpr std::string_view kXcodeToolsPrefix = "/Applications/Xcode.app/";
constexpr std::string_view kSystemToolsPrefix = "/usr/bin/";
constexpr std::string_view kCdPrefix = "cd ";
constexpr std::string_view kResponseFilePrefix = "Using response file: ";

// `following` is what comes after the path in the record: the separator, or nothing where the path
// is the last field.
std::string path_form(DictionaryManager* manager, std::string_view path, std::string_view following) {
    return compact_path_if_managed(manager, path, following);
}

bool append_build_step(const Captures& caps, DictionaryManager* manager, std::string& out) {
    const std::optional<std::string_view> src = caps.name("src");
    const std::string dest = path_form(manager, *caps.name("dest"), "|");
    // A missing source still takes its field, which keeps the rest in sixth place. The pattern
    // never captures an empty src, so an empty field can only mean that there was none.
    const std::string source = src ? path_form(manager, *src, "|") : std::string();
    const std::string rest = register_macro_if_managed(manager, *caps.name("rest"));
    return append_record(out, "$XC|C|", {*caps.name("cmd"), dest, source, rest});
}

// The groups of a tool-invocation line.
struct ToolInvocation {
    std::string_view indent;
    std::string_view bin;
    std::string_view args;
};

// The end of the run of characters at `i` that are not White_Space.
std::size_t word_end(std::string_view text, std::size_t i) {
    while (i < text.size() && white_space_length_at(text, i) == 0) i += char_length_at(text, i);
    return i;
}

// The end of the run of White_Space characters at `i`.
std::size_t blanks_end(std::string_view text, std::size_t i) {
    while (std::size_t length = white_space_length_at(text, i)) i += length;
    return i;
}

// The tool-invocation pattern read by hand on a line of valid UTF-8 without a line feed, where
// its classes are whole characters: the indentation, the tool up to the next White_Space (at
// least one character after its directory), the White_Space, and the rest of the line.
std::optional<ToolInvocation> read_valid_tool_invocation(std::string_view line) {
    // For "  /usr/bin/clang -c a.c" start is 2, directory 9, bin_end 14 and args 15, which gives
    // the tool "/usr/bin/clang" and the arguments "-c a.c".
    const std::size_t start = blanks_end(line, 0);
    const std::string_view stripped = line.substr(start);
    std::size_t directory = 0;
    for (const std::string_view prefix : {kXcodeToolsPrefix, kSystemToolsPrefix}) {
        if (stripped.starts_with(prefix)) directory = prefix.size();
    }
    if (directory == 0) return std::nullopt;
    const std::size_t bin_end = word_end(stripped, directory);
    const std::size_t args = blanks_end(stripped, bin_end);
    // Refuses a bare directory ("/usr/bin/ x") and a tool with no white space after it. With a
    // trailing blank the arguments are empty and the line is accepted, as the pattern's ".*"
    // allows.
    if (bin_end == directory || args == bin_end) return std::nullopt;
    return ToolInvocation{line.substr(0, start), stripped.substr(0, bin_end), stripped.substr(args)};
}

// The groups of a tool-invocation line; the hand reading stands in for the pattern on the lines
// where both read the same characters.
std::optional<ToolInvocation> read_tool_invocation(std::string_view line) {
    // A line feed is White_Space to the hand reading, but "." in the pattern does not match it, so
    // such lines go to the pattern.
    if (!contains(line, '\n') && is_valid_utf8(line)) return read_valid_tool_invocation(line);
    Captures caps;
    if (!kToolInvocation->captures_at(line, 0, caps)) return std::nullopt;
    return ToolInvocation{*caps.name("indent"), *caps.name("bin"), *caps.name("args")};
}

bool append_tool_invocation(const ToolInvocation& call, DictionaryManager* manager, std::string& out) {
    // Counted in bytes, while append_prefixed_path counts characters; restoring writes one blank
    // per unit in both cases.
    const std::string indent = std::to_string(call.indent.size());
    const std::string tool = path_form(manager, call.bin, "|");
    const std::string args = register_macro_if_managed(manager, call.args);
    return append_record(out, "$XC|B|", {indent, tool, args});
}

// A "cd" or "Using response file: " line: its prefix, repeated or not, then a path.
bool append_prefixed_path(std::string_view line, DictionaryManager* manager, std::string& out) {
    const std::string_view stripped = trim_start(line);
    const std::string_view indentation = line.substr(0, line.size() - stripped.size());
    std::string_view tag;
    std::string_view prefix;
    if (stripped.starts_with(kCdPrefix)) {
        tag = "$XC|CD|";
        prefix = kCdPrefix;
    } else if (stripped.starts_with(kResponseFilePrefix)) {
        tag = "$XC|RF|";
        prefix = kResponseFilePrefix;
    } else {
        return false;
    }
    // "    cd /src/App" becomes "$XC|CD|4|/src/App" when the path is not replaced by a reference.
    const std::string_view path = trim(trim_start_repeats(stripped, prefix));
    return append_record(out, tag, {std::to_string(char_count(indentation)), path_form(manager, path, {})});
}

// The blanks of an indentation count: an unreadable count is none.
void append_indentation(std::string& out, std::string_view count) {
    const std::uint64_t blanks = parse_u64(count).value_or(0);
    check_expansion_size(out.size() + blanks, active_expansion_limit());
    out.append(static_cast<std::size_t>(blanks), ' ');
}

}  // namespace

// The plugin's line test uses these same patterns, so a change here also moves which logs it
// claims.
const Regex& xcode_build_step_regex() { return *kBuildStep; }
const Regex& xcode_tool_invocation_regex() { return *kToolInvocation; }

bool is_compiler_probe_line(std::string_view line) noexcept {
    return contains(line, "/dev/null") && (contains(line, "clang") || contains(line, "libtool"));
}

bool append_xcode_record(std::string_view line, DictionaryManager* manager, std::string& out) {
    Captures caps;
    if (!line.empty() && is_ascii_upper(line[0]) && contains(line, "(in target") &&
        kBuildStep->captures_at(line, 0, caps)) {
        return append_build_step(caps, manager, out);
    }
    const std::string_view stripped = trim_start(line);
    if (stripped.starts_with(kXcodeToolsPrefix) || stripped.starts_with(kSystemToolsPrefix)) {
        // A line that starts like a tool but does not read as one falls through, and
        // append_prefixed_path refuses it because it opens with "/".
        if (const std::optional<ToolInvocation> call = read_tool_invocation(line)) {
            return append_tool_invocation(*call, manager, out);
        }
    }
    return append_prefixed_path(line, manager, out);
}

bool restore_xcode_record(std::string_view line, const Dictionary& dictionary, std::string& out) {
    if (line.starts_with("$XC|C|")) {
        // The pieces count from the tag: f[0] is "$XC", f[1] is "C", and the fields start at f[2].
        // "$XC|C|CodeSign|/b/App.app||(in target 'App')" has an empty f[4] and reads back as
        // "CodeSign /b/App.app (in target 'App')". The size is checked before the first append, so
        // a false answer leaves `out` as it was.
        const SplitPieces<6> f = split_at_most<6>(line);
        if (f.size() != 6) return false;
        out += f[2];
        out += ' ';
        out += expand_text(dictionary, f[3]);
        if (!f[4].empty()) {
            out += ' ';
            out += expand_text(dictionary, f[4]);
        }
        out += ' ';
        out += expand_text(dictionary, f[5]);
        return true;
    }
    if (line.starts_with("$XC|B|")) {
        // The arguments are the fifth and last piece and may hold "|" themselves: "-o a | tee b"
        // stays whole.
        const SplitPieces<5> f = split_at_most<5>(line);
        if (f.size() != 5) return false;
        append_indentation(out, f[2]);
        out += expand_text(dictionary, f[3]);
        out += ' ';
        out += expand_text(dictionary, f[4]);
        return true;
    }
    const bool cd = line.starts_with("$XC|CD|");
    if (cd || line.starts_with("$XC|RF|")) {
        const SplitPieces<4> f = split_at_most<4>(line);
        if (f.size() != 4) return false;
        append_indentation(out, f[2]);
        out += cd ? kCdPrefix : kResponseFilePrefix;
        out += expand_text(dictionary, f[3]);
        return true;
    }
    // Probe records end here too: their count does not tell which lines they replaced.
    return false;
}

}  // namespace brevora

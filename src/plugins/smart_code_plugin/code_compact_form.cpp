/*
 * Source text goes through two passes on the way in: lines are first escaped and their space runs
 * counted, then long identifiers in the escaped text are swapped for dictionary references. This
 * order keeps every "$" of the source doubled while the marks added by the code stay single, so
 * the two can be told apart. A header with the line count goes in front. On the way back that
 * count alone decides which lines are expanded, and each of them is read from left to right
 * against the same dictionary.
 */
#include "plugins/smart_code_plugin/code_compact_form.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "core/dictionary_engine/expansion_limit.hpp"
#include "core/dictionary_engine/reference_expansion.hpp"
#include "core/dictionary_engine/reference_syntax.hpp"
#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/plugin_common/header_lines.hpp"

namespace brevora {

namespace {

// Runs over escaped text, so it also meets the "S" of a space count; at one byte that is under the
// length limit and is left alone.
constinit const LazyRegex kIdentifier{R"(\b[a-zA-Z_]\w*\b)"};

// A source text that already reads "$S|4" is escaped to "$$S|4", so it comes back as written and
// not as four spaces.
constexpr std::string_view kSpaceRunTag = "$S|";
constexpr std::string_view kPackageTag = "$PK";
// Identifiers up to this many bytes are never replaced.
constexpr std::size_t kMaxKeptIdentifier = 8;

// Each is nine or ten bytes long, so the length limit alone would not keep it.
constexpr std::array<std::string_view, 3> kKeptKeywords = {"implements", "protected", "interface"};
// Compared with case, at the end of the name. The table below is still needed for names without
// such an ending, such as "StopIteration", "SystemExit" or "Traceback".
constexpr std::array<std::string_view, 4> kErrorSuffixes = {"Error", "Exception", "Warning", "Fault"};
// Names that a reader of code looks for; only those longer than eight bytes matter.
constexpr std::array<std::string_view, 92> kErrorTypeNames = {
    "SyntaxError", "TypeError", "ReferenceError", "RangeError", "URIError", "EvalError", "AggregateError",
    "InternalError", "UnhandledPromiseRejectionWarning", "DeprecationWarning", "AssertionError", "AttributeError",
    "ArithmeticError", "ZeroDivisionError", "FloatingPointError", "OverflowError", "LookupError", "IndexError",
    "ImportError", "ModuleNotFoundError", "NameError", "UnboundLocalError", "IndentationError", "BufferError",
    "MemoryError", "NotImplementedError", "RecursionError", "RuntimeError", "StopIteration", "StopAsyncIteration",
    "SystemError", "SystemExit", "ValueError", "UnicodeError", "UnicodeDecodeError", "UnicodeEncodeError",
    "UnicodeTranslateError", "OSError", "EnvironmentError", "BlockingIOError", "ChildProcessError", "ConnectionError",
    "BrokenPipeError", "ConnectionAbortedError", "ConnectionRefusedError", "ConnectionResetError", "FileExistsError",
    "FileNotFoundError", "InterruptedError", "IsADirectoryError", "NotADirectoryError", "PermissionError",
    "ProcessLookupError", "TimeoutError", "PendingDeprecationWarning", "ResourceWarning", "UserWarning",
    "SyntaxWarning", "RuntimeWarning", "FutureWarning", "ImportWarning", "UnicodeWarning", "BytesWarning",
    "NullPointerException", "IllegalArgumentException", "IllegalStateException", "IndexOutOfBoundsException",
    "ArrayIndexOutOfBoundsException", "StringIndexOutOfBoundsException", "ClassCastException",
    "ClassNotFoundException", "NumberFormatException", "UnsupportedOperationException", "ArithmeticException",
    "ConcurrentModificationException", "NoSuchElementException", "NoSuchMethodException", "NoSuchFieldException",
    "NoSuchMethodError", "StackOverflowError", "OutOfMemoryError", "NoClassDefFoundError",
    "IncompatibleClassChangeError", "VerifyError", "ExceptionInInitializerError", "Traceback", "Exception",
    "Throwable", "Uncaught", "UncaughtException", "FatalError", "PanicError",
};

template <std::size_t N>
bool is_listed(const std::array<std::string_view, N>& table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

bool keeps_identifier(std::string_view identifier) {
    return identifier.size() <= kMaxKeptIdentifier || is_listed(kKeptKeywords, identifier) ||
           std::any_of(kErrorSuffixes.begin(), kErrorSuffixes.end(),
                       [identifier](std::string_view suffix) { return identifier.ends_with(suffix); }) ||
           is_listed(kErrorTypeNames, identifier);
}

void encode_space_run(std::string& out, std::size_t length) {
    out += kSpaceRunTag;
    fmt::format_to(std::back_inserter(out), "{}", length);
}

// Appends the line with every "$" doubled and its runs of spaces encoded, then "\n". A run that
// an ASCII digit follows stays spaces: its count would run into the digit.
void append_escaped_line(std::string_view line, std::string& out) {
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '$') {
            out += "$$";
            ++i;
        } else if (line[i] == ' ') {
            const std::size_t end = std::min(line.find_first_not_of(' ', i), line.size());
            // Four spaces before "x" give "$S|4x"; before "7" they would give "$S|47", which reads
            // back as 47 spaces. A single space is copied, and a run that ends the line has
            // nothing after it to clash with.
            if (end - i >= 2 && (end == line.size() || !is_ascii_digit(line[end]))) {
                encode_space_run(out, end - i);
            } else {
                out.append(end - i, ' ');
            }
            i = end;
        } else {
            // The byte at i is neither "$" nor a space here, so end lies past i and the loop moves
            // on.
            const std::size_t end = std::min(line.find_first_of("$ ", i), line.size());
            out.append(line, i, end - i);
            i = end;
        }
    }
    out += '\n';
}

// The count of a header line ("$CODE|" and ASCII digits, then "\n"), or nothing.
std::optional<std::uint64_t> region_header_count(std::string_view line) {
    // The tag and the line feed together make at least seven bytes, so the subtraction below
    // cannot wrap. A last line without its line feed is no header.
    if (!line.starts_with(kCodeRegionTag) || !line.ends_with('\n')) return std::nullopt;
    const std::string_view digits = line.substr(kCodeRegionTag.size(), line.size() - kCodeRegionTag.size() - 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return is_ascii_digit(c); })) {
        return std::nullopt;
    }
    return parse_u64(digits);
}

std::size_t ascii_digits_at(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    return end - pos;
}

}  // namespace

// Kept names never reach the manager, so they take no entry in the dictionary.
std::string encode_identifier(std::string_view identifier, DictionaryManager& manager) {
    return keeps_identifier(identifier) ? std::string(identifier) : manager.register_package(identifier);
}

std::string compact_code_region(std::string_view text, DictionaryManager* manager) {
    std::string escaped;
    // Room for some doubled "$" and a closing line feed; the string grows if that is too little.
    escaped.reserve(text.size() + text.size() / 8 + 1);
    std::size_t count = 0;
    for (const std::string_view line : lines(text)) {
        append_escaped_line(line, escaped);
        ++count;
    }
    std::string out = fmt::format("{}{}\n", kCodeRegionTag, count);
    // Without a manager the region holds no new references, but its escapes and space counts
    // restore the same way.
    if (manager == nullptr) return out + escaped;
    out.reserve(out.size() + escaped.size());
    std::size_t copied = 0;
    for (const RegexMatch& identifier : kIdentifier->find_iter(escaped)) {
        // Skipped identifiers are not copied here: they stay in the stretch between copied and the
        // next replacement, which is appended whole.
        if (identifier.text.size() <= kMaxKeptIdentifier || !may_write_reference_before(escaped, identifier.end)) continue;
        out.append(escaped, copied, identifier.start - copied);
        out += encode_identifier(identifier.text, *manager);
        copied = identifier.end;
    }
    out.append(escaped, copied);
    return out;
}

bool holds_code_region_tag(std::string_view text) noexcept { return holds_header_line(text, kCodeRegionTag); }

std::string restore_code_regions(std::string_view text, const Dictionary& dictionary) {
    // No line can be a header if the tag is nowhere in the text.
    if (!contains(text, kCodeRegionTag)) return std::string(text);
    const std::size_t limit = active_expansion_limit();
    const std::size_t total = line_count(text);
    std::string out;
    out.reserve(std::min(text.size(), limit));
    std::size_t seen = 0;
    std::uint64_t region_left = 0;
    for (const std::string_view line : lines_inclusive(text)) {
        ++seen;
        // Tested before the header check, so a line inside a region is content whatever it looks
        // like.
        if (region_left > 0) {
            --region_left;
            const bool line_feed = line.ends_with('\n');
            expand_identifier_refs(line_feed ? line.substr(0, line.size() - 1) : line, dictionary, out);
            // The line feed was cut off before expanding, and only a line that had one gets it
            // back.
            if (line_feed) append_within(out, "\n", limit);
        } else if (const auto count = region_header_count(line); count && *count <= total - seen) {
            // With four lines and "$CODE|3" first, seen is 1 and three lines remain, so the region
            // is accepted; "$CODE|4" would be copied as plain text.
            region_left = *count;
        } else {
            append_within(out, line, limit);
        }
    }
    return out;
}

void expand_identifier_refs(std::string_view line, const Dictionary& dictionary, std::string& out) {
    const std::size_t limit = active_expansion_limit();
    std::size_t copied = 0;
    // The search resumes at copied, past the whole mark just read, so the second "$" of a pair
    // never starts a mark: "$$S|3" gives "$S|3".
    for (std::size_t dollar = line.find('$'); dollar != std::string_view::npos; dollar = line.find('$', copied)) {
        append_within(out, line.substr(copied, dollar - copied), limit);
        const std::string_view rest = line.substr(dollar);
        std::size_t digits = 0;
        if (rest.starts_with("$$")) {
            append_within(out, "$", limit);
            copied = dollar + 2;
        } else if (rest.starts_with(kSpaceRunTag) && (digits = ascii_digits_at(rest, kSpaceRunTag.size())) > 0) {
            if (const auto spaces = parse_u64(rest.substr(kSpaceRunTag.size(), digits))) {
                // A few digits can ask for billions of spaces, so the limit has to hold here as
                // well as for copied text.
                append_repeated_within(out, *spaces, ' ', limit);
            }
            // The digits are consumed even if the count did not parse.
            copied = dollar + kSpaceRunTag.size() + digits;
        } else if (rest.starts_with(kPackageTag) && (digits = ascii_digits_at(rest, kPackageTag.size())) > 0) {
            // Only the reference itself is passed on, so the text around it is not expanded a
            // second time.
            append_within(out, expand_text(dictionary, rest.substr(0, kPackageTag.size() + digits)), limit);
            copied = dollar + kPackageTag.size() + digits;
        } else {
            // Reached by "$S|" or "$PK" without digits too; only the "$" is consumed and the rest
            // follows as ordinary text.
            append_within(out, "$", limit);
            copied = dollar + 1;
        }
    }
    append_within(out, line.substr(copied), limit);
}

}  // namespace brevora

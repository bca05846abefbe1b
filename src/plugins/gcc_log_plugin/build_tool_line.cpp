/*
 * Turns one build-log line into a short "$" record by trying a chain of recognisers, where the
 * first to return a record wins and an empty result hands the line to the next. Some recognisers
 * read the trimmed line, others the part after a bracketed progress prefix, so the entry function
 * prepares both views. Records are built as temporary strings and copied into the caller's arena
 * at the end. A line that no recogniser claims goes through path interning instead. Nothing is
 * remembered here between lines; the optional dictionary manager is passed along to the path
 * helpers.
 */
#include "plugins/gcc_log_plugin/build_tool_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/numbers.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_pieces.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/gcc_log_plugin/gcc_log_patterns.hpp"
#include "plugins/gcc_log_plugin/gcc_path_legend.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::plugins::gcc_log_plugin::methods";

// Either quote may stand on either side of the symbol, so both `start' and 'start' match, but the
// symbol itself can hold neither. There is no end anchor: text after the closing quote is accepted
// and left out of the record.
constinit const LazyRegex kUndefinedReference{
    R"(^(?P<file>.+):\((?P<offset>[^)]+)\): undefined reference to [`'](?P<sym>[^`']+)[`'])"};

// The Ninja messages that name a path, and the word their record gives them.
struct NinjaAction {
    // Ends with a blank, so that what follows the prefix in a message begins directly with the
    // path.
    std::string_view prefix;
    std::string_view word;
};
// No prefix here is the start of another, so the order of the entries does not affect which one
// matches.
constexpr std::array<NinjaAction, 4> kNinjaActions = {{
    {"Building CXX object ", "CXX"},
    {"Building C object ", "CC"},
    {"Linking CXX executable ", "LINK"},
    {"Running custom command ", "CUSTOM"},
}};

// Keeps a test name one word inside a record whose fields are separated by blanks: "unit io"
// becomes "unit_io".
std::string underscored(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

// Without the separator, find gives npos and substr then returns the whole text; callers rely on
// this for names that have no dots or parenthesis after them.
std::string_view text_before(std::string_view text, std::string_view separator) {
    return text.substr(0, text.find(separator));
}

// `position` must be where `separator` was found. An npos would wrap around in the addition and
// give a wrong small offset, so callers check for the separator first.
std::string_view text_after(std::string_view text, std::size_t position, std::string_view separator) {
    return text.substr(position + separator.size());
}

// The line after a leading bracketed progress prefix ('[ 50%] ...'), or the line itself.
std::string_view rest_of_line(std::string_view line) {
    // Tests the very first byte, so a line with blanks before its bracket comes back whole, as
    // does one whose bracket is never closed.
    if (!line.starts_with('[')) return line;
    const std::size_t close = line.find(']');
    return close == std::string_view::npos ? line : trim_start(line.substr(close + 1));
}

// The line up to and including its first "]", wherever it stands; empty without one.
std::string_view bracket_prefix(std::string_view line) {
    const std::size_t close = line.find(']');
    return close == std::string_view::npos ? std::string_view{} : line.substr(0, close + 1);
}

// The bracket test spares the regex for lines that cannot be a step. A message with a known prefix
// is reduced to its word and path; other steps keep their full message after the counter.
std::optional<std::string> compress_ninja_line(std::string_view trimmed, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compress_ninja_line", DiagLevel::Trace};
    if (!trimmed.starts_with('[')) return std::nullopt;
    const std::optional<Captures> caps = ninja_step_regex().captures(trimmed);
    if (!caps) return std::nullopt;
    // Both groups are read without a check, so the step regex must set them in every match.
    const std::string_view step = *caps->name("step");
    const std::string_view msg = *caps->name("msg");
    for (const NinjaAction& action : kNinjaActions) {
        if (msg.starts_with(action.prefix)) {
            return fmt::format("$NINJA {} {} {}", step, action.word,
                               compact_path_if_managed(manager, msg.substr(action.prefix.size())));
        }
    }
    return fmt::format("$NINJA {} {}", step, msg);
}

// A CTest status word for a line that names a test, or nothing.
std::optional<std::string_view> ctest_status(std::string_view trimmed) {
    // The order decides lines that hold several of these words: failure and timeout are tested
    // before success.
    if (contains(trimmed, "***Failed")) return "fail";
    if (contains(trimmed, "***Timeout") || contains(trimmed, "Timeout")) return "timeout";
    // "Passed" counts only with a blank before it and a blank or the line's end after it, so a
    // name like "PassedArgs" is not read as a result.
    if (contains(trimmed, " Passed ") || trimmed.ends_with(" Passed")) return "pass";
    if (trimmed.starts_with("Start ")) return "start";
    return std::nullopt;
}

// 'Test #1: unit_basic .....   Passed' gives the number and the name.
std::string ctest_numbered_record(std::string_view status, std::string_view trimmed) {
    // The caller has already found "Test #", so the position is valid. For "1/2 Test #1:
    // unit_basic ....   Passed" the text after it is "1: unit_basic ....   Passed": the part
    // before the colon gives 1, and the part after it, cut at the first "...", gives unit_basic.
    const std::string_view after = text_after(trimmed, trimmed.find("Test #"), "Test #");
    const std::string_view number = trim(text_before(after, ":"));
    const std::string_view name_part = between_first_and_second(after, ":").value_or(after);
    const std::string_view name = trim(text_before(name_part, "..."));
    return fmt::format("$CTEST {} #{} {}", status, number, underscored(name));
}

// Recognises the fixed headings first, then entries of the failed list, then lines that name a
// test. It runs before the CMake recogniser, so it must return nothing for "-- " messages that are
// not about tests.
std::optional<std::string> compress_ctest_line(std::string_view trimmed) {
    const DiagSpan span{kTarget, "compress_ctest_line", DiagLevel::Trace};
    if (trimmed == "The following tests FAILED:") return "$CTEST failed:";
    if (contains(trimmed, "Errors while running CTest")) return "$CTEST error";
    if (const std::size_t dash = find_after_common_byte(trimmed, " - "); dash != std::string_view::npos) {
        const std::string_view number = trim(trimmed.substr(0, dash));
        // The number test separates "2 - unit_io (Failed)", which becomes "$CTEST fail 2 unit_io",
        // from a CMake line such as "-- Detecting C compile features - done", which also holds " -
        // ".
        if (is_ascii_number(number)) {
            // An entry of the list of failed tests: '2 - unit_io (Failed)'.
            const std::string_view after = text_after(trimmed, dash, " - ");
            const std::string_view status = contains(after, "Timeout") ? "timeout"
                                            : contains(after, "Failed") ? "fail"
                                                                        : std::string_view{};
            // A numbered entry with neither word is not a test result, so the later recognisers
            // may still claim it.
            if (status.empty()) return std::nullopt;
            return fmt::format("$CTEST {} {} {}", status, number, underscored(trim(text_before(after, "("))));
        }
    }
    const bool numbered = contains(trimmed, "Test #");
    // A line has to name a test before its status words are looked at; otherwise program output
    // that merely mentions "Timeout" would become a test record.
    if (!numbered && find_after_common_byte(trimmed, " Test ") == std::string_view::npos && !trimmed.starts_with("Start ")) {
        return std::nullopt;
    }
    const std::optional<std::string_view> status = ctest_status(trimmed);
    if (!status) return std::nullopt;
    if (numbered) return ctest_numbered_record(*status, trimmed);
    // Without a "Test #" number the whole line becomes the name: "Start 1: unit_basic" gives
    // "$CTEST start Start_1:_unit_basic".
    return fmt::format("$CTEST {} {}", *status, underscored(trimmed));
}

// The "$CMAKE" record of a '-- message' line (trimmed, without a bracketed prefix), or nothing.
std::optional<std::string> compress_cmake_line(std::string_view trimmed, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compress_cmake_line", DiagLevel::Trace};
    if (!trimmed.starts_with("-- ")) return std::nullopt;
    const std::string_view message = trim(trim_start_repeats(trimmed, "-- "));
    if (contains(message, "compiler identification")) {
        const std::string_view language = message.starts_with("The CXX ") ? "CXX" : "C";
        const std::optional<std::string_view> value = between_first_and_second(message, " is ");
        // "The CXX compiler identification is GNU 13.2.0" gives "$CMAKE CXX=GNU 13.2.0". Without "
        // is " the whole message stands as the value, so nothing is lost.
        return fmt::format("$CMAKE {}={}", language, value ? trim(*value) : message);
    }
    const bool done = message.ends_with(" - done");
    const bool skipped = message.ends_with(" - skipped");
    // Only the closing form of a detection is recorded: "Detecting C compiler ABI info - done"
    // gives "$CMAKE detect:ok C compiler ABI info". The opening form has no such ending and falls
    // through.
    if (message.starts_with("Detecting ") && (done || skipped)) {
        std::string_view what = trim_start_repeats(message, "Detecting ");
        what = trim_end_repeats(trim_end_repeats(what, " - done"), " - skipped");
        return fmt::format("$CMAKE detect:{} {}", done ? "ok" : "skip", what);
    }
    // The record is fixed text: neither the language nor the compiler's path is kept.
    if (message.starts_with("Check for working ") && skipped) return "$CMAKE check:skip compiler";
    if (message == "Generating done") return "$CMAKE generated";
    if (message == "Configuring done") return "$CMAKE configured";
    constexpr std::string_view kBuildFiles = "Build files have been written to: ";
    if (message.starts_with(kBuildFiles)) {
        return fmt::format("$CMAKE build_dir {}", compact_path_if_managed(manager, message.substr(kBuildFiles.size())));
    }
    // Other messages are left to the remaining recognisers and, if none applies, to path
    // interning.
    return std::nullopt;
}

// The "$LD" record of a '/usr/bin/ld: object: message' line; nothing keeps the line as it is.
std::optional<std::string> compress_linker_line(std::string_view line, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compress_linker_line", DiagLevel::Trace};
    constexpr std::string_view kLinker = "/usr/bin/ld:";
    // The caller has found the linker's name in the line, so the position is valid. Text before
    // that name is dropped from the record.
    const std::string_view after = trim_start(text_after(line, line.find(kLinker), kLinker));
    const std::size_t colon = after.find(':');
    // Without a colon the object cannot be told from the message; the caller then returns the line
    // untouched.
    if (colon == std::string_view::npos) return std::nullopt;
    // The object is followed by ":" or a blank in either record.
    const std::string object = compact_path_if_managed(manager, trim(after.substr(0, colon)), ":");
    const std::string_view message = trim(after.substr(colon + 1));
    // Only a name quoted with apostrophes ('main'); in `main' the next apostrophe may close the symbol.
    const std::size_t open = message.find_first_of("`'");
    if (message.starts_with("in function") && open != std::string_view::npos && message[open] == '\'') {
        const std::size_t close = message.find('\'', open + 1);
        if (close != std::string_view::npos) {
            // The colon after the closing quote is removed, since the record puts its own blank
            // there: "main.o: in function 'main': undefined reference to 'f'" gives "$LD
            // main.o:main undefined reference to 'f'".
            std::string_view tail = trim(message.substr(close + 1));
            if (tail.starts_with(':')) tail = trim(tail.substr(1));
            return fmt::format("$LD {}:{} {}", object, message.substr(open + 1, close - open - 1), tail);
        }
    }
    return fmt::format("$LD {} {}", object, message);
}

// 'main.c:(.text+0x20): undefined reference to `start'' as "$LD main.c .text+0x20 undef start".
std::optional<std::string> compress_linker_source_ref(std::string_view rest, DictionaryManager* manager) {
    const DiagSpan span{kTarget, "compress_linker_source_ref", DiagLevel::Trace};
    const std::optional<Captures> caps = kUndefinedReference->captures(rest);
    if (!caps) return std::nullopt;
    // The file is followed by a blank in this record, so a blank is passed to the path helper,
    // where the diagnostic record passes a colon.
    return fmt::format("$LD {} {} undef {}", compact_path_if_managed(manager, *caps->name("file"), " "),
                       *caps->name("offset"), *caps->name("sym"));
}

// The severity test on `rest` is a cheap gate before the regex, which reads the whole line. A
// progress prefix is put back in front of the record, with a blank between them only when there is
// a prefix.
std::optional<std::string> compress_diagnostic_line(std::string_view line, std::string_view rest,
                                                    DictionaryManager* manager, Arena& arena) {
    if (!has_gcc_severity(rest)) return std::nullopt;
    const std::optional<Captures> caps = diagnostic_regex().captures(line);
    if (!caps) return std::nullopt;
    const std::string file = compact_path_if_managed(manager, *caps->name("file"), ":");
    const std::string_view msg = intern_gcc_paths(*caps->name("msg"), manager, arena);
    const std::string_view prefix =
        line.starts_with('[') ? bracket_prefix(line) : std::string_view{};
    return fmt::format("{}{}$GCC {}:{}:{} {} {}", prefix, prefix.empty() ? "" : " ", file, *caps->name("line"),
                       *caps->name("col"), *caps->name("lvl"), msg);
}

std::optional<std::string> compress_make_dir_line(std::string_view line, std::string_view rest,
                                                  DictionaryManager* manager) {
    if (!rest.starts_with("make[")) return std::nullopt;
    const std::optional<Captures> caps = make_dir_regex().captures(line);
    if (!caps) return std::nullopt;
    // A match without "Entering" is recorded as "Leaving".
    return fmt::format("{} $MAKE {} {} {}", bracket_prefix(line), *caps->name("lv"),
                       contains(rest, "Entering") ? "Entering" : "Leaving",
                       compact_path_if_managed(manager, *caps->name("dir")));
}

}  // namespace

// Runs the recognisers in a fixed order; each step is skipped once a record exists, so moving one
// changes which form wins for lines that fit several.
std::string_view compress_build_tool_line(std::string_view line, DictionaryManager* manager, Arena& arena) {
    const std::string_view trimmed = trim(line);
    if (trimmed.empty()) return {};
    // Taken from the untrimmed line, so blanks in front of a line without a prefix are still in
    // it.
    const std::string_view rest = rest_of_line(line);
    std::optional<std::string> record = compress_ninja_line(trimmed, manager);
    if (!record) record = compress_ctest_line(trimmed);
    // CMake lines behind an editor's prefix ('[cmake] -- Configuring done') are read after it.
    if (!record) record = compress_cmake_line(trim(rest), manager);
    // An undefined reference that the source form cannot read still goes on to the diagnostic and
    // later steps; only the linker form ends the search when it fails.
    if (!record && contains(rest, "undefined reference")) {
        if (contains(rest, "/usr/bin/ld:")) {
            record = compress_linker_line(line, manager);
            if (!record) return line;
        } else {
            record = compress_linker_source_ref(rest, manager);
        }
    }
    if (!record) record = compress_diagnostic_line(line, rest, manager, arena);
    if (!record) record = compress_make_dir_line(line, rest, manager);
    if (!record && rest.starts_with("skipping ")) {
        constexpr std::string_view kSkipping = "skipping ";
        record = fmt::format("{} $SKIP {}", bracket_prefix(line),
                             compact_path_if_managed(manager, rest.substr(kSkipping.size())));
    }
    // The record is a local string, so its bytes must move to the arena before a view of them is
    // returned.
    if (record) return arena.copy(*record);
    return intern_gcc_paths(line, manager, arena);
}

}  // namespace brevora

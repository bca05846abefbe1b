// TextSlicer::scan_features: byte searches for the trigger tokens first, each pattern only when
// its literal precondition holds.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/redaction/redaction_rules.hpp"
#include "core/text_slicer/compiler_flags.hpp"
#include "core/text_slicer/text_slicer.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

const LazyRegex g_compile_command{
    R"(^(?:\[[\d\-:TZ]+\]\s*)?([\w\-\./]+(?:gcc|g\+\+|clang|ld)(?:\s*[\w\-\./]+)*)\s+.*?\s+-c\s+.*?\s+-o\s+(\S+))",
    "E_TEXT_SLICER_REGEX_COMPILE_CMD_COMPILE"};
const LazyRegex g_stack_trace{R"((?:at|in)\s+[\w:\(\)\[\]<>]+(?:\s+\(.*\))?)",
                              "E_TEXT_SLICER_REGEX_STACK_TRACE_COMPILE"};
const LazyRegex g_log_header{R"(^\[(?P<ts>\d{4}-\d{2}-\d{2}T[\w:\.]+Z)\]\s*)",
                             "E_TEXT_SLICER_REGEX_LOG_HEADER_COMPILE"};

bool is_frame_char(unsigned char c) noexcept {
    return is_ascii_alphanumeric(static_cast<char>(c)) || c == '_' || std::memchr(":()[]<>", c, 7) != nullptr;
}

// The first position at or after `from` where "at" or "in" begins, followed by a space when
// `spaced`, and with at least one byte after the word; npos when there is none. Sixteen
// positions at a time with SSE2.
std::size_t find_call_word(std::string_view text, std::size_t from, bool spaced) noexcept {
    const char* const data = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    // Three loads cover the word and the byte after it at sixteen positions.
    for (; size >= 18 && from <= size - 18; from += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
        __m128i hits = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('a')),
                                                  _mm_cmpeq_epi8(second, _mm_set1_epi8('t'))),
                                    _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('i')),
                                                  _mm_cmpeq_epi8(second, _mm_set1_epi8('n'))));
        if (spaced) {
            const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 2));
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(third, _mm_set1_epi8(' ')));
        }
        if (const int mask = _mm_movemask_epi8(hits); mask != 0) {
            return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; from + 2 < size; ++from) {
        const bool word = (data[from] == 'a' && data[from + 1] == 't') || (data[from] == 'i' && data[from + 1] == 'n');
        if (word && (!spaced || data[from + 2] == ' ')) return from;
    }
    return std::string_view::npos;
}

// Whether the stack-trace expression matches: "at" or "in", white space, then a frame
// character (its optional tail does not change whether it matches). Decided on the bytes
// while they are ASCII; the expression decides where a non-ASCII character is involved.
bool has_stack_trace_call(std::string_view text) {
    for (std::size_t i = find_call_word(text, 0, false); i != std::string_view::npos;
         i = find_call_word(text, i + 1, false)) {
        std::size_t j = i + 2;
        while (j < text.size() && is_ascii_white_space(text[j])) ++j;
        if (j == text.size()) continue;
        const auto next = static_cast<unsigned char>(text[j]);
        if (next >= 0x80) return g_stack_trace->is_match(text.substr(i));
        if (j > i + 2 && is_frame_char(next)) return true;
    }
    return false;
}

}  // namespace

SliceFeatures TextSlicer::scan_features(std::string_view text, DictionaryManager* manager,
                                        const RedactionRules* redaction) {
    SliceFeatures features;
    // The trigger tokens "/", "-", "[", ":", "at ", "in ", "T" and "Z", one byte search each
    // (stopping at the first hit; both words in one), which beats one automaton pass over the text.
    // "T" and "Z" matter only to a text that begins with "[" (a log header) or holds none of the
    // others, so they are looked for only there.
    const bool slash = contains(text, '/');
    const bool dash = contains(text, '-');
    const bool bracket = contains(text, '[');
    const bool call_word = find_call_word(text, 0, true) != std::string_view::npos;
    if (!(slash || dash || bracket || call_word || contains(text, 'T') || contains(text, 'Z') ||
          contains(text, ':'))) {
        return features;
    }
    features.has_path = slash || (text.size() >= 4 && text[1] == ':');
    if (dash) {
        std::vector<std::string> flags = find_compiler_flags(text);
        features.has_compiler_flags = !flags.empty();
        // The pattern is anchored at the start of the text, so it matches at most once; it
        // cannot match without "-c" and "-o".
        std::optional<RegexMatch> command;
        if (contains(text, "-c") && contains(text, "-o")) command = g_compile_command->find(text);
        features.has_compile_command = command.has_value();
        // A text with a secret goes whole to the privacy plugin; none of it may reach the
        // dictionary.
        const bool registers = features.has_compiler_flags || features.has_compile_command;
        if (registers && manager != nullptr && !holds_secret(redaction, text)) {
            if (features.has_compiler_flags) manager->register_macros(std::move(flags));
            if (command) manager->register_compile_parts({std::string(command->text)});
        }
    }
    features.has_stack_trace = call_word && has_stack_trace_call(text);
    // The log header is anchored at the start, so only a text that begins with "[" can have one.
    features.has_log_header =
        text.starts_with('[') && contains(text, 'T') && contains(text, 'Z') && g_log_header->is_match(text);
    return features;
}

}  // namespace brevora

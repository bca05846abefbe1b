#include "plugins/rust_go_plugin/rust_go_line_signs.hpp"

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/utils/text_utils.hpp"
#include "core/utils/unicode.hpp"
#include "plugins/rust_go_plugin/cargo_go_folding.hpp"
#include "plugins/rust_go_plugin/rust_go_locations.hpp"

namespace brevora {

namespace {

// A rarer part of each phrase is looked for first: a search stops at every place of its first
// byte, and " ", "u" and "r" are common ones in logs ("l" and "x" much less so).
bool holds_unexpected_argument(std::string_view line, PhraseParts parts) {
    return parts.unexpected && contains(line, "xpected") && contains(line, "unexpected argument");
}

bool holds_test_result(std::string_view line, PhraseParts parts) {
    return parts.test_result && contains(line, "lt:") && contains(line, " test result:");
}

// The first bytes of the forms line_signs reads at a line's start ("error", "warning: ", "panic: ",
// "Usage:", "tip:", "test ", "cargo ", "Compiling ", "Finished ", "=== RUN", "--- ", "PASS",
// "note:", "-->", "goroutine", "running "), the marks of a progress line, and every byte that may
// begin white space, before which a form may stand indented.
constexpr std::array<bool, 256> kSignLeads = [] {
    std::array<bool, 256> leads{};
    for (const char c : std::string_view("ewpUtcCF=-Pngr.uEfiIsS ")) leads[static_cast<unsigned char>(c)] = true;
    for (unsigned byte = 0; byte < 0x20; ++byte) leads[byte] = true;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) leads[byte] = true;
    return leads;
}();

constexpr std::string_view kUnexpectedPart = "xpected";
constexpr std::string_view kTestResultPart = "lt:";

}  // namespace

// One pass for both parts, sixteen places to a step: the bytes that would stand at a part's
// places are compared all at once ("xpected" by its first and last byte, then in full).
PhraseParts::PhraseParts(std::string_view text) noexcept : unexpected(false), test_result(false) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const auto load = [&](std::size_t from) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    };
    const auto equals = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    for (; text.size() - at >= 16 + kUnexpectedPart.size() - 1; at += 16) {
        const __m128i first = load(at);
        const auto results = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_and_si128(equals(first, 'l'), equals(load(at + 1), 't')), equals(load(at + 2), ':'))));
        test_result = test_result || results != 0;
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(equals(first, 'x'), equals(load(at + kUnexpectedPart.size() - 1), 'd'))));
        for (; candidates != 0 && !unexpected; candidates &= candidates - 1) {
            unexpected = text.substr(at + static_cast<std::size_t>(std::countr_zero(candidates))).starts_with(kUnexpectedPart);
        }
        if (unexpected && test_result) return;
    }
#endif
    const std::string_view rest = text.substr(at);
    unexpected = unexpected || contains(rest, kUnexpectedPart);
    test_result = test_result || contains(rest, kTestResultPart);
}

LineSigns line_signs(std::string_view line, PhraseParts parts) {
    LineSigns signs;
    const std::string_view start = trim_start(line);
    if (line.starts_with("error[E")) {
        signs.add(4, kErrorCode);
    } else {
        if (line.starts_with("warning: ")) signs.add(2, kWarning);
        if (line.starts_with("panic: ")) signs.add(2, kPanic);
        if (line.starts_with("error:") || line.starts_with("Usage:") || line.starts_with("tip:") ||
            holds_unexpected_argument(line, parts) || (line.starts_with("cargo ") && contains(line, " test"))) {
            signs.add(2, kErrorWord);
        }
    }
    if (holds_test_result(line, parts)) signs.add(2, kTestResult);
    if (start.starts_with("Compiling ")) {
        signs.add(2, kCompiling);
    } else if (start.starts_with("Finished ") && contains(start, "] target(s) in")) {
        signs.add(2, kFinished);
    }
    if (is_dot_progress(trim_end(start))) signs.add(1, kProgress);
    if (line.starts_with("=== RUN")) {
        signs.add(2, kGoStart);
    } else if (line.starts_with("--- PASS") || line.starts_with("--- FAIL") || line.starts_with("PASS")) {
        signs.add(2, kGoVerdict);
    }
    if (line.starts_with("note:")) signs.add(1, kNote);
    if (is_cargo_location_line(line) || is_goroutine_header_line(line) || is_go_tool_frame_line(line)) {
        signs.add(1, kLocation);
    }
    if (is_cargo_test_outcome_line(line)) signs.kinds |= kCargoTest;
    return signs;
}

LineSigns phrase_signs(std::string_view line, PhraseParts parts) {
    LineSigns signs;
    if (holds_unexpected_argument(line, parts)) signs.add(2, kErrorWord);
    if (holds_test_result(line, parts)) signs.add(2, kTestResult);
    return signs;
}

bool may_open_with_sign(std::string_view line) noexcept {
    return !line.empty() && kSignLeads[static_cast<unsigned char>(line.front())];
}

}  // namespace brevora

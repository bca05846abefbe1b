// The classifier's stop words of up to eight bytes as one open-addressing set of packed words,
// so that the word scanner rules a word out with one multiplication and mostly one comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/content_classifier/packed_word.hpp"

namespace brevora {
namespace classifier_stop_words {

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed_words(const char* const (&words)[N]) {
    std::array<std::uint64_t, N> packed{};
    for (std::size_t i = 0; i < N; ++i) packed[i] = pack_word(words[i]);
    return packed;
}

inline constexpr auto kStopWords2 = packed_words({
    "an", "at", "as", "by", "in", "is", "it", "on", "or", "be", "we", "do", "so", "up",
});
inline constexpr auto kStopWords3 = packed_words({
    "the", "and", "for", "has", "was", "are", "not", "but", "you", "our", "its", "did",
    "can", "may", "all", "any", "who", "why", "few", "how", "now", "own", "too", "yes",
    "yet", "off", "out", "via", "usr", "var", "etc", "opt", "tmp", "bin", "lib", "dev",
    "sys", "log", "dir", "src", "cmd", "run", "sec", "min", "foo", "bar", "baz", "qux",
});
inline constexpr auto kStopWords4 = packed_words({
    "with", "this", "that", "from", "have", "were", "your", "they", "them", "will", "does",
    "must", "each", "some", "such", "than", "then", "when", "into", "onto", "upon", "both",
    "down", "ever", "just", "more", "most", "much", "only", "over", "same", "very", "what",
    "home", "user", "root", "sbin", "proc", "logs", "file", "path", "dirs", "args", "flag",
    "line", "code", "info", "fail", "warn", "note", "help", "done", "stop", "time", "main",
});
inline constexpr auto kStopWords5 = packed_words({
    "their", "could", "would", "might", "there", "where", "which", "while", "about", "after",
    "again", "every", "under", "until", "files", "paths", "build", "flags", "lines", "debug",
    "error", "value", "start", "total", "count", "hello", "world", "dummy",
});
inline constexpr auto kStopWords6 = packed_words({
    "should", "before", "folder", "target", "builds", "output", "option", "number",
    "failed", "errors", "status", "values", "result", "foobar", "sample",
});
inline constexpr auto kStopWords7 = packed_words({
    "against", "between", "outputs", "options", "failure", "warning", "results",
    "process", "running", "default", "example", "general", "samplee", "testfoo",
});
inline constexpr auto kStopWords8 = packed_words({"argument", "warnings", "examples"});
inline constexpr std::string_view kLongStopWords[] = {"directory", "arguments", "processes", "directories"};

inline constexpr std::size_t kLongestStopWord = 11;

// Every packed stop word of up to 8 bytes in one open-addressing set, so that a word is
// checked with one multiplication and (mostly) one comparison. A packed word is never 0.
inline constexpr unsigned kStopSetBits = 10;

constexpr std::size_t stop_set_slot(std::uint64_t packed) noexcept {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> (64 - kStopSetBits));
}

inline constexpr auto kStopSet = [] {
    std::array<std::uint64_t, std::size_t{1} << kStopSetBits> set{};
    const auto add = [&set](const auto& words) {
        for (const std::uint64_t packed : words) {
            std::size_t i = stop_set_slot(packed);
            while (set[i] != 0 && set[i] != packed) i = (i + 1) % set.size();
            set[i] = packed;
        }
    };
    add(kStopWords2);
    add(kStopWords3);
    add(kStopWords4);
    add(kStopWords5);
    add(kStopWords6);
    add(kStopWords7);
    add(kStopWords8);
    return set;
}();

// Whether a word of 2 to 8 bytes that packs to `packed` is a listed stop word.
constexpr bool is_short_stop_word(std::uint64_t packed) noexcept {
    for (std::size_t i = stop_set_slot(packed);; i = (i + 1) % kStopSet.size()) {
        if (kStopSet[i] == packed) return true;
        if (kStopSet[i] == 0) return false;
    }
}

}  // namespace classifier_stop_words
}  // namespace brevora

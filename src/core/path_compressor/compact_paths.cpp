#include "core/path_compressor/compact_paths.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/utils/diagnostics.hpp"
#include "core/utils/lines.hpp"
#include "core/utils/regex.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

namespace {

constexpr std::string_view kTarget = "brevora::core::path_compressor::methods";

// A drive, "//", "./", "../", "/" or a word followed by "/", then path characters; always
// holds a separator and never white space, "(", ")" or ";".
constinit const LazyRegex kPathPattern{
    R"((?:[a-zA-Z]:\\|//|\./|\.\./|/|[\w\.-]+/)[\w\.\-\+_~=@#]+(?:[/\\][\w\.\-\+_~=@#]+)*)"};

constexpr std::array<std::string_view, 11> kDiffHeaderStarts = {
    "--- ",        "+++ ",      "*** ",        "=== ",       "Index: ",  "diff --git ",
    "diff -r ",    "rename from ", "rename to ", "copy from ", "copy to ",
};

// Whether a candidate after `before` is the host-and-path part of an http(s) URL.
bool is_url_body(std::string_view before) { return before.ends_with("http:") || before.ends_with("https:"); }

// The host-and-path part of an http(s) URL, a scoped package or an address ("@"), or an
// assignment ("=") is never replaced.
bool keeps_match(std::string_view before, std::string_view match) {
    return is_url_body(before) || std::any_of(match.begin(), match.end(), [](char c) { return c == '@' || c == '='; });
}

}  // namespace

bool has_path_separator(std::string_view text) noexcept {
    return std::any_of(text.begin(), text.end(), [](char c) { return c == '/' || c == '\\'; });
}

bool line_holds_path(std::string_view line) {
    if (!has_path_separator(line)) return false;
    for (const RegexMatch& match : kPathPattern->find_iter(line)) {
        const std::string_view before = line.substr(0, match.start);
        if (!is_url_body(before) && !before.ends_with('<')) return true;
    }
    return false;
}

bool is_vcs_diff_header_line(std::string_view content) {
    const DiagSpan span{kTarget, "is_vcs_diff_header_line", DiagLevel::Trace};
    const std::string_view line = trim_start(content);
    if (line.size() < 4) return false;
    for (std::string_view start : kDiffHeaderStarts) {
        if (line.starts_with(start)) return true;
    }
    return false;
}

CowText compact_paths_in_text(std::string_view text, DictionaryManager* manager, Arena* arena) {
    const DiagSpan span{kTarget, "compact_paths_in_text", DiagLevel::Trace};
    // Without a manager every candidate stays as it is.
    if (manager == nullptr || !has_path_separator(text)) {
        return CowText::borrowed(text);
    }
    const Regex& pattern = *kPathPattern;
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    Captures caps;
    for (const std::string_view content : lines_drop_one_cr(text)) {
        if (!has_path_separator(content) || is_vcs_diff_header_line(content)) {
            continue;
        }
        for (MatchCursor cursor; pattern.next_match(content, cursor, caps);) {
            const std::string_view match = caps.text();
            const std::string_view following = content.substr(caps.start() + match.size());
            if (keeps_match(content.substr(0, caps.start()), match) || compact_path_keeps(match, following)) continue;
            std::string replacement = compact_path_with_dictionary(*manager, match, following);
            if (replacement == match) continue;
            if (!changed) out.reserve(text.size());
            changed = true;
            const std::size_t match_offset = static_cast<std::size_t>(content.data() - text.data()) + caps.start();
            out.append(text.substr(copied, match_offset - copied));
            out.append(replacement);
            copied = match_offset + match.size();
        }
    }
    if (!changed) return CowText::borrowed(text);
    out.append(text.substr(copied));
    if (arena != nullptr) return CowText::borrowed(arena->copy(out));
    return CowText::owned(std::move(out));
}

}  // namespace brevora

#pragma once
// The output of the line-by-line compactors of the CVS, Bazaar, Fossil and Darcs modules: their
// walk over the trimmed lines and the echoed command line, the kept lines joined by "\n", and
// the words that make a line a failure to be marked with "!".

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/utils/lines.hpp"
#include "core/utils/unicode.hpp"

namespace brevora {

// Calls `on_line(t)` for every line of `text` (cut at "\n") trimmed of Unicode White_Space,
// skipping blank ones.
template <class OnLine>
void for_each_trimmed_vcs_line(std::string_view text, OnLine&& on_line) {
    for (const std::string_view raw : lines(text)) {
        const std::string_view t = trim(raw);
        if (!t.empty()) on_line(t);
    }
}

// Whether the line holds, ASCII case ignored, "conflict", "error:", "failed" or "rejected": the
// lines the generic passes mark with "!".
bool has_vcs_error_word(std::string_view line) noexcept;

// Whether the line holds, ASCII case ignored, "abort", "error", "failed", "conflict", "rejected"
// or "nothing known about": a line that reports a failure, which a rule that drops the lines it
// does not need must keep all the same ("cvs [commit aborted]: correct above errors first!").
bool has_vcs_failure_word(std::string_view line) noexcept;

// Kept lines joined by "\n", without a line end after the last; nothing kept gives "".
class VcsOutputLines {
public:
    VcsOutputLines() = default;
    // Room for `capacity` bytes (the input's size: most compactors keep less).
    explicit VcsOutputLines(std::size_t capacity) { out_.reserve(capacity); }

    void keep(std::string_view line) {
        start_line();
        out_ += line;
    }

    // "!{line}", or the line as it is when it already begins with "!".
    void keep_marked(std::string_view line) {
        start_line();
        if (!line.starts_with('!')) out_ += '!';
        out_ += line;
    }

    // A line a rule would drop: kept as keep_marked does when it reports a failure
    // (has_vcs_failure_word), so that a failing command never reads as a success.
    void keep_if_failure(std::string_view line) {
        if (has_vcs_failure_word(line)) keep_marked(line);
    }

    template <class... Args>
    void keep_format(fmt::format_string<Args...> format, Args&&... args) {
        start_line();
        fmt::format_to(std::back_inserter(out_), format, std::forward<Args>(args)...);
    }

    bool empty() const noexcept { return !any_; }
    std::string take() && { return std::move(out_); }

private:
    void start_line() {
        if (any_) out_ += '\n';
        any_ = true;
    }

    std::string out_;
    bool any_ = false;
};

// What `on_line(t, out)` keeps of every line of `text`, trimmed, that is not blank.
template <class OnLine>
std::string walk_vcs_lines(std::string_view text, OnLine&& on_line) {
    VcsOutputLines out(text.size());
    for_each_trimmed_vcs_line(text, [&](std::string_view t) { on_line(t, out); });
    return std::move(out).take();
}

// The echoed command line of a line walk: the first line that begins with `prefix` ("cvs "),
// once.
class FirstCommandLine {
public:
    explicit FirstCommandLine(std::string_view prefix) noexcept : prefix_(prefix) {}

    bool take(std::string_view t) noexcept {
        if (seen_ || !t.starts_with(prefix_)) return false;
        seen_ = true;
        return true;
    }

private:
    std::string_view prefix_;
    bool seen_ = false;
};

}  // namespace brevora

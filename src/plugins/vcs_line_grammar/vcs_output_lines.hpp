#pragma once
// The output of the line-by-line compactors of the CVS, Bazaar, Fossil and Darcs modules: their
// walk over the trimmed lines, the kept lines joined by "\n", and the words that make a line a
// failure to be marked with "!".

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

}  // namespace brevora

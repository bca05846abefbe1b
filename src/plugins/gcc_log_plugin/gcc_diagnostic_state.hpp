#pragma once
// What one gcc_log run counts before it writes anything: errors, linker errors, notes and the lines
// of each warning signature, so that a warning seen more than three times is folded after its third.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/utils/sharded_map.hpp"

namespace brevora {

class GccLogState {
public:
    // Counts one line; `index` is its 0-based position, given in ascending order.
    void classify(std::string_view line, std::uint64_t index);

    // A warning, an error or a linker error was seen (notes alone are no issue).
    bool has_issues() const noexcept;

    // "[SUMMARY] {} errors, {} warnings, {} notes" with the parts above 0; nothing without issues.
    std::optional<std::string> generate_summary() const;

    // Whether the warning line `index` is the fourth or a later one of its signature.
    bool should_fold_warning(std::uint64_t index, std::string_view signature) const;

    // The line that replaces the folded occurrences of a signature seen more than three times.
    std::optional<std::string> generate_fold_summary(std::string_view signature) const;

private:
    // Per signature, the indices of its lines in ascending order.
    std::unordered_map<std::string, std::vector<std::uint64_t>, TransparentStringHash, std::equal_to<>> warnings_;
    std::uint64_t warning_lines_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t notes_ = 0;
    std::uint64_t linker_errors_ = 0;
};

// "[-Wflag] message" of a line holding "warning:" ("[unknown]" without a flag); nothing otherwise.
std::optional<std::string> gcc_warning_signature(std::string_view line);

// 'file:1:2: error:', '1:2: warning:', a bare 'note:' or '-->', after leading white space.
bool is_gcc_diagnostic_header_line(std::string_view line);
// A source excerpt line as gcc prints it under a diagnostic: its gutter "|" in the seventh column,
// behind blanks or a right-aligned line number ('    5 |     count += x;', '      |     ^~~~~').
// Another tool's "|" lines (a test runner's code frame, rustc's excerpt) stand elsewhere.
bool is_gcc_excerpt_line(std::string_view line);
// A header that names its place ('src/a.c:3:5: error: ...', '3:5: warning: ...'), the kind gcc and
// clang print a source excerpt under; a bare 'error: ...' or rustc's '  --> src/main.rs:4:18'
// is none.
bool is_located_gcc_diagnostic_header_line(std::string_view line);

// A source excerpt under a diagnostic: '  12 |   code' or '     |   ^~~'.
bool is_gcc_diagnostic_context_line(std::string_view line);

}  // namespace brevora

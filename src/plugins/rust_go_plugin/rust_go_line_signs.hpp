#pragma once
// The signs of cargo, rustc and go output that one line shows, which the rust_go plugin's claim
// adds up over the first lines of a slice, and the first bytes a line must open with to show one.

#include <string_view>

namespace brevora {

// The kinds of cargo, rustc and go lines, one bit each.
enum SignKind : unsigned {
    kErrorCode = 1u << 0,    // 'error[E0308]: ...'
    kWarning = 1u << 1,      // 'warning: ...'
    kPanic = 1u << 2,        // 'panic: ...'
    kErrorWord = 1u << 3,    // 'error: ...', 'Usage: ...', 'tip: ...', a cargo test command
    kTestResult = 1u << 4,   // 'test result: ok. 3 passed; ...'
    kCompiling = 1u << 5,    // '   Compiling app v0.1.0 (...)'
    kFinished = 1u << 6,     // '    Finished dev [...] target(s) in 0.82s'
    kProgress = 1u << 7,     // '..F.'
    kGoStart = 1u << 8,      // '=== RUN   TestA'
    kGoVerdict = 1u << 9,    // '--- PASS: TestA (0.00s)', 'PASS'
    kNote = 1u << 10,        // 'note: ...'
    kLocation = 1u << 11,    // '  --> src/main.rs:4:18', 'goroutine 1 [running]:', a go frame
    kRunning = 1u << 12,     // 'running 3 tests'
    kCargoTest = 1u << 13,   // 'test tests::adds ... ok'
};

// The weight of one line's cargo, rustc and go signs, and their kinds.
struct LineSigns {
    unsigned score = 0;
    unsigned kinds = 0;
    void add(unsigned weight, SignKind kind) {
        score += weight;
        kinds |= kind;
    }
    bool operator==(const LineSigns&) const = default;
};

// Whether the lines a claim reads hold the rare parts of the two phrases a line may carry anywhere:
// where they hold none, no line needs its own search.
struct PhraseParts {
    explicit PhraseParts(std::string_view text) noexcept;
    bool unexpected;
    bool test_result;
};

// Every sign of the line: the forms that open it (after white space for some) and the two
// phrases it may carry anywhere ("unexpected argument", " test result:").
LineSigns line_signs(std::string_view line, PhraseParts parts);

// The signs of a line that opens with none of the forms: those of the two phrases alone.
LineSigns phrase_signs(std::string_view line, PhraseParts parts);

// Whether the line's first byte may open a form of line_signs: a form's first byte, a mark of a
// progress line, or a byte that may begin white space (any byte beyond ASCII may). For any other
// line, line_signs gives what phrase_signs gives.
bool may_open_with_sign(std::string_view line) noexcept;

}  // namespace brevora

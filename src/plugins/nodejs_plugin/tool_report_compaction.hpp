#pragma once
// Tool reports of the nodejs line driver: the TypeScript compiler's diagnostics, ESLint's stylish
// report and webpack 5's build summary become a "[TSC]", "[ESLINT]" or "[WEBPACK]" summary
// followed by at most five sample lines of the report.

#include <optional>
#include <string_view>

#include "plugins/nodejs_plugin/node_compactor.hpp"

namespace brevora::nodejs_plugin {

// Diagnostics (' - error TS' or ' - warning TS') with the code frames tsc writes under them, up
// to tsc's closing 'Found N errors' line: its count of errors, the warnings counted and the first
// five diagnostic lines kept. Declines without the closing line, and when the summary would not
// be shorter than the lines it stands for.
CompactorResult compress_tsc_output_v2(RemainingLines lines);

// File lines ('/app/src/cart.js'), problem lines ('  12:5  error  ...  rule') and the closing
// '✖ N problems' line: the totals, the two rules with the most errors (ties in order of first
// appearance), how many problems the five sample lines leave out when there are more than ten, and
// the samples. Any other line, also one that opens with a digit ('256K\t/usr/lib'), ends the report.
CompactorResult compress_eslint_output(RemainingLines lines);

// Asset lines ('asset name size ...', the first two kept), module lines with their sizes (a
// leading count counted) and blank lines, up to the 'webpack ... compiled ... in N ms' line; any
// other line ends the run.
CompactorResult compress_webpack_output(RemainingLines lines);

// A file line of an ESLint stylish report: an absolute path of a script, alone on its line
// ("/app/src/cart.js"; ".jsx", ".mjs" and ".cjs" too, not "/app/package.json").
bool is_eslint_file_line(std::string_view line) noexcept;

// The severity of a problem line of an ESLint stylish report: its position "line:column" behind
// the blanks it is padded with, blanks, and "error" or "warning" followed by a blank ("   9:10
// error    'label' is defined but never used  no-unused-vars"); none for any other line.
enum class EslintSeverity { Error, Warning };
std::optional<EslintSeverity> eslint_problem_severity(std::string_view line) noexcept;

// Whether an ESLint report begins at `line`: a file line followed by a problem line.
bool is_eslint_report_start(std::string_view line, std::string_view next) noexcept;

}  // namespace brevora::nodejs_plugin

/*
 * Checks how output of the Node.js tool chain is recognised and shortened: package installs,
 * TypeScript, ESLint, webpack, Jest and Vitest. Each compactor looks at the lines from a given
 * point on and either declines or returns a text with the number of lines it replaces; run turns
 * that into an Outcome that the tables compare. The driver, apply_advanced_compression, picks
 * compactors and passes on the lines they leave, and the plugin adds path references and the rule
 * that a result must not grow. Text that other plugins should get, and lines of other tools next
 * to a report, are tried as well, since a compactor that takes too much loses output.
 */
#include "plugins/nodejs_plugin/nodejs_plugin.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/dictionary_manager/dictionary_manager.hpp"
#include "core/utils/lines.hpp"
#include "dispatch_test_support.hpp"
#include "fixtures.hpp"
#include "plugin_test_support.hpp"
#include "plugins/nodejs_plugin/nodejs_line_driver.hpp"
#include "plugins/nodejs_plugin/package_install_compaction.hpp"
#include "plugins/nodejs_plugin/test_run_compaction.hpp"
#include "plugins/nodejs_plugin/tool_report_compaction.hpp"

namespace brevora {
namespace {

using nodejs_plugin::apply_advanced_compression;
using nodejs_plugin::CompactorResult;
using nodejs_plugin::RemainingLines;
using testing_support::ClaimCase;
using testing_support::CompactCase;
using testing_support::compress_to_text;
using testing_support::make_slice;
using testing_support::read_fixture;
using testing_support::repeated_lines;

using Compactor = CompactorResult (*)(RemainingLines);

// What a compactor makes of the lines of `text`: its text and the lines it consumed, or nothing.
struct Outcome {
    std::string text;
    // Number of input lines that the text replaces. The driver continues after them, so a count
    // that is too high would drop lines of whatever follows.
    std::size_t consumed = 0;
    // Compares text and count together: a compactor that writes the right text but takes one line
    // too many still fails its case.
    bool operator==(const Outcome&) const = default;
};

// Splits the text, calls the compactor once from the first line and copies the result out. The
// lines are views into text, so the caller's string must live until the call returns; the Outcome
// owns its own text and may outlive both.
std::optional<Outcome> run(Compactor compactor, std::string_view text) {
    const std::vector<std::string_view> lines = split_lines(text);
    const CompactorResult result = compactor(RemainingLines(lines));
    // A declined run becomes an empty optional, which lets the tables state a refusal as
    // std::nullopt and compare it like any other result.
    if (!result.compaction) return std::nullopt;
    return Outcome{result.compaction->text, result.compaction->consumed};
}

// GoogleTest finds this function through the namespace of Outcome and uses it when a comparison
// fails, also for an Outcome inside an optional. It has to stay in the same namespace as the type.
void PrintTo(const Outcome& outcome, std::ostream* os) { *os << outcome.consumed << " lines: " << outcome.text; }

struct CompactorCase {
    const char* name;
    Compactor compactor;
    std::string text;
    std::optional<Outcome> expected;  // none: the compactor declines
};

void expect_outcomes(const std::vector<CompactorCase>& cases) {
    for (const CompactorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.compactor, c.text), c.expected);
    }
}

// ---- Detection ----------------------------------------------------------------------------------

TEST(NodejsDetection, ToolChainWordsUnlessContainerOutputOrAStack) {
    // Two frames with script locations, one .js and one .mjs. Together they are enough to make the
    // plugin step back from a stack trace; a single frame is not.
    const std::string frames = "    at run (/srv/app/main.js:4:11)\n    at main (/srv/app/main.mjs:9:3)\n";
    struct NamedClaim {
        const char* name;
        std::string text;
        bool matches;
    };
    const std::vector<NamedClaim> cases = {
        {"an npm command", "$ npm ci\n", true},
        {"tool names in any letter case", "Running ESLint and Jest\n", true},
        {"a vite banner", "  VITE v5.0.0  ready in 312 ms\n", true},
        {"a TypeScript error in capitals", "src/a.ts:1:1 - ERROR TS2304: x\n", true},
        {"node_modules as written", "/srv/app/node_modules/x/index.js\n", true},
        {"node_modules in capitals", "/srv/app/NODE_MODULES/x\n", false},
        {"Error: as written", "Error: boom\n", true},
        {"error: in lower case only", "error: boom\n", false},
        // "Error::" is a path of Rust or C++ (a cargo fmt diff); pytest's own report lines name Python
        // exceptions.
        {"a Rust path", "Diff in /src/main.rs:3:\n-    return Err(Error::Empty)\n+    return Err(Error::Empty);\n", false},
        {"pytest's explanation line", "    def test_missing_key():\n>       assert config[\"port\"] == 5432\n"
                                      "E       KeyError: 'port'\n", false},
        {"pytest's summary lines", "FAILED tests/test_geo.py::test_parse[a,b] - ValueError: could not convert\n"
                                   "ERROR tests/test_db.py::test_connect - ConnectionError: refused\n", false},
        {"an outcome word without a node id",
         "ERROR server - Error: listen EADDRINUSE: address already in use :::3000\n", true},
        {"a Node.js error beside them", "E       KeyError: 'port'\nTypeError: Cannot read properties of undefined\n",
         true},
        {"at Module. as written", "    at Module._compile\n", true},
        // Escaped into the string field of a JSON log record, the words make no Node.js output.
        {"words inside a JSON string",
         R"j({"level":"error","stack":"RangeError: boom\n    at Module._compile (/srv/node_modules/x.js:1:2)"})j" "\n",
         false},
        {"words after a JSON string", R"({"level":"error"} Error: boom)" "\n", true},
        {"nothing of the tool chain", "plain text\n", false},
        {"empty", "", false},
        {"two frames among the first lines", "Error: boom\n" + frames, false},
        {"one frame", "Error: boom\n    at run (/srv/app/main.js:4:11)\n", true},
        {"a frame needs a script location", "Error: boom\n    at a (x)\n    at b (y)\n", true},
        {"frames after the first 30 lines", "Error: boom\n" + repeated_lines("x", 29) + frames, true},
        {"a docker build", "npm ci\nSuccessfully built 3f2a9c1b\n", false},
        {"a BuildKit image name", "npm ci\n#9 naming to docker.io/library/shop:latest done\n", false},
        {"another registry's image name", "npm ci\n#9 naming to registry.example.com/shop done\n", true},
        {"a Dockerfile step", "Step 3/7 : RUN npm ci\n", false},
        {"a kubectl line, indented", "npm ci\n   kubectl apply -f shop.yaml\n", false},
        {"a deployment rollout", "npm ci\ndeployment.apps/shop configured\n", false},
        // The report that the ESLint compactor selects, without any tool name around it.
        {"an ESLint report block", "\n/srv/app/src/cart.js\n   1:16  error  Missing semicolon  semi\n", true},
        {"an ESLint report with CR LF", "/srv/app/src/cart.jsx\r\n  4:3  warning  Unexpected any\r\n", true},
        {"a TypeScript file, which the compactor leaves", "/srv/app/src/cart.ts\n  4:3  warning  x\n", false},
        {"a script path without a problem line", "/srv/app/src/cart.js\nmodified\n", false},
        {"a problem line after another path", "/srv/app/src/cart.py\n  1:16  error  x\n", false},
        {"an indented script path", "  /srv/app/src/cart.js\n  1:16  error  x\n", false},
        {"a script path as the last line", "x\n/srv/app/src/cart.js", false},
    };
    const NodejsPlugin plugin;
    for (const NamedClaim& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [matched, confidence] = plugin.can_handle(make_slice(c.text));
        EXPECT_EQ(matched, c.matches);
        // The confidence is 0.85 for refused and for empty text too, so it says nothing without
        // the match flag.
        EXPECT_EQ(confidence, 0.85f);
    }
}

// ---- The line driver ----------------------------------------------------------------------------

TEST(NodejsDriver, SelectsCompactorsInOrderAndDropsMarkLines) {
    // The driver has to try compactors in a fixed order and still show what they leave. The npm
    // deprecation line would also suit pnpm's reading of a warning, and would then give a [PNPM]
    // record. In the yarn case both banners stay, since there are no warnings or steps to count,
    // and npm must still find its line after them. In the TypeScript case the closing line
    // supplies the count 1 for the header, yet is left in place and so appears after the record.
    const std::vector<CompactCase> cases = {
        {"empty", "", ""},
        {"other lines gain a final line feed, CR LF becomes LF", "one\r\ntwo", "one\ntwo\n"},
        {"per-test count lines go", "✓ 12 tests passed\n  ✗ 3 failed\nkept\n", "kept\n"},
        {"a mark without a count stays", "✓ \n", "✓ \n"},
        {"FAIL ... Tests failed goes", "FAIL src/a.test.ts (Tests failed)\nkept\n", "kept\n"},
        {"npm WARN deprecated goes to npm, not pnpm",
         "npm WARN deprecated a@1.0.0: gone\nadded 12 packages, and audited 13 packages in 2s\n", "added 12 packages in 2s\n"},
        {"a declined yarn run is not walked again, npm follows",
         "yarn install\nyarn install\nadded 40 packages, and audited 41 packages in 2s\n",
         "yarn install\nyarn install\nadded 40 packages in 2s\n"},
        {"an ESLint file line needs a problem line after it", "/src/app.js\nsrc/app.js\n", "/src/app.js\nsrc/app.js\n"},
        {"a lone webpack completion line stays", "webpack 5.75.0 compiled successfully in 90 ms\n",
         "webpack 5.75.0 compiled successfully in 90 ms\n"},
        {"a TypeScript diagnostic", "src/a.ts:1:7 - error TS2322: Type 'string' is not assignable to type 'number'.\n"
                                    "\n1 const a: number = 'x';\n        ~\n\nFound 1 error in src/a.ts:1\n",
         "[TSC] 1 errors, 0 warnings\nsrc/a.ts:1:7 - error TS2322: Type 'string' is not assignable to type 'number'.\n"
         "Found 1 error in src/a.ts:1\n"},
    };
    for (const CompactCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the driver directly, without the plugin's rule against growth. That is why text
        // without a final line feed gains one here, while the plugin hands the same kind of text
        // back unchanged.
        EXPECT_EQ(apply_advanced_compression(c.text), c.expected);
    }
}

// ---- Package installs ---------------------------------------------------------------------------

TEST(NodejsPackageInstalls, PnpmYarnAndNpmRuns) {
    using namespace nodejs_plugin;
    // Six lines belong to the run and the line next does not. Of the two progress lines the later
    // one is reported, so the record shows 214 resolved and not 120.
    const std::string pnpm = " WARN  deprecated request@2.88.2: request has been deprecated\n"
                             " WARN  deprecated har-validator@5.1.5: no longer supported\n"
                             "Packages: +214\nProgress: resolved 120, reused 118, downloaded 0, added 0\n"
                             "Progress: resolved 214, reused 212, downloaded 2, added 214, done\nDone in 3.1s\nnext\n";
    // Two lines start with warning and four carry a step number, which gives warnings=2 steps=4.
    // The info and success lines are taken without leaving a trace, ten lines in all up to Done.
    const std::string yarn = "yarn install v1.22.19\nwarning package.json: No license field\ninfo No lockfile found.\n"
                             "warning shop@1.0.0: No license field\n[1/4] Resolving packages...\n[2/4] Fetching packages...\n"
                             "[3/4] Linking dependencies...\n[4/4] Building fresh packages...\nsuccess Saved lockfile.\n"
                             "Done in 0.62s.\nnext\n";
    // Six lines up to and including the vulnerability line, with the funding notice and blank
    // lines among them. Two deprecations in front make 8 lines consumed, five make 11.
    const std::string npm_tail = "added 120 packages, and audited 121 packages in 4s\n\n"
                                 "14 packages are looking for funding\n  run `npm fund` for details\n\n"
                                 "found 0 vulnerabilities\nnext\n";
    // Ends in its own line feed so that it can be joined directly. Where repeated_lines supplies
    // the line ends, the text is trimmed first, or blank lines would come between the warnings.
    const std::string deprecation = "npm WARN deprecated inflight@1.0.6: This module is not supported\n";
    // The size rule is measured with the line that ends the run. The pnpm record of 28 bytes is
    // longer than the 19 bytes of its warning line, but shorter than the 29 bytes that include the
    // line unrelated, so it is kept. For npm, count and duration are remembered separately: the
    // second added line has no readable count but sets 2s, the third has a count but no duration,
    // and the result is 5 packages in 2s. A count of 0 or one that does not fit 64 bits makes npm
    // decline.
    expect_outcomes({
        {"pnpm: count, packages, last progress, done", compress_pnpm_install, pnpm,
         Outcome{"[PNPM] install deprecated=2 Packages: +214\n"
                 "Progress: resolved 214, reused 212, downloaded 2, added 214, done\nDone in 3.1s\n", 6}},
        {"pnpm: the line that ends the run counts towards the size", compress_pnpm_install, " WARN deprecated a\nunrelated\n",
         Outcome{"[PNPM] install deprecated=1\n", 1}},
        {"pnpm: a peer warning ends the run", compress_pnpm_install,
         "Packages: +3\n WARN  Issues with peer dependencies found\n", Outcome{"[PNPM] install deprecated=0 Packages: +3\n", 1}},
        {"pnpm: not shorter", compress_pnpm_install, "Packages: +3\n", std::nullopt},
        {"yarn: warnings, steps and done", compress_yarn_install, yarn,
         Outcome{"[YARN] install warnings=2 steps=4\nDone in 0.62s.\n", 10}},
        {"yarn: neither warnings nor steps", compress_yarn_install, "yarn install v1.22.19\nsuccess Already up-to-date.\n", std::nullopt},
        {"npm: two warnings leave no trace", compress_npm_install, deprecation + deprecation + npm_tail,
         Outcome{"added 120 packages in 4s\nfound 0 vulnerabilities\n", 8}},
        {"npm: five warnings are named", compress_npm_install, repeated_lines(trim(deprecation), 5) + npm_tail,
         Outcome{"[NPM] 5 deprecation warnings suppressed\nadded 120 packages in 4s\nfound 0 vulnerabilities\n", 11}},
        {"npm: script echoes are taken along", compress_npm_install, "added 3 packages in 951ms\n> shop@1.0.0 prepare\n> husky install\n\nnext\n",
         Outcome{"added 3 packages in 951ms\n", 4}},
        {"npm: the last count read holds", compress_npm_install,
         "added 2 packages in 1s\nadded many packages in 2s\nadded 5 packages\n\n\n\n\n", Outcome{"added 5 packages in 2s\n", 7}},
        {"npm: no added line", compress_npm_install, deprecation + "found 0 vulnerabilities\n", std::nullopt},
        {"npm: added 0", compress_npm_install, "added 0 packages, and audited 1 package in 301ms\n\n\n", std::nullopt},
        {"npm: an indented added line", compress_npm_install, deprecation + "  added 9 packages in 2s\n", std::nullopt},
        {"npm: one package", compress_npm_install, "added 1 package in 1s\n\n\n\n", std::nullopt},
        {"npm: a count beyond 64 bits", compress_npm_install, "added 99999999999999999999 packages in 1s\n\n\n", std::nullopt},
    });
}

// ---- TypeScript, ESLint and webpack ------------------------------------------------------------

// A TypeScript diagnostic of file `n` with its two code-frame lines.
std::string tsc_diagnostic(int n, bool error) {
    // The number n serves as file number, line number and code-frame number, so each diagnostic is
    // distinct and takes exactly three lines. For n = 2 and an error it starts with
    // src/file2.ts:2:5 - error TS2322.
    return fmt::format("src/file{0}.ts:{0}:5 - {1} TS2322: Type 'string' is not assignable to type 'number'.\n"
                       "{0}   const value: number = 'text';\n        ~~~~~\n",
                       n, error ? "error" : "warning");
}

TEST(NodejsToolReports, TypeScriptEslintAndWebpack) {
    using namespace nodejs_plugin;
    std::string seven;
    // Numbers 1 to 4 are errors and 5 to 7 warnings. That makes 21 lines, and the Found line
    // brings the consumed count to 22.
    for (int n = 1; n <= 7; ++n) seven += tsc_diagnostic(n, n <= 4);
    std::string samples = "[TSC] 4 errors, 3 warnings\n";
    // Just the first line of the first five diagnostics is expected, four errors and one warning,
    // although the header counts all seven. The line is a view into a temporary string, so it is
    // copied into a std::string within the same expression.
    for (int n = 1; n <= 5; ++n) samples += std::string(split_lines(tsc_diagnostic(n, n <= 4))[0]) + "\n";
    const std::string eslint_file = "/home/dev/shop/src/cart.js\n";
    // Keeps the fixture's text alive for du, whose elements are views into it.
    const std::string du_log = read_fixture("routing/du_h.txt");
    const std::vector<std::string_view> du = split_lines(du_log);
    // Eight lines of the listing, from the second on. They are placed after an ESLint report to
    // show that lines opening with a size are not taken for problems, so the report ends after its
    // own two lines.
    const std::string du_lines = fmt::format("{}\n", fmt::join(du.begin() + 1, du.begin() + 9, "\n"));
    // TypeScript takes the error count from the closing line and not from the diagnostics it saw:
    // two of them with Found 3 errors give 3. Without that line it declines. ESLint's file line
    // counts as one of the five samples, so of five problems four are shown. Webpack adds up its
    // module counts, 120 + 5 = 125, ignores the cacheable line, which has no count, and turns 1234
    // ms into 1.234s. A line that is foreign to the tool ends the run before it, which the
    // consumed count proves.
    expect_outcomes({
        {"TypeScript: seven diagnostics and the Found line", compress_tsc_output_v2,
         seven + "Found 4 errors in 7 files.\nnext\n", Outcome{samples, 22}},
        // The count of tsc's closing line holds every error, also one whose lines were not read as
        // tsc's and stay as written before the run.
        {"TypeScript: the closing line's count", compress_tsc_output_v2,
         tsc_diagnostic(2, true) + tsc_diagnostic(3, true) + "Found 3 errors in 3 files.\n",
         Outcome{"[TSC] 3 errors, 0 warnings\n" + std::string(split_lines(tsc_diagnostic(2, true))[0]) + "\n" +
                     std::string(split_lines(tsc_diagnostic(3, true))[0]) + "\n", 7}},
        // An elaborated message is indented under its diagnostic, before the code frame.
        {"TypeScript: an elaborated message", compress_tsc_output_v2,
         "src/a.ts:4:31 - error TS2322: Type 'X[]' is not assignable to type 'Item[]'.\n"
         "  Type 'X' is not assignable to type 'Item'.\n    Types of property 'cents' are incompatible.\n\n"
         "4 export const order: Order = { items: [] };\n                                ~~~~~\n\n"
         "  src/a.ts:2:26\n    2 export interface Order { items: Item[] }\n                               ~~~~~\n"
         "    The expected type comes from property 'items' which is declared here on type 'Order'\n\n"
         "Found 1 error in src/a.ts:4\n",
         Outcome{"[TSC] 1 errors, 0 warnings\nsrc/a.ts:4:31 - error TS2322: Type 'X[]' is not assignable to type 'Item[]'.\n",
                 12}},
        {"TypeScript: 'Found 1 error' counts and is not taken", compress_tsc_output_v2,
         tsc_diagnostic(1, true) + "Found 1 error in src/file1.ts:1\n",
         Outcome{"[TSC] 1 errors, 0 warnings\n" + std::string(split_lines(tsc_diagnostic(1, true))[0]) + "\n", 3}},
        // Without tsc's own count the record would count only the lines it holds: they stay.
        {"TypeScript: 'error Command' ends the code frame before any count", compress_tsc_output_v2,
         seven + "error Command failed with exit code 2.\n", std::nullopt},
        {"TypeScript: a run without its closing line", compress_tsc_output_v2, seven, std::nullopt},
        {"TypeScript: not shorter", compress_tsc_output_v2, "a - error TS1: b\nFound 1 error in a\n", std::nullopt},
        // The frame is tsc's own lines: another tool's lines after a diagnostic end it, before
        // tsc's count, and the lines stay.
        {"TypeScript: lines of another tool end the frame", compress_tsc_output_v2,
         tsc_diagnostic(1, true) + "\n  0x0c047fff8010: fa fa fa fa fa fa fa fa\nShadow byte legend:\nFound 1 error in a\n",
         std::nullopt},
        {"ESLint: only warnings, no top errors", compress_eslint_output,
         eslint_file + "  3:1  warning  Unexpected console statement  no-console\n\n✖ 1 problems (0 errors, 1 warnings)\nnext\n",
         Outcome{"[ESLINT] 1 problems (0 errors, 1 warnings)\n" + eslint_file +
                     "  3:1  warning  Unexpected console statement  no-console\n", 4}},
        {"ESLint: rules of equal count keep their first order", compress_eslint_output,
         eslint_file + "  1:1  error  a  semi\n  2:1  error  b  no-undef\n  3:1  error  c  no-undef\n  4:1  error  d  semi\n"
                       "  5:1  error  e  quotes\n",
         Outcome{"[ESLINT] 5 problems (5 errors, 0 warnings)\n[ESLINT] Top errors: semi (2), no-undef (2)\n" + eslint_file +
                     "  1:1  error  a  semi\n  2:1  error  b  no-undef\n  3:1  error  c  no-undef\n  4:1  error  d  semi\n", 6}},
        {"ESLint: a TypeScript file ends the report", compress_eslint_output,
         eslint_file + "  1:1  error  a  semi\n/home/dev/shop/src/cart.ts\n  1:1  error  a  semi\n",
         Outcome{"[ESLINT] 1 problems (1 errors, 0 warnings)\n[ESLINT] Top errors: semi (1)\n" + eslint_file +
                     "  1:1  error  a  semi\n", 2}},
        {"ESLint: no problem counted", compress_eslint_output, eslint_file + "  1:1  note  a\n", std::nullopt},
        // A line joins the report only in ESLint's own forms: another tool's lines that open with
        // a digit (du's sizes) or name a path that is no script end it, and stay for the driver.
        {"ESLint: du's lines after a report", compress_eslint_output,
         eslint_file + "  1:1  error  a  semi\n" + du_lines,
         Outcome{"[ESLINT] 1 problems (1 errors, 0 warnings)\n[ESLINT] Top errors: semi (1)\n" + eslint_file +
                     "  1:1  error  a  semi\n", 2}},
        {"ESLint: a path that is no script's", compress_eslint_output,
         eslint_file + "  1:1  warning  a  no-console\n/usr/lib/node_modules/shop/package.json\n",
         Outcome{"[ESLINT] 1 problems (0 errors, 1 warnings)\n" + eslint_file + "  1:1  warning  a  no-console\n", 2}},
        {"webpack: modules, duration and the first two assets", compress_webpack_output,
         "asset main.js 14.4 KiB [emitted] (name: main)\nasset vendor.js 2 MiB [emitted]\nasset runtime.js 5 KiB\n"
         "120 modules\n  ./src/index.js 315 bytes [built]\n+5 modules\ncacheable modules 678 bytes\n\n"
         "webpack 5.75.0 compiled successfully in 1234 ms\nnext\n",
         Outcome{"[WEBPACK] Built 125 modules in 1.234s (details suppressed)\n"
                 "[WEBPACK] Main assets: main.js (14.4), vendor.js (2)\n", 9}},
        {"webpack: a duration that is no number", compress_webpack_output, "7 modules\nwebpack 5 compiled in soon\n",
         Outcome{"[WEBPACK] Built 7 modules (details suppressed)\n", 2}},
        {"webpack: a lone completion line", compress_webpack_output, "webpack 5.75.0 compiled successfully in 90 ms\n", std::nullopt},
        {"webpack: an asset without a size", compress_webpack_output, "asset x\nasset y\n", std::nullopt},
        // Lines that are not webpack's end its run: a stack frame, an indented line of another text.
        {"webpack: a stack frame after an asset", compress_webpack_output,
         "asset a.js 547 bytes [emitted]\n    at load (/tmp/shop/src/async.js:4:9)\n  --config CONFIG   Path to the config\n",
         Outcome{"[WEBPACK] Main assets: a.js (547)\n", 1}},
        {"webpack: prose naming modules", compress_webpack_output,
         "asset a.js 5 KiB [emitted]\nLoaded the Python modules from the cache\n",
         Outcome{"[WEBPACK] Main assets: a.js (5)\n", 1}},
    });
}

TEST(NodejsToolReports, EslintTotalsTopRulesSuppressedCountAndFiveSamples) {
    // Must stay in scope until the end of the test, because lines and the span given to the
    // compactor refer to its characters.
    const std::string report = read_fixture("nodejs/eslint_stylish.log");
    const std::vector<std::string_view> lines = split_lines(report);
    // Starts at the third line, since a compactor expects the report to begin at the first line it
    // is given. The two skipped lines and the blank line at the end explain the 3 that is
    // subtracted from the consumed count below.
    const CompactorResult result = nodejs_plugin::compress_eslint_output(RemainingLines(lines).subspan(2));
    // An assertion that stops the test, because the checks after it dereference the compaction.
    // The totals they expect agree with each other: 8 + 4 rule hits are the 12 errors, and 3
    // warnings make 15 problems.
    ASSERT_TRUE(result.compaction);
    // The five samples hold four of the fifteen problems: eleven are not shown.
    EXPECT_EQ(result.compaction->text,
              "[ESLINT] 15 problems (12 errors, 3 warnings)\n"
              "[ESLINT] Top errors: no-unused-vars (8), no-undef (4)\n"
              "(first 5 errors shown, 11 suppressed)\n"
              "/tmp/shopfront/site/src/cart.js\n"
              "   1:7   error    'money' is assigned a value but never used  no-unused-vars\n"
              "   9:10  error    'label' is defined but never used           no-unused-vars\n"
              "   9:22  error    'unused' is defined but never used          no-unused-vars\n"
              "  10:18  warning  Expected '===' and instead saw '=='         eqeqeq\n");
    // The closing line ends the report; the blank line after it is left to the driver.
    EXPECT_EQ(result.compaction->consumed, lines.size() - 3);
}

// ---- Jest and Vitest ----------------------------------------------------------------------------

TEST(NodejsTestRuns, JestAndVitestWindows) {
    using namespace nodejs_plugin;
    // Four lines. The record moves the suite name from the FAIL line into its header and keeps the
    // three lines below it as the failure details.
    const std::string failing = "FAIL __tests__/discount.test.js\n  ● rounds half a cent up\n\n    Expected: 900\n";
    // Four marks and a blank line, so five lines before any summary. The failed test is reported
    // as b > rounds, without the time in parentheses.
    const std::string vitest_marks = " ✓ a > one\n ✓ a > two\n ✓ a > three\n ✗ b > rounds (5 ms)\n\n";
    expect_outcomes({
        {"Jest: suites, failure block and summary", compress_jest_output,
         "PASS a.test.js\n" + failing + "PASS c.test.js\n\nTest Suites: 1 failed, 2 passed, 3 total\n"
         "Tests:       1 failed, 5 passed, 6 total\nSnapshots:   0 total\nTime:        1.78 s\nRan all test suites.\nnext\n",
         Outcome{"[JEST] Tests: 5 passed, 1 failed, 0 skipped (6 total, 1.78)\n"
                 "[JEST] Failed suites: __tests__/discount.test.js (see details below)\n"
                 "  ● rounds half a cent up\n\n    Expected: 900\n\n", 12}},
        {"Jest: unknown pieces change nothing, skipped sets its count", compress_jest_output,
         "PASS a.test.js\nTest Suites: 1 passed, 1 total\nTests:       2 todo, 1 skipped, 3 passed, 6 total\n\nTime: 2 s\n",
         Outcome{"[JEST] Tests: 3 passed, 0 failed, 1 skipped (6 total, 2)\n", 5}},
        {"Jest: a blank line before an unknown one is not taken", compress_jest_output,
         "PASS a.test.js\nTest Suites: 1 passed, 1 total\nTests:       1 passed, 1 total\n\nDone\n",
         Outcome{"[JEST] Tests: 1 passed, 0 failed, 0 skipped (1 total)\n", 3}},
        // Without jest's totals a record would state counts the run never printed: the lines stay.
        {"Jest: no summary", compress_jest_output, failing + "next\n", std::nullopt},
        {"Jest: suite lines alone", compress_jest_output, "PASS a.test.js\nPASS b.test.js\n", std::nullopt},
        {"Jest: a suites line without the tests line", compress_jest_output,
         "PASS a.test.js\nTest Suites: 1 passed, 1 total\n\nDone\n", std::nullopt},
        {"Jest: a count beyond 32 bits reads 0", compress_jest_output,
         "PASS a.test.js\nTest Suites: 1 passed\nTests: 4294967296 passed, 99999999999999999999 total\n",
         Outcome{"[JEST] Tests: 0 passed, 0 failed, 0 skipped (0 total)\n", 3}},
        {"Vitest: marks and summary", compress_vitest_output,
         vitest_marks + " Test Files  1 failed | 1 passed (2)\n      Tests  1 failed | 3 passed (4)\n   Duration  412ms (transform 35ms)\nnext\n",
         Outcome{"[VITEST] Tests: 3 passed, 1 failed (4 total, 412ms)\n[VITEST] Failed: b > rounds (see details below)\n", 8}},
        {"Vitest: the start time ends the window", compress_vitest_output,
         vitest_marks + " Test Files  1 failed | 1 passed (2)\n      Tests  1 failed | 3 passed (4)\n   Start at  10:14:03\n"
                        "   Duration  412ms\n",
         Outcome{"[VITEST] Tests: 3 passed, 1 failed (4 total)\n[VITEST] Failed: b > rounds (see details below)\n", 7}},
        {"Vitest: a FAIL block and skipped marks, no totals", compress_vitest_output,
         " ↓ a > later\n ✗ b (1 ms)\n FAIL  b\nAssertionError: x\n\nnext\n FAIL  Tests failed. Watching for file changes...\n",
         std::nullopt},
        {"Vitest: a skipped mark, no totals", compress_vitest_output,
         " ↓ a > later\n ✗ b (1 ms)\n Test Files  1 failed (1)\n   Duration  412ms\n",
         std::nullopt},
        {"Vitest: skipped marks only", compress_vitest_output, " ↓ a\n ↓ b\n", std::nullopt},
    });
    // A count line is a check or cross mark, blanks and then a digit. The driver drops such lines,
    // so the test must stay strict: a mark before a file or test name carries a result of its own
    // and has to be kept.
    const std::vector<ClaimCase> marks = {
        {"✓ 5 tests", true}, {"  ✗  12", true}, {"✓ src/app.test.ts", false}, {"✓ ", false}, {"↓ 3", false}, {"✓5", false},
    };
    for (const ClaimCase& c : marks) EXPECT_EQ(nodejs_plugin::is_test_mark_line(c.text), c.matches) << c.text;
}

// ---- The plugin ---------------------------------------------------------------------------------

TEST(NodejsPlugin, CompactsPathsAndNeverGrows) {
    const NodejsPlugin plugin;
    // With a manager the plugin can replace long directories by references, which the check for $P
    // further down relies on.
    DictionaryManager manager;
    const std::string text = read_fixture("nodejs/webpack_error.log");
    const std::string out = compress_to_text(plugin, text, &manager);
    // Shows where webpack's run ends inside a failing build: the asset line becomes a record,
    // while the command line before it and the ERROR line after it stay as written.
    EXPECT_TRUE(out.starts_with("$ webpack --no-color\nassets by status 1.6 KiB [cached] 3 assets\n"
                                "[WEBPACK] Main assets: main.3f4634540cd4e00e3305.js (14.6)\nERROR in ./src/view.js 2:0-28\n"))
        << out;
    // Looks for the reference without its number, so the check does not depend on how many
    // directories were registered before this one.
    EXPECT_NE(out.find("Module not found: Error: Can't resolve './tax' in '$P"), std::string::npos) << out;
    EXPECT_LT(out.size(), text.size());
    // Nothing to compact: a text without a final line feed comes back as it was, CR LF lines shrink.
    EXPECT_EQ(compress_to_text(plugin, "npm run build"), "npm run build");
    // The driver's form is used once it is shorter. Two CR bytes go, so 21 bytes become 19. The
    // text above would instead grow from 13 to 14 bytes through the added line feed and is
    // therefore returned as it was.
    EXPECT_EQ(compress_to_text(plugin, "npm run build\r\ndone\r\n"), "npm run build\ndone\n");
    EXPECT_EQ(compress_to_text(plugin, ""), "");
}

// Windows of ESLint's and webpack's lines put into real outputs of other tools: the plugin's compact
// form keeps every line of the host as written (du's sizes after an ESLint report went, but for
// the one that filled the fifth sample; the check-mark lines of hosting CLIs stay too).
TEST(NodejsPlugin, WindowsOfItsToolsCostOtherOutputsNothing) {
    const std::string eslint_log = read_fixture("nodejs/eslint_stylish.log");
    const std::vector<std::string_view> eslint = split_lines(eslint_log);
    // Four lines of the report, from the third on. The line feed added at the end lets the window
    // stand directly before a host line.
    const std::string eslint_window = fmt::format("{}\n", fmt::join(eslint.begin() + 2, eslint.begin() + 6, "\n"));
    const std::string webpack_log = read_fixture("nodejs/webpack_build.log");
    const std::vector<std::string_view> webpack = split_lines(webpack_log);
    // Seven lines, from the second on, cut out of a build log by position. A change to the
    // fixture's first lines changes what this window contains.
    const std::string webpack_window = fmt::format("{}\n", fmt::join(webpack.begin() + 1, webpack.begin() + 8, "\n"));
    const struct {
        const char* host;
        std::size_t at;  // the host line the window goes before
        // A reference, not a copy: it binds to one of the two window strings above, which live
        // until the end of the test.
        const std::string& window;
    } cases[] = {
        {"routing/du_h.txt", 5, eslint_window},           {"vcs/az/pipelines_list.txt", 8, eslint_window},
        {"vcs/az/pipelines_list.txt", 8, webpack_window}, {"vcs/bitbucket/pr_create.txt", 3, webpack_window},
        {"vcs/gh/run_view.txt", 7, eslint_window},        {"vcs/gh/run_view.txt", 7, webpack_window},
    };
    const NodejsPlugin plugin;
    for (const auto& c : cases) {
        const std::string host_text = read_fixture(c.host);
        const std::vector<std::string_view> host = split_lines(host_text);
        // Has to stop the test, because the iterators built from this position would otherwise run
        // past the end of the host's lines.
        ASSERT_LT(c.at, host.size()) << c.host;
        // The host's lines before the position, then the window, then the rest. The format has no
        // line feed after the window because the window brings its own.
        const std::string text = fmt::format("{}\n{}{}\n", fmt::join(host.begin(), host.begin() + c.at, "\n"), c.window,
                                             fmt::join(host.begin() + c.at, host.end(), "\n"));
        // No manager is passed, so paths are not replaced by references and the host's lines can
        // be compared letter by letter.
        const std::string compacted = compress_to_text(plugin, text);
        const std::vector<std::string_view> out = split_lines(compacted);
        for (const std::string_view line : host) {
            // Each host line must still be present as a whole line, not just as part of one. The
            // search runs over the whole output and does not compare positions.
            EXPECT_NE(std::find(out.begin(), out.end(), line), out.end()) << c.host << ": " << line;
        }
    }
}

TEST(NodejsPlugin, FillsItsRegistrySlot) { testing_support::expect_registry_slot("nodejs", 90, typeid(NodejsPlugin)); }

TEST(NodejsPlugin, TheDispatcherGivesEachFixtureToIt) {
    // No exceptions are passed here, unlike for the stack-trace plugin: each fixture in this
    // directory has to reach the nodejs plugin.
    testing_support::expect_fixtures_dispatched_to("nodejs", "nodejs");
}

// One line of `n` different error words after `start`.
std::string errors_on_one_line(std::string start, std::size_t n) {
    // The string passed by value serves as the buffer. No line feed is added, so the words stay on
    // one line: start E with n = 2 ends in Error: e0 Error: e1 and a blank.
    for (std::size_t i = 0; i < n; ++i) start += "Error: e" + std::to_string(i) + " ";
    return start;
}

TEST(NodejsHostileInput, LongRunsStayLinear) {
    // Number of lines in most of the texts. Where the repeated piece itself holds two or three
    // lines the count is divided by that number, which keeps the totals about equal.
    constexpr std::size_t kLines = 100000;
    // Many rows repeat a line that can open a run but never completes it, such as yarn banners
    // without steps or assets without sizes. If each refusal led to a new walk over the remaining
    // lines, the time would grow with the square of the count. The last two rows do the same
    // within one line, where each error word must be judged against the start of the line or an
    // open string. The row with NUL bytes gives its length explicitly, since the string would
    // otherwise end at the first NUL.
    const auto texts = [](testing_support::Scale scale) -> std::vector<testing_support::NamedText> {
        return {
            {"skipped marks", repeated_lines(" ↓ later", scale(kLines))},
            {"yarn banners", repeated_lines("yarn install v1.22.19", scale(kLines))},
            {"assets without sizes", repeated_lines("asset x", scale(kLines))},
            {"deprecations without a count", repeated_lines("npm WARN deprecated a@1: gone", scale(kLines))},
            {"ESLint files without problems", repeated_lines("/src/a.js\n1 note", scale(kLines / 2))},
            {"Jest failure block", "FAIL a.test.js\n" + repeated_lines("  at x", scale(kLines))},
            {"TypeScript diagnostics", repeated_lines("a.ts:1:1 - error TS1: b", scale(kLines))},
            {"counts beyond 64 bits", repeated_lines("added 99999999999999999999 packages", scale(kLines))},
            {"invalid UTF-8 after the marks", repeated_lines("✓ \xff\xfe\n✗ \xc3(\n↓ \xe2\x82", scale(kLines / 3))},
            {"NUL bytes", repeated_lines(std::string("npm \0 WARN\0deprecated", 22), scale(kLines))},
            {"a 1 MB line", "npm WARN deprecated " + std::string(scale(1 << 20), 'x') + "\nadded 1 packages\n"},
            // Error words on one line of pytest's forms: in a string left open, and on an explanation.
            {"errors in a summary line's string", errors_on_one_line("FAILED \"", scale(kLines))},
            {"errors on an explanation line", errors_on_one_line("E   ", scale(4 * kLines))},
        };
    };
    // The callback is empty, so the results are not compared with expected text here; what remains
    // is what the helper itself checks.
    testing_support::expect_each_handled_fast(NodejsPlugin(), texts, [](const std::string&, const std::string&, DictionaryManager&) {});
}

}  // namespace
}  // namespace brevora
